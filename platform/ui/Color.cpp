/*
 * Converts colours between hex text and a clamped 8-bit form, on which toHex(), toString() and the
 * equality of colours rest.
 */
#include "platform/ui/Color.h"

#include "platform/core/Hex.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace platform {

namespace {
uint32_t to8(double v) {
    // Clamping would let NaN through, and lround() has no defined result for it, so NaN and the
    // infinities count as 0.
    if (!std::isfinite(v)) v = 0;
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}
}  // namespace

std::optional<Color> Color::fromHex(std::string_view t) {
    if (!t.empty() && t.front() == '#')
        t.remove_prefix(1);
    else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        t.remove_prefix(2);
    if (t.size() != 3 && t.size() != 6 && t.size() != 8) return std::nullopt;
    int v[8];
    for (size_t i = 0; i < t.size(); ++i)
        if ((v[i] = hexDigitValue(t[i])) < 0) return std::nullopt;
    // A single digit means the digit doubled: "8" gives 8 * 17 = 136, the same as "88".
    if (t.size() == 3) return rgb255(v[0] * 17, v[1] * 17, v[2] * 17);
    Color c = rgb255(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
    if (t.size() == 8) c.a = (v[6] * 16 + v[7]) / 255.0;
    return c;
}

uint32_t Color::toRgba8() const {
    return to8(r) << 24 | to8(g) << 16 | to8(b) << 8 | to8(a);
}

std::string Color::toHex() const {
    uint32_t v = toRgba8();
    // The test is on the rounded alpha: 0.999 becomes 255 and prints six digits.
    if ((v & 0xff) == 0xff) return fmt::format("{:06X}", v >> 8);
    return fmt::format("{:08X}", v);
}

std::string toString(const Color& c) {
    return "#" + c.toHex();
}

}  // namespace platform
