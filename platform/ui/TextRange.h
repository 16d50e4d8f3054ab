// Text positions as the text views, text fields and attributed strings count them: in UTF-16 code
// units, as the platform's strings do (an emoji outside the basic plane counts 2, a CJK character 1).
// Texts themselves are UTF-8 std::strings; the helpers below convert positions between the two.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A range of UTF-16 code units. `location == kNotFound` marks "no range".
struct TextRange {
    static constexpr size_t kNotFound = static_cast<size_t>(-1);

    size_t location = 0;
    size_t length = 0;

    size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// Number of UTF-16 code units of a UTF-8 text (a malformed byte counts as one unit).
size_t utf16Length(std::string_view utf8);
// Byte offset in `utf8` of the UTF-16 position `index` (clamped to the text's end; a position inside
// a surrogate pair moves to the start of its character).
size_t utf8Offset(std::string_view utf8, size_t utf16Index);
// The text with the UTF-16 range replaced; a range beyond the end is clamped to it.
std::string replaceUtf16Range(std::string_view utf8, TextRange range, std::string_view replacement);
// The UTF-8 text of a UTF-16 range (clamped).
std::string substringUtf16(std::string_view utf8, TextRange range);
// Splits a UTF-8 text into its code points, each as a UTF-8 string (what typing sends key by key).
std::vector<std::string> splitCodePoints(std::string_view utf8);

std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);

}  // namespace platform
