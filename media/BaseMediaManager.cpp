/*
 * Passes engine events on to the media listeners. Each method wraps one MediaDelegate callback in
 * a lambda and gives it to fanOut, which runs it for the listeners of that type. The methods keep
 * nothing between calls and return nothing, so a listener cannot answer an event through them.
 */
#include "media/BaseMediaManager.h"

#include <functional>

// Each fan-out holds its arguments (the data among them) by value for the whole walk.

void BaseMediaManager::onSecretOutAveAlarmLogLevel(int32_t level, int32_t errorCode,
                                                   const std::string& error_log, int32_t logLen) {
    // The lambda captures by reference, which holds only because the walk finishes before this
    // method returns. A fan-out that ran later would need copies.
    fanOut<MediaDelegate>(
        [&](MediaDelegate& l) { l.outAveAlarmLogLevel(level, errorCode, error_log, logLen); });
}

void BaseMediaManager::onSecretOnRtcpStatusStreamId(uint32_t streamId, uint32_t cumulativeLost,
                                                    uint32_t fractionLost, uint32_t jitter, bool upload) {
    // Four of the arguments share the type uint32_t, so their order must match the callback by
    // hand; the compiler would accept a swap.
    fanOut<MediaDelegate>([&](MediaDelegate& l) {
        l.onRtcpStatusStreamId(streamId, cumulativeLost, fractionLost, jitter, upload);
    });
}

void BaseMediaManager::onSecretOutAveRemoteVolumeLevelStreamid(int32_t streamId, uint32_t level) {
    fanOut<MediaDelegate>([&](MediaDelegate& l) { l.outAveRemoteVolumeLevelStreamid(streamId, level); });
}

// Sent comes first, then received; both are int64_t, so the order is all that tells them apart.
void BaseMediaManager::onSecretOutAveBandwidthSendBandwidth(int64_t sent, int64_t received) {
    fanOut<MediaDelegate>([&](MediaDelegate& l) { l.outAveBandwidthSendBandwidth(sent, received); });
}

void BaseMediaManager::onSecretOutAveRemoteYuv(MediaData data, int32_t len, int32_t streamId, int32_t width,
                                               int32_t height) {
    // The data parameter belongs to this call and is passed to each listener in turn, so it must
    // not be moved into the callback: a second listener would then find it emptied.
    fanOut<MediaDelegate>([&](MediaDelegate& l) { l.outAveRemoteYuv(data, len, streamId, width, height); });
}

void BaseMediaManager::onSecretOutAveLocalYuv(MediaData data, int32_t len, int32_t streamId, int32_t width,
                                              int32_t height) {
    fanOut<MediaDelegate>([&](MediaDelegate& l) { l.outAveLocalYuv(data, len, streamId, width, height); });
}

void BaseMediaManager::onSecretInAveLocalYuv(MediaData data, int32_t len, int32_t streamId, int32_t width,
                                             int32_t height) {
    // Goes to inAveLocalYuv, not outAveLocalYuv; the two events have identical arguments, so a
    // mix-up would compile.
    fanOut<MediaDelegate>([&](MediaDelegate& l) { l.inAveLocalYuv(data, len, streamId, width, height); });
}

void BaseMediaManager::onSecretOutAveLocalPcm(MediaData data, int32_t len, int32_t channel,
                                              int32_t sampleRateHz) {
    // Channel count precedes sample rate here and in the callback, both as int32_t.
    fanOut<MediaDelegate>([&](MediaDelegate& l) { l.outAveLocalPcm(data, len, channel, sampleRateHz); });
}

void BaseMediaManager::onSecretOutAveRemotePcm(MediaData data, int32_t len, int32_t channel,
                                               int32_t sampleRateHz) {
    fanOut<MediaDelegate>([&](MediaDelegate& l) { l.outAveRemotePcm(data, len, channel, sampleRateHz); });
}

void BaseMediaManager::onSecretOutAveStreamBandwidth(int64_t sent, int64_t received) {
    // Takes a pair of figures like the total bandwidth event but reaches a different callback, and
    // no stream id goes with them.
    fanOut<MediaDelegate>([&](MediaDelegate& l) { l.outAveStreamBandwidth(sent, received); });
}

void BaseMediaManager::onSecretOutRTSPPCM(MediaData data, int32_t len) {
    // Only data and length are passed; the PCM format is not part of this event.
    fanOut<MediaDelegate>([&](MediaDelegate& l) { l.outRTSPPCM(data, len); });
}

void BaseMediaManager::onSecretOnAveRTSPDisconnetEvent(int64_t id, int32_t error) {
    fanOut<MediaDelegate>([&](MediaDelegate& l) { l.onAveRTSPDisconnetEvent(id, error); });
}

void BaseMediaManager::onSecretOutAveLocalVolumeLevel(uint32_t level) {
    fanOut<MediaDelegate>([&](MediaDelegate& l) { l.outAveLocalVolumeLevel(level); });
}
