// What every packetizer shares: the stream's SSRC, payload type and sequence numbers, and the
// transport-wide sequence number extension reserved on each packet so the TransportSequencer can
// fill it in place when the packet leaves.
#pragma once

#include "media/rtc/rtp/RtpConstants.h"
#include "media/rtc/rtp/RtpPacket.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace webrtc {

struct RtpPacketizerConfig {
    uint32_t ssrc = 0;
    uint8_t payloadType = 0;
    uint16_t firstSequenceNumber = 0;
    size_t maxPayloadSize = kDefaultMaxPayloadSize;
    // Extension id reserved (value 0) on every packet for the transport-wide sequence number;
    // none to send packets without it.
    std::optional<uint8_t> transportSequenceNumberId = kTransportSequenceNumberId;
};

class RtpPacketizer {
public:
    explicit RtpPacketizer(RtpPacketizerConfig config)
        : config_(config), nextSequenceNumber_(config.firstSequenceNumber) {}
    const RtpPacketizerConfig& config() const { return config_; }
    uint16_t nextSequenceNumber() const { return nextSequenceNumber_; }

protected:
    // A packet with the stream's header fields, the next sequence number and the reserved
    // extensions; the caller writes the payload.
    RtpPacket makePacket(uint32_t timestamp, bool marker);

private:
    RtpPacketizerConfig config_;
    uint16_t nextSequenceNumber_;
};

}  // namespace webrtc
