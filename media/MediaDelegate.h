// The listener protocol of the media engine's events: alarm log lines, RTCP statistics, audio
// levels, bandwidth, decoded and captured frames, PCM audio and RTSP events. A listener overrides
// the callbacks it wants; the others do nothing. Callbacks run on the main thread.
#pragma once

#include "sdk/Manager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A copy of the engine's bytes, shared by every listener of one event.
using MediaData = std::shared_ptr<const std::vector<uint8_t>>;

class MediaDelegate : public virtual orvi::ManagerListener {
public:
    virtual void outAveAlarmLogLevel(int32_t /*level*/, int32_t /*errorCode*/,
                                     const std::string& /*error_log*/, int32_t /*logLen*/) {}
    virtual void onRtcpStatusStreamId(uint32_t /*streamId*/, uint32_t /*cumulativeLost*/,
                                      uint32_t /*fractionLost*/, uint32_t /*jitter*/, bool /*upload*/) {}
    virtual void outAveRemoteVolumeLevelStreamid(int32_t /*streamId*/, uint32_t /*level*/) {}
    virtual void outAveBandwidthSendBandwidth(int64_t /*sent*/, int64_t /*received*/) {}
    virtual void outAveRemoteYuv(const MediaData& /*data*/, int32_t /*len*/, int32_t /*streamId*/,
                                 int32_t /*width*/, int32_t /*height*/) {}
    virtual void outAveLocalYuv(const MediaData& /*data*/, int32_t /*len*/, int32_t /*streamId*/,
                                int32_t /*width*/, int32_t /*height*/) {}
    virtual void inAveLocalYuv(const MediaData& /*data*/, int32_t /*len*/, int32_t /*streamId*/,
                               int32_t /*width*/, int32_t /*height*/) {}
    virtual void outAveLocalPcm(const MediaData& /*data*/, int32_t /*len*/, int32_t /*channel*/,
                                int32_t /*sampleRateHz*/) {}
    virtual void outAveRemotePcm(const MediaData& /*data*/, int32_t /*len*/, int32_t /*channel*/,
                                 int32_t /*sampleRateHz*/) {}
    virtual void outAveStreamBandwidth(int64_t /*sent*/, int64_t /*received*/) {}
    virtual void outRTSPPCM(const MediaData& /*data*/, int32_t /*len*/) {}
    virtual void onAveRTSPDisconnetEvent(int64_t /*id*/, int32_t /*error*/) {}
    virtual void outAveLocalVolumeLevel(uint32_t /*level*/) {}
};
