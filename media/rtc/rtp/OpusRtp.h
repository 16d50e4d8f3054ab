// Opus over RTP (RFC 7587): one Opus packet per RTP packet, payload type 120, timestamps on the
// 48 kHz clock whatever rate the encoder runs at, the marker on the first packet of the stream
// (no discontinuous transmission, so there is no later talk spurt to mark).
#pragma once

#include "media/rtc/rtp/RtpPacketizer.h"

#include <cstdint>
#include <optional>
#include <span>

namespace webrtc {

// Samples at 48 kHz that an Opus packet holds; nullopt for an empty or malformed packet (bad
// table-of-contents byte or frame count, more than 120 ms).
std::optional<int> opusPacketSamples48k(std::span<const uint8_t> opusPacket);

class OpusPacketizer : public RtpPacketizer {
public:
    // Payload type 120 unless the config says otherwise; the first packet gets `firstTimestamp`.
    explicit OpusPacketizer(RtpPacketizerConfig config, uint32_t firstTimestamp = 0);

    // Wraps one encoded packet; the next timestamp moves on by its duration. Empty or malformed
    // packets give nothing.
    std::optional<RtpPacket> packetize(std::span<const uint8_t> opusPacket);
    uint32_t nextTimestamp() const { return nextTimestamp_; }

private:
    uint32_t nextTimestamp_;
    bool first_ = true;
};

// The Opus packet of a received RTP packet with its duration; nullopt (with a log line) for an
// empty or malformed payload. `data` views the packet's bytes: keep the packet while using it.
struct OpusPayload {
    std::span<const uint8_t> data;
    int samples48k = 0;
};
std::optional<OpusPayload> depacketizeOpus(const RtpPacket& packet);

}  // namespace webrtc
