/*
 * Converts between UTF-8 bytes and UTF-16 positions by walking the text one code point at a time.
 * The UTF-8 readers share decodeAt, so they agree on where a character starts and how a malformed
 * byte counts. Range functions turn both ends into byte offsets with utf8Offset and then cut the
 * string there. Each call walks from the start of the text, so the cost grows with its length.
 */
#include "platform/ui/TextRange.h"

#include <algorithm>

namespace platform {

namespace {

// Length in bytes of the UTF-8 sequence starting at `i` and its code point (U+FFFD and one byte
// for a malformed sequence).
size_t decodeAt(std::string_view s, size_t i, char32_t& cp) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    // Zero marks a stray continuation byte or an invalid lead byte; the second test catches a
    // sequence cut off by the end of the text. Returning 1 keeps the callers' loops moving.
    if (n == 0 || i + n > s.size()) {
        cp = 0xFFFD;
        return 1;
    }
    if (n == 1) {
        cp = b;
        return 1;
    }
    // Keeps the lead byte's payload bits, then adds six per following byte. For E4 B8 AD: 0x4,
    // then 0x138, then 0x4E2D.
    char32_t v = b & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is given up, so decoding resumes at the next byte, which may start a
        // valid character.
        if ((c & 0xC0) != 0x80) {
            cp = 0xFFFD;
            return 1;
        }
        v = (v << 6) | (c & 0x3F);
    }
    cp = v;
    return n;
}

size_t unitsOf(char32_t cp) {
    return cp >= 0x10000 ? 2 : 1;
}

void appendCodePoint(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

size_t utf16Length(std::string_view s) {
    size_t units = 0;
    char32_t cp;
    for (size_t i = 0; i < s.size();) {
        i += decodeAt(s, i, cp);
        units += unitsOf(cp);
    }
    return units;
}

size_t utf8Offset(std::string_view s, size_t index) {
    size_t units = 0;
    char32_t cp;
    size_t i = 0;
    while (i < s.size()) {
        size_t n = decodeAt(s, i, cp);
        // Stops before a character that would pass the index. In "a", emoji, "b", index 2 falls
        // inside the emoji and gives byte 1; index 3 gives byte 5.
        if (units + unitsOf(cp) > index) break;
        units += unitsOf(cp);
        i += n;
    }
    return i;
}

std::string replaceUtf16Range(std::string_view s, TextRange r, std::string_view replacement) {
    size_t from = utf8Offset(s, r.location);
    // The max keeps the end from preceding the start when location + length wraps around. A range
    // ending inside a surrogate pair stops before that character, while one starting inside it and
    // reaching its end takes it whole.
    size_t to = std::max(from, utf8Offset(s, r.location + r.length));
    std::string out;
    out.reserve(s.size() + replacement.size());
    out.append(s.substr(0, from));
    out.append(replacement);
    out.append(s.substr(to));
    return out;
}

std::string substringUtf16(std::string_view s, TextRange r) {
    size_t from = utf8Offset(s, r.location);
    size_t to = std::max(from, utf8Offset(s, r.location + r.length));
    return std::string(s.substr(from, to - from));
}

std::vector<std::string> splitCodePoints(std::string_view s) {
    std::vector<std::string> out;
    char32_t cp;
    for (size_t i = 0; i < s.size();) {
        size_t n = decodeAt(s, i, cp);
        // Copies the original bytes, even malformed ones, so the pieces joined together give back
        // the input.
        out.emplace_back(s.substr(i, n));
        i += n;
    }
    return out;
}

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    char32_t cp;
    for (size_t i = 0; i < s.size();) {
        i += decodeAt(s, i, cp);
        if (cp >= 0x10000) {
            // Splits the remaining 20 bits in two: U+1F600 gives 0xF600, so the high unit is
            // 0xD800 + 0x3D = 0xD83D and the low one 0xDC00 + 0x200 = 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string fromUtf16(std::u16string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            // The low surrogate is already used; without this step it would be read again as a
            // lone one.
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;  // a lone surrogate
        }
        appendCodePoint(out, cp);
    }
    return out;
}

}  // namespace platform
