/*
 * Reads integers and texts out of loosely typed JSON. integerValue goes by the kind of the value,
 * passes texts on to integerValueOfText and falls back to 0. wholeNumberOfText takes the text as a
 * whole or gives nothing, so its callers can tell a missing number from 0.
 */
#include "foundation/tools/ModelMapping.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace orvi {

int64_t integerValueOfText(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    // std::from_chars does not accept a plus sign, so it is skipped here.
    if (i < s.size() && s[i] == '+') ++i;
    int64_t out = 0;
    auto [p, ec] = std::from_chars(s.data() + i, s.data() + s.size(), out);
    (void)p;
    if (ec == std::errc::result_out_of_range) {
        // On a range error from_chars leaves out untouched, so the sign decides which limit is
        // returned.
        return s[i] == '-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    return ec == std::errc() ? out : 0;
}

std::optional<int64_t> wholeNumberOfText(std::string_view text) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int64_t integerValue(const platform::Json& v) {
    // Tested before the signed case, so that a value above 2^63 − 1 ends at the maximum instead of
    // turning negative.
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                   ? std::numeric_limits<int64_t>::max()
                   : static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d)) return 0;
        // Casting a double beyond the 64-bit range is undefined, so both bounds lie just inside
        // 2^63, about 9.22e18.
        if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
        if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(d);
    }
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_string()) return integerValueOfText(v.get_ref<const std::string&>());
    return 0;
}

std::optional<std::string> textValue(const platform::Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return platform::jsonNumberText(v);
    return std::nullopt;
}

}  // namespace orvi
