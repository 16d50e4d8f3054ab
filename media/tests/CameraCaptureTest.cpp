// Camera capture: the skin filter against hand-computed and double-precision values, the camera's
// conversion to the stream's size (I420 layout, the front camera's mirror, the code through an
// encode at 500 kbit/s), the preview and pause rules, and the process-wide camera slot.
#include "media/orvi_src/videocapturer/OVRTCBeautyCamera.h"
#include "media/orvi_src/videocapturer/OVRTCVcmCapturer.h"
#include "media/orvi_src/videocapturer/SkinBeautyFilter.h"
#include "media/rtc/codecs/H264Decoder.h"
#include "media/rtc/codecs/H264Encoder.h"
#include "media/rtc/tests/CodecTestSupport.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Render.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>

using namespace webrtc;

namespace {

// ---- Skin filter ------------------------------------------------------------------------------

// The filter in double precision, written from its description: clamped sampling at the taps.
std::vector<double> reference(const std::vector<uint8_t>& bgra, int w, int h, double sx, double sy,
                              SkinBeautyFilter::Params p) {
    // Coordinates off the picture read the nearest border pixel, so x = -3 reads column 0 and x =
    // w + 2 reads column w - 1. k is the byte within a pixel: 0 blue, 1 green, 2 red. Values come
    // back as 0 to 1.
    auto at = [&](int x, int y, int k) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return bgra[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(k)] / 255.0;
    };
    // Hard light of a value with itself. It keeps 0, 0.5 and 1 and pushes all between them away
    // from the middle: 0.4 becomes 0.32 and 0.6 becomes 0.68.
    auto hard = [](double x) { return x <= 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x); };
    std::vector<double> out(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Stored as red, green, blue, while the bytes lie as blue, green, red, alpha. The
            // result keeps this order too, three doubles to a pixel.
            const double c[3] = {at(x, y, 2), at(x, y, 1), at(x, y, 0)};
            // Only green is blurred. The centre pixel weighs 22 of the 62 in the divisor, so the
            // taps must weigh 40 together for a flat picture to keep its value.
            double blur = c[1] * 22;
            // A step is a fraction of the picture, so the product with w or h is a distance in
            // pixels. With sx = 2 / w, a tap with dx = 5 reads 10 pixels to the right.
            for (const auto& t : SkinBeautyFilter::taps())
                blur += t.weight *
                        at(x + int(std::lround(t.dx * sx * w)), y + int(std::lround(t.dy * sy * h)), 1);
            blur /= 62;
            // The difference from the blur is centred on 0.5, the value hard light leaves alone,
            // so flat areas stay neutral through the rounds below.
            double hp = c[1] - blur + 0.5;
            // Near 0.5 each round about doubles the distance from it, so small detail grows
            // quickly: 0.51 goes through 0.520, 0.539, 0.575 and 0.638 to 0.738.
            for (int i = 0; i < 5; ++i) hp = hard(hp);
            // The strength of the smoothing grows with the pixel's brightness. An exponent below 1
            // raises it: a luma of 0.6245 to the power 0.8 gives 0.6862.
            const double a = std::pow(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2], double(p.x));
            double r[3];
            for (int k = 0; k < 3; ++k) {
                // The inner max keeps the base from going negative, as a negative base with a
                // fractional exponent gives NaN. For red 200 at level 2: 0.7843 + 0.2843 * 0.0686
                // = 0.8038, and to the power 0.9 that is 0.8216.
                const double m =
                    std::clamp(std::pow(std::max(0.0, c[k] + (c[k] - hp) * a * 0.1), double(p.y)), 0.0, 1.0);
                const double screen = 1 - (1 - m) * (1 - c[k]), lighten = std::max(m, c[k]);
                const double soft = 2 * c[k] * m + c[k] * c[k] - 2 * c[k] * c[k] * m;
                // Three mixes in a fixed order, each starting from the result of the one before:
                // screen, then lighten, then soft light. Red 200 at level 2 goes from 0.7843 to
                // 0.906, 0.848 and 0.857, so another order would give another colour.
                double v = c[k] + (screen - c[k]) * a;
                v += (lighten - v) * a;
                r[k] = v + (soft - v) * double(p.z);
            }
            // Each row raises its own channel and takes away some of the other two. All rows read
            // the unsaturated r, which is why the result goes to a separate array, and p.w then
            // says how far to move towards it.
            const double sat[3] = {1.1102 * r[0] - 0.0598 * r[1] - 0.061 * r[2],
                                   -0.0774 * r[0] + 1.0826 * r[1] - 0.1186 * r[2],
                                   -0.0228 * r[0] - 0.0228 * r[1] + 1.1772 * r[2]};
            for (int k = 0; k < 3; ++k)
                out[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(k)] =
                    std::clamp(r[k] + (sat[k] - r[k]) * double(p.w), 0.0, 1.0);
        }
    }
    return out;
}

TEST(SkinBeautyFilterTest, FlatColourGivesTheHandComputedPixel) {
    // (200, 150, 100) at level 2: the high pass of a flat picture is 0.5, which hard light keeps;
    // L = 0.6245, a = L^0.8 = 0.6862; smoothed, blended (soft light 0.2) and saturated (0.2):
    // (0.8625, 0.6527, 0.4552) → (220, 166, 116).
    SkinBeautyFilter filter;
    filter.setBeautyLevel(2);
    constexpr int w = 16, h = 24;
    std::vector<uint8_t> in(w * h * 4), out(w * h * 4);
    // Alpha goes in as 0 and is expected back as 255, which shows that the filter writes it itself
    // and does not copy the input's.
    for (size_t i = 0; i < in.size(); i += 4) {
        in[i] = 100;
        in[i + 1] = 150;
        in[i + 2] = 200;
        in[i + 3] = 0;
    }
    filter.processFrame(in.data(), out.data(), w, h, w * 4);
    // Every pixel is checked, those at the border too: their taps fall outside the picture and
    // must be clamped to the same colour.
    for (size_t i = 0; i < out.size(); i += 4) {
        ASSERT_EQ(out[i + 2], 220) << i;
        ASSERT_EQ(out[i + 1], 166) << i;
        ASSERT_EQ(out[i], 116) << i;
        ASSERT_EQ(out[i + 3], 255) << i;
    }
}

TEST(SkinBeautyFilterTest, MatchesADoublePrecisionReferenceWithinOneLevelAtEveryLevel) {
    // Edges, gradients and noise near the borders, where the taps clamp.
    constexpr int w = 40, h = 64;
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint8_t> in(w * h * 4), out(w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &in[(size_t(y) * w + size_t(x)) * 4];
            // A checkerboard with cells of 7 by 9 pixels. It drives green, the channel the blur
            // and the high pass are made from, so its edges test the taps hardest.
            const bool edge = (x / 7 + y / 9) % 2;
            p[0] = uint8_t(std::clamp(int(40 + 3 * x + int(random() % 30)), 0, 255));
            p[1] = uint8_t(std::clamp(int((edge ? 190 : 70) + int(random() % 40)), 0, 255));
            p[2] = uint8_t(std::clamp(int(250 - 2 * y - int(random() % 20)), 0, 255));
            p[3] = 255;
        }
    // 9 lies outside the levels 2 to 5 that have parameters of their own, so the fallback is
    // compared with the reference as well.
    for (int level : {2, 3, 4, 5, 9}) {
        SCOPED_TRACE(level);
        SkinBeautyFilter filter;
        // Must be the same step as the one given to reference() below. The filter's default of
        // 1/360 by 1/640 would put the taps at other pixels of a 40 by 64 picture.
        filter.setSingleStepXOffset(2.0f / w, 2.0f / h);  // two pixels, as the camera's step
        filter.setBeautyLevel(level);
        filter.processFrame(in.data(), out.data(), w, h, w * 4);
        const auto expected = reference(in, w, h, 2.0 / w, 2.0 / h, filter.params());
        double worst = 0;
        // The filter's bytes are blue first and the reference is red first, hence 2 - k on one
        // side and k on the other.
        for (size_t i = 0; i < size_t(w * h); ++i)
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst,
                                 std::abs(out[i * 4 + size_t(2 - k)] / 255.0 - expected[i * 3 + size_t(k)]));
        // Rounding to a byte alone costs up to half a level. The rest of the one level is left for
        // the filter's lower precision.
        EXPECT_LE(worst, 1.0 / 255);
        // The filter changes the picture (a flat pass would match neither the edges nor the saturation).
        EXPECT_NE(std::vector<uint8_t>(in.begin(), in.begin() + 64),
                  std::vector<uint8_t>(out.begin(), out.begin() + 64));
    }
}

TEST(SkinBeautyFilterTest, LevelTableAndDefaults) {
    using P = SkinBeautyFilter::Params;
    const std::pair<int, P> table[] = {{2, {0.8f, 0.9f, 0.2f, 0.2f}},   {3, {0.6f, 0.8f, 0.25f, 0.25f}},
                                       {4, {0.4f, 0.7f, 0.38f, 0.3f}},  {5, {0.33f, 0.63f, 0.4f, 0.35f}},
                                       {1, {1.0f, 1.0f, 0.15f, 0.15f}}, {6, {1.0f, 1.0f, 0.15f, 0.15f}},
                                       {-3, {1.0f, 1.0f, 0.15f, 0.15f}}};
    // Levels below 2 and above 5 share one set of parameters, the negative one included, so no
    // level is refused.
    for (const auto& [level, params] : table)
        EXPECT_EQ(SkinBeautyFilter::paramsForLevel(level), params) << level;
    SkinBeautyFilter filter;
    // table[2] is the entry of level 4, so a filter whose level was never set works as at level 4.
    EXPECT_EQ(filter.params(), table[2].second);
    // One pixel of a 360 by 640 picture, whatever size is filtered later, until a caller sets
    // another step.
    EXPECT_FLOAT_EQ(filter.singleStepOffset().x, 1.0f / 360);
    EXPECT_FLOAT_EQ(filter.singleStepOffset().y, 1.0f / 640);
}

// ---- Camera and capturer ---------------------------------------------------------------------

class FrameSink : public rtc::VideoSinkInterface<VideoFrame> {
public:
    // Keeps the frames and the time each one came out, in milliseconds. There is no lock: in the
    // tests that use this sink, captureFrame() is called on the test's own thread and the frame is
    // there when it returns.
    void OnFrame(const VideoFrame& frame) override {
        frames.push_back(frame);
        deliveredMs.push_back(platform::Clock::shared().monotonic() * 1000);
    }
    std::vector<VideoFrame> frames;
    std::vector<double> deliveredMs;
};

// Reads the frame number and capture time drawn into the filmed scene back from the luma plane
// alone. Empty when no code can be read.
std::optional<platform::FrameCode> codeOf(const VideoFrameBuffer& buffer) {
    return platform::CameraScene::readCode(buffer.dataY(), buffer.strideY(), buffer.width(), buffer.height());
}

class CameraCaptureTest : public ::testing::Test {
protected:
    // With automatic frames off, a frame comes only from captureFrame(), so the tests can count
    // frames exactly.
    void SetUp() override { platform::PipelineCamera::setAutomaticFrames(false); }
    void TearDown() override {
        // Both the frame switch and the application are shared by the process, so they are put
        // back for the tests that follow.
        platform::PipelineCamera::setAutomaticFrames(true);
        platform::Application::shared().reset();
    }

    // A started capturer whose frames go to `sink`.
    std::unique_ptr<OVRTCVcmCapturer> started(int cameraId, int width, int height, FrameSink& sink) {
        auto capturer = OVRTCVcmCapturer::Create(cameraId, parent_, uint64_t(width), uint64_t(height), 30);
        if (!capturer) return nullptr;
        // The sink is added before the start so that the first frame already has somewhere to go.
        capturer->AddOrUpdateSink(&sink, {});
        capturer->Start();
        // The slot holds the camera of the newest capturer, which is the one just created. With
        // another capturer made in between, this would wait for the wrong camera.
        auto camera = OVRTCVcmCapturer::SlotCamera()->pipelineCamera();
        // Start() alone does not make the pipeline capture: the main loop has to run first. This
        // is an EXPECT because an ASSERT returns without a value and cannot be used in a function
        // that returns one.
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return camera->isCapturing(); }));
        return capturer;
    }
    // Goes through the slot, so it films with the newest camera. False when the pipeline takes no
    // frame, as when it is paused or stopped.
    bool capture() { return OVRTCVcmCapturer::SlotCamera()->pipelineCamera()->captureFrame(); }

    std::shared_ptr<platform::View> parent_ = platform::View::create({0, 0, 180, 320});
};

TEST_F(CameraCaptureTest, FrontStreamIsUnmirroredWhileThePreviewShowsItMirrored) {
    // 1 is the back camera. 0 and 7 are both checked as front cameras, so an id without a meaning
    // of its own does not fail.
    for (int cameraId : {0, 7, 1}) {
        SCOPED_TRACE(cameraId);
        // Declared before the capturer so that it is destroyed after it: the capturer holds a
        // pointer to it.
        FrameSink sink;
        auto capturer = started(cameraId, 320, 180, sink);
        ASSERT_TRUE(capturer);
        ASSERT_TRUE(capture());
        ASSERT_EQ(sink.frames.size(), 1u);
        const auto& frame = sink.frames[0];
        EXPECT_EQ(frame.rotation(), kVideoRotation_0);
        EXPECT_EQ(frame.timestamp(), 0u);
        const auto code = codeOf(*frame.buffer());
        ASSERT_TRUE(code) << "the stream carries the scene as filmed";
        // It carries its capture time: when the skin filter took it, not when it came out of it.
        // The filter's own work (tens of milliseconds of CPU for a 1280 × 720 frame) lies between
        // the two, and a loaded machine only lengthens it, while the wait before the filter may
        // grow past it: so the stamp is held to lie at least a few milliseconds before the
        // delivery, not nearer the capture than the delivery.
        const double captured = double(frame.timestampUs()) / 1000, filmed = double(code->captureTimeMs);
        EXPECT_GE(captured, filmed - 1);
        EXPECT_GT(sink.deliveredMs[0] - captured, 5.0) << "the stamp is the delivery's, not the capture's";

        auto* preview = OVRTCVcmCapturer::SlotCamera()->localPreview();
        // The picture reaches the preview's layer through the main loop, after capture() has
        // returned, so contents may still be null here.
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] { return preview->videoView()->layer().contents != nullptr; }));
        const auto image = preview->videoView()->layer().contents;
        ASSERT_EQ(image->pixelWidth(), 320);
        // Every preview pixel against the stream's pixel at the same place (back) or mirrored (front).
        int mismatches = 0;
        for (int y = 0; y < 180; y += 7)
            for (int x = 0; x < 320; x += 5) {
                // For the front camera, preview column 0 is compared with stream column 319 and
                // column 319 with 0. The back camera compares equal columns.
                const int sx = cameraId == 1 ? x : 319 - x;
                const int luma = frame.buffer()->dataY()[y * frame.buffer()->strideY() + sx];
                const auto c = image->pixelAt(x, y);
                // The integer form of limited-range BT.601 luma, to match the stream's Y plane:
                // black gives 16 and white 16 + 220 * 255 / 256, about 235.
                const double previewLuma = 16 + (66 * c.r * 255 + 129 * c.g * 255 + 25 * c.b * 255) / 256;
                // 24 levels of slack out of the 219 between black and white, for what the two
                // conversions lose.
                if (std::abs(previewLuma - luma) > 24) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0);
        platform::saveSnapshot(*parent_, cameraId == 1 ? "camera-preview-back" : "camera-preview-front");
    }
}

// The chroma planes are half the size, rounded up. For 321 by 181 that is 161 by 91, so the buffer
// takes 58101 + 2 * 14651 = 87403 bytes. Rounding down would lose the last column and row.
TEST_F(CameraCaptureTest, I420LayoutOfEvenAndOddStreamSizes) {
    struct Case {
        int width, height;
        size_t bytes;
        int chromaStride;
    };
    for (const Case c :
         {Case{320, 180, 86400, 160}, {321, 181, 321 * 181 + 2 * 161 * 91, 161}, {720, 1280, 1382400, 360}}) {
        SCOPED_TRACE(c.width);
        FrameSink sink;
        auto capturer = started(1, c.width, c.height, sink);
        ASSERT_TRUE(capture());
        EXPECT_EQ(OVRTCVcmCapturer::SlotCamera()->i420BufferSize(), c.bytes);
        ASSERT_EQ(sink.frames.size(), 1u);
        const auto& buffer = *sink.frames[0].buffer();
        EXPECT_EQ(buffer.width(), c.width);
        // The luma rows are packed without padding, also at the odd width of 321.
        EXPECT_EQ(buffer.strideY(), c.width);
        EXPECT_EQ(buffer.strideU(), c.chromaStride);
        EXPECT_EQ(buffer.strideV(), c.chromaStride);
        EXPECT_TRUE(codeOf(buffer));
    }
    // A width of 0 or a missing parent view gives no capturer at all, so callers have to check the
    // result of Create().
    EXPECT_FALSE(OVRTCVcmCapturer::Create(1, parent_, 0, 180, 30));
    EXPECT_FALSE(OVRTCVcmCapturer::Create(1, nullptr, 320, 180, 30));
}

TEST_F(CameraCaptureTest, CodeSurvivesTheStreamSizeAndA500KbitEncodeInBothOrientations) {
    FrameSink sink;
    auto capturer = started(0, 320, 180, sink);
    // Twelve frames filmed turned by 90 degrees and twelve upright go into one sequence. The
    // single encoder below, set up for 320 by 180, takes them all, so the change of orientation
    // falls in the middle of the stream.
    capturer->SetOutputOrientation(90);
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(capture());
    capturer->SetOutputOrientation(0);
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(capture());
    for (int useX264 : {1, 0}) {
        SCOPED_TRACE(useX264);
        auto encoder = CreateStreamEncoder(useX264, false);
        orvi::test::CollectingEncoderCallback encoded;
        encoder->RegisterEncodeCompleteCallback(&encoded);
        const auto settings = orvi::test::codecSettings(320, 180, 30, 500, 500);
        ASSERT_EQ(encoder->InitEncode(&settings, 1, 1200), 0);
        for (size_t i = 0; i < sink.frames.size(); ++i) {
            // A copy, so that setting the timestamp leaves the captured frames as they were for
            // the second encoder.
            auto frame = sink.frames[i];
            // RTP video time runs at 90000 ticks a second, so 3000 ticks are one frame at 30
            // frames a second.
            frame.setTimestamp(uint32_t(i * 3000));
            // Only the first frame is a key frame. The turn at frame 12 has to be coded as a delta
            // frame.
            const std::vector<FrameType> type{i == 0 ? kVideoFrameKey : kVideoFrameDelta};
            encoder->Encode(frame, nullptr, &type);
        }
        // 24 frames at 30 a second are 0.8 s, or 400000 bits at the target rate. The limit of
        // 1000000 leaves room for the key frame.
        EXPECT_LE(encoded.totalBytes() * 8, 500000u * 2) << "about 0.8 s at 500 kbit/s";
        H264Decoder decoder;
        orvi::test::CollectingDecoderCallback decoded;
        decoder.InitDecode(nullptr, 1);
        decoder.RegisterDecodeCompleteCallback(&decoded);
        for (auto& picture : encoded.pictures)
            decoder.Decode(picture.image, false, &picture.fragmentation, nullptr, 0);
        // An encoder that drops frames to hold its rate fails here, and the numbers checked below
        // would no longer match the index.
        ASSERT_EQ(decoded.frames.size(), sink.frames.size());
        for (size_t i = 0; i < decoded.frames.size(); ++i) {
            const auto code = codeOf(*decoded.frames[i].buffer());
            ASSERT_TRUE(code) << i;
            // A new camera numbers its frames from 0 and goes on counting across the change of
            // orientation, so the numbers run from 0 to 23.
            EXPECT_EQ(code->frameNumber, uint32_t(i));
        }
        encoder->Release();
    }
}

TEST_F(CameraCaptureTest, PreviewOrientationAndPauseRules) {
    auto& app = platform::Application::shared();
    FrameSink sink;
    auto capturer = OVRTCVcmCapturer::Create(0, parent_, 320, 180, 30);
    auto camera = OVRTCVcmCapturer::SlotCamera();
    auto pipeline = camera->pipelineCamera();
    // Starts from a known state, so that every later change of the idle timer comes from the
    // capturer or its camera.
    app.setIdleTimerDisabled(false);
    capturer->Stop();  // without a start: nothing
    EXPECT_FALSE(app.isIdleTimerDisabled());
    capturer->SetOutputOrientation(90);  // not running: ignored
    EXPECT_EQ(pipeline->outputImageOrientation(), platform::CameraOrientation::Portrait);
    EXPECT_TRUE(capturer->EnableOrientation(false));

    capturer->Start();
    // The second start must change nothing: one Stop() further down is enough to end both.
    capturer->Start();
    EXPECT_TRUE(camera->isRunning() && camera->isPreviewing() && app.isIdleTimerDisabled());
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return pipeline->isCapturing(); }));
    // The order of the rows matters. 45 and -90 are no known orientation and must leave the last
    // one in place, so each of them expects the value of the row above it.
    const std::pair<int, platform::CameraOrientation> orientations[] = {
        {270, platform::CameraOrientation::LandscapeLeft},
        {45, platform::CameraOrientation::LandscapeLeft},
        {180, platform::CameraOrientation::PortraitUpsideDown},
        {-90, platform::CameraOrientation::PortraitUpsideDown},
        {90, platform::CameraOrientation::LandscapeRight},
        {0, platform::CameraOrientation::Portrait}};
    for (const auto& [degrees, expected] : orientations) {
        // The result is 0 for ignored angles too, so it does not tell a caller whether the
        // orientation changed.
        EXPECT_EQ(capturer->SetOutputOrientation(degrees), 0);
        EXPECT_EQ(pipeline->outputImageOrientation(), expected) << degrees;
    }

    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillResignActiveNotification);
    EXPECT_TRUE(pipeline->isPaused());
    EXPECT_FALSE(app.isIdleTimerDisabled());
    EXPECT_FALSE(pipeline->captureFrame());
    EXPECT_TRUE(camera->isRunning()) << "running and previewing do not change";
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
    EXPECT_FALSE(pipeline->isPaused());
    EXPECT_TRUE(app.isIdleTimerDisabled());

    capturer->Stop();
    EXPECT_FALSE(camera->isRunning() || camera->isPreviewing());
    EXPECT_TRUE(app.isIdleTimerDisabled()) << "stopping leaves the idle timer disabled";
    // Stop() clears the camera's own flags at once, but the pipeline ends its capture through the
    // main loop.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return !pipeline->isCapturing(); }));
    EXPECT_FALSE(pipeline->captureFrame());

    // Switching cameras: the back camera's frames are delivered unmirrored too.
    EXPECT_TRUE(capturer->IsFrontFacingCameraPresent());
    // The capturer is stopped here, so the switch has to work without a running camera. It moves
    // from camera 0 to camera 1.
    capturer->SwitchCamera();
    EXPECT_EQ(camera->cameraId(), 1u);
    EXPECT_EQ(pipeline->cameraPosition(), platform::CameraPosition::Back);
}

TEST_F(CameraCaptureTest, OneCameraSlotKeptByTheNewestCapturer) {
    FrameSink sink, other;
    auto first = OVRTCVcmCapturer::Create(1, parent_, 320, 180, 30);
    // Only a weak pointer, since a strong one would keep the old camera alive and the check for
    // its end would fail.
    std::weak_ptr<OVRTCBeautyCamera> firstCamera = OVRTCVcmCapturer::SlotCamera();
    auto second = OVRTCVcmCapturer::Create(0, parent_, 320, 180, 30);
    auto secondCamera = OVRTCVcmCapturer::SlotCamera();
    EXPECT_TRUE(firstCamera.expired()) << "the new capturer's camera replaced the old one";

    // The stream makes its new capturer before it destroys the old one: the new camera stays.
    first.reset();
    // A capturer may clear the slot only if its own camera is still in it. Without that rule,
    // destroying the first one here would take away the second one's camera.
    EXPECT_EQ(OVRTCVcmCapturer::SlotCamera(), secondCamera);
    second->AddOrUpdateSink(&sink, {});
    second->AddOrUpdateSink(&other, {});  // a second sink is refused
    second->Start();
    ASSERT_TRUE(
        platform::RunLoop::main().runUntil([&] { return secondCamera->pipelineCamera()->isCapturing(); }));
    ASSERT_TRUE(secondCamera->pipelineCamera()->captureFrame());
    EXPECT_EQ(sink.frames.size(), 1u);
    EXPECT_TRUE(other.frames.empty());
    // Without a sink the camera still takes frames, and captureFrame() still succeeds, but they go
    // nowhere.
    second->RemoveSink(&sink);
    ASSERT_TRUE(secondCamera->pipelineCamera()->captureFrame());
    EXPECT_EQ(sink.frames.size(), 1u);

    // A capturer whose camera is gone from the slot acts on nothing.
    auto third = OVRTCVcmCapturer::Create(1, parent_, 320, 180, 30);
    // This camera is in the slot, so here the capturer's end does empty it. The second camera was
    // already replaced when the third capturer was created, although the test still holds it.
    third.reset();
    EXPECT_FALSE(OVRTCVcmCapturer::SlotCamera());
    second->Start();
    second->SwitchCamera();
    // The capturer answers from its own state and not from the camera's, so it says running with
    // an empty slot.
    EXPECT_TRUE(second->IsRunning());
    EXPECT_FALSE(second->IsFrontFacingCameraPresent());
    EXPECT_EQ(second->SetOutputOrientation(90), 0);
}

// A parent that notes on which thread its subviews leave it.
class WatchedParent : public platform::View {
public:
    using platform::View::View;
    void willRemoveSubview(platform::View&) override {
        (platform::RunLoop::isMainThread() ? onMain : offMain)++;
    }
    // Atomic because a removal on the wrong thread would count up while the main thread reads.
    std::atomic<int> onMain{0}, offMain{0};
};

// The engine ends a capturer on its worker, and the capture thread may hold the camera last: either
// way the camera ends on the main thread, where its preview leaves the view tree.
TEST_F(CameraCaptureTest, TheCameraAndItsPreviewEndOnTheMainThread) {
    auto parent = std::make_shared<WatchedParent>(platform::Rect{0, 0, 180, 320});
    auto capturer = OVRTCVcmCapturer::Create(1, parent, 320, 180, 30);
    ASSERT_TRUE(capturer);
    // join() blocks the main thread, so the capturer must hand its camera over without waiting for
    // the main loop, or neither thread would go on.
    std::thread([&] { capturer.reset(); }).join();
    // Waits for either counter, so a removal on the wrong thread is reported by the next check and
    // does not end as a timeout.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return parent->onMain + parent->offMain > 0; }));
    EXPECT_EQ(parent->offMain, 0) << "a capturer ended on a worker";
    // Back to 0, or the second wait below would be over before the second camera has ended.
    parent->onMain = 0;

    // The capture thread is inside a frame when the main thread replaces the camera.
    struct HoldingSink : rtc::VideoSinkInterface<VideoFrame> {
        void OnFrame(const VideoFrame&) override {
            // The wait below releases the lock while it blocks, so the main thread can set
            // replaced even though this call has not returned.
            std::unique_lock lock(mu);
            inFrame = true;
            cv.notify_all();
            cv.wait(lock, [&] { return replaced; });
        }
        std::mutex mu;
        std::condition_variable cv;
        bool inFrame = false, replaced = false;
    } sink;
    capturer = OVRTCVcmCapturer::Create(1, parent, 320, 180, 30);
    capturer->AddOrUpdateSink(&sink, {});
    capturer->Start();
    auto pipeline = OVRTCVcmCapturer::SlotCamera()->pipelineCamera();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return pipeline->isCapturing(); }));
    std::thread captureThread([&] { pipeline->captureFrame(); });
    {
        // The camera may be replaced only once the capture thread is inside OnFrame. Earlier, that
        // thread might not hold the camera yet, and the case would not be tested.
        std::unique_lock lock(sink.mu);
        sink.cv.wait(lock, [&] { return sink.inFrame; });
    }
    // Uses the fixture's parent, so the watched parent sees only the old preview leave.
    auto replacement = OVRTCVcmCapturer::Create(0, parent_, 320, 180, 30);
    {
        // Set under the sink's lock, so the change cannot fall between the waiting thread's check
        // and its sleep and be missed.
        std::lock_guard lock(sink.mu);
        sink.replaced = true;
    }
    sink.cv.notify_all();
    captureThread.join();
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return parent->onMain + parent->offMain > 0; }));
    EXPECT_EQ(parent->offMain, 0) << "the camera ended on its capture thread or a worker";
    // The sink is declared after the capturer and so is destroyed before it. It is taken out here
    // so that the capturer keeps no pointer to a dead object.
    capturer->RemoveSink(&sink);
}

}  // namespace
