// Colours from six-digit hexadecimal texts ("F8F8F8", "#CD3131", "0x333333"), as every view of the
// client gives them. Unlike platform::Color::fromHex this reads exactly six digits after an
// optional "0X" and "#" (in that order), reads each pair up to its first non-hex character, and
// answers opaque black for any text it cannot use, whatever alpha was asked for.
#pragma once

#include "platform/ui/Color.h"

#include <string_view>

namespace Extend {

platform::Color colorWithHexString(std::string_view text);
platform::Color colorWithHexString(std::string_view text, float alpha);
// Red, green and blue each one of the 256 steps, uniformly at random; alpha 1.
platform::Color randomColor();

}  // namespace Extend
