// H.264 over RTP (RFC 6184, packetization mode 1) on the sending side: each NAL unit of an access
// unit goes out as a single NAL unit packet when it fits the payload limit, else as FU-A
// fragments of near-equal size. Every packet of the access unit carries its RTP timestamp; the
// last one carries the marker.
#pragma once

#include "media/rtc/rtp/RtpPacketizer.h"

#include <span>
#include <vector>

namespace webrtc {

class H264Packetizer : public RtpPacketizer {
public:
    // Payload type 127 unless the config says otherwise.
    explicit H264Packetizer(RtpPacketizerConfig config);

    // `accessUnit` is an Annex B byte stream (what the encoders produce). An access unit without
    // any NAL unit gives no packets.
    std::vector<RtpPacket> packetize(std::span<const uint8_t> accessUnit, uint32_t rtpTimestamp);
    // The same for NAL units given one by one (without start codes).
    std::vector<RtpPacket> packetizeNalUnits(const std::vector<std::span<const uint8_t>>& nalUnits,
                                             uint32_t rtpTimestamp);
};

}  // namespace webrtc
