#include "media/rtc/call/Call.h"

#include "media/rtc/rtcp/ReceiveStatistics.h"
#include "media/rtc/rtcp/RtcpPackets.h"
#include "media/rtc/rtcp/SendStatistics.h"
#include "media/rtc/rtp/H264Depacketizer.h"
#include "media/rtc/rtp/H264Packetizer.h"
#include "media/rtc/rtp/OpusRtp.h"
#include "media/rtc/rtp/RtcClock.h"
#include "media/rtc/rtp/RtpConstants.h"
#include "media/rtc/rtp/RtpExtensions.h"
#include "media/rtc/rtp/SequenceNumber.h"
#include "media/rtc/transport/NackRequester.h"
#include "media/rtc/transport/RtpPacketHistory.h"
#include "media/rtc/transport/SendSideBandwidthEstimator.h"
#include "media/rtc/transport/TransportFeedbackGenerator.h"
#include "media/rtc/transport/VideoJitterBuffer.h"
#include "media/rtc/voice/VoiceEngine.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>

namespace webrtc {

namespace {

using platform::logDebug;
using platform::logWarn;
constexpr std::string_view kTag = "Call";
constexpr int64_t kTickMs = 10;
constexpr int64_t kReceiverReportMs = 500;
constexpr int64_t kSenderReportMs = 1000;
constexpr int64_t kFeedbackMs = 100;
constexpr int64_t kPliRepeatMs = 500;
constexpr int64_t kMaxCaptureAgeMs = 1000;  // a camera frame's capture time, at most this old
constexpr int64_t kMaxSyncHoldMs = 1000;    // a frame waits at most this long for the audio
// Before any audio has played, a frame waits for it only while audio packets arrive (a muted
// sender sends none): one came within this long.
constexpr int64_t kAudioArrivingMs = 500;

std::optional<uint8_t> transportSequenceId(const std::vector<RtpExtension>& extensions) {
    for (const auto& e : extensions)
        if (e.uri == RtpExtension::kTransportSequenceNumberUri) return uint8_t(e.id);
    return std::nullopt;
}

uint16_t randomSequenceNumber() {
    static std::mutex mu;
    static std::mt19937 random{std::random_device{}()};
    std::lock_guard lock(mu);
    return uint16_t(random() & 0x7FFF);
}

bool isRtcp(const uint8_t* data, size_t length) {
    return length >= 2 && data[1] >= 200 && data[1] <= 206;
}

// The sender's wall time of an RTP timestamp, from the last sender report.
struct RtpToNtp {
    std::optional<std::pair<uint32_t, int64_t>> last;  // (RTP timestamp, wall ms)
    void update(const SenderReport& report) { last = {report.rtpTimestamp, report.ntp.toWallMs()}; }
    std::optional<int64_t> wallMs(uint32_t rtp, int clockRate) const {
        if (!last) return std::nullopt;
        return last->second + int64_t(int32_t(rtp - last->first)) * 1000 / clockRate;
    }
};

// The sender report of a stream whose RTP time is the capture clock (rtcNowMs × rate / 1000).
SenderReport captureClockReport(SendStatistics& statistics, int clockRate) {
    SenderReport report = statistics.senderReport();
    report.rtpTimestamp = uint32_t(rtcNowMs() * (clockRate / 1000));
    return report;
}

// What every receive stream keeps of its incoming RTP: statistics of first transmissions (a packet
// asked for again by NACK is not counted, so the reports show the loss the link made), the NACK
// requester, transport feedback and the sender's clock mapping; and the RTCP it sends back.
struct ReceiveSide {
    ReceiveSide(uint32_t localSsrc, uint32_t remoteSsrc, int clockRate, int nackHistoryMs, bool transportCc,
                bool learnRtt)
        : local(localSsrc),
          remote(remoteSsrc),
          nackHistoryMs(nackHistoryMs),
          transportCc(transportCc),
          statistics(remoteSsrc, clockRate),
          nack({.historyMs = nackHistoryMs > 0 ? nackHistoryMs : kVideoNackHistoryMs, .learnRtt = learnRtt}),
          feedback(localSsrc, remoteSsrc) {}

    void onRtp(const RtpPacket& packet) {
        if (!asked.contains(packet.sequenceNumber())) statistics.onPacket(packet);
        if (nackHistoryMs > 0) nack.onPacket(packet.sequenceNumber());
        if (transportCc) feedback.onPacket(packet);
    }
    void onSenderReport(const SenderReport& report) {
        statistics.onSenderReport(report);
        mapping.update(report);
    }
    // Appends what is due: NACK (returns whether one went), the receiver report, transport feedback.
    bool collect(int64_t nowMs, std::vector<RtcpPacket>& out) {
        bool nacked = false;
        if (nackHistoryMs > 0) {
            std::erase_if(asked, [&](auto& e) { return nowMs - e.second > nackHistoryMs; });
            const auto missing = nack.process();
            for (uint16_t seq : missing) asked.emplace(seq, nowMs);
            if (!missing.empty()) {
                out.push_back(Nack{local, remote, missing});
                nacked = true;
            }
        }
        if (statistics.hasPackets() && nowMs - lastReportMs >= kReceiverReportMs) {
            lastReportMs = nowMs;
            out.insert(out.begin(), ReceiverReport{local, {statistics.reportBlock()}});
        }
        if (transportCc && nowMs - lastFeedbackMs >= kFeedbackMs) {
            lastFeedbackMs = nowMs;
            if (auto f = feedback.makeFeedback()) out.push_back(*f);
        }
        return nacked;
    }
    // Sends a compound packet that begins with a receiver report, as RTCP must.
    void send(Transport* transport, std::vector<RtcpPacket> packets) const {
        if (!transport || packets.empty()) return;
        if (!std::holds_alternative<ReceiverReport>(packets.front()))
            packets.insert(packets.begin(), ReceiverReport{local, {}});
        const auto bytes = serializeRtcp(packets);
        transport->SendRtcp(bytes.data(), bytes.size());
    }
    bool reportedNow(int64_t nowMs) const { return lastReportMs == nowMs; }

    const uint32_t local;
    const uint32_t remote;
    const int nackHistoryMs;
    const bool transportCc;
    ReceiveStatistics statistics;
    NackRequester nack;
    std::map<uint16_t, int64_t> asked;  // sequence numbers asked for again, when first asked
    TransportFeedbackGenerator feedback;
    RtpToNtp mapping;
    int64_t lastReportMs = 0;
    int64_t lastFeedbackMs = 0;
};

}  // namespace

class CallImpl;

// ---- Audio send ------------------------------------------------------------------------------

class AudioSendStreamImpl final : public AudioSendStream {
public:
    AudioSendStreamImpl(CallImpl& call, Config config, std::shared_ptr<voe::Channel> channel)
        : call_(call),
          config_(std::move(config)),
          channel_(std::move(channel)),
          history_(config_.rtp.nack.rtp_history_ms > 0 ? config_.rtp.nack.rtp_history_ms
                                                       : kAudioNackHistoryMs),
          statistics_(config_.rtp.ssrc, kOpusClockRate),
          sequenceId_(transportSequenceId(config_.rtp.extensions)) {}
    // A stream destroyed without Stop() leaves the channel too: the channel calls its sink under
    // its send lock, so once the sink is cleared no call into this stream is under way.
    ~AudioSendStreamImpl() override { channel_->setPacketSink(nullptr); }

    void Start() override;
    void Stop() override { channel_->setPacketSink(nullptr); }
    Stats GetStats() const override {
        std::lock_guard lock(mu_);
        Stats stats = stats_;
        stats.local_ssrc = config_.rtp.ssrc;
        stats.packets_sent = int32_t(statistics_.packetCount());
        stats.bytes_sent = statistics_.octetCount();
        stats.packets_retransmitted = int32_t(history_.retransmitted());
        return stats;
    }
    uint32_t ssrc() const { return config_.rtp.ssrc; }
    void onRtcp(const RtcpPacket& packet);
    void tick(int64_t nowMs);

private:
    void onEncoded(std::span<const uint8_t> payload, uint32_t timestamp, int payloadType);
    void send(RtpPacket packet, bool retransmission);

    CallImpl& call_;
    const Config config_;
    const std::shared_ptr<voe::Channel> channel_;
    mutable std::mutex mu_;
    std::optional<OpusPacketizer> packetizer_;
    RtpPacketHistory history_;
    SendStatistics statistics_;
    const std::optional<uint8_t> sequenceId_;
    Stats stats_;
    int64_t lastReportMs_ = 0;
};

// ---- Audio receive ---------------------------------------------------------------------------

class AudioReceiveStreamImpl final : public AudioReceiveStream {
public:
    AudioReceiveStreamImpl(Config config, std::shared_ptr<voe::Channel> channel)
        : config_(std::move(config)),
          channel_(std::move(channel)),
          side_(config_.rtp.local_ssrc, config_.rtp.remote_ssrc, kOpusClockRate,
                // Audio keeps the fixed round trip: its 20 ms packets reorder often under jitter,
                // and a resend later than the jitter buffer's 60 ms is refused anyway.
                config_.rtp.nack.rtp_history_ms, config_.rtp.transport_cc, /*learnRtt=*/false) {}

    void Start() override { started_ = true; }
    void Stop() override { started_ = false; }
    Stats GetStats() const override {
        std::lock_guard lock(mu_);
        Stats stats;
        stats.remote_ssrc = config_.rtp.remote_ssrc;
        stats.packets_rcvd = uint32_t(side_.statistics.packetsReceived());
        stats.bytes_rcvd = bytes_;
        stats.packets_lost = side_.statistics.packetsLost();
        stats.ext_seqnum = side_.statistics.extendedHighestSequenceNumber();
        stats.jitter_ms = int32_t(side_.statistics.jitterMs());
        const auto receive = channel_->receiveStats();
        stats.frames_decoded = receive.framesDecoded;
        stats.frames_concealed = receive.framesConcealed;
        if (const auto ts = channel_->playoutTimestamp())
            stats.capture_ntp_ms = side_.mapping.wallMs(*ts, kOpusClockRate).value_or(0);
        return stats;
    }
    const Config& config() const { return config_; }
    void onRtp(RtpPacket packet, voe::Channel::PacketArrival arrival);
    void onRtcp(const RtcpPacket& packet);
    void tick(int64_t nowMs);
    // The sender's wall time of the audio now playing out, at `nowMs`. The audio clock runs on
    // through a silence: when nothing has come to play since (a sender that stopped sending audio,
    // muted), the last audio played is taken as having gone on playing, so that pictures keep the
    // delay they had rather than wait for audio that does not come.
    std::optional<int64_t> playoutWallMs(int64_t nowMs) const {
        const auto playout = channel_->playout();
        if (!playout) return std::nullopt;
        std::lock_guard lock(mu_);
        const auto wall = side_.mapping.wallMs(playout->rtpTimestamp, kOpusClockRate);
        if (!wall) return std::nullopt;
        return *wall + std::max<int64_t>(0, nowMs - playout->sinceMs);
    }
    // Whether audio is about to play: nothing has played yet, and a packet arrived within
    // kAudioArrivingMs of `nowMs`.
    bool aboutToPlay(int64_t nowMs) const {
        if (channel_->playout()) return false;
        std::lock_guard lock(mu_);
        return lastPacketMs_ && nowMs - *lastPacketMs_ <= kAudioArrivingMs;
    }

private:
    const Config config_;
    const std::shared_ptr<voe::Channel> channel_;
    std::atomic<bool> started_{false};
    mutable std::mutex mu_;  // the worker changes, GetStats reads
    ReceiveSide side_;
    int64_t bytes_ = 0;
    std::optional<int64_t> lastPacketMs_;
};

// ---- Video send ------------------------------------------------------------------------------

class VideoSendStreamImpl final : public VideoSendStream,
                                  public rtc::VideoSinkInterface<VideoFrame>,
                                  public EncodedImageCallback {
public:
    VideoSendStreamImpl(CallImpl& call, Config config, VideoEncoderConfig encoderConfig);
    ~VideoSendStreamImpl() override;

    void Start() override;
    void Stop() override { started_ = false; }
    void SetSource(rtc::VideoSourceInterface<VideoFrame>* source) override;
    Stats GetStats() const override {
        std::lock_guard lock(mu_);
        Stats stats = stats_;
        stats.target_bitrate_bps = bwe_.targetBitrateBps();
        stats.packets_retransmitted = int(history_.retransmitted());
        return stats;
    }
    uint32_t ssrc() const { return ssrc_; }
    void OnFrame(const VideoFrame& frame) override;
    Result OnEncodedImage(const EncodedImage& image, const CodecSpecificInfo*,
                          const RTPFragmentationHeader* fragmentation) override;
    void onRtcp(const RtcpPacket& packet);
    void tick(int64_t nowMs);

private:
    void send(RtpPacket packet, bool retransmission);
    void setRates(int64_t bps);

    CallImpl& call_;
    const Config config_;
    const VideoEncoderConfig encoderConfig_;
    const uint32_t ssrc_;
    VideoStream stream_;
    std::shared_ptr<platform::DispatchQueue> encoderQueue_;
    std::atomic<bool> started_{false};
    bool encoderReady_ = false;  // on the encoder queue
    std::atomic<bool> keyFrameRequested_{true};
    rtc::VideoSourceInterface<VideoFrame>* source_ = nullptr;
    std::mutex stampMu_;
    std::optional<uint32_t> lastTimestamp_;  // RTP timestamp of the last picture taken
    mutable std::mutex mu_;
    H264Packetizer packetizer_;
    RtpPacketHistory history_;
    SendStatistics statistics_;
    SendSideBandwidthEstimator bwe_;
    Stats stats_;
    int64_t lastReportMs_ = 0;
};

// ---- Video receive ---------------------------------------------------------------------------

class VideoReceiveStreamImpl final : public VideoReceiveStream, public DecodedImageCallback {
public:
    VideoReceiveStreamImpl(CallImpl& call, Config config);
    void Start() override;
    void Stop() override { started_ = false; }
    Stats GetStats() const override {
        std::lock_guard lock(mu_);
        Stats stats = stats_;
        stats.packets_lost = side_.statistics.packetsLost();
        return stats;
    }
    const Config& config() const { return config_; }
    void onRtp(RtpPacket packet);
    void onRtcp(const RtcpPacket& packet);
    void tick(int64_t nowMs);
    // Renders what is due now (the call's wake for pictures held for their sound).
    void renderDue(int64_t nowMs);
    int32_t Decoded(VideoFrame& frame, std::optional<uint8_t> qp) override;

private:
    void decodeReady();
    void render(int64_t nowMs);

    CallImpl& call_;
    const Config config_;
    VideoDecoder* decoder_ = nullptr;
    std::atomic<bool> started_{false};
    bool decoderReady_ = false;
    mutable std::mutex mu_;
    ReceiveSide side_;
    H264Depacketizer depacketizer_;
    VideoJitterBuffer jitterBuffer_;
    struct Pending {
        VideoFrame frame;
        int64_t decodedMs;
    };
    std::deque<Pending> toRender_;
    bool waitingForKeyFrame_ = false;
    int64_t lastPliMs_ = -1'000'000;
    int64_t bytesSinceRemb_ = 0;
    int64_t lastRembMs_ = 0;
    Stats stats_;
};

// ---- The call --------------------------------------------------------------------------------

class CallImpl final : public Call, public PacketReceiver {
public:
    explicit CallImpl(const Config& config)
        : config_(config), worker_(platform::DispatchQueue::createSerial("call.worker")) {
        // The tick id is written under the lock here as on the worker, where each tick schedules the next.
        std::lock_guard lock(mu_);
        scheduleTick();
    }
    ~CallImpl() override {
        {
            std::lock_guard lock(mu_);
            stopped_ = true;
            platform::Clock::shared().cancel(tickId_);
            if (wake_) platform::Clock::shared().cancel(wake_->second);
        }
        worker_->sync([] {});
    }

    AudioSendStream* CreateAudioSendStream(const AudioSendStream::Config& config) override {
        auto channel = voiceChannel(config.voe_channel_id);
        if (!channel || config.rtp.ssrc == 0) return nullptr;
        auto stream = std::make_unique<AudioSendStreamImpl>(*this, config, std::move(channel));
        std::lock_guard lock(mu_);
        if (audioSend_.count(config.rtp.ssrc)) return nullptr;  // one stream per SSRC and direction
        return (audioSend_[config.rtp.ssrc] = std::move(stream)).get();
    }
    void DestroyAudioSendStream(AudioSendStream* stream) override { destroy(audioSend_, stream); }

    AudioReceiveStream* CreateAudioReceiveStream(const AudioReceiveStream::Config& config) override {
        auto channel = voiceChannel(config.voe_channel_id);
        if (!channel || config.rtp.remote_ssrc == 0) return nullptr;
        auto stream = std::make_unique<AudioReceiveStreamImpl>(config, std::move(channel));
        std::lock_guard lock(mu_);
        if (audioReceive_.count(config.rtp.remote_ssrc)) return nullptr;  // one stream per SSRC and direction
        return (audioReceive_[config.rtp.remote_ssrc] = std::move(stream)).get();
    }
    void DestroyAudioReceiveStream(AudioReceiveStream* stream) override { destroy(audioReceive_, stream); }

    VideoSendStream* CreateVideoSendStream(VideoSendStream::Config config,
                                           VideoEncoderConfig encoderConfig) override {
        if (config.rtp.ssrcs.empty() || !config.encoder_settings.encoder) return nullptr;
        const uint32_t ssrc = config.rtp.ssrcs.front();
        auto stream =
            std::make_unique<VideoSendStreamImpl>(*this, std::move(config), std::move(encoderConfig));
        std::lock_guard lock(mu_);
        if (videoSend_.count(ssrc)) return nullptr;  // one stream per SSRC and direction
        return (videoSend_[ssrc] = std::move(stream)).get();
    }
    void DestroyVideoSendStream(VideoSendStream* stream) override { destroy(videoSend_, stream); }

    VideoReceiveStream* CreateVideoReceiveStream(VideoReceiveStream::Config config) override {
        if (config.rtp.remote_ssrc == 0 || config.decoders.empty()) return nullptr;
        const uint32_t ssrc = config.rtp.remote_ssrc;
        auto stream = std::make_unique<VideoReceiveStreamImpl>(*this, std::move(config));
        std::lock_guard lock(mu_);
        if (videoReceive_.count(ssrc)) return nullptr;  // one stream per SSRC and direction
        return (videoReceive_[ssrc] = std::move(stream)).get();
    }
    void DestroyVideoReceiveStream(VideoReceiveStream* stream) override { destroy(videoReceive_, stream); }

    PacketReceiver* Receiver() override { return this; }

    DeliveryStatus DeliverPacket(MediaType, const uint8_t* data, size_t length,
                                 const PacketTime& packetTime) override {
        if (!data || length < 8) return DELIVERY_PACKET_ERROR;
        // Read from the socket now; the worker may take it up later.
        const int64_t readMs = rtcNowMs();
        const voe::Channel::PacketArrival arrival{
            .socketMs = packetTime.timestamp >= 0 ? (packetTime.timestamp + 500) / 1000 : -1,
            .readMs = readMs};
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

    TransportSequencer& sequencer() { return sequencer_; }
    const Config& config() const { return config_; }

    // The audio receive stream of a sync group (the worker holds the call's lock).
    AudioReceiveStreamImpl* syncedAudio(const std::string& group) {
        if (group.empty()) return nullptr;
        for (auto& [ssrc, stream] : audioReceive_)
            if (stream->config().sync_group == group) return stream.get();
        return nullptr;
    }

    // Video receive streams render again at `ms` (rtcNowMs), when a picture held for its sound is
    // due: between ticks, so that it shows when the sound reaches it, not up to a tick later. One
    // wake is pending at a time, the earliest asked for.
    void wakeAt(int64_t ms) {
        std::lock_guard lock(mu_);
        if (stopped_ || (wake_ && wake_->first <= ms)) return;
        if (wake_) platform::Clock::shared().cancel(wake_->second);
        const uint64_t id = platform::Clock::shared().scheduleAt(double(ms) / 1000.0, worker_, [this, ms] {
            const int64_t now = rtcNowMs();
            std::lock_guard lock(mu_);
            if (wake_ && wake_->first == ms) wake_.reset();
            if (stopped_) return;
            for (auto& [ssrc, s] : videoReceive_) s->renderDue(now);
        });
        wake_ = {ms, id};
    }

private:
    std::shared_ptr<voe::Channel> voiceChannel(int id) {
        return config_.voice_engine ? config_.voice_engine->channel(id) : nullptr;
    }

    template <class Map, class Stream>
    void destroy(Map& map, Stream* stream) {
        typename Map::mapped_type owned;
        {
            std::lock_guard lock(mu_);
            auto it = std::find_if(map.begin(), map.end(), [&](auto& e) { return e.second.get() == stream; });
            if (it == map.end()) return;
            owned = std::move(it->second);
            map.erase(it);
        }
        worker_->sync([] {});  // a task under way on the worker finishes with the stream first
        owned.reset();
    }

    void routeRtcp(const std::vector<RtcpPacket>& packets) {
        std::lock_guard lock(mu_);
        auto toSender = [&](uint32_t ssrc, const RtcpPacket& packet) {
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

    // Holds mu_.
    void scheduleTick() {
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

    const Config config_;
    std::shared_ptr<platform::DispatchQueue> worker_;
    std::recursive_mutex mu_;  // the stream tables; held while the worker runs a stream
    bool stopped_ = false;
    uint64_t tickId_ = 0;
    std::optional<std::pair<int64_t, uint64_t>> wake_;  // when, and the clock's id
    TransportSequencer sequencer_{randomSequenceNumber()};
    std::map<uint32_t, std::unique_ptr<AudioSendStreamImpl>> audioSend_;
    std::map<uint32_t, std::unique_ptr<AudioReceiveStreamImpl>> audioReceive_;
    std::map<uint32_t, std::unique_ptr<VideoSendStreamImpl>> videoSend_;
    std::map<uint32_t, std::unique_ptr<VideoReceiveStreamImpl>> videoReceive_;
};

std::unique_ptr<Call> Call::Create(const Config& config) {
    return std::make_unique<CallImpl>(config);
}

// ---- Audio send ------------------------------------------------------------------------------

void AudioSendStreamImpl::Start() {
    const auto& spec = config_.send_codec_spec;
    channel_->setFec(spec.enable_codec_fec);
    if (spec.codec_inst.plname[0] && channel_->SetSendCodec(spec.codec_inst) != 0)
        logWarn(kTag, "audio send stream {}: codec {} cannot be sent", config_.rtp.ssrc,
                spec.codec_inst.plname);
    channel_->setPacketSink([this](std::span<const uint8_t> payload, uint32_t timestamp, int pt) {
        onEncoded(payload, timestamp, pt);
    });
}

void AudioSendStreamImpl::onEncoded(std::span<const uint8_t> payload, uint32_t timestamp, int payloadType) {
    std::lock_guard lock(mu_);
    if (!packetizer_) {
        packetizer_.emplace(RtpPacketizerConfig{.ssrc = config_.rtp.ssrc,
                                                .payloadType = uint8_t(payloadType),
                                                .firstSequenceNumber = randomSequenceNumber(),
                                                .transportSequenceNumberId = sequenceId_},
                            timestamp);
    }
    auto packet = packetizer_->packetize(payload);
    if (!packet) return;
    if (config_.rtp.nack.rtp_history_ms > 0) history_.put(*packet);
    send(std::move(*packet), false);
}

void AudioSendStreamImpl::send(RtpPacket packet, bool retransmission) {
    PacketOptions options;
    if (sequenceId_) options.packet_id = call_.sequencer().stamp(packet);
    if (!retransmission) statistics_.onPacketSent(packet);
    if (config_.send_transport) config_.send_transport->SendRtp(packet.data().data(), packet.size(), options);
}

void AudioSendStreamImpl::onRtcp(const RtcpPacket& packet) {
    std::lock_guard lock(mu_);
    if (const auto* nack = std::get_if<Nack>(&packet)) {
        for (RtpPacket& again : history_.resend(*nack)) send(std::move(again), true);
    } else if (const auto* report = std::get_if<ReceiverReport>(&packet)) {
        for (const ReportBlock& block : report->reportBlocks) {
            stats_.packets_lost = block.packetsLost;
            stats_.fraction_lost = block.fractionLost / 256.0f;
            stats_.jitter_ms = int32_t(block.jitter * 1000 / kOpusClockRate);
            if (auto rtt = statistics_.onReportBlock(block)) stats_.rtt_ms = *rtt;
        }
    }
}

void AudioSendStreamImpl::tick(int64_t nowMs) {
    // Before the stream's lock: the channel hands packets over under its own.
    const auto rtp = channel_->rtpTimestampAt(nowMs);
    std::lock_guard lock(mu_);
    if (!packetizer_ || !rtp || nowMs - lastReportMs_ < kSenderReportMs) return;
    lastReportMs_ = nowMs;
    SenderReport report = statistics_.senderReport();
    report.rtpTimestamp = *rtp;  // the capture clock of the stream's RTP time
    const auto bytes = serializeRtcp({report});
    if (config_.send_transport) config_.send_transport->SendRtcp(bytes.data(), bytes.size());
}

// ---- Audio receive ---------------------------------------------------------------------------

void AudioReceiveStreamImpl::onRtp(RtpPacket packet, voe::Channel::PacketArrival arrival) {
    {
        std::lock_guard lock(mu_);
        bytes_ += int64_t(packet.size());
        lastPacketMs_ = rtcNowMs();
        side_.onRtp(packet);
    }
    if (started_) channel_->InsertPacket(packet, arrival);
}

void AudioReceiveStreamImpl::onRtcp(const RtcpPacket& packet) {
    if (const auto* report = std::get_if<SenderReport>(&packet)) {
        std::lock_guard lock(mu_);
        side_.onSenderReport(*report);
    }
}

void AudioReceiveStreamImpl::tick(int64_t nowMs) {
    std::vector<RtcpPacket> out;
    std::lock_guard lock(mu_);
    side_.collect(nowMs, out);
    side_.send(config_.rtcp_send_transport, std::move(out));
}

// ---- Video send ------------------------------------------------------------------------------

VideoSendStreamImpl::VideoSendStreamImpl(CallImpl& call, Config config, VideoEncoderConfig encoderConfig)
    : call_(call),
      config_(std::move(config)),
      encoderConfig_(std::move(encoderConfig)),
      ssrc_(config_.rtp.ssrcs.front()),
      encoderQueue_(platform::DispatchQueue::createSerial("video.encoder")),
      packetizer_({.ssrc = ssrc_,
                   .payloadType = uint8_t(config_.encoder_settings.payload_type),
                   .firstSequenceNumber = randomSequenceNumber(),
                   .maxPayloadSize = config_.rtp.max_packet_size,
                   .transportSequenceNumberId = transportSequenceId(config_.rtp.extensions)}),
      history_(config_.rtp.nack.rtp_history_ms > 0 ? config_.rtp.nack.rtp_history_ms : kVideoNackHistoryMs),
      statistics_(ssrc_, kVideoClockRate) {
    if (encoderConfig_.video_stream_factory) {
        auto streams = encoderConfig_.video_stream_factory->CreateEncoderStreams(0, 0, encoderConfig_);
        if (!streams.empty()) stream_ = streams.front();
    }
    const int64_t maxBps =
        stream_.max_bitrate_bps > 0 ? stream_.max_bitrate_bps : encoderConfig_.max_bitrate_bps;
    const int64_t startBps = stream_.target_bitrate_bps > 0 ? stream_.target_bitrate_bps : maxBps;
    if (maxBps > 0) {
        bwe_ = SendSideBandwidthEstimator({.minBitrateBps = std::max<int64_t>(stream_.min_bitrate_bps, 1),
                                           .startBitrateBps = startBps,
                                           .maxBitrateBps = maxBps});
    }
}

VideoSendStreamImpl::~VideoSendStreamImpl() {
    started_ = false;
    if (source_) source_->RemoveSink(this);
    encoderQueue_->sync([this] {
        if (encoderReady_) config_.encoder_settings.encoder->RegisterEncodeCompleteCallback(nullptr);
    });
}

void VideoSendStreamImpl::Start() {
    encoderQueue_->sync([this] {
        if (encoderReady_) return;
        VideoCodec codec;
        codec.plName = config_.encoder_settings.payload_name;
        codec.plType = uint8_t(config_.encoder_settings.payload_type);
        codec.width = uint16_t(stream_.width);
        codec.height = uint16_t(stream_.height);
        codec.maxFramerate = uint32_t(stream_.max_framerate);
        codec.minBitrate = uint32_t(stream_.min_bitrate_bps / 1000);
        codec.maxBitrate = uint32_t(stream_.max_bitrate_bps / 1000);
        codec.startBitrate = codec.targetBitrate = uint32_t(bwe_.targetBitrateBps() / 1000);
        codec.qpMax = uint32_t(stream_.max_qp);
        VideoEncoder* encoder = config_.encoder_settings.encoder;
        if (encoder->InitEncode(&codec, 1, config_.rtp.max_packet_size) != WEBRTC_VIDEO_CODEC_OK) {
            logWarn(kTag, "video send stream {}: encoder refused {}x{}", ssrc_, codec.width, codec.height);
            return;
        }
        encoder->RegisterEncodeCompleteCallback(this);
        encoderReady_ = true;
    });
    started_ = true;
}

void VideoSendStreamImpl::SetSource(rtc::VideoSourceInterface<VideoFrame>* source) {
    if (source_) source_->RemoveSink(this);
    source_ = source;
    if (source_) source_->AddOrUpdateSink(this, {});
}

void VideoSendStreamImpl::OnFrame(const VideoFrame& frame) {
    if (!started_ || frame.empty()) return;
    VideoFrame stamped = frame;
    if (stamped.timestamp() == 0) {
        // A camera's frame: captured at its capture time (rtcNowMs's scale, in microseconds) when
        // it carries one within the last kMaxCaptureAgeMs, else now. A camera's processing (the
        // skin filter) takes tens of milliseconds: stamped on arrival, the picture would pass for
        // newer than it is, and a sync group would hold it that much past its sound.
        const int64_t now = rtcNowMs();
        const int64_t captured = stamped.timestampUs() / 1000;
        const int64_t at =
            captured > 0 && captured <= now && now - captured <= kMaxCaptureAgeMs ? captured : now;
        stamped.setTimestamp(uint32_t(at * (kVideoClockRate / 1000)));
        stamped.setTimestampUs(at * 1000);
    }
    {
        // Every picture needs an RTP timestamp of its own: a receiver tells pictures apart by it, and
        // two in one millisecond (a camera's burst after a stall) would be taken for one.
        std::lock_guard lock(stampMu_);
        if (lastTimestamp_ && !isNewerTimestamp(stamped.timestamp(), *lastTimestamp_))
            stamped.setTimestamp(*lastTimestamp_ + 1);
        lastTimestamp_ = stamped.timestamp();
    }
    encoderQueue_->async([this, stamped] {
        if (!encoderReady_ || !started_) return;
        const std::vector<FrameType> types{keyFrameRequested_.exchange(false) ? kVideoFrameKey
                                                                              : kVideoFrameDelta};
        config_.encoder_settings.encoder->Encode(stamped, nullptr, &types);
    });
}

EncodedImageCallback::Result VideoSendStreamImpl::OnEncodedImage(
    const EncodedImage& image, const CodecSpecificInfo*, const RTPFragmentationHeader* fragmentation) {
    std::vector<std::span<const uint8_t>> units;
    for (size_t n = 0; fragmentation && n < fragmentation->size(); ++n)
        units.emplace_back(image.buffer + fragmentation->fragmentationOffset[n],
                           fragmentation->fragmentationLength[n]);
    std::lock_guard lock(mu_);
    ++stats_.frames_encoded;
    if (image.frameType == kVideoFrameKey) ++stats_.key_frames;
    for (RtpPacket& packet : packetizer_.packetizeNalUnits(units, image.timestamp)) {
        if (config_.rtp.nack.rtp_history_ms > 0) history_.put(packet);
        send(std::move(packet), false);
    }
    return {Result::OK, image.timestamp};
}

void VideoSendStreamImpl::send(RtpPacket packet, bool retransmission) {
    PacketOptions options;
    if (transportSequenceId(config_.rtp.extensions)) options.packet_id = call_.sequencer().stamp(packet);
    if (!retransmission) {
        statistics_.onPacketSent(packet);
        ++stats_.packets_sent;
    }
    if (config_.send_transport) config_.send_transport->SendRtp(packet.data().data(), packet.size(), options);
}

void VideoSendStreamImpl::setRates(int64_t bps) {
    encoderQueue_->async([this, bps] {
        if (encoderReady_)
            config_.encoder_settings.encoder->SetRates(uint32_t(bps / 1000), uint32_t(stream_.max_framerate));
    });
}

void VideoSendStreamImpl::onRtcp(const RtcpPacket& packet) {
    std::lock_guard lock(mu_);
    if (const auto* nack = std::get_if<Nack>(&packet)) {
        ++stats_.nacks_received;
        for (RtpPacket& again : history_.resend(*nack)) send(std::move(again), true);
    } else if (std::holds_alternative<Pli>(packet)) {
        ++stats_.plis_received;
        keyFrameRequested_ = true;
    } else if (const auto* report = std::get_if<ReceiverReport>(&packet)) {
        for (const ReportBlock& block : report->reportBlocks)
            setRates(bwe_.onReceiverReport(block.fractionLost, statistics_.onReportBlock(block)));
    } else if (const auto* remb = std::get_if<Remb>(&packet)) {
        setRates(bwe_.onRemb(remb->bitrateBps));
    } else if (std::holds_alternative<TransportFeedback>(packet)) {
        ++stats_.transport_feedbacks_received;
    }
}

void VideoSendStreamImpl::tick(int64_t nowMs) {
    std::lock_guard lock(mu_);
    if (stats_.packets_sent == 0 || nowMs - lastReportMs_ < kSenderReportMs) return;
    lastReportMs_ = nowMs;
    const auto bytes = serializeRtcp({captureClockReport(statistics_, kVideoClockRate)});
    if (config_.send_transport) config_.send_transport->SendRtcp(bytes.data(), bytes.size());
}

// ---- Video receive ---------------------------------------------------------------------------

VideoReceiveStreamImpl::VideoReceiveStreamImpl(CallImpl& call, Config config)
    : call_(call),
      config_(std::move(config)),
      decoder_(config_.decoders.front().decoder),
      side_(config_.rtp.local_ssrc, config_.rtp.remote_ssrc, kVideoClockRate, config_.rtp.nack.rtp_history_ms,
            config_.rtp.transport_cc, /*learnRtt=*/true) {}

void VideoReceiveStreamImpl::Start() {
    std::lock_guard lock(mu_);
    if (!decoderReady_ && decoder_) {
        decoderReady_ = decoder_->InitDecode(nullptr, 1) == WEBRTC_VIDEO_CODEC_OK &&
                        decoder_->RegisterDecodeCompleteCallback(this) == WEBRTC_VIDEO_CODEC_OK;
    }
    started_ = true;
}

void VideoReceiveStreamImpl::onRtp(RtpPacket packet) {
    std::lock_guard lock(mu_);
    if (!side_.statistics.hasPackets())
        lastRembMs_ = rtcNowMs();  // the first estimate covers the stream's time
    bytesSinceRemb_ += int64_t(packet.size());
    side_.onRtp(packet);
    if (!started_) return;
    for (auto& frame : depacketizer_.insert(packet)) jitterBuffer_.insert(std::move(frame));
    decodeReady();
    render(rtcNowMs());
}

void VideoReceiveStreamImpl::decodeReady() {
    for (const EncodedVideoFrame& frame : jitterBuffer_.pop()) {
        EncodedImage image;
        image.buffer = frame.data.data();
        image.length = frame.data.size();
        image.timestamp = frame.rtpTimestamp;
        image.frameType = frame.keyFrame ? kVideoFrameKey : kVideoFrameDelta;
        image.completeFrame = true;
        if (frame.orientation) image.rotation = VideoRotation(frame.orientation->rotationDegrees);
        if (decoderReady_ && decoder_->Decode(image, false, nullptr, nullptr, 0) == WEBRTC_VIDEO_CODEC_ERROR)
            waitingForKeyFrame_ = true;
        else if (frame.keyFrame)
            waitingForKeyFrame_ = false;
    }
}

int32_t VideoReceiveStreamImpl::Decoded(VideoFrame& frame, std::optional<uint8_t>) {
    ++stats_.frames_decoded;
    if (auto wall = side_.mapping.wallMs(frame.timestamp(), kVideoClockRate)) frame.setNtpTimeMs(*wall);
    toRender_.push_back({frame, rtcNowMs()});
    return 0;
}

// Frames go out at once, or, in a sync group, once the audio playing out has reached their
// capture time (at most kMaxSyncHoldMs later). Before any audio has played they wait for it only
// while it is arriving; after, the audio clock runs on through a silence. While the audio's clock
// is unknown (no sender report of it has come: lost, or not sent yet) they go out at once: a wait
// would last until the next report, a second later, and those pictures would come in a burst.
void VideoReceiveStreamImpl::render(int64_t nowMs) {
    AudioReceiveStreamImpl* audio = call_.syncedAudio(config_.sync_group);
    const auto audioWall = audio ? audio->playoutWallMs(nowMs) : std::nullopt;
    const bool synced = audio && (audioWall || audio->aboutToPlay(nowMs));
    while (!toRender_.empty()) {
        const Pending& next = toRender_.front();
        const bool hold = synced && next.frame.ntpTimeMs() != 0 && nowMs - next.decodedMs < kMaxSyncHoldMs &&
                          (!audioWall || *audioWall < next.frame.ntpTimeMs());
        if (hold) {
            // Due when the sound playing reaches the picture (its clock runs on with time), or at
            // the hold's end; before any sound has played, the next tick looks again.
            const int64_t capped = next.decodedMs + kMaxSyncHoldMs;
            if (audioWall) call_.wakeAt(std::min(capped, nowMs + (next.frame.ntpTimeMs() - *audioWall)));
            break;
        }
        ++stats_.frames_rendered;
        if (config_.renderer) config_.renderer->OnFrame(next.frame);
        toRender_.pop_front();
    }
}

void VideoReceiveStreamImpl::renderDue(int64_t nowMs) {
    std::lock_guard lock(mu_);
    if (started_) render(nowMs);
}

void VideoReceiveStreamImpl::onRtcp(const RtcpPacket& packet) {
    if (const auto* report = std::get_if<SenderReport>(&packet)) {
        std::lock_guard lock(mu_);
        side_.onSenderReport(*report);
    }
}

void VideoReceiveStreamImpl::tick(int64_t nowMs) {
    std::vector<RtcpPacket> out;
    std::lock_guard lock(mu_);
    if (side_.collect(nowMs, out)) ++stats_.nacks_sent;
    if (started_) {
        decodeReady();
        const bool nackAsks = side_.nack.takeKeyFrameRequest();
        const bool bufferAsks = jitterBuffer_.takeKeyFrameRequest();
        if (nackAsks || bufferAsks) waitingForKeyFrame_ = true;
        if (waitingForKeyFrame_ && nowMs - lastPliMs_ >= kPliRepeatMs) {
            lastPliMs_ = nowMs;
            ++stats_.plis_sent;
            out.push_back(Pli{side_.local, side_.remote});
        }
        render(nowMs);
    }
    if (config_.rtp.remb && side_.reportedNow(nowMs) && nowMs > lastRembMs_) {
        // Room to grow: half as much again as what arrived.
        const uint64_t bps = uint64_t(bytesSinceRemb_) * 8 * 1000 / uint64_t(nowMs - lastRembMs_);
        out.push_back(Remb{side_.local, bps * 3 / 2, {side_.remote}});
        bytesSinceRemb_ = 0;
        lastRembMs_ = nowMs;
    }
    side_.send(config_.rtcp_send_transport, std::move(out));
}

}  // namespace webrtc
