/*
 * Numbers pass through unchanged, texts are read by Util::numericValue, and values of other kinds
 * give nothing.
 */
#include "foundation/tools/NSObject+NumericValueHack.h"
#include "foundation/tools/NSString+Util.h"

namespace NumericValueHack {

std::optional<platform::Json> numericValue(const platform::Json& value) {
    if (value.is_number()) return value;
    if (value.is_string()) return platform::Json(Util::numericValue(value.get<std::string>()));
    return std::nullopt;
}

}  // namespace NumericValueHack
