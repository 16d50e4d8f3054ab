// The base of the media session: the list of media listeners (Manager) and the fan-out of every
// engine event to the listeners that speak MediaDelegate, in list order, on the calling thread
// (the engine-event sink calls these on the main thread). A fan-out method is named after its
// listener callback with the prefix onSecret and passes its arguments on unchanged; a data
// argument lives for the whole walk.
#pragma once

#include "media/MediaDelegate.h"
#include "sdk/Manager.h"

#include <cstdint>
#include <string>

class BaseMediaManager : public Manager {
public:
    BaseMediaManager() = default;
    ~BaseMediaManager() override = default;

    void onSecretOutAveAlarmLogLevel(int32_t level, int32_t errorCode, const std::string& error_log,
                                     int32_t logLen);
    void onSecretOnRtcpStatusStreamId(uint32_t streamId, uint32_t cumulativeLost, uint32_t fractionLost,
                                      uint32_t jitter, bool upload);
    void onSecretOutAveRemoteVolumeLevelStreamid(int32_t streamId, uint32_t level);
    void onSecretOutAveBandwidthSendBandwidth(int64_t sent, int64_t received);
    void onSecretOutAveRemoteYuv(MediaData data, int32_t len, int32_t streamId, int32_t width,
                                 int32_t height);
    void onSecretOutAveLocalYuv(MediaData data, int32_t len, int32_t streamId, int32_t width, int32_t height);
    void onSecretInAveLocalYuv(MediaData data, int32_t len, int32_t streamId, int32_t width, int32_t height);
    void onSecretOutAveLocalPcm(MediaData data, int32_t len, int32_t channel, int32_t sampleRateHz);
    void onSecretOutAveRemotePcm(MediaData data, int32_t len, int32_t channel, int32_t sampleRateHz);
    void onSecretOutAveStreamBandwidth(int64_t sent, int64_t received);
    void onSecretOutRTSPPCM(MediaData data, int32_t len);
    void onSecretOnAveRTSPDisconnetEvent(int64_t id, int32_t error);
    void onSecretOutAveLocalVolumeLevel(uint32_t level);
};
