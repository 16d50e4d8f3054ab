// The media facade of the room controllers: publish the own camera and microphone, play the
// streams other members announce, stop them, the controls of the published stream, and the
// engine's events as settable callbacks. It turns the room's "stream" statuses into the audio and
// video ids the media session works with and keeps the status of its last successful publish.
//
// One shared instance, a listener of the media session from its creation on. Main thread only.
#pragma once

#include "media/MediaDelegate.h"
#include "media/OrviStatus.h"
#include "media/Stream.h"
#include "sdk/ReceiptDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MediaManagerDelegate;

class OrviMediaManager : public MediaDelegate, public std::enable_shared_from_this<OrviMediaManager> {
public:
    using StatusReceipt = std::shared_ptr<Receipt<std::shared_ptr<OrviStatus>>>;
    using ViewReceipt = std::shared_ptr<Receipt<std::shared_ptr<platform::View>>>;
    using StatusIdReceipt = std::shared_ptr<Receipt<std::string>>;

    // Made once (thread-safe) and registered with the media session of that moment.
    static std::shared_ptr<OrviMediaManager> sharedInstance();

    // ---- Publishing (success: the new OrviStatus as std::shared_ptr<OrviStatus>) ----------------
    void publishStreamWith(const std::string& roomId, StatusReceipt receipt);
    void publishStreamWith(const std::string& roomId, int32_t width, int32_t height, StatusReceipt receipt);
    void publishStreamWith(const std::string& roomId, int32_t width, int32_t height, bool audio, bool video,
                           int32_t cameraId, int32_t maxBitrate, int32_t maxFramerate, StatusReceipt receipt);
    void stopPulish(ViewReceipt receipt);
    bool isPublish() const;
    std::shared_ptr<OrviStatus> getPublishStatus() const { return publishStatus; }
    void reConnectPublish(StatusIdReceipt receipt);
    std::vector<Stream> publishingStream() const;

    // ---- Controls of the published stream (ids 0 before the first publish) --------------------
    bool stopPublishAudio();
    bool resumePublishAudio();
    bool stopPublishVideo();
    bool resumePublishVideo();
    void switchCamera();
    void enableMicMute(bool mute);
    void changePublisRotateCapturedFramesRotate(int32_t rotation);

    // ---- Playing (success: the same status, its view set) ---------------------------------------
    void playStream(const std::shared_ptr<OrviStatus>& status, StatusReceipt receipt);
    void stopPlay(const std::shared_ptr<OrviStatus>& status, ViewReceipt receipt);
    bool isPlay(const std::shared_ptr<OrviStatus>& status) const;
    void stopAllStream();
    // The room's "stream" statuses as new records, in the room's order.
    std::vector<std::shared_ptr<OrviStatus>> getStreamArr() const;
    // One status as a new record: its id, tag and owner kept, and the member, stream and room read
    // from its extension (left empty when the extension is not a JSON object).
    static std::shared_ptr<OrviStatus> streamStatusOf(const Status& status);
    std::vector<Stream> playingStreams() const;

    void aveStop();

    // ---- Events --------------------------------------------------------------------------------
    std::shared_ptr<OrviStatus> publishStatus;  // the last successful publish; never cleared

    std::function<void(int32_t level, int32_t errorCode, const std::string& error_log, int32_t logLen)>
        outAveAlarmLogBlock;
    std::function<void(uint32_t streamId, uint32_t cumulativeLost, uint32_t fractionLost, uint32_t jitter,
                       bool upload)>
        onRtcpStatusBlock;
    std::function<void(const std::shared_ptr<OrviStatus>& publishStatus, uint32_t level)>
        outAveLocalVolumeBlock;
    // The stream is empty (nothing) when no published or played stream uses the engine stream id.
    std::function<void(const std::optional<Stream>& stream, uint32_t level)> outAveRemoteVolumeBlock;
    std::function<void(int64_t send, int64_t recv)> outAveBandBlock;
    using Frame = std::function<void(const MediaData& data, int32_t len, int32_t streamId, int32_t width,
                                     int32_t height)>;
    Frame outAveRemoteYuvBlock, outAveLocalYuvBlock, inAveLocalYuvBlock;
    using Pcm =
        std::function<void(const MediaData& data, int32_t len, int32_t channel, int32_t sampleRateHz)>;
    Pcm outAveLocalPcmBlock, outAveRemotePcmBlock;
    std::function<void(int64_t send, int64_t recv)> outAveStreamBandBlock;
    std::function<void(const MediaData& data, int32_t len)> outRTSPPCMBlock;
    std::function<void(int64_t id, int32_t error)> onAveRTSPDisconnetEventBlock;

    void outAveAlarmLogLevel(int32_t level, int32_t errorCode, const std::string& error_log,
                             int32_t logLen) override;
    void onRtcpStatusStreamId(uint32_t streamId, uint32_t cumulativeLost, uint32_t fractionLost,
                              uint32_t jitter, bool upload) override;
    void outAveLocalVolumeLevel(uint32_t level) override;
    void outAveRemoteVolumeLevelStreamid(int32_t streamId, uint32_t level) override;
    void outAveBandwidthSendBandwidth(int64_t sent, int64_t received) override;
    void outAveStreamBandwidth(int64_t sent, int64_t received) override;
    void onAveRTSPDisconnetEvent(int64_t id, int32_t error) override;
    void outAveRemoteYuv(const MediaData& data, int32_t len, int32_t streamId, int32_t width,
                         int32_t height) override;
    void outAveLocalYuv(const MediaData& data, int32_t len, int32_t streamId, int32_t width,
                        int32_t height) override;
    void inAveLocalYuv(const MediaData& data, int32_t len, int32_t streamId, int32_t width,
                       int32_t height) override;
    void outAveLocalPcm(const MediaData& data, int32_t len, int32_t channel, int32_t sampleRateHz) override;
    void outAveRemotePcm(const MediaData& data, int32_t len, int32_t channel, int32_t sampleRateHz) override;
    void outRTSPPCM(const MediaData& data, int32_t len) override;

private:
    OrviMediaManager() = default;
    void initPrivate();
    int64_t publishedAid() const { return publishStatus ? publishStatus->stream_info.aid : 0; }
    int64_t publishedVid() const { return publishStatus ? publishStatus->stream_info.vid : 0; }
};
