// Big-endian loads and stores for wire structs. Every multi-byte field of RTP and RTCP is in
// network order; the wire structs keep their fields as byte arrays and read them through these,
// so no unaligned or aliased integer access happens.
#pragma once

#include <cstddef>
#include <cstdint>

namespace webrtc {

inline uint16_t loadBe16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline uint32_t loadBe24(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}
inline uint32_t loadBe32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
inline void storeBe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void storeBe24(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 16);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v);
}
inline void storeBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// A 16- or 32-bit big-endian field inside a packed wire struct.
struct Be16 {
    uint8_t b[2];
    uint16_t get() const { return loadBe16(b); }
    void set(uint16_t v) { storeBe16(b, v); }
};
struct Be32 {
    uint8_t b[4];
    uint32_t get() const { return loadBe32(b); }
    void set(uint32_t v) { storeBe32(b, v); }
};
static_assert(sizeof(Be16) == 2 && sizeof(Be32) == 4);

// Rounds up to a multiple of four (RTP extension blocks and RTCP packets are 32-bit aligned).
constexpr size_t padTo4(size_t n) {
    return (n + 3) & ~size_t{3};
}

}  // namespace webrtc
