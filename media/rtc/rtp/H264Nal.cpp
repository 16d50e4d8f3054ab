#include "media/rtc/rtp/H264Nal.h"

namespace webrtc::nal {

namespace {
// Index of the next "00 00 01" at or after `from`, or size.
size_t findStartCode(std::span<const uint8_t> s, size_t from) {
    for (size_t i = from; i + 2 < s.size(); ++i) {
        if (s[i + 2] > 1) {
            i += 2;  // none of the next three positions can start "00 00 01"
        } else if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            return i;
        }
    }
    return s.size();
}
}  // namespace

std::vector<std::span<const uint8_t>> splitAnnexB(std::span<const uint8_t> stream) {
    std::vector<std::span<const uint8_t>> units;
    size_t start = findStartCode(stream, 0);
    if (start == stream.size()) {
        if (!stream.empty()) units.push_back(stream);
        return units;
    }
    start += 3;
    while (start < stream.size()) {
        const size_t next = findStartCode(stream, start);
        size_t end = next;
        while (end > start && stream[end - 1] == 0) --end;  // zero of a 4-byte start code, trailing zeros
        if (end > start) units.push_back(stream.subspan(start, end - start));
        start = next == stream.size() ? next : next + 3;
    }
    return units;
}

void appendAnnexB(std::vector<uint8_t>& out, std::span<const uint8_t> nal) {
    static constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
    out.insert(out.end(), kStartCode, kStartCode + 4);
    out.insert(out.end(), nal.begin(), nal.end());
}

bool beginsAccessUnit(uint8_t nalHeader, std::span<const uint8_t> body) {
    switch (nalType(nalHeader)) {
        case kAud:
        case kSps:
            return true;
        case kSlice:
        case kIdr:
            return !body.empty() && (body[0] & 0x80) != 0;  // ue(v) first_mb_in_slice == 0 is the bit "1"
        default:
            return false;
    }
}

}  // namespace webrtc::nal
