/*
 * Builds packets from the stream's settings, taking one sequence number per call and wrapping
 * after 65535.
 */
#include "media/rtc/rtp/RtpPacketizer.h"

namespace webrtc {

RtpPacket RtpPacketizer::makePacket(uint32_t timestamp, bool marker) {
    RtpPacket packet;
    packet.setPayloadType(config_.payloadType);
    packet.setSsrc(config_.ssrc);
    packet.setTimestamp(timestamp);
    packet.setMarker(marker);
    packet.setSequenceNumber(nextSequenceNumber_++);
    if (config_.transportSequenceNumberId) {
        const uint8_t zero[2] = {0, 0};
        // Two bytes match the size written later, and no payload has to move yet.
        packet.setExtension(*config_.transportSequenceNumberId, zero);
    }
    return packet;
}

}  // namespace webrtc
