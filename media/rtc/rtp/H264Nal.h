// H.264 NAL unit helpers of the RTP payloading: splitting an Annex B byte stream and reading NAL
// headers (namespace `nal`, apart from the codecs' own `h264` helpers).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace webrtc::nal {

enum NalType : uint8_t {
    kSlice = 1,
    kIdr = 5,
    kSei = 6,
    kSps = 7,
    kPps = 8,
    kAud = 9,
    kStapA = 24,
    kFuA = 28,
};

inline uint8_t nalType(uint8_t header) {
    return header & 0x1F;
}

// The NAL units of an Annex B stream (3- or 4-byte start codes), without start codes and trailing
// zero bytes. Input without any start code is taken as one NAL unit. Empty units are left out.
std::vector<std::span<const uint8_t>> splitAnnexB(std::span<const uint8_t> stream);

// Appends a 4-byte start code and the unit.
void appendAnnexB(std::vector<uint8_t>& out, std::span<const uint8_t> nal);

// True when a NAL unit can only stand at the start of an access unit: an access unit delimiter,
// a sequence parameter set, or the first slice of a picture (first_mb_in_slice == 0, the slice
// header's first bit set). `body` is (a prefix of) the bytes after the NAL header.
bool beginsAccessUnit(uint8_t nalHeader, std::span<const uint8_t> body);

}  // namespace webrtc::nal
