/*
 * Keeps an RTP packet as one wire buffer plus offsets to its payload and extension values. Parsing
 * checks the lengths and fills the offsets; the accessors then slice the buffer without checking
 * again. Whatever moves the payload or rebuilds the extension block must therefore update the
 * offsets with the bytes.
 */
#include "media/rtc/rtp/RtpPacket.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <cstring>

namespace webrtc {

namespace {
constexpr const char* kRtpPacketTag = "rtp";
constexpr uint16_t kTwoByteProfileMask = 0xFFF0;
constexpr uint16_t kTwoByteProfile = 0x1000;
}  // namespace

RtpPacket::RtpPacket() : buffer_(kFixedHeaderSize, 0) {
    // The top two bits hold version 2; padding, extension and CSRC count start at zero.
    header().vpxcc = 0x80;
}

std::optional<RtpPacket> RtpPacket::parse(std::span<const uint8_t> data) {
    return parse(std::vector<uint8_t>(data.begin(), data.end()));
}

std::optional<RtpPacket> RtpPacket::parse(std::vector<uint8_t>&& data) {
    RtpPacket packet;
    packet.buffer_ = std::move(data);
    if (!packet.parseInPlace()) return std::nullopt;
    return packet;
}

// Walks the header front to back, and each length is checked against the buffer before the bytes
// behind it are read. The payload offset and padding size are stored only once everything has
// passed.
bool RtpPacket::parseInPlace() {
    const size_t size = buffer_.size();
    if (size < kFixedHeaderSize) {
        platform::logDebug(kRtpPacketTag, "RTP packet of {} bytes is shorter than its header", size);
        return false;
    }
    const RtpHeaderWire& h = header();
    if (h.version() != 2) {
        platform::logDebug(kRtpPacketTag, "RTP packet of version {} refused", h.version());
        return false;
    }
    size_t offset = kFixedHeaderSize + 4u * h.csrcCount();
    if (offset > size) {
        platform::logDebug(kRtpPacketTag, "RTP packet of {} bytes too short for {} CSRCs", size,
                           h.csrcCount());
        return false;
    }
    if (h.extension()) {
        if (offset + sizeof(RtpExtensionBlockWire) > size) {
            platform::logDebug(kRtpPacketTag, "RTP packet too short for its extension header");
            return false;
        }
        const auto* block = reinterpret_cast<const RtpExtensionBlockWire*>(buffer_.data() + offset);
        const size_t begin = offset + sizeof(RtpExtensionBlockWire);
        // The word count leaves out the block's own 4-byte header, so a count of 1 means 8 bytes
        // in total.
        const size_t end = begin + 4u * block->lengthWords.get();
        if (end > size) {
            platform::logDebug(kRtpPacketTag, "RTP extension block of {} words runs past the packet end",
                               block->lengthWords.get());
            return false;
        }
        if (!parseExtensionBlock(begin, end, block->profile.get())) return false;
        offset = end;
    }
    size_t padding = 0;
    if (h.padding()) {
        // The last byte of the packet holds the padding count, which includes that byte itself;
        // hence zero is invalid. Padding may fill the whole payload area but not reach into the
        // header.
        padding = buffer_.back();
        if (padding == 0 || offset + padding > size) {
            platform::logDebug(kRtpPacketTag, "RTP padding count {} invalid for a payload of {} bytes",
                               padding, size - offset);
            return false;
        }
    }
    payloadOffset_ = offset;
    paddingSize_ = padding;
    return true;
}

bool RtpPacket::parseExtensionBlock(size_t begin, size_t end, uint16_t profile) {
    const bool oneByte = profile == kOneByteProfile;
    const bool twoByte = (profile & kTwoByteProfileMask) == kTwoByteProfile;
    if (!oneByte && !twoByte) return true;  // another profile: skipped, not an error
    size_t pos = begin;
    while (pos < end) {
        const uint8_t first = buffer_[pos];
        if (first == 0) {  // padding between elements
            ++pos;
            continue;
        }
        uint8_t id;
        size_t length;
        if (oneByte) {
            id = first >> 4;
            // The low four bits hold the length minus one: 0x81 is id 8 with 2 bytes.
            length = (first & 0x0F) + 1u;
            if (id == 15) break;  // reserved: stop reading the block
            ++pos;
        } else {
            if (pos + 2 > end) {
                platform::logDebug(kRtpPacketTag, "RTP two-byte extension element cut off");
                return false;
            }
            id = first;
            length = buffer_[pos + 1];
            pos += 2;
        }
        if (pos + length > end) {
            platform::logDebug(kRtpPacketTag, "RTP extension {} of {} bytes runs past its block", id, length);
            return false;
        }
        // The first element with a given id wins. Ids above 14 and zero-length values, possible in
        // the two-byte form, are stepped over and read as absent. Offset 0 can mean absent because
        // values lie behind the fixed header.
        if (id <= kMaxExtensionId && length > 0 && extensions_[id].offset == 0) {
            extensions_[id] = {static_cast<uint32_t>(pos), static_cast<uint8_t>(length)};
        }
        pos += length;
    }
    return true;
}

std::vector<uint32_t> RtpPacket::csrcs() const {
    std::vector<uint32_t> out(header().csrcCount());
    // Within the buffer: parsing has checked the count, and a packet built here starts with none.
    for (size_t i = 0; i < out.size(); ++i) out[i] = loadBe32(buffer_.data() + kFixedHeaderSize + 4 * i);
    return out;
}

std::span<const uint8_t> RtpPacket::extension(uint8_t id) const {
    if (id == 0 || id > kMaxExtensionId || extensions_[id].offset == 0) return {};
    return {buffer_.data() + extensions_[id].offset, extensions_[id].length};
}

bool RtpPacket::setExtension(uint8_t id, std::span<const uint8_t> value) {
    if (id == 0 || id > kMaxExtensionId || value.empty() || value.size() > kMaxExtensionSize) return false;
    ExtensionSlot& slot = extensions_[id];
    // With an unchanged size no offset moves, so the payload stays where it is. This is the path
    // that fills a reserved extension.
    if (slot.offset != 0 && slot.length == value.size()) {
        std::memcpy(buffer_.data() + slot.offset, value.data(), value.size());
        return true;
    }
    // Rewrite the block: the current one-byte-compatible elements, with `id` replaced or added.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> elements;
    // Values are copied out because extension() returns views into the buffer that is replaced
    // below. Going by id also puts the new block in ascending id order.
    for (uint8_t i = 1; i <= kMaxExtensionId; ++i) {
        if (i == id) {
            elements.emplace_back(i, std::vector<uint8_t>(value.begin(), value.end()));
        } else if (extensions_[i].offset != 0 && extensions_[i].length <= kMaxExtensionSize) {
            auto v = extension(i);
            elements.emplace_back(i, std::vector<uint8_t>(v.begin(), v.end()));
        }
    }
    size_t elementBytes = 0;
    // One header byte per element plus its value. A single 2-byte extension takes 3 bytes, padded
    // to 4, so the block is 8 bytes and a packet without CSRCs has its payload at 20.
    for (const auto& [_, v] : elements) elementBytes += 1 + v.size();
    const size_t blockSize = sizeof(RtpExtensionBlockWire) + padTo4(elementBytes);
    const size_t csrcEnd = kFixedHeaderSize + 4u * header().csrcCount();

    std::vector<uint8_t> out;
    out.reserve(csrcEnd + blockSize + (buffer_.size() - payloadOffset_));
    out.insert(out.end(), buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(csrcEnd));
    // The zero fill doubles as the padding behind the last element, which the parser skips.
    out.resize(csrcEnd + blockSize, 0);
    auto* block = reinterpret_cast<RtpExtensionBlockWire*>(out.data() + csrcEnd);
    block->profile.set(kOneByteProfile);
    block->lengthWords.set(static_cast<uint16_t>(padTo4(elementBytes) / 4));
    // Cleared first, so that elements left out of the new block don't keep offsets into the old
    // one.
    extensions_ = {};
    size_t pos = csrcEnd + sizeof(RtpExtensionBlockWire);
    for (const auto& [eid, v] : elements) {
        out[pos++] = static_cast<uint8_t>((eid << 4) | (v.size() - 1));
        extensions_[eid] = {static_cast<uint32_t>(pos), static_cast<uint8_t>(v.size())};
        std::memcpy(out.data() + pos, v.data(), v.size());
        pos += v.size();
    }
    // Copying resumes at the old payload offset, which leaves out the old block. RTP padding at
    // the end comes along, so paddingSize_ stays right.
    out.insert(out.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(payloadOffset_), buffer_.end());
    buffer_ = std::move(out);
    payloadOffset_ = csrcEnd + blockSize;
    // header() reads through buffer_, so the bit has to be set after the new bytes have moved in.
    header().setExtension(true);
    return true;
}

void RtpPacket::setPayload(std::span<const uint8_t> payload) {
    uint8_t* dst = allocatePayload(payload.size());
    if (!payload.empty()) std::memcpy(dst, payload.data(), payload.size());
}

// Resizing from the payload offset keeps the header and extensions. The returned pointer holds
// only until the buffer is next resized or rebuilt, so write the payload before adding an
// extension.
uint8_t* RtpPacket::allocatePayload(size_t size) {
    buffer_.resize(payloadOffset_ + size);
    paddingSize_ = 0;
    header().setPadding(false);
    return buffer_.data() + payloadOffset_;
}

}  // namespace webrtc
