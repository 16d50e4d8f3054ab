/*
 * Owns the streams in four maps keyed by SSRC and connects them to the network and the clock.
 * Incoming packets are parsed on the caller's thread, then handed to a serial worker that finds
 * the stream and delivers them. Ticks and render wake-ups run on the same worker. mu_ guards the
 * maps and the timer state, and stopped_ keeps timer callbacks from starting new work once
 * destruction has begun.
 */
#include "media/rtc/call/Call.h"

#include "media/rtc/call/CallImpl.h"
#include "media/rtc/rtcp/RtcpPackets.h"
#include "media/rtc/rtp/RtcClock.h"
#include "media/rtc/rtp/RtpPacket.h"
#include "media/rtc/voice/VoiceEngine.h"
#include "platform/core/Clock.h"

#include <variant>

namespace webrtc {

namespace {

constexpr int64_t kTickMs = 10;

// Tells RTCP from RTP on a shared port by the second byte. An RTP packet would land in this range
// only with the marker bit set and a payload type of 72 to 78 (128 + 72 = 200).
bool isRtcp(const uint8_t* data, size_t length) {
    return length >= 2 && data[1] >= 200 && data[1] <= 206;
}

}  // namespace

CallImpl::CallImpl(const Config& config)
    : config_(config), worker_(platform::DispatchQueue::createSerial("call.worker")) {
    // The tick id is written under the lock here as on the worker, where each tick schedules the next.
    std::lock_guard lock(mu_);
    scheduleTick();
}

CallImpl::~CallImpl() {
    {
        std::lock_guard lock(mu_);
        stopped_ = true;
        platform::Clock::shared().cancel(tickId_);
        if (wake_) platform::Clock::shared().cancel(wake_->second);
    }
    // Waits for tasks already queued, which still use this object: the queue is serial, so the
    // empty task runs last. The lock has to be released first, or a task waiting for it would
    // block this call forever.
    worker_->sync([] {});
}

AudioSendStream* CallImpl::CreateAudioSendStream(const AudioSendStream::Config& config) {
    auto channel = voiceChannel(config.voe_channel_id);
    if (!channel || config.rtp.ssrc == 0) return nullptr;
    auto stream = std::make_unique<AudioSendStreamImpl>(*this, config, std::move(channel));
    std::lock_guard lock(mu_);
    if (audioSend_.count(config.rtp.ssrc)) return nullptr;  // one stream per SSRC and direction
    // The call keeps ownership; the caller gets a plain pointer that is valid until the stream is
    // destroyed.
    return (audioSend_[config.rtp.ssrc] = std::move(stream)).get();
}

AudioReceiveStream* CallImpl::CreateAudioReceiveStream(const AudioReceiveStream::Config& config) {
    auto channel = voiceChannel(config.voe_channel_id);
    if (!channel || config.rtp.remote_ssrc == 0) return nullptr;
    auto stream = std::make_unique<AudioReceiveStreamImpl>(config, std::move(channel));
    std::lock_guard lock(mu_);
    if (audioReceive_.count(config.rtp.remote_ssrc)) return nullptr;  // one stream per SSRC and direction
    return (audioReceive_[config.rtp.remote_ssrc] = std::move(stream)).get();
}

VideoSendStream* CallImpl::CreateVideoSendStream(VideoSendStream::Config config,
                                                 VideoEncoderConfig encoderConfig) {
    if (config.rtp.ssrcs.empty() || !config.encoder_settings.encoder) return nullptr;
    // Read before the config is moved away. The first SSRC alone is the key, so RTCP has to name
    // that one to reach the stream.
    const uint32_t ssrc = config.rtp.ssrcs.front();
    auto stream = std::make_unique<VideoSendStreamImpl>(*this, std::move(config), std::move(encoderConfig));
    std::lock_guard lock(mu_);
    if (videoSend_.count(ssrc)) return nullptr;  // one stream per SSRC and direction
    return (videoSend_[ssrc] = std::move(stream)).get();
}

VideoReceiveStream* CallImpl::CreateVideoReceiveStream(VideoReceiveStream::Config config) {
    if (config.rtp.remote_ssrc == 0 || config.decoders.empty()) return nullptr;
    const uint32_t ssrc = config.rtp.remote_ssrc;
    auto stream = std::make_unique<VideoReceiveStreamImpl>(*this, std::move(config));
    std::lock_guard lock(mu_);
    if (videoReceive_.count(ssrc)) return nullptr;  // one stream per SSRC and direction
    return (videoReceive_[ssrc] = std::move(stream)).get();
}

PacketReceiver::DeliveryStatus CallImpl::DeliverPacket(MediaType, const uint8_t* data, size_t length,
                                                       const PacketTime& packetTime) {
    if (!data || length < 8) return DELIVERY_PACKET_ERROR;
    // Read from the socket now; the worker may take it up later.
    const int64_t readMs = rtcNowMs();
    // Rounds to the nearest millisecond, so 1499 gives 1 and 1500 gives 2. A negative timestamp
    // means no socket time and is passed on as -1.
    const voe::Channel::PacketArrival arrival{
        .socketMs = packetTime.timestamp >= 0 ? (packetTime.timestamp + 500) / 1000 : -1, .readMs = readMs};
    // Copied because the work outlives this call, and the caller's buffer need not.
    std::vector<uint8_t> bytes(data, data + length);
    if (isRtcp(data, length)) {
        auto packets = parseRtcp(bytes);
        if (!packets) return DELIVERY_PACKET_ERROR;
        worker_->async([this, packets = std::move(*packets)] { routeRtcp(packets); });
        return DELIVERY_OK;
    }
    auto packet = RtpPacket::parse(std::move(bytes));
    if (!packet) return DELIVERY_PACKET_ERROR;
    const uint32_t ssrc = packet->ssrc();
    {
        // This lookup only serves the return value. The worker looks the stream up again, as it
        // may be destroyed before the task runs.
        std::lock_guard lock(mu_);
        if (!audioReceive_.contains(ssrc) && !videoReceive_.contains(ssrc)) return DELIVERY_UNKNOWN_SSRC;
    }
    worker_->async([this, packet = std::move(*packet), ssrc, arrival]() mutable {
        std::lock_guard lock(mu_);
        if (auto it = audioReceive_.find(ssrc); it != audioReceive_.end())
            it->second->onRtp(std::move(packet), arrival);
        else if (auto v = videoReceive_.find(ssrc); v != videoReceive_.end())
            v->second->onRtp(std::move(packet));
    });
    return DELIVERY_OK;
}

// Gives the first audio receive stream of the group, or null when the group is empty or unmatched.
// It walks the map without locking, so it relies on the caller holding mu_.
AudioReceiveStreamImpl* CallImpl::syncedAudio(const std::string& group) {
    if (group.empty()) return nullptr;
    for (auto& [ssrc, stream] : audioReceive_)
        if (stream->config().sync_group == group) return stream.get();
    return nullptr;
}

// Keeps a single pending wake-up, the earliest asked for. With one set for 1000, a request for
// 1020 is dropped, while one for 980 cancels it and takes its place.
void CallImpl::wakeAt(int64_t ms) {
    std::lock_guard lock(mu_);
    if (stopped_ || (wake_ && wake_->first <= ms)) return;
    if (wake_) platform::Clock::shared().cancel(wake_->second);
    const uint64_t id = platform::Clock::shared().scheduleAt(double(ms) / 1000.0, worker_, [this, ms] {
        const int64_t now = rtcNowMs();
        std::lock_guard lock(mu_);
        // Cleared before rendering, so that a new request made from renderDue isn't turned away by
        // the wake-up that has just fired. The time is compared so that a replaced callback that
        // still runs leaves its successor in place.
        if (wake_ && wake_->first == ms) wake_.reset();
        if (stopped_) return;
        for (auto& [ssrc, s] : videoReceive_) s->renderDue(now);
    });
    wake_ = {ms, id};
}

// Hands each packet to the streams it concerns: sender reports go to the receive streams of that
// sender, feedback to the send streams it names. Other packet types are ignored.
void CallImpl::routeRtcp(const std::vector<RtcpPacket>& packets) {
    std::lock_guard lock(mu_);
    auto toSender = [&](uint32_t ssrc, const RtcpPacket& packet) {
        // Both maps are tried, since SSRCs are kept unique only within each kind of stream.
        if (auto it = audioSend_.find(ssrc); it != audioSend_.end()) it->second->onRtcp(packet);
        if (auto it = videoSend_.find(ssrc); it != videoSend_.end()) it->second->onRtcp(packet);
    };
    for (const RtcpPacket& packet : packets) {
        std::visit(
            [&](const auto& p) {
                using T = std::decay_t<decltype(p)>;
                if constexpr (std::is_same_v<T, SenderReport>) {
                    if (auto it = audioReceive_.find(p.senderSsrc); it != audioReceive_.end())
                        it->second->onRtcp(packet);
                    if (auto it = videoReceive_.find(p.senderSsrc); it != videoReceive_.end())
                        it->second->onRtcp(packet);
                    // A sender report can also carry reception blocks. Each block is wrapped as a
                    // receiver report of its own, so a send stream sees only blocks about itself:
                    // blocks for two SSRCs become two reports.
                    for (const ReportBlock& block : p.reportBlocks)
                        toSender(block.sourceSsrc, ReceiverReport{p.senderSsrc, {block}});
                } else if constexpr (std::is_same_v<T, ReceiverReport>) {
                    for (const ReportBlock& block : p.reportBlocks)
                        toSender(block.sourceSsrc, ReceiverReport{p.senderSsrc, {block}});
                } else if constexpr (std::is_same_v<T, Nack> || std::is_same_v<T, Pli> ||
                                     std::is_same_v<T, TransportFeedback>) {
                    toSender(p.mediaSsrc, packet);
                } else if constexpr (std::is_same_v<T, Remb>) {
                    for (uint32_t ssrc : p.ssrcs) toSender(ssrc, packet);
                }
            },
            packet);
    }
}

// Arms a single tick, which arms the next one when its work is done, so ticks can't pile up behind
// a slow one. Returning early on stopped_ ends the chain. Callers hold mu_, because tickId_ is
// written here and read by the destructor.
void CallImpl::scheduleTick() {
    tickId_ = platform::Clock::shared().schedule(kTickMs / 1000.0, worker_, [this] {
        const int64_t now = rtcNowMs();
        std::lock_guard lock(mu_);
        if (stopped_) return;
        for (auto& [ssrc, s] : audioSend_) s->tick(now);
        for (auto& [ssrc, s] : audioReceive_) s->tick(now);
        for (auto& [ssrc, s] : videoSend_) s->tick(now);
        for (auto& [ssrc, s] : videoReceive_) s->tick(now);
        scheduleTick();
    });
}

std::unique_ptr<Call> Call::Create(const Config& config) {
    return std::make_unique<CallImpl>(config);
}

}  // namespace webrtc
