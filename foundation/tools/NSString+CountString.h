// The display length of a text: a Chinese character counts one, a Latin letter a half (the
// nickname editor limits input by it).
#pragma once

#include <cstdint>
#include <string_view>

namespace CountString {

// The non-zero bytes of the text's UTF-16 form, halved and rounded up; 0 for the empty text.
// ("abc" → 2, "中文" → 2, "中文a" → 3; U+4E00 has a zero byte and counts a half.)
int32_t convertToInt(std::string_view text);

}  // namespace CountString
