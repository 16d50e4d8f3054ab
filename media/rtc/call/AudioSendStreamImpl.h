// The audio send stream: the voice channel's encoded packets → packetizer → NACK history →
// sequencer → send statistics → Transport; sender reports on the call's tick.
#pragma once

#include "media/rtc/call/Call.h"
#include "media/rtc/call/CallStreams.h"
#include "media/rtc/rtcp/SendStatistics.h"
#include "media/rtc/rtp/OpusRtp.h"
#include "media/rtc/transport/RtpPacketHistory.h"
#include "media/rtc/voice/VoiceEngine.h"

#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace webrtc {

class CallImpl;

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

}  // namespace webrtc
