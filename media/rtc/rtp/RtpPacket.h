// RTP packets (RFC 3550) with one-byte header extensions (RFC 8285). A packet owns its wire bytes;
// the accessors read the header in place through RtpHeaderWire and setters write it in place, so a
// parsed or built packet is sent without re-serialising.
#pragma once

#include "media/rtc/rtp/ByteIo.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace webrtc {

// The 12-byte fixed header.
struct [[gnu::packed]] RtpHeaderWire {
    uint8_t vpxcc;  // version (2 bits), padding, extension, CSRC count (4 bits)
    uint8_t mpt;    // marker, payload type (7 bits)
    Be16 sequenceNumber;
    Be32 timestamp;
    Be32 ssrc;

    uint8_t version() const { return vpxcc >> 6; }
    bool padding() const { return (vpxcc & 0x20) != 0; }
    bool extension() const { return (vpxcc & 0x10) != 0; }
    uint8_t csrcCount() const { return vpxcc & 0x0F; }
    bool marker() const { return (mpt & 0x80) != 0; }
    uint8_t payloadType() const { return mpt & 0x7F; }
    void setPadding(bool on) { vpxcc = static_cast<uint8_t>(on ? vpxcc | 0x20 : vpxcc & ~0x20); }
    void setExtension(bool on) { vpxcc = static_cast<uint8_t>(on ? vpxcc | 0x10 : vpxcc & ~0x10); }
    void setMarker(bool on) { mpt = static_cast<uint8_t>(on ? mpt | 0x80 : mpt & 0x7F); }
    void setPayloadType(uint8_t pt) { mpt = static_cast<uint8_t>((mpt & 0x80) | (pt & 0x7F)); }
};
static_assert(sizeof(RtpHeaderWire) == 12);

// The header of the extension block that follows the CSRCs when the X bit is set.
struct [[gnu::packed]] RtpExtensionBlockWire {
    Be16 profile;      // 0xBEDE: one-byte elements; 0x100x: two-byte elements
    Be16 lengthWords;  // length of the elements in 32-bit words
};
static_assert(sizeof(RtpExtensionBlockWire) == 4);

class RtpPacket {
public:
    static constexpr size_t kFixedHeaderSize = sizeof(RtpHeaderWire);
    static constexpr uint16_t kOneByteProfile = 0xBEDE;
    static constexpr uint8_t kMaxExtensionId = 14;   // one-byte form: ids 1..14
    static constexpr size_t kMaxExtensionSize = 16;  // one-byte form: 1..16 bytes

    // An empty version-2 packet: payload type 0, sequence number 0, no extensions, no payload.
    RtpPacket();

    // Reads a packet; nullopt (with a log line) when it is shorter than its header, is not version 2,
    // when its CSRCs or extension block run past the end, an extension element is longer than its
    // block, or the padding count is zero or larger than the payload. Extension blocks of the
    // one-byte and two-byte forms are read; blocks of other profiles are skipped.
    static std::optional<RtpPacket> parse(std::span<const uint8_t> data);
    static std::optional<RtpPacket> parse(std::vector<uint8_t>&& data);

    bool marker() const { return header().marker(); }
    uint8_t payloadType() const { return header().payloadType(); }
    uint16_t sequenceNumber() const { return header().sequenceNumber.get(); }
    uint32_t timestamp() const { return header().timestamp.get(); }
    uint32_t ssrc() const { return header().ssrc.get(); }
    std::vector<uint32_t> csrcs() const;

    void setMarker(bool marker) { header().setMarker(marker); }
    void setPayloadType(uint8_t pt) { header().setPayloadType(pt); }
    void setSequenceNumber(uint16_t seq) { header().sequenceNumber.set(seq); }
    void setTimestamp(uint32_t ts) { header().timestamp.set(ts); }
    void setSsrc(uint32_t ssrc) { header().ssrc.set(ssrc); }

    // The value of extension `id` (1..14), empty when the packet does not carry it.
    std::span<const uint8_t> extension(uint8_t id) const;
    bool hasExtension(uint8_t id) const { return !extension(id).empty(); }
    // Sets extension `id` to `value` (1..16 bytes) in the one-byte form: in place when the packet
    // already carries it with that size, else by rewriting the extension block (elements of other
    // forms that do not fit the one-byte form are dropped then). False for an invalid id or size.
    bool setExtension(uint8_t id, std::span<const uint8_t> value);

    std::span<const uint8_t> payload() const {
        return {buffer_.data() + payloadOffset_, buffer_.size() - payloadOffset_ - paddingSize_};
    }
    // Replaces the payload (and drops any padding).
    void setPayload(std::span<const uint8_t> payload);
    // Resizes the payload to `size` bytes (and drops any padding); returns where to write them.
    uint8_t* allocatePayload(size_t size);

    size_t headerSize() const { return payloadOffset_; }
    size_t paddingSize() const { return paddingSize_; }
    size_t size() const { return buffer_.size(); }
    std::span<const uint8_t> data() const { return buffer_; }
    const std::vector<uint8_t>& buffer() const { return buffer_; }

private:
    struct ExtensionSlot {
        uint32_t offset = 0;  // into buffer_; 0 = absent
        uint8_t length = 0;
    };

    RtpHeaderWire& header() { return *reinterpret_cast<RtpHeaderWire*>(buffer_.data()); }
    const RtpHeaderWire& header() const { return *reinterpret_cast<const RtpHeaderWire*>(buffer_.data()); }
    bool parseInPlace();
    bool parseExtensionBlock(size_t begin, size_t end, uint16_t profile);

    std::vector<uint8_t> buffer_;
    size_t payloadOffset_ = kFixedHeaderSize;
    size_t paddingSize_ = 0;
    std::array<ExtensionSlot, kMaxExtensionId + 1> extensions_{};
};

}  // namespace webrtc
