// Small text utilities: the empty test, trimming blanks and tabs, the numeric value of a text and
// the size a text needs within a width. NSObject+NumericValueHack.h extends numericValue to any value.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Util {

bool isEmpty(std::string_view text);
// Without leading and trailing blanks and tabs; line breaks stay.
std::string trim(std::string_view text);
// The leading signed 64-bit integer (blanks skipped, an optional sign, saturating on overflow)
// reinterpreted as unsigned: "-1" gives 2^64 − 1; a text without a leading number gives 0.
uint64_t numericValue(std::string_view text);
// The size the text needs in that font, wrapped within `width`, unbounded in height.
platform::Size suggestedSizeWithFont(std::string_view text, const platform::Font& font, double width);

}  // namespace Util
