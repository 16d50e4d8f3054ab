// RGBA colours with components in 0…1. Made from components, 0…255 values, a white level or a hex
// text ("#RGB", "RRGGBB", "#RRGGBBAA", "0xRRGGBB"); the named colours are the usual system ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 0;

    static Color rgba(double red, double green, double blue, double alpha = 1.0) {
        return {red, green, blue, alpha};
    }
    static Color rgb255(int red, int green, int blue, double alpha = 1.0) {
        return {red / 255.0, green / 255.0, blue / 255.0, alpha};
    }
    static Color white(double level, double alpha) { return {level, level, level, alpha}; }
    // Hex text with an optional "#" or "0x" prefix: RGB, RRGGBB or RRGGBBAA; nothing for other texts.
    static std::optional<Color> fromHex(std::string_view text);

    static Color clear() { return {0, 0, 0, 0}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color white() { return {1, 1, 1, 1}; }
    static Color red() { return {1, 0, 0, 1}; }
    static Color green() { return {0, 1, 0, 1}; }
    static Color blue() { return {0, 0, 1, 1}; }
    static Color yellow() { return {1, 1, 0, 1}; }
    static Color orange() { return {1, 0.5, 0, 1}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static Color darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }
    static Color systemBlue() { return rgb255(0, 122, 255); }

    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    bool isClear() const { return a <= 0; }
    // Equal when every component rounds to the same 8-bit value.
    bool sameAs(const Color& o) const { return toRgba8() == o.toRgba8(); }
    bool operator==(const Color& o) const { return sameAs(o); }
    // 0xRRGGBBAA with each component rounded to 8 bits (components are clamped to 0…1).
    uint32_t toRgba8() const;
    // "RRGGBB" or, when not opaque, "RRGGBBAA" (upper case).
    std::string toHex() const;
};

std::string toString(const Color& c);

}  // namespace platform
