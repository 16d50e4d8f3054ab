/*
 * Turns an H.264 access unit into RTP packets ready for numbering and sending. The byte-stream
 * entry splits its input and hands the units to the per-unit entry, which sends a unit whole or
 * cuts it into fragments. Sequence numbers are taken from the base class as packets are made, so
 * the returned order is the sending order.
 */
#include "media/rtc/rtp/H264Packetizer.h"

#include "media/rtc/rtp/H264Nal.h"
#include "platform/core/Log.h"

#include <cstring>

namespace webrtc {

namespace {
RtpPacketizerConfig withH264Defaults(RtpPacketizerConfig config) {
    if (config.payloadType == 0) config.payloadType = kH264PayloadType;
    if (config.maxPayloadSize < 3) config.maxPayloadSize = 3;  // FU indicator, FU header, one byte
    return config;
}
}  // namespace

H264Packetizer::H264Packetizer(RtpPacketizerConfig config) : RtpPacketizer(withH264Defaults(config)) {}

std::vector<RtpPacket> H264Packetizer::packetize(std::span<const uint8_t> accessUnit, uint32_t rtpTimestamp) {
    return packetizeNalUnits(nal::splitAnnexB(accessUnit), rtpTimestamp);
}

std::vector<RtpPacket> H264Packetizer::packetizeNalUnits(
    const std::vector<std::span<const uint8_t>>& nalUnits, uint32_t rtpTimestamp) {
    std::vector<RtpPacket> packets;
    const size_t maxPayload = config().maxPayloadSize;
    for (const auto& nal : nalUnits) {
        if (nal.empty()) continue;
        if (nal.size() <= maxPayload) {
            RtpPacket packet = makePacket(rtpTimestamp, false);
            packet.setPayload(nal);
            packets.push_back(std::move(packet));
            continue;
        }
        // FU-A: the NAL header becomes the FU indicator (F and NRI, type 28) and the FU header
        // (S, E and the original type); the body is split into near-equal fragments.
        const uint8_t header = nal[0];
        const auto body = nal.subspan(1);
        // Two bytes of the limit go to the FU indicator and FU header. The minimum limit of 3 set
        // in the constructor keeps this at 1 or more, so the division below is defined.
        const size_t perFragment = maxPayload - 2;
        // Rounds up. A unit of 2501 bytes with a limit of 1200 has a 2500-byte body and 1198 bytes
        // per fragment: 3 fragments of 834, 833 and 833. Only units above the limit get here, so
        // there are at least two fragments and the S and E bits fall on different packets.
        const size_t count = (body.size() + perFragment - 1) / perFragment;
        const size_t base = body.size() / count;
        const size_t extra = body.size() % count;  // the first `extra` fragments take one byte more
        size_t offset = 0;
        for (size_t i = 0; i < count; ++i) {
            const size_t n = base + (i < extra ? 1 : 0);
            RtpPacket packet = makePacket(rtpTimestamp, false);
            uint8_t* out = packet.allocatePayload(2 + n);
            out[0] = static_cast<uint8_t>((header & 0xE0) | nal::kFuA);
            out[1] = static_cast<uint8_t>((i == 0 ? 0x80 : 0) | (i + 1 == count ? 0x40 : 0) |
                                          nal::nalType(header));
            std::memcpy(out + 2, body.data() + offset, n);
            offset += n;
            packets.push_back(std::move(packet));
        }
    }
    if (packets.empty()) {
        platform::logDebug("rtp", "H.264 access unit without NAL units not sent");
        return packets;
    }
    // Set after the loop because empty units are skipped, so the last packet is known only now.
    packets.back().setMarker(true);
    return packets;
}

}  // namespace webrtc
