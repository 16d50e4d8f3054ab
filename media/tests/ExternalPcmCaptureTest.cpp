// The external PCM queue (start, draining, filling, the full queue), its refusals, and the voice
// channel's mixing and replacing of the microphone with it.
#include "media/OVRTCExternalPcmCapture.h"
#include "media/rtc/voice/VoiceChannel.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace webrtc;

namespace {

// 10 ms of two-channel 16 kHz audio whose samples all hold `value`.
std::vector<int16_t> frame(int16_t value) {
    return std::vector<int16_t>(320, value);
}

class ExternalPcmCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture.setActive(true);
        int count = 0;
        capture.PullPcm(buffer, count, 16000);  // tells the rate
    }
    void push(int frames, int16_t value = 1) {
        for (int i = 0; i < frames; ++i) {
            auto f = frame(value);
            ASSERT_EQ(capture.PushPcm(f.data(), int(f.size() * 2), 2, 16000), 0);
        }
    }
    // Pulls once; the first sample, or -1 when nothing was delivered.
    int pull() {
        int count = 0;
        if (capture.PullPcm(buffer, count, 16000) != 0) return -1;
        EXPECT_EQ(count, 160);
        return buffer[0];
    }
    OVRTCExternalPcmCapture capture;
    int16_t buffer[1920] = {};
};

TEST(ExternalPcmCaptureRefusals, InactiveBeforeTheFirstPullAndOversizedFrames) {
    OVRTCExternalPcmCapture capture;
    auto f = frame(5);
    EXPECT_EQ(capture.PushPcm(f.data(), 640, 2, 16000), -1);  // inactive when made
    capture.setActive(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(capture.PushPcm(f.data(), 640, 2, 16000), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "rtc_init_esample\n");
    EXPECT_EQ(capture.queued(), 0u);

    int16_t buffer[1920];
    int count = -1;
    EXPECT_EQ(capture.PullPcm(buffer, count, 48000), -1);  // the rate is now known; nothing queued
    EXPECT_EQ(count, 0);
    // 30 ms at 16 kHz in two channels resample to 2880 samples at 48 kHz: more than a frame holds.
    std::vector<int16_t> big(960, 1);
    EXPECT_EQ(capture.PushPcm(big.data(), int(big.size() * 2), 2, 16000), -1);
    EXPECT_EQ(capture.queued(), 0u);
    // 10 ms fit: 960 samples per channel.
    EXPECT_EQ(capture.PushPcm(f.data(), 640, 2, 16000), 0);
    EXPECT_EQ(capture.queued(), 1u);
}

TEST_F(ExternalPcmCaptureTest, QueueRules) {
    struct Step {
        const char* name;
        std::function<void()> act;
        bool started;
        OVRTCExternalPcmCapture::Mode mode;
        size_t queued;
    };
    int delivered = 0, skipped = 0;
    const std::vector<Step> steps = {
        {"25 frames waiting: not yet started", [&] { push(25); }, false, OVRTCExternalPcmCapture::kNormal,
         25},
        {"nothing delivered before the start", [&] { EXPECT_EQ(pull(), -1); }, false,
         OVRTCExternalPcmCapture::kNormal, 25},
        {"a frame arriving with 25 waiting starts delivery", [&] { push(1); }, true,
         OVRTCExternalPcmCapture::kNormal, 26},
        {"past 50 waiting: draining", [&] { push(30); }, true, OVRTCExternalPcmCapture::kDraining, 56},
        {"draining skips one frame in 20 pulls",
         [&] {
             for (int i = 0; i < 20; ++i) delivered += pull() >= 0;
             skipped = int(56 - 20 - capture.queued());
         },
         true, OVRTCExternalPcmCapture::kDraining, 35},
        {"back to normal once 25 or fewer wait on arrival",
         [&] {
             for (int i = 0; i < 11; ++i) pull();
             push(1);
         },
         true, OVRTCExternalPcmCapture::kNormal, 25},
        {"5 or fewer on arrival: filling",
         [&] {
             for (int i = 0; i < 21; ++i) pull();
             push(1);
         },
         true, OVRTCExternalPcmCapture::kFilling, 5},
        {"filling repeats one frame in 20 pulls",
         [&] {
             push(20);  // 25 waiting, still filling (25 is not above 25)
             for (int i = 0; i < 20; ++i) pull();
         },
         true, OVRTCExternalPcmCapture::kFilling, 6},
        {"above 100 waiting a new frame is dropped",
         [&] {
             push(95);  // 101
             push(1);   // arrives with 101 waiting: dropped
         },
         true, OVRTCExternalPcmCapture::kDraining, 101},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(capture.started(), step.started);
        EXPECT_EQ(capture.mode(), step.mode);
        EXPECT_EQ(capture.queued(), step.queued);
    }
    EXPECT_EQ(delivered, 20);
    EXPECT_EQ(skipped, 1);
}

TEST_F(ExternalPcmCaptureTest, GainScalesPushedSamples) {
    capture.setGain(0.5f);
    push(26, 101);
    EXPECT_EQ(pull(), 50);  // truncated toward zero
}

// A voice channel with the sound-card flag on, mixing or replacing its 10 ms frames.
class ExternalAudioChannelTest : public ::testing::Test {
protected:
    AudioFrame captured(int16_t value) {
        AudioFrame f;
        f.data.assign(160, value);
        f.samplesPerChannel = 160;
        f.channels = 1;
        f.sampleRateHz = 16000;
        return f;
    }
    voe::Channel channel{0, true, nullptr, 16000};
};

// Hands out frames of a fixed length.
class FixedSource : public OVRTCExternalAudio {
public:
    explicit FixedSource(int samplesPerChannel, int result = 0)
        : samples_(samplesPerChannel), result_(result) {}
    int PullPcm(int16_t* buffer, int& samplesPerChannel, int) override {
        // Writes no further than the engine's buffer (1920 samples), whatever count it reports.
        for (int i = 0; i < std::min(samples_ * 2, 1920); ++i) buffer[i] = int16_t(i % 2 ? 300 : 100);
        samplesPerChannel = samples_;
        return result_;
    }
    int PushPcm(const int16_t*, int, int, int) override { return 0; }

private:
    int samples_;
    int result_;
};

TEST_F(ExternalAudioChannelTest, MixReplaceAndMismatchedPulls) {
    struct Case {
        const char* name;
        OVRTCExternalAudio* source;
        bool mix;
        int result;
        int16_t firstSample;
        size_t samples;
    };
    FixedSource fits(160), short_(80), tooLong(2000), failing(160, -1), ended(0);
    const Case cases[] = {
        {"mixed: the source's two channels averaged, added", &fits, true, 0, 1000 + 200, 160},
        {"replaced: the first samples of the buffer, one channel", &fits, false, 0, 100, 160},
        {"a shorter pull leaves the frame as captured", &short_, true, -1, 1000, 160},
        {"a pull beyond the buffer leaves the frame as captured", &tooLong, false, -1, 1000, 160},
        {"a failing source leaves it too", &failing, true, -1, 1000, 160},
        {"an ended source leaves it too", &ended, true, 0, 1000, 160},
        {"no source", nullptr, true, -1, 1000, 160},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        channel.SetExternalAudio(c.source);
        channel.SetSoundCardCapture(c.mix);  // the mix flag follows it; the step runs either way here
        AudioFrame f = captured(1000);
        EXPECT_EQ(channel.MixOrReplaceAudioWithExternalAudio(f), c.result);
        EXPECT_EQ(f.data.front(), c.firstSample);
        EXPECT_EQ(f.data.size(), c.samples);
    }
}

}  // namespace
