// Audio that the application pushes, resampled to the rate its first pull asked for and kept in a
// small adaptive queue of frames from which the voice engine pulls one frame at a time.
//
// Queue rules (s = frames waiting when a frame arrives): delivery starts once a frame arrives
// while 25 or more wait; then s ≤ 5 → filling, 51 … 100 → draining, back to normal from draining at
// s ≤ 25 and from filling at s ≥ 25; above 100 the new frame is dropped. While draining (and 25 or
// more wait) every 20th pull skips a frame; while filling (and 25 or fewer wait) every 20th pull
// repeats one.
//
// Inactive when made: every push is refused until setActive(true).
#pragma once

#include "media/rtc/audio/PushResampler.h"
#include "media/rtc/voice/AudioObservers.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace webrtc {

class OVRTCExternalPcmCapture : public OVRTCExternalAudio {
public:
    static constexpr size_t kMaxFrameSamples = 1920;  // 3840 bytes
    enum Mode { kNormal = 0, kDraining = 1, kFilling = 2 };

    OVRTCExternalPcmCapture() = default;
    ~OVRTCExternalPcmCapture() override;

    // -1 when inactive, or for a frame whose resampled length exceeds a frame (nothing queued);
    // 0 otherwise (also when the frame is dropped before the first pull or on a full queue).
    int PushPcm(const int16_t* pcm, int length, int channels, int sampleRateHz) override;
    // -1 with a count of 0 before delivery starts or on an empty queue.
    int PullPcm(int16_t* buffer, int& samplesPerChannel, int sampleRateHz) override;

    void setActive(bool active);
    void setGain(float gain);
    Mode mode() const;
    size_t queued() const;
    bool started() const;

private:
    struct Frame {
        int count = 0;  // samples over both channels
        std::vector<int16_t> samples;
    };
    void queue(Frame frame);

    mutable std::mutex mu_;
    std::deque<Frame> frames_;
    PushResampler resampler_;
    float gain_ = 1.0f;
    Mode mode_ = kNormal;
    long pulls_ = 0;
    bool started_ = false;
    bool rateKnown_ = false;
    int pendingRate_ = 0;
    int outputRate_ = 0;
    bool active_ = false;
};

}  // namespace webrtc
