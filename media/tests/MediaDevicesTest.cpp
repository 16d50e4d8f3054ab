// Rendering into a view of ours, the engine's devices (voice-engine pass-through, cameras), and
// the voice engine's codec list against the engine codec-id table.
#include "media/EngineCodec.h"
#include "media/MediaEngineDevices.h"
#include "media/OVRTCRenderer.h"
#include "media/rtc/video/I420Buffer.h"
#include "platform/av/AudioDevices.h"
#include "platform/av/CameraDevices.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Render.h"

#include <gtest/gtest.h>
#include <thread>

using namespace webrtc;

namespace {

using platform::Rect;
using platform::Size;

// Feeds synthetic pictures to a renderer and checks the sizes and the layer picture in its view,
// then drives the device wrapper and the voice engine through valid and refused calls. A picture
// given to OnFrame reaches the view's layer through the main run loop, so tests run that loop
// before they look at the layer. The audio device lists are process-wide; the test that replaces
// them sets a plain pair again at its end. Codec entries are compared index by index with the
// engine's own table.
VideoFrame colourFrame(int width, int height, VideoRotation rotation) {
    auto buffer = I420Buffer::Create(width, height);
    buffer->setBlack();
    // A bright top-left quarter, so that the rotation shows.
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) buffer->mutableDataY()[y * buffer->strideY() + x] = 235;
    return VideoFrame(buffer, rotation, 1000);
}

TEST(RendererTest, SizesFollowRotationAndTheParentView) {
    auto parent = std::make_shared<platform::View>();
    // The frame is set before the renderer is made, since the view takes its size from the parent:
    // it becomes 320x240 although 320x180 is asked for.
    parent->setFrame(Rect{{0, 0}, {320, 240}});
    auto renderer = CreateRenderer(parent, 3, 320, 180, nullptr);
    ASSERT_TRUE(renderer);
    // A borrowed pointer into renderer, as is the view reference below; neither may be used once
    // renderer is reset.
    auto* gl = static_cast<OVRTCOpenGLRenderer*>(renderer.get());
    const auto& view = gl->videoView();
    EXPECT_EQ(view->superview(), parent);
    EXPECT_EQ(view->frame().size, (Size{320, 240}));  // fills its parent
    EXPECT_EQ(gl->width(), 320u);
    EXPECT_EQ(gl->height(), 240u);

    renderer->OnFrame(colourFrame(320, 180, kVideoRotation_90));
    // A quarter turn swaps the sides, so a 320x180 picture is reported as 180x320.
    EXPECT_EQ(view->reportedSize(), (Size{180, 320}));
    EXPECT_EQ(view->framesRendered(), 1u);
    // OnFrame returns before the layer has its picture; without running the loop the check below
    // would find none.
    platform::RunLoop::main().runUntil([&] { return view->layer().contents != nullptr; });
    ASSERT_TRUE(view->layer().contents);
    EXPECT_EQ(view->layer().contents->size(), (Size{180, 320}));  // upright

    parent->setFrame(Rect{{0, 0}, {640, 360}});
    // The view follows its parent at once, with no new picture needed.
    EXPECT_EQ(view->frame().size, (Size{640, 360}));
    renderer->OnFrame(colourFrame(320, 180, kVideoRotation_90));
    // The same turned picture as before, but after the parent's resize the reported size is the
    // view's 640x360, not 180x320.
    EXPECT_EQ(view->reportedSize(), (Size{640, 360}));
    EXPECT_EQ(gl->width(), 640u);
    EXPECT_EQ(view->framesRendered(), 2u);

    // Pictures come on the capture or decoding thread; they see the size the main thread set.
    parent->setFrame(Rect{{0, 0}, {480, 270}});
    // The thread is joined at once, so the reads below come after the picture is handled and need
    // no lock. What is tested is a call from another thread, not two calls at the same time.
    std::thread([&] { renderer->OnFrame(colourFrame(320, 180, kVideoRotation_0)); }).join();
    EXPECT_EQ(gl->width(), 480u);
    EXPECT_EQ(gl->height(), 270u);

    renderer.reset();
    // Destroying the renderer also takes its view out of the parent; the check goes through parent
    // because the view reference is no longer valid.
    EXPECT_TRUE(parent->subviews().empty());
}

TEST(RendererTest, ZeroSizeOrNoParentMakesNoRenderer) {
    auto parent = std::make_shared<platform::View>();
    EXPECT_FALSE(CreateRenderer(parent, 0, 0, 180, nullptr));
    EXPECT_FALSE(CreateRenderer(parent, 0, 320, 0, nullptr));
    EXPECT_FALSE(CreateRenderer(nullptr, 0, 320, 180, nullptr));
    // A refused call must leave no half-made view behind in the parent.
    EXPECT_TRUE(parent->subviews().empty());
}

TEST(RendererTest, SnapshotOfARotatedFrame) {
    auto parent = std::make_shared<platform::View>();
    // The parent has the upright shape, 180x320, of the 320x180 picture after its quarter turn.
    parent->setFrame(Rect{{0, 0}, {180, 320}});
    auto renderer = CreateRenderer(parent, 0, 180, 320, nullptr);
    auto* gl = static_cast<OVRTCOpenGLRenderer*>(renderer.get());
    renderer->OnFrame(colourFrame(320, 180, kVideoRotation_90));
    platform::RunLoop::main().runUntil([&] { return gl->videoView()->layer().contents != nullptr; });
    platform::saveSnapshot(*parent, "video_view_rotated_90");
}

TEST(MediaEngineDevicesTest, CamerasAndTheirCapabilities) {
    MediaEngineDevices devices;
    // Asserted, not just expected, because the calls below use device 1 as the last valid index
    // and 2 as the first invalid one.
    ASSERT_EQ(devices.captureDeviceInfo()->NumberOfDevices(), 2u);
    EXPECT_EQ(devices.NumberOfCapabilities(0), 4);
    // Starting from -1 shows that the call really fills each value.
    int32_t w = -1, h = -1, fps = -1, raw = -1;
    EXPECT_EQ(devices.GetCapability(1, 1, w, h, fps, raw), 0);
    EXPECT_EQ((std::vector<int32_t>{w, h, fps, raw}), (std::vector<int32_t>{640, 480, 30, kVideoNV12}));
    // No such device: -1 for both; no such capability: -1 with the zero capability.
    EXPECT_EQ(devices.NumberOfCapabilities(2), -1);
    EXPECT_EQ(devices.GetCapability(2, 0, w, h, fps, raw), -1);
    EXPECT_EQ(devices.GetCapability(0, 9, w, h, fps, raw), -1);
    // These are the values left by the last call, for capability 9 of device 0; it overwrote the
    // 640x480 result of the earlier success.
    EXPECT_EQ((std::vector<int32_t>{w, h, fps, raw}), (std::vector<int32_t>{0, 0, 0, kVideoUnknown}));
}

TEST(MediaEngineDevicesTest, PassThroughAndMissingInterfaces) {
    // Fixes the counts the cases rely on: with two microphones index 1 is valid and 2 is not, and
    // with one speaker index 1 is already out of range.
    platform::setAudioInputDevices({{"mic A", "a", "", nullptr}, {"mic B", "b", "", nullptr}});
    platform::setAudioOutputDevices({{"speaker", "s", ""}});
    MediaEngineDevices devices;
    MediaEngineDevices missing(false);
    int n = 0;
    char name[128], guid[128];
    unsigned volume = 0;
    CodecInst codec;
    struct Case {
        const char* name;
        std::function<int(MediaEngineDevices&)> call;
        int result;
    };
    // The cases share the locals they capture and run in order, each first on devices and then on
    // missing. Pairs mark the edges of a range: with 25 codecs index 25 is the first outside, and
    // volume 255 is accepted where 256 is refused.
    const std::vector<Case> cases = {
        {"recording devices", [&](auto& d) { return d.GetNumOfRecordingDevices(n); }, 0},
        {"playout devices", [&](auto& d) { return d.GetNumOfPlayoutDevices(n); }, 0},
        {"recording name", [&](auto& d) { return d.GetRecordingDeviceName(1, name, guid); }, 0},
        {"recording name out of range", [&](auto& d) { return d.GetRecordingDeviceName(2, name, guid); }, -1},
        {"set recording device", [&](auto& d) { return d.SetRecordingDevice(1); }, 0},
        {"set playout device out of range", [&](auto& d) { return d.SetPlayoutDevice(1); }, -1},
        {"codecs", [&](auto& d) { return d.NumOfCodecs(); }, 25},
        {"codec outside the list", [&](auto& d) { return d.GetCodec(25, codec); }, -1},
        {"noise suppression off", [&](auto& d) { return d.SetNsStatus(false, kNsDefault); }, 0},
        {"echo control off", [&](auto& d) { return d.SetEcStatus(false, kEcDefault); }, 0},
        {"speaker volume 255", [&](auto& d) { return d.SetSpeakerVolume(255); }, 0},
        {"mic volume 256", [&](auto& d) { return d.SetMicVolume(256); }, -1},
        {"speaker volume", [&](auto& d) { return d.GetSpeakerVolume(volume); }, 0},
        {"loudspeaker", [&](auto& d) { return d.SetLoudspeakerStatus(true); }, 0},
        {"unknown channel (8002)", [&](auto& d) { return d.StartSend(8002); }, -1},
        {"channel -1", [&](auto& d) { return d.SetInputMute(-1, true); }, -1},
        {"remote PCM sink on an unknown channel", [&](auto& d) { return d.SetRemotePCMSink(5, nullptr); },
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(devices), c.result);
        EXPECT_EQ(c.call(missing), -1);  // no voice engine
    }
    // Index 1 filled this; the out-of-range call and the calls on missing were given the same
    // buffer and must leave it alone.
    EXPECT_STREQ(name, "mic B");
    // The error comes from the last failing case, the unknown channel, so a case added at the end
    // with another error would change it.
    EXPECT_EQ(devices.voiceEngine()->LastError(), VE_CHANNEL_NOT_VALID);
    // Shows that the loudspeaker case went through the wrapper and the engine to the platform's
    // audio module.
    EXPECT_TRUE(platform::AudioDeviceModule::GetLoudspeakerStatus());
    EXPECT_GE(devices.CreateChannelWithConfig(), 0);
    EXPECT_EQ(missing.CreateChannel(), -1);
    platform::setAudioInputDevices({{"Built-in Microphone", "mic-0", "", nullptr}});
    platform::setAudioOutputDevices({{"Speaker", "speaker-0", ""}});
}

TEST(VoiceEngineCodecsTest, ListFollowsTheEngineCodecTableAndOnlyOpusCanBeSent) {
    VoiceEngine* engine = VoiceEngine::Create();
    ASSERT_EQ(engine->Init(nullptr), 0);
    const int channel = engine->CreateChannel();
    ASSERT_GE(channel, 0);
    ASSERT_EQ(engine->NumOfCodecs(), 25);
    for (int index = 0; index < engine->NumOfCodecs(); ++index) {
        SCOPED_TRACE(index);
        CodecInst codec;
        ASSERT_EQ(engine->GetCodec(index, codec), 0);
        const orvi::EngineCodec row = orvi::audioEngineCodec(index);
        EXPECT_EQ(codec.name(), row.payloadName);
        EXPECT_EQ(codec.pltype, row.payloadType);
        EXPECT_EQ(codec.pacsize, row.samplesPerPacket);
        EXPECT_EQ(codec.plfreq, row.sampleRate);
        // Setting each listed codec on a real channel ties a refusal to the codec itself: the
        // result is 0 for the opus rows and -1 for the others.
        EXPECT_EQ(engine->SetSendCodec(channel, codec), row.payloadName == "opus" ? 0 : -1);
    }
    CodecInst codec;
    EXPECT_EQ(engine->GetCodec(-1, codec), -1);
    // Refills codec with a listed entry, so the next refusal is about the channel: only one was
    // created, and channel + 1 does not exist.
    EXPECT_EQ(engine->GetCodec(15, codec), 0);
    EXPECT_EQ(engine->SetSendCodec(channel + 1, codec), -1);
    EXPECT_EQ(engine->LastError(), VE_CHANNEL_NOT_VALID);
    VoiceEngine::Delete(engine);
    // Delete takes the pointer by reference and clears it, so the caller is not left with a
    // dangling one.
    EXPECT_EQ(engine, nullptr);
}

TEST(VoiceEngineCodecsTest, LoudspeakerBeforeInitIsRefused) {
    VoiceEngine* engine = VoiceEngine::Create();
    EXPECT_EQ(engine->SetLoudspeakerStatus(true), -1);
    EXPECT_EQ(engine->LastError(), VE_NOT_INITED);
    // Channel 0 was not created either, yet the error is the missing Init, so that check comes
    // before the channel lookup.
    EXPECT_EQ(engine->SetLocalPCMSink(0, nullptr), -1);
    EXPECT_EQ(engine->LastError(), VE_NOT_INITED);
    VoiceEngine::Delete(engine);
}

}  // namespace
