// Typed readers and writers of the header extensions the engine uses.
#pragma once

#include "media/rtc/rtp/RtpConstants.h"
#include "media/rtc/rtp/RtpPacket.h"

#include <atomic>
#include <cstdint>
#include <optional>

namespace webrtc {

// Transport-wide sequence number (draft-holmer-rmcat-transport-wide-cc-extensions): 16 bits.
std::optional<uint16_t> readTransportSequenceNumber(const RtpPacket& packet,
                                                    uint8_t id = kTransportSequenceNumberId);
bool writeTransportSequenceNumber(RtpPacket& packet, uint16_t value, uint8_t id = kTransportSequenceNumberId);

// Coordination of video orientation (3GPP TS 26.114, "urn:3gpp:video-orientation"): one byte
// 0000CFRR — C camera (1 back), F horizontal flip, RR rotation in quarter turns.
struct VideoOrientation {
    int rotationDegrees = 0;  // 0, 90, 180 or 270
    bool backCamera = false;
    bool flipped = false;

    static VideoOrientation fromByte(uint8_t b);
    uint8_t toByte() const;
    bool operator==(const VideoOrientation&) const = default;
};
std::optional<VideoOrientation> readVideoOrientation(const RtpPacket& packet,
                                                     uint8_t id = kVideoOrientationId);
bool writeVideoOrientation(RtpPacket& packet, VideoOrientation orientation, uint8_t id = kVideoOrientationId);

// Numbers every packet that leaves one transport (audio and video alike) with the next
// transport-wide sequence number. Safe from several sending threads.
class TransportSequencer {
public:
    explicit TransportSequencer(uint16_t first = 1, uint8_t id = kTransportSequenceNumberId)
        : next_(first), id_(id) {}
    // Writes the next number into the packet (in place when the packetizer reserved the
    // extension) and returns it.
    uint16_t stamp(RtpPacket& packet);

private:
    std::atomic<uint16_t> next_;
    uint8_t id_;
};

}  // namespace webrtc
