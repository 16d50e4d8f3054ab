/*
 * Converts between typed values and the raw bytes of RTP header extensions, and numbers outgoing
 * packets from one shared atomic counter.
 */
#include "media/rtc/rtp/RtpExtensions.h"

namespace webrtc {

std::optional<uint16_t> readTransportSequenceNumber(const RtpPacket& packet, uint8_t id) {
    auto v = packet.extension(id);
    if (v.size() != 2) return std::nullopt;
    return loadBe16(v.data());
}

bool writeTransportSequenceNumber(RtpPacket& packet, uint16_t value, uint8_t id) {
    uint8_t b[2];
    storeBe16(b, value);
    return packet.setExtension(id, b);
}

VideoOrientation VideoOrientation::fromByte(uint8_t b) {
    // For example, 0x09 reads as 90 degrees, back camera, not flipped; the upper four bits are
    // ignored.
    return {(b & 0x03) * 90, (b & 0x08) != 0, (b & 0x04) != 0};
}

uint8_t VideoOrientation::toByte() const {
    // The double modulo brings negative angles into range: -90 becomes 270, quarter 3. Angles
    // between quarters round down.
    const int quarter = ((rotationDegrees % 360 + 360) % 360) / 90;
    return static_cast<uint8_t>((backCamera ? 0x08 : 0) | (flipped ? 0x04 : 0) | (quarter & 0x03));
}

std::optional<VideoOrientation> readVideoOrientation(const RtpPacket& packet, uint8_t id) {
    auto v = packet.extension(id);
    if (v.empty()) return std::nullopt;
    return VideoOrientation::fromByte(v[0]);
}

bool writeVideoOrientation(RtpPacket& packet, VideoOrientation orientation, uint8_t id) {
    const uint8_t b = orientation.toByte();
    return packet.setExtension(id, {&b, 1});
}

uint16_t TransportSequencer::stamp(RtpPacket& packet) {
    // Relaxed order is enough, as only the counter itself must be consistent between threads; it
    // wraps from 65535 to 0.
    const uint16_t seq = next_.fetch_add(1, std::memory_order_relaxed);
    writeTransportSequenceNumber(packet, seq, id_);
    return seq;
}

}  // namespace webrtc
