// The voice engine's hooks for the engine around it: an observer of each captured 10 ms frame of a
// sending channel, an observer of the mixed playout, and an external audio source and sink.
#pragma once

#include <cstddef>
#include <cstdint>

namespace webrtc {

class OVAudioCaptureObserver {
public:
    virtual ~OVAudioCaptureObserver() = default;
    // `length` in bytes (samples per channel × channels × 2).
    virtual void OnCapturedPcm(const int16_t* pcm, int length, int channels, int sampleRateHz) = 0;
};

class OVAudioRendererObserver {
public:
    virtual ~OVAudioRendererObserver() = default;
    virtual void OnPlayoutPcm(const int16_t* pcm, int length, int channels, int sampleRateHz) = 0;
};

// Audio that the application supplies (mixed into or replacing the microphone) or takes (the
// mixed playout).
class OVRTCExternalAudio {
public:
    // One frame of interleaved two-channel samples; `samplesPerChannel` out. 0 or -1.
    virtual int PullPcm(int16_t* buffer, int& samplesPerChannel, int sampleRateHz) = 0;
    // Takes one frame; `length` in bytes. 0 or -1.
    virtual int PushPcm(const int16_t* pcm, int length, int channels, int sampleRateHz) = 0;
    virtual ~OVRTCExternalAudio() = default;
};

}  // namespace webrtc
