/*
 * Turns the voice channel's encoded payloads into RTP packets and sends them, answers NACKs from
 * the history and reports to the receiver. Start() hooks the stream to the channel, after which
 * payloads arrive through the sink, while RTCP and ticks come from the call. The packetizer,
 * history and statistics are shared by these paths under one lock.
 */
#include "media/rtc/call/AudioSendStreamImpl.h"

#include "media/rtc/call/CallImpl.h"
#include "platform/core/Log.h"

namespace webrtc {

void AudioSendStreamImpl::Start() {
    const auto& spec = config_.send_codec_spec;
    channel_->setFec(spec.enable_codec_fec);
    // An empty codec name leaves the channel's codec as it is; a refused codec is logged and the
    // stream starts all the same.
    if (spec.codec_inst.plname[0] && channel_->SetSendCodec(spec.codec_inst) != 0)
        platform::logWarn(kCallTag, "audio send stream {}: codec {} cannot be sent", config_.rtp.ssrc,
                          spec.codec_inst.plname);
    channel_->setPacketSink([this](std::span<const uint8_t> payload, uint32_t timestamp, int pt) {
        onEncoded(payload, timestamp, pt);
    });
}

void AudioSendStreamImpl::onEncoded(std::span<const uint8_t> payload, uint32_t timestamp, int payloadType) {
    std::lock_guard lock(mu_);
    // Made on the first payload, because the payload type and the starting timestamp are known
    // only then.
    if (!packetizer_) {
        packetizer_.emplace(RtpPacketizerConfig{.ssrc = config_.rtp.ssrc,
                                                .payloadType = uint8_t(payloadType),
                                                .firstSequenceNumber = randomSequenceNumber(),
                                                .transportSequenceNumberId = sequenceId_},
                            timestamp);
    }
    auto packet = packetizer_->packetize(payload);
    if (!packet) return;
    // Stored before send() moves the packet away and stamps it.
    if (config_.rtp.nack.rtp_history_ms > 0) history_.put(*packet);
    send(std::move(*packet), false);
}

void AudioSendStreamImpl::send(RtpPacket packet, bool retransmission) {
    PacketOptions options;
    // A resend gets a fresh transport-wide number too, since that number counts transmissions, not
    // media packets.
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
            // The report carries the loss as a fraction of 256, so 64 becomes 0.25.
            stats_.fraction_lost = block.fractionLost / 256.0f;
            // From RTP clock ticks to milliseconds: 480 ticks at 48 kHz are 10 ms.
            stats_.jitter_ms = int32_t(block.jitter * 1000 / kOpusClockRate);
            if (auto rtt = statistics_.onReportBlock(block)) stats_.rtt_ms = *rtt;
        }
    }
}

void AudioSendStreamImpl::tick(int64_t nowMs) {
    // Before the stream's lock: the channel hands packets over under its own.
    const auto rtp = channel_->rtpTimestampAt(nowMs);
    std::lock_guard lock(mu_);
    // No report goes out before the first packet has been built or while the channel has no RTP
    // time to offer.
    if (!packetizer_ || !rtp || nowMs - lastReportMs_ < kSenderReportMs) return;
    lastReportMs_ = nowMs;
    SenderReport report = statistics_.senderReport();
    report.rtpTimestamp = *rtp;  // the capture clock of the stream's RTP time
    const auto bytes = serializeRtcp({report});
    if (config_.send_transport) config_.send_transport->SendRtcp(bytes.data(), bytes.size());
}

}  // namespace webrtc
