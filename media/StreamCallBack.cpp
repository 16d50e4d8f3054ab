/*
 * Carries engine events from the engine's thread to the main thread. Each handler packs its
 * arguments into a task, and toSession or toManager posts it. Which manager receives the event is
 * decided when the task runs, not when the event arrives. Buffers are copied into shared constant
 * vectors, so receivers can hold on to them without another copy.
 */
#include "media/StreamCallBack.h"

#include "media/BaseMediaManager.h"
#include "media/MediaManagerDelegate.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "sdk/OrviSDKManager.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr const char* kStreamCallBackTag = "StreamCallBack";

// Made when the program is loaded, before the application starts.
[[maybe_unused]] StreamCallBack& loadTimeInstance = StreamCallBack::shared();

// A copy of `length` bytes behind `data` (nothing for a null pointer or a negative length).
MediaData copyOf(const void* data, int32_t length) {
    // The length counts bytes for sound too: 640 with a 16-bit sample pointer copies 640 bytes,
    // which is 320 samples. Unusable input gives an empty vector, not a null pointer, so receivers
    // can read it without a check.
    if (!data || length <= 0) return std::make_shared<const std::vector<uint8_t>>();
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::make_shared<const std::vector<uint8_t>>(bytes, bytes + length);
}

void toSession(std::function<void(BaseMediaManager&)> task) {
    platform::dispatchMain([task = std::move(task)] {
        // Looked up on the main thread when the task runs. An event that arrives without a
        // session, or whose session ends before the task runs, is dropped.
        if (auto media = OrviSDKManager::getSecretMediaManager()) task(*media);
    });
}

void toManager(std::function<void(MediaManagerDelegate&)> task) {
    platform::dispatchMain([task = std::move(task)] {
        // Same rule as toSession, but for the interface that has rePlay and rePublish.
        if (auto media = OrviSDKManager::getMediaManager()) task(*media);
    });
}

}  // namespace

StreamCallBack& StreamCallBack::shared() {
    static StreamCallBack* sink = new StreamCallBack();  // lives until the process ends
    return *sink;
}

void StreamCallBack::OnAvePlayDisconnetEvent(int32_t mediaType, int32_t videoStreamId,
                                             int32_t audioStreamId) {
    // The engine names the video id first, rePlay the audio id: an event with type 3, video 12 and
    // audio 11 becomes rePlay(11, 12, 3).
    toManager([=](MediaManagerDelegate& m) { m.rePlay(audioStreamId, videoStreamId, mediaType); });
}

void StreamCallBack::OnAvePublishDisconnetEvent(int32_t mediaType, int32_t videoStreamId,
                                                int32_t audioStreamId) {
    platform::logInfo(kStreamCallBackTag,
                      "OnAvePublishDisconnetEvent : nMediaType = {},nVdeioStreamId = {},nAudioStreamId = {},",
                      mediaType, videoStreamId, audioStreamId);
    toManager([=](MediaManagerDelegate& m) { m.rePublish(audioStreamId, videoStreamId, mediaType); });
}

void StreamCallBack::OutAveLocalYuv(const uint8_t*, int32_t, int32_t, int32_t, int32_t) {}

void StreamCallBack::InAveLocalYuv(const uint8_t*, int32_t, int32_t, int32_t, int32_t) {}

void StreamCallBack::OutAveRemoteYuv(const uint8_t* yuv, int32_t length, int32_t streamId, int32_t width,
                                     int32_t height) {
    // The copy is made while the lambda is built, still on the engine's thread, so the task never
    // reads the engine's pointer. The length is passed on as reported: with a null buffer the data
    // is empty while the length keeps its value, so the vector's size is the one to trust for
    // reading.
    toSession([data = copyOf(yuv, length), length, streamId, width, height](BaseMediaManager& m) {
        m.onSecretOutAveRemoteYuv(data, length, streamId, width, height);
    });
}

void StreamCallBack::OutAveLocalPcm(const int16_t* pcm, int32_t length, int32_t channels,
                                    int32_t sampleRate) {
    toSession([data = copyOf(pcm, length), length, channels, sampleRate](BaseMediaManager& m) {
        m.onSecretOutAveLocalPcm(data, length, channels, sampleRate);
    });
}

void StreamCallBack::OutAveRemotePcm(const int16_t* pcm, int32_t length, int32_t channels,
                                     int32_t sampleRate) {
    toSession([data = copyOf(pcm, length), length, channels, sampleRate](BaseMediaManager& m) {
        m.onSecretOutAveRemotePcm(data, length, channels, sampleRate);
    });
}

void StreamCallBack::OutAveBandwidth(int64_t send, int64_t receive) {
    toSession([=](BaseMediaManager& m) { m.onSecretOutAveBandwidthSendBandwidth(send, receive); });
}

void StreamCallBack::OutAveStreamBandwidth(int32_t streamId, int64_t rate) {
    toSession([=](BaseMediaManager& m) { m.onSecretOutAveStreamBandwidth(streamId, rate); });
}

void StreamCallBack::OutAveAlarmLog(int32_t level, int32_t errorCode, const char* text, int32_t length) {
    // The text as given: `length` bytes, or up to its end when the length is not usable.
    std::string log;
    // A zero byte ends the text early: "abc", a zero and two more bytes with length 6 give "abc".
    // With a length of 0 or less the text must be zero-terminated, as nothing else bounds the
    // read.
    if (text)
        log = length > 0 ? std::string(text, strnlen(text, static_cast<size_t>(length))) : std::string(text);
    toSession([=, log = std::move(log)](BaseMediaManager& m) {
        // The length is the engine's number and can differ from the size of the log text.
        m.onSecretOutAveAlarmLogLevel(level, errorCode, log, length);
    });
}

void StreamCallBack::OutRTSPPCM(const int16_t* pcm, int32_t length) {
    toSession(
        [data = copyOf(pcm, length), length](BaseMediaManager& m) { m.onSecretOutRTSPPCM(data, length); });
}

void StreamCallBack::OnAveRTSPDisconnetEvent(int32_t eventCode, int32_t errorCode) {
    toSession([=](BaseMediaManager& m) { m.onSecretOnAveRTSPDisconnetEvent(eventCode, errorCode); });
}

void StreamCallBack::OnRtcpStatus(int32_t streamId, int32_t cumulativeLost, int32_t fractionLost,
                                  int32_t jitter, bool upload) {
    toSession([=](BaseMediaManager& m) {
        // The receiver takes unsigned values, so a negative count wraps: -1 arrives as 4294967295.
        m.onSecretOnRtcpStatusStreamId(static_cast<uint32_t>(streamId), static_cast<uint32_t>(cumulativeLost),
                                       static_cast<uint32_t>(fractionLost), static_cast<uint32_t>(jitter),
                                       upload);
    });
}

void StreamCallBack::OutAveLocalVolumeLevel(int32_t level) {
    toSession([=](BaseMediaManager& m) { m.onSecretOutAveLocalVolumeLevel(static_cast<uint32_t>(level)); });
}

void StreamCallBack::OutAveRemoteVolumeLevel(int32_t streamId, int32_t level) {
    toSession([=](BaseMediaManager& m) {
        // Only the level is converted to unsigned; the stream id stays signed, unlike in
        // OnRtcpStatus.
        m.onSecretOutAveRemoteVolumeLevelStreamid(streamId, static_cast<uint32_t>(level));
    });
}
