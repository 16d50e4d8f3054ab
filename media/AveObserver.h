// The engine's events for the application: lost streams, local and remote pictures and PCM,
// bandwidth, alarm logs, RTCP statistics and audio levels.
#pragma once

#include <cstdint>

// Callbacks are pure virtual, so an implementing class has to define each one, even those it has
// no use for. Pictures and sound arrive as a raw pointer with a length.
class AveObserver {
public:
    // The video id comes before the audio id; both are int32_t, so swapping them still compiles.
    virtual void OnAvePlayDisconnetEvent(int32_t mediaType, int32_t videoStreamId, int32_t audioStreamId) = 0;
    virtual void OnAvePublishDisconnetEvent(int32_t mediaType, int32_t videoStreamId,
                                            int32_t audioStreamId) = 0;
    virtual void OutAveLocalYuv(const uint8_t* yuv, int32_t length, int32_t streamId, int32_t width,
                                int32_t height) = 0;
    virtual void OutAveRemoteYuv(const uint8_t* yuv, int32_t length, int32_t streamId, int32_t width,
                                 int32_t height) = 0;
    virtual void InAveLocalYuv(const uint8_t* yuv, int32_t length, int32_t streamId, int32_t width,
                               int32_t height) = 0;
    // Unlike the picture callbacks, this one carries no stream id. Channels come before the sample
    // rate.
    virtual void OutAveLocalPcm(const int16_t* pcm, int32_t length, int32_t channels, int32_t sampleRate) = 0;
    virtual void OutAveRemotePcm(const int16_t* pcm, int32_t length, int32_t channels,
                                 int32_t sampleRate) = 0;
    // Bytes per millisecond sent and received.
    virtual void OutAveBandwidth(int64_t send, int64_t receive) = 0;
    // A single rate for one stream, with no separate figures for sending and receiving as in
    // OutAveBandwidth.
    virtual void OutAveStreamBandwidth(int32_t streamId, int64_t rate) = 0;
    // The length travels with the text, so a receiver can take exactly that many bytes without
    // looking for a terminator.
    virtual void OutAveAlarmLog(int32_t level, int32_t errorCode, const char* text, int32_t length) = 0;
    // Neither channel count nor sample rate is passed, so the receiver must know the format by
    // other means.
    virtual void OutRTSPPCM(const int16_t* pcm, int32_t length) = 0;
    virtual void OnAveRTSPDisconnetEvent(int32_t eventCode, int32_t errorCode) = 0;
    // The upload flag tells the two directions apart; the stream id alone does not state one.
    virtual void OnRtcpStatus(int32_t streamId, int32_t cumulativeLost, int32_t fractionLost, int32_t jitter,
                              bool upload) = 0;
    virtual void OutAveLocalVolumeLevel(int32_t level) = 0;
    virtual void OutAveRemoteVolumeLevel(int32_t streamId, int32_t level) = 0;

protected:
    // Protected and not virtual: an observer cannot be deleted through an AveObserver pointer, so
    // its lifetime stays with whoever holds the concrete type.
    ~AveObserver() = default;
};

// Captured and decoded pictures, as the capture and rendering threads hand them over.
class OVVideoCaptureObserver {
public:
    virtual void OnCapturedFrame(const uint8_t* data, int32_t length, int32_t streamId, int32_t width,
                                 int32_t height) = 0;
    // Takes the same arguments as OnCapturedFrame but is a separate entry, so an implementer must
    // define both.
    virtual void OnCapturedFrameLocked(const uint8_t* data, int32_t length, int32_t streamId, int32_t width,
                                       int32_t height) = 0;
    // Public and virtual, unlike that of AveObserver, so deleting through this base is allowed.
    virtual ~OVVideoCaptureObserver() = default;
};

class OVVideoRendererObserver {
public:
    // Width and height come with each picture, so a receiver can notice a change of size from one
    // call to the next.
    virtual void OnRenderFrame(const uint8_t* data, int32_t length, int32_t streamId, int32_t width,
                               int32_t height) = 0;
    virtual ~OVVideoRendererObserver() = default;
};
