/*
 * Wraps Opus packets for RTP and unwraps them again, with libopus measuring the duration from the
 * packet itself. Both directions refuse what the measuring function refuses, and the sender
 * advances its timestamp by the measured samples.
 */
#include "media/rtc/rtp/OpusRtp.h"

#include "platform/core/Log.h"

#include <opus/opus.h>

namespace webrtc {

std::optional<int> opusPacketSamples48k(std::span<const uint8_t> opusPacket) {
    if (opusPacket.empty()) return std::nullopt;
    const int n = opus_packet_get_nb_samples(opusPacket.data(), static_cast<opus_int32>(opusPacket.size()),
                                             kOpusClockRate);
    // Negative results are libopus error codes. The upper bound is 48000 * 120 / 1000 = 5760
    // samples.
    if (n <= 0 || n > kOpusClockRate * 120 / 1000) return std::nullopt;
    return n;
}

namespace {
RtpPacketizerConfig withOpusDefaults(RtpPacketizerConfig config) {
    if (config.payloadType == 0) config.payloadType = kOpusPayloadType;
    return config;
}
}  // namespace

OpusPacketizer::OpusPacketizer(RtpPacketizerConfig config, uint32_t firstTimestamp)
    : RtpPacketizer(withOpusDefaults(config)), nextTimestamp_(firstTimestamp) {}

std::optional<RtpPacket> OpusPacketizer::packetize(std::span<const uint8_t> opusPacket) {
    const auto samples = opusPacketSamples48k(opusPacket);
    if (!samples) {
        platform::logDebug("rtp", "Opus packet of {} bytes not sent: empty or malformed", opusPacket.size());
        return std::nullopt;
    }
    // Made only after the check, so a refused packet uses up no sequence number and leaves the
    // marker for the next good one.
    RtpPacket packet = makePacket(nextTimestamp_, first_);
    packet.setPayload(opusPacket);
    first_ = false;
    // A 20 ms packet adds 960; the unsigned sum wraps at 32 bits as RTP timestamps do.
    nextTimestamp_ += static_cast<uint32_t>(*samples);
    return packet;
}

std::optional<OpusPayload> depacketizeOpus(const RtpPacket& packet) {
    const auto payload = packet.payload();
    const auto samples = opusPacketSamples48k(payload);
    if (!samples) {
        platform::logDebug("rtp", "Opus payload of {} bytes refused: empty or malformed", payload.size());
        return std::nullopt;
    }
    return OpusPayload{payload, *samples};
}

}  // namespace webrtc
