// The media engine's one UDP connection to the media servers. Over a single socket it sends the
// enciphered control requests that open and close publish and play streams (re-sent until their
// reply arrives) and hands the server's result back to the requester; keeps every accepted stream
// alive with two keep-alives a second and reports a stream lost after its server fell silent; and
// carries every RTP and RTCP packet, tagged with its stream id, both ways.
//
// Threads: one worker does all receiving, re-sending and keep-alive work and every call to the
// sink; it asks for real-time priority (`RealtimePriority.h`), and each datagram keeps the time the
// kernel received it (`datagramArrival()`). Requests come from the caller's thread and block until their
// reply or a time-out; media is sent on the caller's thread. Locks: request (sequence counter, pending
// requests), stream (entries), reply (replies), address (IPv6 address map) — taken in the orders request →
// address and stream → address only, and never held while the sink runs.
//
// Request results: 0 accepted (or sent, without wait-for-reply); the server's non-zero "result";
// -1 not running, no control key, bad s_type, a missing entry, or JSON / enciphered form over 1024
// bytes; -3 the worker gave up re-sending without a reply; -4 nothing collected within the wait.
// A play's stop is never waited for: its entries go at once, so it answers 0 once it is queued and
// the worker re-sends it until its reply or its lifetime; a refusal that comes later is logged.
//
// Which sources count (D8), the IPv6 mode and the time scales are decisions of media/README.md.
#pragma once

#include "media/CSDKMediaTransportSink.h"
#include "media/MediaControlCipher.h"
#include "media/MediaLinkDatagram.h"
#include "media/MediaTimings.h"
#include "platform/core/PassCounter.h"
#include "platform/core/SequenceChecker.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

struct msghdr;

class MediaServerLink {
public:
    // The codec, client and server members of a start request.
    struct StreamRequest {
        int32_t clientType = 5;
        std::string videoCodec = "unknow";
        int32_t videoPayloadType = 0;
        int32_t bitrate = 0;
        int32_t width = 0;
        int32_t height = 0;
        std::string audioCodec = "unknow";
        int32_t audioPayloadType = 0;
        int32_t sampleRate = 0;
        int32_t packetSize = 0;
        std::string msg;
        std::string serverAddress;
        int32_t serverPort = 0;
    };

    MediaServerLink();
    ~MediaServerLink();
    MediaServerLink(const MediaServerLink&) = delete;
    MediaServerLink& operator=(const MediaServerLink&) = delete;

    int32_t SetSink(CSDKMediaTransportSink* sink);
    // Inside a call to the sink (on the worker): when the datagram it carries reached this host,
    // as the kernel noted it (its read time where the kernel gave none), on the monotonic scale;
    // -1 outside the delivery of a received datagram.
    double datagramArrival() const { return datagramArrival_; }
    int32_t SetUserId(const std::string& userId);
    int32_t EnableWaitForReply();
    // Decides the IPv6 mode, reads the control key and starts the worker, which makes the socket
    // (Start returns once it tried). -1 when the worker cannot be started.
    int32_t Start();
    int32_t Stop();

    int32_t StartPublish(int32_t sType, uint32_t videoId, int32_t videoSenderId, uint32_t audioId,
                         int32_t audioSenderId, const StreamRequest& request);
    int32_t StartPlay(int32_t sType, uint32_t videoId, int32_t videoSenderId, uint32_t audioId,
                      int32_t audioSenderId, uint32_t remoteVideoId, uint32_t remoteAudioId,
                      const StreamRequest& request);
    int32_t RePublish(int32_t sType, uint32_t videoId, uint32_t audioId, const std::string& msg,
                      const std::string& serverAddress, int32_t serverPort);
    int32_t RePlay(int32_t sType, uint32_t videoId, uint32_t audioId, const std::string& msg,
                   const std::string& serverAddress, int32_t serverPort);
    int32_t StopPublish(int32_t sType, uint32_t videoId, uint32_t audioId);
    int32_t StopPlay(int32_t sType, uint32_t videoId, uint32_t audioId);

    // 0 sent; -1 not running, unknown or inactive stream, or another sender id.
    int32_t SendAudioRtp(int32_t senderId, const uint8_t* packet, std::size_t length);
    int32_t SendAudioRtcp(int32_t senderId, const uint8_t* packet, std::size_t length);
    int32_t SendVideoRtp(int32_t senderId, const uint8_t* packet, std::size_t length);
    int32_t SendVideoRtcp(int32_t senderId, const uint8_t* packet, std::size_t length);

    // Observation (tests, benchmarks).
    bool isRunning() const { return running_; }
    bool ipv6Mode() const { return ipv6_; }
    int localPort() const;
    std::size_t pendingRequestCount() const;
    std::size_t storedReplyCount() const;
    bool isStreamActive(uint32_t streamId) const;
    bool hasStream(uint32_t streamId) const;
    // Tests: waits until the worker has run one whole pass (re-send, receive, keep-alive) that
    // began after the call; false when none ends within the time-out (not running).
    bool awaitFullPass(double timeoutSeconds = 5.0) const;

private:
    struct LinkStream;
    struct LinkDatagram {
        std::vector<uint8_t> bytes;
        uint32_t sn = 0;
        double created = 0;
        std::string serverAddress;
        int32_t serverPort = 0;
        int32_t sType = 0;
        uint32_t videoId = 0;
        uint32_t audioId = 0;
        bool sent = false;
        bool awaited = false;  // a requester waits for its result (stored for it)
    };
    struct LostReport {
        int32_t direction;
        int32_t mediaType;  // 1 audio, 2 video, 3 both
        uint32_t videoId;
        uint32_t audioId;
    };

    int32_t startRequest(bool play, int32_t sType, uint32_t videoId, int32_t videoSenderId, uint32_t audioId,
                         int32_t audioSenderId, uint32_t remoteVideoId, uint32_t remoteAudioId,
                         const StreamRequest& request);
    int32_t reRequest(bool play, int32_t sType, uint32_t videoId, uint32_t audioId, const std::string& msg,
                      const std::string& serverAddress, int32_t serverPort);
    int32_t stopRequest(bool play, int32_t sType, uint32_t videoId, uint32_t audioId);
    uint32_t takeSn();
    std::string userId() const;
    // `await`: the caller waits for the result (with wait-for-reply on); a play's stop does not.
    int32_t sendRequest(uint8_t type, const std::string& json, uint32_t sn, bool mapAddress, bool await,
                        const std::string& serverAddress, int32_t serverPort, int32_t sType, uint32_t videoId,
                        uint32_t audioId);
    int32_t sendMedia(int32_t senderId, const uint8_t* packet, std::size_t length, std::size_t ssrcOffset);

    void run();
    bool makeSocket();
    void resendPass(double now);
    void receivePass(double now);
    void keepAlivePass(double now);
    double waitSeconds(double now) const;
    void handleDatagram(std::span<const uint8_t> datagram, const std::string& fromAddress, int fromPort);
    void handleReply(const orvi::medialink::Received& received, const std::string& fromAddress, int fromPort);
    void storeReply(const orvi::medialink::ControlReply& reply);
    int sendDatagram(std::span<const uint8_t> bytes, const std::string& serverAddress, int32_t serverPort);
    std::string mappedAddress(const std::string& serverAddress) const;
    // True when a datagram from fromAddress:fromPort comes from that server (D8).
    bool isFrom(const std::string& serverAddress, int32_t serverPort, const std::string& fromAddress,
                int fromPort) const;
    void wake() const;
    // When a datagram just read came (monotonic seconds): from its kernel time stamp, else now.
    static double arrivalOf(msghdr& message);

    const orvi::MediaTimings timings_;
    std::atomic<CSDKMediaTransportSink*> sink_{nullptr};
    mutable std::mutex userMu_;
    std::string userId_;
    std::atomic<bool> waitForReply_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> ipv6_{false};
    std::optional<MediaControlCipher::Key> key_;
    std::thread worker_;
    const int wakeFd_;  // eventfd that wakes the worker (new request, Stop); lives with the link

    mutable std::shared_mutex socketMu_;  // senders share it; Stop closes the socket exclusively
    int socket_ = -1;

    mutable std::mutex requestMu_;
    uint32_t nextSn_ = 0;
    std::map<uint32_t, LinkDatagram> pending_;

    mutable std::mutex streamMu_;
    std::map<uint32_t, LinkStream> streams_;

    mutable std::mutex replyMu_;
    std::condition_variable replyCv_;
    std::map<uint32_t, orvi::medialink::ControlReply> replies_;

    mutable std::mutex addressMu_;
    std::map<std::string, std::string> addressMap_;

    // The worker's own state (Start and Stop touch it only while no worker runs).
    platform::SequenceChecker workerThread_{platform::SequenceChecker::Bind::FirstUse};
    double lastResendPass_ = -1e18;
    int64_t lastKeepAliveTick_ = 0;
    std::vector<uint8_t> receiveBuffer_;
    double datagramArrival_ = -1;
    platform::PassCounter passes_;
};
