// The bridge between the engine and its media-server link. It owns the MediaServerLink and is its
// sink: received RTP and RTCP go to the call's packet receiver (stored in ReceiverSlot()) and are
// counted, lost streams and receive rates become engine events. Towards the link it translates
// engine media types (0–3) into s_types and engine codec ids into the request's codec members,
// counts the bytes it sends, and can hold back audio RTP for every stream at once.
#pragma once

#include "media/CSDKMediaTransportSink.h"
#include "media/MediaServerLink.h"
#include "media/rtc/call/Transport.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace webrtc {

class OVRTCCallBack;

class OVRTCUdp : public CSDKMediaTransportSink {
public:
    struct ReceiverHolder {
        std::atomic<PacketReceiver*> receiver{nullptr};
    };

    OVRTCUdp() = default;
    ~OVRTCUdp() override;

    // Sink of the link.
    void OnStreamLost(int32_t direction, int32_t mediaType, uint32_t videoId, uint32_t audioId) override;
    void OnError(int32_t code, const std::string& text) override;
    void OnVideoRtp(uint32_t streamId, int32_t senderId, const uint8_t* packet, std::size_t length) override;
    void OnVideoRtcp(uint32_t streamId, int32_t senderId, const uint8_t* packet, std::size_t length) override;
    void OnAudioRtp(uint32_t streamId, int32_t senderId, const uint8_t* packet, std::size_t length) override;
    void OnAudioRtcp(uint32_t streamId, int32_t senderId, const uint8_t* packet, std::size_t length) override;
    void OnReceiveRate(uint32_t streamId, int64_t rate) override;

    // The link's operations.
    int32_t SetSink();
    int32_t SetUserId(const std::string& userId) { return link_.SetUserId(userId); }
    int32_t EnableWaitForReply() { return link_.EnableWaitForReply(); }
    int32_t Start() { return link_.Start(); }
    int32_t Stop() { return link_.Stop(); }
    int32_t StartPublish(int32_t mediaType, uint32_t videoId, int32_t videoSenderId, uint32_t audioId,
                         int32_t audioSenderId, int32_t clientType, int32_t videoCodecId, int32_t bitrate,
                         int32_t width, int32_t height, int32_t audioCodecId, const std::string& msg,
                         const std::string& serverAddress, int32_t serverPort);
    int32_t StartPlay(int32_t mediaType, uint32_t videoId, int32_t videoSenderId, uint32_t audioId,
                      int32_t audioSenderId, uint32_t playVideoId, uint32_t playAudioId, int32_t clientType,
                      int32_t videoCodecId, int32_t bitrate, int32_t width, int32_t height,
                      int32_t audioCodecId, const std::string& msg, const std::string& serverAddress,
                      int32_t serverPort);
    int32_t RePublish(int32_t mediaType, uint32_t videoId, uint32_t audioId, const std::string& msg,
                      const std::string& serverAddress, int32_t serverPort);
    int32_t RePlay(int32_t mediaType, uint32_t videoId, uint32_t audioId, const std::string& msg,
                   const std::string& serverAddress, int32_t serverPort);
    int32_t StopPublish(int32_t mediaType, uint32_t videoId, uint32_t audioId);
    int32_t StopPlay(int32_t mediaType, uint32_t videoId, uint32_t audioId);
    // 0 (nothing sent or counted) while audio sending is off.
    int32_t SendAudioRtp(int32_t senderId, const uint8_t* packet, std::size_t length);
    int32_t SendAudioRtcp(int32_t senderId, const uint8_t* packet, std::size_t length);
    int32_t SendVideoRtp(int32_t senderId, const uint8_t* packet, std::size_t length);
    int32_t SendVideoRtcp(int32_t senderId, const uint8_t* packet, std::size_t length);

    int32_t SetCallBack(OVRTCCallBack* callback);
    ReceiverHolder& ReceiverSlot() { return holder_; }
    // Audio RTP of every stream goes out or not (the sender id is not used).
    int32_t SetAudioSendEnabled(int32_t senderId, bool enabled);

    MediaServerLink& link() { return link_; }

private:
    // The link's s_type of an engine media type; -1 outside 0 … 3.
    static int32_t sType(int32_t mediaType);
    static MediaServerLink::StreamRequest request(int32_t clientType, int32_t videoCodecId, int32_t bitrate,
                                                  int32_t width, int32_t height, int32_t audioCodecId,
                                                  const std::string& msg, const std::string& serverAddress,
                                                  int32_t serverPort);
    void deliver(const uint8_t* packet, std::size_t length);
    void countSent(std::size_t length);

    ReceiverHolder holder_;
    MediaServerLink link_;
    std::atomic<bool> audioSending_{true};
    std::atomic<OVRTCCallBack*> callback_{nullptr};
};

}  // namespace webrtc
