// The engine's event sink of the media session: one per process, made before main and never
// destroyed. On the engine's thread it only copies the arguments (bytes and texts at once) and
// posts one task to the main queue; the task hands the event to the media session: lost streams
// to rePlay / rePublish (audio id, video id, media type), everything else to the fan-out of
// BaseMediaManager. Local pictures (captured and input) have no effect here.
#pragma once

#include "media/AveObserver.h"

class StreamCallBack final : public AveObserver {
public:
    static StreamCallBack& shared();

    void OnAvePlayDisconnetEvent(int32_t mediaType, int32_t videoStreamId, int32_t audioStreamId) override;
    void OnAvePublishDisconnetEvent(int32_t mediaType, int32_t videoStreamId, int32_t audioStreamId) override;
    void OutAveLocalYuv(const uint8_t* yuv, int32_t length, int32_t streamId, int32_t width,
                        int32_t height) override;
    void OutAveRemoteYuv(const uint8_t* yuv, int32_t length, int32_t streamId, int32_t width,
                         int32_t height) override;
    void InAveLocalYuv(const uint8_t* yuv, int32_t length, int32_t streamId, int32_t width,
                       int32_t height) override;
    void OutAveLocalPcm(const int16_t* pcm, int32_t length, int32_t channels, int32_t sampleRate) override;
    void OutAveRemotePcm(const int16_t* pcm, int32_t length, int32_t channels, int32_t sampleRate) override;
    void OutAveBandwidth(int64_t send, int64_t receive) override;
    void OutAveStreamBandwidth(int32_t streamId, int64_t rate) override;
    void OutAveAlarmLog(int32_t level, int32_t errorCode, const char* text, int32_t length) override;
    void OutRTSPPCM(const int16_t* pcm, int32_t length) override;
    void OnAveRTSPDisconnetEvent(int32_t eventCode, int32_t errorCode) override;
    void OnRtcpStatus(int32_t streamId, int32_t cumulativeLost, int32_t fractionLost, int32_t jitter,
                      bool upload) override;
    void OutAveLocalVolumeLevel(int32_t level) override;
    void OutAveRemoteVolumeLevel(int32_t streamId, int32_t level) override;

private:
    StreamCallBack() = default;
};
