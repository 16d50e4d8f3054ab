/*
 * Carries a client's media and control requests over one UDP socket to its media servers. Callers
 * queue requests in pending_, and a worker thread sends and repeats them, receives datagrams and
 * keeps streams alive; replies come back to waiting callers through replies_. The entries in
 * streams_ decide what may flow: a start creates them, an accepted reply makes them active, and a
 * stop or a long silence ends that. Start must have run before requests or media are accepted, and
 * Stop ends the worker before it clears the shared state. Each shared table has its own mutex, and
 * sink callbacks are made with none of them held.
 */
#include "media/MediaServerLink.h"

#include "media/RealtimePriority.h"
#include "media/rtc/rtp/ByteIo.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/Thread.h"
#include "platform/net/HostResolver.h"
#include "platform/net/Settings.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <future>
#include <json/json.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ml = orvi::medialink;

namespace {

constexpr const char* kMediaServerLinkTag = "MediaServerLink";
// 2 MiB, asked for once for receiving and once for sending; the kernel may grant less.
constexpr int kSocketBufferBytes = 2097152;
constexpr int32_t kPublish = 1;
constexpr int32_t kPlay = 2;
constexpr int32_t kVideo = 2;
constexpr int32_t kAudio = 1;
// The media type of a lost-stream report.
constexpr int32_t kLostAudio = 1;
constexpr int32_t kLostVideo = 2;
constexpr int32_t kLostBoth = 3;

// Deadlines, re-sends and silence are measured on this clock, so setting the wall clock does not
// disturb them.
double monotonicNow() {
    return platform::Clock::shared().monotonic();
}
int64_t wallMs() {
    return platform::Clock::shared().wallMs();
}

// The first IPv6 address that resolving `host` (with `service`) gives, as text; "" when none.
// Name rules of the process apply (HostResolver): mapped names, names marked unknown, and in
// loopback-only mode (tests) no query leaves the machine. With `v4Mapped`, an IPv4-only host
// gives its IPv4-mapped IPv6 address.
std::string firstIpv6(std::string host, const std::string& service, bool v4Mapped) {
    if (host.empty()) return {};
    const auto answer = platform::HostResolver::lookup(host);
    switch (answer.kind) {
        case platform::HostResolver::Answer::Kind::Unknown:
        case platform::HostResolver::Answer::Kind::Refused:
            return {};
        case platform::HostResolver::Answer::Kind::Address:
            host = answer.address;
            break;
        case platform::HostResolver::Answer::Kind::System:
            break;
    }
    addrinfo hints{};
    // The function serves two purposes. Without mapping it asks for any family and so tells
    // whether the name has an IPv6 address; with mapping it asks for IPv6 only and lets the
    // resolver turn an IPv4 address into its mapped form.
    hints.ai_family = v4Mapped ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = v4Mapped ? SOCK_DGRAM : SOCK_STREAM;
    hints.ai_protocol = v4Mapped ? IPPROTO_UDP : IPPROTO_TCP;
    hints.ai_flags = v4Mapped ? AI_V4MAPPED : 0;
    addrinfo* results = nullptr;
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &results) != 0) return {};
    std::string text;
    for (addrinfo* ai = results; ai; ai = ai->ai_next) {
        // With an unspecified family the list can hold IPv4 results as well; they are passed over,
        // and a host with nothing else gives "".
        if (ai->ai_family != AF_INET6) continue;
        char buf[INET6_ADDRSTRLEN] = {};
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr, buf, sizeof buf);
        text = buf;
        break;
    }
    freeaddrinfo(results);
    return text;
}

std::string styled(const Json::Value& value) {
    return Json::StyledWriter().write(value);
}

}  // namespace

// One entry of streams_, keyed by the client's own stream id. A stream with both video and audio
// has two entries that name each other as partners, so loss can be reported once for the pair.
struct MediaServerLink::LinkStream {
    int32_t direction = kPlay;
    int32_t kind = 0;
    int32_t senderId = -1;
    bool paired = false;
    uint32_t partnerId = ml::kNoId;
    // Set only by a start reply with result 0. While it is false, sendMedia refuses packets,
    // received media is dropped and no keep-alive goes out.
    bool active = false;
    // Monotonic time of the last sign of life from the stream's server; keepAlivePass compares it
    // with the loss limit.
    double lastAnswer = 0;
    // The publisher's id for a played stream, kept so that a re-play and a stop can name it again;
    // kNoId for a published one.
    uint32_t remoteId = ml::kNoId;
    // Client type, server, and the codec members of the entry's own kind (those of the other kind
    // keep their defaults, "unknow" and 0).
    StreamRequest members;
    // Running total of received datagram bytes. Together with the next two fields it gives the
    // rate since the previous report.
    int64_t receivedBytes = 0;
    int64_t bytesAtLastRate = 0;
    int64_t lastRateMs = 0;
};

namespace {

// The JSON of a start or re-request: the video members from `video`, the audio members from
// `audio`.
std::string startJson(int32_t sType, uint32_t sn, uint32_t videoId, uint32_t audioId, uint32_t remoteVideoId,
                      uint32_t remoteAudioId, int32_t clientType, const MediaServerLink::StreamRequest& video,
                      const MediaServerLink::StreamRequest& audio, const std::string& msg,
                      const std::string& userId) {
    Json::Value json(Json::objectValue);
    json["a_codec"] = audio.audioCodec;
    json["a_pt"] = Json::Int(audio.audioPayloadType);
    json["a_sid"] = Json::UInt(audioId);
    json["bitrate"] = Json::Int(video.bitrate);
    json["c_type"] = Json::Int(clientType);
    json["freq"] = Json::Int(audio.sampleRate);
    json["height"] = Json::Int(video.height);
    json["msg"] = msg;
    json["pacsize"] = Json::Int(audio.packetSize);
    json["r_a_sid"] = Json::UInt(remoteAudioId);
    json["r_v_sid"] = Json::UInt(remoteVideoId);
    json["s_type"] = Json::Int(sType);
    json["sn"] = Json::UInt(sn);
    // Wall-clock time in whole seconds, taken when the JSON is built. Re-sends repeat the same
    // enciphered bytes, so it does not change with them.
    json["tt"] = Json::UInt(static_cast<uint32_t>(wallMs() / 1000));
    json["user_id"] = userId;
    json["v_codec"] = video.videoCodec;
    json["v_pt"] = Json::Int(video.videoPayloadType);
    json["v_sid"] = Json::UInt(videoId);
    json["width"] = Json::Int(video.width);
    return styled(json);
}

}  // namespace

// The event descriptor is non-blocking, so neither a caller's wake nor the worker's read of it can
// hang.
MediaServerLink::MediaServerLink()
    : timings_(orvi::MediaTimings::current()), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

// The worker polls wakeFd_, so Stop has to join it before the descriptor is closed.
MediaServerLink::~MediaServerLink() {
    Stop();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

// The sink is not owned. It must outlive the worker's use of it, as the worker loads the pointer
// and calls it later without a lock; a null sink means that nothing is reported.
int32_t MediaServerLink::SetSink(CSDKMediaTransportSink* sink) {
    sink_ = sink;
    return 0;
}

int32_t MediaServerLink::SetUserId(const std::string& userId) {
    std::lock_guard lock(userMu_);
    userId_ = userId;
    return 0;
}

std::string MediaServerLink::userId() const {
    std::lock_guard lock(userMu_);
    return userId_;
}

// Once set, start requests and publish stops block in sendRequest for their result. Without it
// they return 0 as soon as they are queued.
int32_t MediaServerLink::EnableWaitForReply() {
    waitForReply_ = true;
    return 0;
}

// Chooses the address family, prepares the key and buffer, then starts the worker and waits until
// it has tried to make the socket. A socket failure is reported through OnError while Start itself
// returns 0; -1 means there was no wake-up descriptor or no thread.
int32_t MediaServerLink::Start() {
    if (running_) return 0;
    if (worker_.joinable()) worker_.join();  // a worker that ended without a socket
    if (wakeFd_ < 0) {
        platform::logError(kMediaServerLinkTag, "no wake-up descriptor");
        return -1;
    }
    const auto probeHost = platform::Settings::shared().string("media", "ipv6ProbeHost");
    // The address family is decided once per start: IPv6 when the probe host resolves to an IPv6
    // address, IPv4 otherwise. The port only completes the lookup; nothing is sent to it.
    ipv6_ = !firstIpv6(probeHost, "14005", false).empty();
    key_ = MediaControlCipher::controlKey();
    receiveBuffer_.assign(ml::kReceiveBufferSize, 0);
    workerThread_.detach();  // bound again by the new worker's first pass
    // Set before the thread exists, because run loops only while it is true and a failed
    // makeSocket must be able to clear it again.
    running_ = true;
    // Shared by Start and the worker, so the promise lives until both are done with it.
    auto tried = std::make_shared<std::promise<void>>();
    auto triedFuture = tried->get_future();
    try {
        worker_ = platform::startThread("MediaServerLink", [this, tried] {
            // Audio waits in the socket until this thread reads it: a read that waits for the CPU
            // behind a loaded machine's jobs plays it late (media/README.md, round 10).
            orvi::raiseToRealtimePriority("MediaServerLink");
            const bool made = makeSocket();
            // Cleared before the promise is fulfilled, so that when Start returns the link already
            // counts as stopped and refuses requests.
            if (!made) running_ = false;
            tried->set_value();
            if (!made) {
                // Called after the promise is fulfilled, so Start does not wait for the sink's
                // handler.
                if (auto* sink = sink_.load()) sink->OnError(-1, "CreateSocket Error!");
                return;
            }
            run();
        });
    } catch (const std::exception& e) {
        platform::logError(kMediaServerLinkTag, "worker not started: {}", e.what());
        running_ = false;
        return -1;
    }
    // From here on, localPort gives the bound port if the socket was made.
    triedFuture.wait();
    return 0;
}

// The order matters: the worker ends first, then unsent requests leave while the socket and the
// address map still exist, and only then are the tables emptied and the socket closed. After a
// Stop, the link can be started again.
int32_t MediaServerLink::Stop() {
    running_ = false;
    // Without the wake-up, the join would last until the worker's poll runs out, which can be a
    // whole keep-alive interval.
    wake();
    if (worker_.joinable()) worker_.join();
    {
        // A request made just before the stop (a play's stop in a leave, which awaits no reply)
        // still leaves once: the worker may have ended before its first pass over it.
        std::lock_guard lock(requestMu_);
        for (const auto& [sn, d] : pending_) {
            if (!d.sent) sendDatagram(d.bytes, d.serverAddress, d.serverPort);
        }
        pending_.clear();
    }
    {
        std::lock_guard lock(streamMu_);
        streams_.clear();
    }
    {
        std::lock_guard lock(addressMu_);
        addressMap_.clear();
    }
    {
        // The exclusive lock waits for threads that are inside sendDatagram with the shared one,
        // so the descriptor is not closed under a running sendto.
        std::unique_lock lock(socketMu_);
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
    }
    // Only the worker uses the buffer, and it has been joined above.
    receiveBuffer_.clear();
    receiveBuffer_.shrink_to_fit();
    replyCv_.notify_all();  // waiting requesters see the link stopped
    return 0;
}

bool MediaServerLink::makeSocket() {
    const int family = ipv6_ ? AF_INET6 : AF_INET;
    // Non-blocking, so that a full send buffer fails the send instead of holding up a media
    // thread.
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        platform::logError(kMediaServerLinkTag, "socket: {}", std::strerror(errno));
        return false;
    }
    int size = kSocketBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    // The kernel notes when each datagram came, so that a late read is not taken for a late packet.
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    int bound = -1;
    if (ipv6_) {
        int off = 0;  // IPv4-mapped destinations stay reachable
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_any;
        // The port stays 0 in the address, so the kernel picks a free one; localPort reads it
        // back.
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } else {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    if (bound != 0) {
        platform::logError(kMediaServerLinkTag, "bind: {}", std::strerror(errno));
        ::close(fd);
        return false;
    }
    // The descriptor becomes visible to senders only once it is configured and bound; until then
    // sendDatagram finds none and returns -1.
    std::unique_lock lock(socketMu_);
    socket_ = fd;
    return true;
}

// Gives 0 while no socket is open. IPv4 and IPv6 sockets keep the port in different structures, so
// the family reported by the kernel picks the one to read.
int MediaServerLink::localPort() const {
    std::shared_lock lock(socketMu_);
    if (socket_ < 0) return 0;
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

std::size_t MediaServerLink::pendingRequestCount() const {
    std::lock_guard lock(requestMu_);
    return pending_.size();
}

std::size_t MediaServerLink::storedReplyCount() const {
    std::lock_guard lock(replyMu_);
    return replies_.size();
}

bool MediaServerLink::isStreamActive(uint32_t streamId) const {
    std::lock_guard lock(streamMu_);
    auto it = streams_.find(streamId);
    return it != streams_.end() && it->second.active;
}

bool MediaServerLink::hasStream(uint32_t streamId) const {
    std::lock_guard lock(streamMu_);
    return streams_.count(streamId) > 0;
}

void MediaServerLink::wake() const {
    if (wakeFd_ < 0) return;
    const uint64_t one = 1;
    // The descriptor counts wake-ups, so several before the worker's next read collapse into one.
    // A write fails for want of room only when the counter is full, and then the descriptor is
    // readable anyway.
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

// ---- Requests ----

int32_t MediaServerLink::StartPublish(int32_t sType, uint32_t videoId, int32_t videoSenderId,
                                      uint32_t audioId, int32_t audioSenderId, const StreamRequest& request) {
    // A publish has no remote side, so both remote ids are kNoId.
    return startRequest(false, sType, videoId, videoSenderId, audioId, audioSenderId, ml::kNoId, ml::kNoId,
                        request);
}

int32_t MediaServerLink::StartPlay(int32_t sType, uint32_t videoId, int32_t videoSenderId, uint32_t audioId,
                                   int32_t audioSenderId, uint32_t remoteVideoId, uint32_t remoteAudioId,
                                   const StreamRequest& request) {
    return startRequest(true, sType, videoId, videoSenderId, audioId, audioSenderId, remoteVideoId,
                        remoteAudioId, request);
}

int32_t MediaServerLink::RePublish(int32_t sType, uint32_t videoId, uint32_t audioId, const std::string& msg,
                                   const std::string& serverAddress, int32_t serverPort) {
    return reRequest(false, sType, videoId, audioId, msg, serverAddress, serverPort);
}

int32_t MediaServerLink::RePlay(int32_t sType, uint32_t videoId, uint32_t audioId, const std::string& msg,
                                const std::string& serverAddress, int32_t serverPort) {
    return reRequest(true, sType, videoId, audioId, msg, serverAddress, serverPort);
}

int32_t MediaServerLink::StopPublish(int32_t sType, uint32_t videoId, uint32_t audioId) {
    return stopRequest(false, sType, videoId, audioId);
}

int32_t MediaServerLink::StopPlay(int32_t sType, uint32_t videoId, uint32_t audioId) {
    return stopRequest(true, sType, videoId, audioId);
}

// One counter serves every kind of request, because the number is the key in both pending_ and
// replies_ and is how a reply finds its request.
uint32_t MediaServerLink::takeSn() {
    std::lock_guard lock(requestMu_);
    return nextSn_++;
}

// Records the stream's entries before the request is queued, since the reply marks entries by id
// and would otherwise find nothing to activate. The entries start inactive, so no media leaves
// before the server accepts. They stay in place when the request fails, which lets a re-request
// find them.
int32_t MediaServerLink::startRequest(bool play, int32_t sType, uint32_t videoId, int32_t videoSenderId,
                                      uint32_t audioId, int32_t audioSenderId, uint32_t remoteVideoId,
                                      uint32_t remoteAudioId, const StreamRequest& request) {
    if (!running_ || !ml::validStreamType(sType)) return -1;
    const bool hasVideo = sType != ml::kAudioOnly;
    const bool hasAudio = sType != ml::kVideoOnly;
    {
        std::lock_guard lock(streamMu_);
        auto make = [&](int32_t kind, uint32_t id, int32_t sender, uint32_t remote, uint32_t partner) {
            LinkStream s;
            s.direction = play ? kPlay : kPublish;
            s.kind = kind;
            s.senderId = sender;
            s.paired = sType == ml::kVideoAndAudio;
            // For type 5 with video 7 and audio 8, entry 7 gets partner 8 and entry 8 gets partner
            // 7. A single stream keeps kNoId.
            s.partnerId = s.paired ? partner : ml::kNoId;
            StreamRequest& m = s.members;
            m.clientType = request.clientType;
            m.serverAddress = request.serverAddress;
            m.serverPort = request.serverPort;
            if (kind == kVideo) {
                m.videoCodec = request.videoCodec;
                m.videoPayloadType = request.videoPayloadType;
                m.bitrate = request.bitrate;
                m.width = request.width;
                m.height = request.height;
            } else {
                m.audioCodec = request.audioCodec;
                m.audioPayloadType = request.audioPayloadType;
                m.sampleRate = request.sampleRate;
                m.packetSize = request.packetSize;
            }
            s.remoteId = play ? remote : ml::kNoId;
            // Counts from the start, so that the entry does not begin with a silence measured from
            // time 0.
            s.lastAnswer = monotonicNow();
            streams_[id] = std::move(s);  // a new start replaces an entry of the same id
        };
        if (hasVideo) make(kVideo, videoId, videoSenderId, remoteVideoId, audioId);
        if (hasAudio) make(kAudio, audioId, audioSenderId, remoteAudioId, videoId);
    }
    const uint32_t sn = takeSn();
    const std::string json = startJson(sType, sn, videoId, audioId, play ? remoteVideoId : ml::kNoId,
                                       play ? remoteAudioId : ml::kNoId, request.clientType, request, request,
                                       request.msg, userId());
    return sendRequest(play ? ml::kStartPlay : ml::kStartPublish, json, sn, true, true, request.serverAddress,
                       request.serverPort, sType, videoId, audioId);
}

// Repeats the start of a known stream, possibly towards another server, with the codec members
// stored by its first start. Returns -1 without sending if an entry that the type calls for is
// missing.
int32_t MediaServerLink::reRequest(bool play, int32_t sType, uint32_t videoId, uint32_t audioId,
                                   const std::string& msg, const std::string& serverAddress,
                                   int32_t serverPort) {
    if (!running_ || !ml::validStreamType(sType)) return -1;
    // Copies are taken because the JSON is built and sent after the lock is released, when a stop
    // may already have erased the entries.
    LinkStream video, audio;  // copies of the entries' members (defaults for a kind without entry)
    bool haveVideo = false, haveAudio = false;
    {
        std::lock_guard lock(streamMu_);
        auto find = [&](uint32_t id) -> LinkStream* {
            auto it = streams_.find(id);
            return it == streams_.end() ? nullptr : &it->second;
        };
        LinkStream* v = sType != ml::kAudioOnly ? find(videoId) : nullptr;
        LinkStream* a = sType != ml::kVideoOnly ? find(audioId) : nullptr;
        // Both entries are checked before either is changed, so a refused request leaves them as
        // they were.
        if ((sType != ml::kAudioOnly && !v) || (sType != ml::kVideoOnly && !a)) return -1;
        for (LinkStream* s : {v, a}) {
            if (!s) continue;
            // From here, sendMedia and the sender check in handleDatagram go by the new server.
            // The entry is inactive until that server accepts the request.
            s->members.serverAddress = serverAddress;
            s->members.serverPort = serverPort;
            s->active = false;
        }
        if (v) video = *v, haveVideo = true;
        if (a) audio = *a, haveAudio = true;
    }
    const uint32_t sn = takeSn();
    // A re-publish announces no remote ids, a re-play those of its entries.
    const int32_t clientType = haveVideo   ? video.members.clientType
                               : haveAudio ? audio.members.clientType
                                           : 0;
    const std::string json =
        startJson(sType, sn, videoId, audioId, play && haveVideo ? video.remoteId : ml::kNoId,
                  play && haveAudio ? audio.remoteId : ml::kNoId, clientType, video.members, audio.members,
                  msg, userId());
    return sendRequest(play ? ml::kStartPlay : ml::kStartPublish, json, sn, true, true, serverAddress,
                       serverPort, sType, videoId, audioId);
}

// Erases the entries before the request goes out, so media and keep-alives end at once whatever
// the server answers. A second stop of the same ids finds no entries and returns -1.
int32_t MediaServerLink::stopRequest(bool play, int32_t sType, uint32_t videoId, uint32_t audioId) {
    if (!running_ || !ml::validStreamType(sType)) return -1;
    std::string serverAddress;
    int32_t serverPort = 0;
    int32_t clientType = 0;
    uint32_t remoteVideo = ml::kNoId, remoteAudio = ml::kNoId;
    {
        std::lock_guard lock(streamMu_);
        auto v = sType != ml::kAudioOnly ? streams_.find(videoId) : streams_.end();
        auto a = sType != ml::kVideoOnly ? streams_.find(audioId) : streams_.end();
        if ((sType != ml::kAudioOnly && v == streams_.end()) ||
            (sType != ml::kVideoOnly && a == streams_.end()))
            return -1;
        // With both kinds present, the server and client type come from the video entry. They are
        // copied out here because the reference dies with the erase below.
        const LinkStream& first = v != streams_.end() ? v->second : a->second;
        serverAddress = first.members.serverAddress;
        serverPort = first.members.serverPort;
        clientType = first.members.clientType;
        if (v != streams_.end()) remoteVideo = v->second.remoteId;
        if (a != streams_.end()) remoteAudio = a->second.remoteId;
        if (v != streams_.end()) streams_.erase(v);
        if (a != streams_.end()) streams_.erase(a);
    }
    const uint32_t sn = takeSn();
    Json::Value json(Json::objectValue);
    json["a_sid"] = Json::UInt(audioId);
    json["c_type"] = Json::Int(clientType);
    // Only a stop of a played stream names the publisher's ids.
    if (play) {
        json["r_a_sid"] = Json::UInt(remoteAudio);
        json["r_v_sid"] = Json::UInt(remoteVideo);
    }
    json["s_type"] = Json::Int(sType);
    json["sn"] = Json::UInt(sn);
    json["user_id"] = userId();
    json["v_sid"] = Json::UInt(videoId);
    // A play's entries are gone already, so nothing waits for its stop's reply: a server that never
    // answers costs the caller (the main thread, in a leave once per played stream) nothing. A
    // publish stop keeps its result (one per publication; the leave bounds it).
    return sendRequest(play ? ml::kStopPlay : ml::kStopPublish, styled(json), sn, false, !play, serverAddress,
                       serverPort, sType, videoId, audioId);
}

// Queues one enciphered request for the worker and, if asked to, waits for its result. It returns
// 0 when it does not wait and otherwise the server's result; -1 means the request was never
// queued, -3 that it expired unanswered in resendPass, and -4 that the wait ended first or the
// link stopped.
int32_t MediaServerLink::sendRequest(uint8_t type, const std::string& json, uint32_t sn, bool mapAddress,
                                     bool await, const std::string& serverAddress, int32_t serverPort,
                                     int32_t sType, uint32_t videoId, uint32_t audioId) {
    if (!key_) {
        platform::logError(kMediaServerLinkTag, "request {} not sent: no control key", sn);
        return -1;
    }
    auto datagram = ml::sealControl(*key_, json, type);
    if (!datagram) {
        platform::logWarn(kMediaServerLinkTag, "request {} not sent: {} bytes of JSON are too many", sn,
                          json.size());
        return -1;
    }
    // Start requests fill the map. A stop passes false and relies on the mapping its start left,
    // so it never waits for a name lookup.
    if (mapAddress && ipv6_) {
        bool known;
        {
            std::lock_guard lock(addressMu_);
            known = addressMap_.count(serverAddress) > 0;
        }
        // An existing mapping is kept, so a known server is not resolved again.
        if (!known) {
            // The lookup can take long, so it runs without the lock. If another thread stored the
            // same server meanwhile, emplace keeps that first entry.
            const auto mapped = firstIpv6(serverAddress, std::to_string(serverPort), true);
            std::lock_guard lock(addressMu_);
            addressMap_.emplace(serverAddress, mapped);
        }
    }
    {
        std::lock_guard lock(requestMu_);
        LinkDatagram d;
        d.bytes = std::move(*datagram);
        d.sn = sn;
        d.created = monotonicNow();
        d.serverAddress = serverAddress;
        d.serverPort = serverPort;
        d.sType = sType;
        d.videoId = videoId;
        d.audioId = audioId;
        // Tells handleReply and resendPass whether a caller will collect the result. Replies to
        // other requests are not stored, so they do not pile up in replies_.
        d.awaited = await && waitForReply_;
        pending_[sn] = std::move(d);
    }
    // The request is in the table before the wake-up, so the pass that follows finds and sends it.
    wake();
    if (!await || !waitForReply_) return 0;

    const double deadline = monotonicNow() + timings_.replyWaitSeconds;
    std::unique_lock lock(replyMu_);
    for (;;) {
        // Looked up before each wait, so a reply that arrived before this thread took the lock is
        // not missed.
        auto it = replies_.find(sn);
        if (it != replies_.end()) {
            const int32_t result = it->second.result;
            // Each reply is taken out by its one waiter.
            replies_.erase(it);
            return result;
        }
        const double left = deadline - monotonicNow();
        if (left <= 0 || !running_) return -4;
        // Slices keep a virtual clock's advances and a Stop visible.
        replyCv_.wait_for(lock, std::chrono::duration<double>(std::min(left, 0.05)));
    }
}

// ---- Media out ----

int32_t MediaServerLink::SendAudioRtp(int32_t senderId, const uint8_t* packet, std::size_t length) {
    // The SSRC begins at byte 8 of an RTP header; in an RTCP packet the sender's SSRC begins at
    // byte 4.
    return sendMedia(senderId, packet, length, 8);
}
int32_t MediaServerLink::SendAudioRtcp(int32_t senderId, const uint8_t* packet, std::size_t length) {
    return sendMedia(senderId, packet, length, 4);
}
int32_t MediaServerLink::SendVideoRtp(int32_t senderId, const uint8_t* packet, std::size_t length) {
    return sendMedia(senderId, packet, length, 8);
}
int32_t MediaServerLink::SendVideoRtcp(int32_t senderId, const uint8_t* packet, std::size_t length) {
    return sendMedia(senderId, packet, length, 4);
}

// Finds the stream by the SSRC in the packet itself, so the media side must send with its stream
// id as SSRC. Only an active stream with the matching sender gets through. A result of 0 means the
// packet was handed to the socket code, not that it left or arrived.
int32_t MediaServerLink::sendMedia(int32_t senderId, const uint8_t* packet, std::size_t length,
                                   std::size_t ssrcOffset) {
    // The four SSRC bytes must be present: at least 12 bytes for RTP and 8 for RTCP.
    if (!running_ || !packet || length < ssrcOffset + 4) return -1;
    const uint32_t streamId = webrtc::loadBe32(packet + ssrcOffset);
    std::string serverAddress;
    int32_t serverPort = 0;
    {
        std::lock_guard lock(streamMu_);
        auto it = streams_.find(streamId);
        if (it == streams_.end() || !it->second.active || it->second.senderId != senderId) return -1;
        // Copied so that the table is not locked during the send.
        serverAddress = it->second.members.serverAddress;
        serverPort = it->second.members.serverPort;
    }
    // Each sending thread keeps its own buffer, so threads do not share it and its memory is
    // reused from packet to packet.
    thread_local std::vector<uint8_t> datagram;
    datagram.clear();
    ml::wrapMedia({packet, length}, streamId, datagram);
    sendDatagram(datagram, serverAddress, serverPort);
    return 0;
}

// Runs on the worker, on media threads and in Stop. Callers may hold streamMu_ or requestMu_,
// while addressMu_ and socketMu_ are taken inside; code that holds either of these two must
// therefore not go on to take one of the first.
int MediaServerLink::sendDatagram(std::span<const uint8_t> bytes, const std::string& serverAddress,
                                  int32_t serverPort) {
    sockaddr_storage dest{};
    socklen_t destLen = 0;
    if (ipv6_) {
        const std::string target = mappedAddress(serverAddress);
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&dest);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(static_cast<uint16_t>(serverPort));
        if (inet_pton(AF_INET6, target.c_str(), &a6->sin6_addr) != 1) a6->sin6_addr = in6addr_any;
        destLen = sizeof *a6;
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&dest);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(static_cast<uint16_t>(serverPort));
        // IPv4 mode takes only a numeric address; a host name is not resolved here and gives -1.
        if (inet_pton(AF_INET, serverAddress.c_str(), &a4->sin_addr) != 1) return -1;
        destLen = sizeof *a4;
    }
    // Shared, so several threads can send at the same time while Stop, which locks exclusively,
    // waits for them.
    std::shared_lock lock(socketMu_);
    if (socket_ < 0) return -1;
    const auto sent =
        ::sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&dest), destLen);
    return sent < 0 ? -1 : static_cast<int>(sent);
}

std::string MediaServerLink::mappedAddress(const std::string& serverAddress) const {
    std::lock_guard lock(addressMu_);
    auto it = addressMap_.find(serverAddress);
    return it == addressMap_.end() ? serverAddress : it->second;
}

// Compares address texts. In IPv6 mode both sides were written by inet_ntop, the mapping in
// firstIpv6 and the sender in receivePass, so equal addresses have equal spelling.
bool MediaServerLink::isFrom(const std::string& serverAddress, int32_t serverPort,
                             const std::string& fromAddress, int fromPort) const {
    if (serverPort != fromPort) return false;
    // Only IPv6 mode maps addresses (as sendDatagram does); otherwise no lock, no copy per datagram.
    return ipv6_ ? mappedAddress(serverAddress) == fromAddress : serverAddress == fromAddress;
}

// ---- Worker ----

void MediaServerLink::run() {
    workerThread_.check();
    // Starts at the current tick, so the first keep-alives wait for the next multiple of the
    // interval. With an interval of 2 s and a clock at 7 s the tick is 3, and they go out at 8 s.
    lastKeepAliveTick_ = static_cast<int64_t>(std::floor(monotonicNow() / timings_.keepAliveIntervalSeconds));
    while (running_) {
        // Re-sends come before the wait in receivePass, so a new request leaves without delay. The
        // clock is read anew for each step because that wait can be long.
        resendPass(monotonicNow());
        receivePass(monotonicNow());
        keepAlivePass(monotonicNow());
        passes_.completed();
    }
}

// The wake-up is handed over so that a worker asleep in poll can get on with its pass.
bool MediaServerLink::awaitFullPass(double timeoutSeconds) const {
    return passes_.awaitFullPass([this] { wake(); }, timeoutSeconds);
}

// Sends new requests, repeats older ones on each re-send tick and drops those past their lifetime.
// The same datagram is repeated until a reply with its number removes it, so a server may see one
// request several times.
void MediaServerLink::resendPass(double now) {
    workerThread_.check();
    const bool due = now - lastResendPass_ >= timings_.resendIntervalSeconds;
    if (due) lastResendPass_ = now;
    // Expired requests are collected first and answered after requestMu_ is released, so it is
    // never held together with the reply lock.
    std::vector<LinkDatagram> expired;
    {
        std::lock_guard lock(requestMu_);
        for (auto it = pending_.begin(); it != pending_.end();) {
            LinkDatagram& d = it->second;
            if (now - d.created >= timings_.requestLifetimeSeconds) {
                expired.push_back(std::move(d));
                it = pending_.erase(it);
                continue;
            }
            // New requests leave at once; every pending one again on each re-send tick.
            if (due || !d.sent) {
                sendDatagram(d.bytes, d.serverAddress, d.serverPort);
                d.sent = true;
            }
            ++it;
        }
    }
    for (const auto& d : expired) {
        // A request that nobody waits for expires without a result.
        if (!d.awaited) continue;
        ml::ControlReply reply;
        reply.s_type = static_cast<uint32_t>(d.sType);
        reply.v_sid = d.videoId;
        reply.a_sid = d.audioId;
        // A made-up reply ends the caller's wait with -3 if its own deadline has not passed yet.
        reply.result = -3;
        reply.sn = d.sn;
        storeReply(reply);
    }
}

void MediaServerLink::storeReply(const ml::ControlReply& reply) {
    {
        std::lock_guard lock(replyMu_);
        replies_.emplace(reply.sn, reply);  // one that exists already stays
    }
    replyCv_.notify_all();
}

double MediaServerLink::waitSeconds(double now) const {
    workerThread_.check();
    double wait = timings_.socketWaitSeconds;
    // poll sleeps in real time, whereas a virtual clock can be moved at any moment. With a virtual
    // clock, only the short socket wait is used, so its changes are noticed soon.
    if (!platform::Clock::shared().isVirtual()) {
        // Nothing is due before the next re-send tick (with requests pending) or keep-alive tick;
        // new requests and Stop wake the worker early.
        bool pending;
        {
            std::lock_guard lock(requestMu_);
            pending = !pending_.empty();
        }
        const double interval = timings_.keepAliveIntervalSeconds;
        // With tick 3, an interval of 2 s and a time of 7.5 s, the next tick is at 8 s and 0.5 s
        // remain.
        const double nextTick = (static_cast<double>(lastKeepAliveTick_) + 1) * interval - now;
        wait = std::max(nextTick, timings_.socketWaitSeconds);
        if (pending) wait = std::min(wait, timings_.resendIntervalSeconds - (now - lastResendPass_));
        // An overdue re-send makes the value negative, which poll would take as "wait without
        // end"; it becomes 0 here.
        wait = std::clamp(wait, 0.0, interval);
    }
    return wait;
}

void MediaServerLink::receivePass(double now) {
    workerThread_.check();
    int fd;
    {
        std::shared_lock lock(socketMu_);
        // The descriptor can be used after the lock is released because Stop closes it only after
        // joining this thread.
        fd = socket_;
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // Rounded up: 0.4 ms cut down to 0 would make the worker spin until the tick is due.
    const int waitMs = static_cast<int>(std::ceil(waitSeconds(now) * 1000.0));
    // A time-out and an interrupted poll both just end the pass; run goes on to the keep-alives
    // and comes back.
    if (::poll(fds, 2, waitMs) <= 0) return;
    if (fds[1].revents & POLLIN) {
        uint64_t count;
        // Reading resets the counter. Left unread, it would make every later poll return at once.
        [[maybe_unused]] auto n = ::read(wakeFd_, &count, sizeof count);
    }
    if (!(fds[0].revents & POLLIN)) return;
    // Empties the socket before returning, as one poll result can stand for many datagrams. The
    // address and control fields are set up again each time because recvmsg overwrites their
    // lengths.
    for (;;) {
        sockaddr_storage from{};
        iovec data{receiveBuffer_.data(), receiveBuffer_.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const auto n = ::recvmsg(fd, &message, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // EAGAIN: drained
        }
        // Valid only while handleDatagram runs, including the sink calls it makes; -1 at other
        // times.
        datagramArrival_ = arrivalOf(message);
        char text[INET6_ADDRSTRLEN] = {};
        int port = 0;
        if (from.ss_family == AF_INET6) {
            auto* a6 = reinterpret_cast<sockaddr_in6*>(&from);
            inet_ntop(AF_INET6, &a6->sin6_addr, text, sizeof text);
            port = ntohs(a6->sin6_port);
        } else {
            auto* a4 = reinterpret_cast<sockaddr_in*>(&from);
            inet_ntop(AF_INET, &a4->sin_addr, text, sizeof text);
            port = ntohs(a4->sin_port);
        }
        handleDatagram({receiveBuffer_.data(), static_cast<std::size_t>(n)}, text, port);
        datagramArrival_ = -1;
    }
}

// Converts the kernel's receive time to the monotonic clock by subtracting the time spent waiting
// in the socket. A datagram stamped at 100.00 s and read at 100.03 s on the wall clock came 0.03 s
// before now. Without a usable stamp, the read time is returned.
double MediaServerLink::arrivalOf(msghdr& message) {
    const double now = monotonicNow();
    // The kernel's time is on the wall clock: what it says is how long the datagram waited.
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec received{}, wall{};
        std::memcpy(&received, CMSG_DATA(c), sizeof received);
        // A virtual clock has no relation to the kernel's time, so the difference would mean
        // nothing.
        if (platform::Clock::shared().isVirtual() || clock_gettime(CLOCK_REALTIME, &wall) != 0) break;
        const double waited =
            double(wall.tv_sec - received.tv_sec) + double(wall.tv_nsec - received.tv_nsec) / 1e9;
        // A wall clock set while it waited says nothing: the read time stands then.
        if (waited > 0 && waited < 1) return now - waited;
        break;
    }
    return now;
}

// Routes one datagram: replies go to handleReply, while keep-alive answers and media are matched
// to their stream. Media reaches the sink only for an active stream and only from that stream's
// server.
void MediaServerLink::handleDatagram(std::span<const uint8_t> datagram, const std::string& fromAddress,
                                     int fromPort) {
    static const MediaControlCipher::Key noKey{};  // without a key no request went out to answer
    const auto received = ml::readReceived(key_ ? *key_ : noKey, datagram);
    using Kind = ml::Received::Kind;
    if (received.kind == Kind::Reply) {
        handleReply(received, fromAddress, fromPort);
        return;
    }
    if (received.kind != Kind::KeepAliveAnswer && received.kind != Kind::Media) return;
    const double now = monotonicNow();
    int32_t senderId = 0, kind = 0;
    std::optional<int64_t> rate;
    {
        std::lock_guard lock(streamMu_);
        auto it = streams_.find(received.streamId);
        if (it == streams_.end()) return;
        LinkStream& s = it->second;
        // D8: only the stream's own server speaks for it.
        if (!isFrom(s.members.serverAddress, s.members.serverPort, fromAddress, fromPort)) return;
        // Media counts as a sign of life just like a keep-alive answer, so a stream that keeps
        // receiving is not reported lost.
        s.lastAnswer = now;
        if (received.kind == Kind::KeepAliveAnswer || !s.active) return;
        senderId = s.senderId;
        kind = s.kind;
        // Counts the whole datagram, with its five trailer bytes.
        s.receivedBytes += static_cast<int64_t>(datagram.size());
        const int64_t nowMs = wallMs();
        const int64_t elapsed = nowMs - s.lastRateMs;
        // lastRateMs starts at 0, so the first media datagram is always past the limit. It reports
        // a rate of about 0 and opens the first real period.
        if (elapsed > static_cast<int64_t>(timings_.receiveRateSeconds * 1000.0)) {
            // Bytes per millisecond, which is kilobytes per second. Adding 500 rounds to the
            // nearest value when about 1000 ms have passed: 125600 bytes give 126100 / 1000 = 126.
            rate = (s.receivedBytes - s.bytesAtLastRate + 500) / elapsed;
            s.bytesAtLastRate = s.receivedBytes;
            s.lastRateMs = nowMs;
        }
    }
    // The stream lock is released by now, so the sink may call back into the link, for instance to
    // send a packet, without deadlock.
    auto* sink = sink_.load();
    if (!sink) return;
    if (rate) sink->OnReceiveRate(received.streamId, *rate);
    const auto& p = received.packet;
    const bool rtcp = ml::isRtcp(p);
    if (kind == kVideo) {
        rtcp ? sink->OnVideoRtcp(received.streamId, senderId, p.data(), p.size())
             : sink->OnVideoRtp(received.streamId, senderId, p.data(), p.size());
    } else {
        rtcp ? sink->OnAudioRtcp(received.streamId, senderId, p.data(), p.size())
             : sink->OnAudioRtp(received.streamId, senderId, p.data(), p.size());
    }
}

// Matches a reply to its pending request by number, updates the streams it names and hands the
// result to a waiting caller. Removing the request stops its re-sends and makes any repeated reply
// fall through at the first lookup.
void MediaServerLink::handleReply(const ml::Received& received, const std::string& fromAddress,
                                  int fromPort) {
    const auto& reply = received.reply;
    bool awaited;
    {
        std::lock_guard lock(requestMu_);
        auto it = pending_.find(reply.sn);
        if (it == pending_.end()) return;  // answered already, expired, or never made
        // D8: a reply counts only from where its request went.
        if (!isFrom(it->second.serverAddress, it->second.serverPort, fromAddress, fromPort)) {
            platform::logInfo(kMediaServerLinkTag, "reply {} from {} port {} ignored: not its server",
                              reply.sn, fromAddress, fromPort);
            return;
        }
        awaited = it->second.awaited;
        pending_.erase(it);
    }
    // No caller will see this result, so the log is its only trace.
    if (!awaited && reply.result != 0)
        platform::logWarn(kMediaServerLinkTag, "request {} (stream {} / {}) refused by its server: {}",
                          reply.sn, reply.v_sid, reply.a_sid, reply.result);
    if (received.requestType == ml::kStartPublish || received.requestType == ml::kStartPlay) {
        if (!ml::validStreamType(reply.s_type)) return;  // consumed, nothing stored
        const double now = monotonicNow();
        std::lock_guard lock(streamMu_);
        auto touch = [&](uint32_t id) {
            auto it = streams_.find(id);
            // The stream may have been stopped while its start was still on the way; its reply
            // must not bring the entry back.
            if (it == streams_.end()) return;
            // A refusal also turns off a stream that was active.
            it->second.active = reply.result == 0;
            it->second.lastAnswer = now;
        };
        if (reply.s_type != ml::kAudioOnly) touch(reply.v_sid);
        if (reply.s_type != ml::kVideoOnly) touch(reply.a_sid);
    }
    // Comes last, so when the requester wakes with result 0 its streams are already active and its
    // first packets are accepted.
    if (awaited) storeReply(reply);
}

// Once per keep-alive tick, reports active streams whose server has been silent too long and sends
// keep-alives for the others. Ticks missed in a long pass are not made up for.
void MediaServerLink::keepAlivePass(double now) {
    workerThread_.check();
    const auto tick = static_cast<int64_t>(std::floor(now / timings_.keepAliveIntervalSeconds));
    if (tick <= lastKeepAliveTick_) return;
    lastKeepAliveTick_ = tick;
    std::vector<LostReport> lost;
    {
        std::lock_guard lock(streamMu_);
        for (auto& [id, s] : streams_) {
            // Only active streams can be lost, and a lost one becomes inactive, so a single
            // silence is reported once. The entry stays, ready for a re-publish or re-play.
            if (s.active && now - s.lastAnswer > timings_.streamLostSeconds) {
                LostReport r{s.direction, 0, 0, 0};
                if (s.paired) {
                    r.mediaType = kLostBoth;
                    // Either half of a pair may be met first, so the ids are sorted by kind here:
                    // audio 8 with partner 7 still reports video 7 and audio 8.
                    r.videoId = s.kind == kVideo ? id : s.partnerId;
                    r.audioId = s.kind == kVideo ? s.partnerId : id;
                    auto partner = streams_.find(s.partnerId);
                    // Switching off the partner keeps the loop from reporting the same pair again
                    // when it reaches the other half.
                    if (partner != streams_.end()) partner->second.active = false;
                } else if (s.kind == kVideo) {
                    r.mediaType = kLostVideo;
                    r.videoId = id;
                } else {
                    r.mediaType = kLostAudio;
                    r.audioId = id;
                }
                s.active = false;
                lost.push_back(r);
            }
            if (s.active) {
                const auto keepAlive = ml::makeKeepAlive(id);
                // Sent twice per tick, so the loss of one datagram alone does not cost the stream
                // its keep-alive.
                sendDatagram(keepAlive, s.members.serverAddress, s.members.serverPort);
                sendDatagram(keepAlive, s.members.serverAddress, s.members.serverPort);
            }
        }
    }
    auto* sink = sink_.load();
    if (!sink) return;
    // Reported after the lock is released, since a sink that reacts by re-requesting or stopping
    // the stream needs that same lock.
    for (const auto& r : lost) sink->OnStreamLost(r.direction, r.mediaType, r.videoId, r.audioId);
}
