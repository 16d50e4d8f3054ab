// numericValue for any value: a number answers itself, a text its unsigned 64-bit value
// (NSString+Util.h), anything else nothing.
#pragma once

#include "platform/json/Json.h"

#include <optional>

namespace NumericValueHack {

std::optional<platform::Json> numericValue(const platform::Json& value);

}  // namespace NumericValueHack
