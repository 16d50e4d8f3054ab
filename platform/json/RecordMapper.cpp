/*
 * Converts a single JSON value to a text, flag, integer or double under a `MapPolicy`, and does
 * the JSON-side steps that the record templates call. Each reader takes a cursor and returns true
 * once it has set its output. On false the output is untouched, which the templates report as
 * Mismatch, or as a skipped element inside an array. A value of the field's own kind is read under
 * every policy; crossing between text, flags and numbers depends on `numberText` and `boolWords`.
 * No state is kept between calls.
 */
#include "platform/json/RecordMapper.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace platform {

std::optional<JsonCursor> JsonCursor::at(std::string_view key) const {
    if (!value_->is_object()) return std::nullopt;
    auto it = value_->find(std::string(key));
    if (it == value_->end()) return std::nullopt;
    return child(*it);
}

// Kept texts are looked up by node address, so the cursor must point into the parsed document
// itself; for a copy of the number the text is formed from its value.
std::string JsonCursor::numberText() const {
    if (numbers_ != nullptr) {
        if (auto text = numbers_->find(*value_)) return std::string(*text);
    }
    return jsonNumberText(*value_);
}

namespace mapping {

namespace {

std::string_view trimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    return s.substr(i);
}

template <class T>
T clampInteger(std::integral auto v, T lo, T hi) {
    // `std::cmp_less` and `std::cmp_greater` compare true values across signedness. With a plain
    // `<`, an unsigned 5 against lo = -128 would count as below the range, because -128 converts
    // to a huge unsigned number.
    if (std::cmp_less(v, lo)) return lo;
    if (std::cmp_greater(v, hi)) return hi;
    return static_cast<T>(v);
}

// The leading decimal integer of a text, saturated; 0 when there is none ("80.5" → 80, "x" → 0).
template <class T>
T leadingInteger(std::string_view s, T lo, T hi) {
    s = trimLeft(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    uint64_t magnitude = 0;
    bool overflow = false;
    for (char ch : s) {
        if (ch < '0' || ch > '9') break;
        auto digit = static_cast<uint64_t>(ch - '0');
        // Tests before multiplying, so the magnitude never wraps: after 1844674407370955161 a
        // digit 5 still fits (it gives UINT64_MAX), while a 6 is overflow.
        if (magnitude > (UINT64_MAX - digit) / 10) {
            overflow = true;
            break;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return overflow ? hi : clampInteger(magnitude, lo, hi);
    constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
    if (overflow || magnitude > kMinMagnitude) return lo;
    // 2^63 has no positive int64_t counterpart to negate, so "-9223372036854775808" is mapped to
    // INT64_MIN directly.
    int64_t value = magnitude == kMinMagnitude ? INT64_MIN : -static_cast<int64_t>(magnitude);
    return clampInteger(value, lo, hi);
}

double leadingReal(std::string_view s) {
    s = trimLeft(s);
    // `std::from_chars` accepts neither leading blanks nor a plus sign, so both are removed first.
    // Exponents count here: "1e3" gives 1000, where `leadingInteger` stops at 1.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // JSON holds no infinity or NaN: such texts (and overflowing ones) read as 0 like other non-numbers.
    return r.ec == std::errc() && std::isfinite(v) ? v : 0.0;
}

bool hasLeadingNumber(std::string_view s) {
    s = trimLeft(s);
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    return !s.empty() && s[0] >= '0' && s[0] <= '9';
}

template <class T>
T saturate(double v, T lo, T hi) {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v <= static_cast<double>(lo)) return lo;
    // For int64_t, `hi` rounds up to 2^63 as a double, so equality must saturate too; casting 2^63
    // would be undefined behaviour.
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<T>(v);
}

// Integers of either signedness, saturated to [lo, hi].
template <class T>
bool readInteger(const JsonCursor& c, T lo, T hi, T& out, const MapPolicy& p) {
    const Json& v = c.value();
    // Must come before the `is_number_integer` test, which is also true for unsigned values; read
    // as int64_t, numbers from 2^63 up would turn negative.
    if (v.is_number_unsigned()) {
        out = clampInteger(v.get<uint64_t>(), lo, hi);
    } else if (v.is_number_integer()) {
        out = clampInteger(v.get<int64_t>(), lo, hi);
    } else if (v.is_number_float()) {
        out = saturate(v.get<double>(), lo, hi);
    } else if (p.numberText && v.is_boolean()) {
        out = v.get<bool>() ? 1 : 0;
    } else if (p.numberText && v.is_string()) {
        out = leadingInteger(std::string_view(v.get_ref<const std::string&>()), lo, hi);
    } else {
        return false;
    }
    return true;
}

// Only `a` is folded, and only its ASCII letters, so `b` must be given in lower case.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != b[i]) return false;
    }
    return true;
}

}  // namespace

bool readText(const JsonCursor& c, std::string& out, const MapPolicy& p) {
    const Json& v = c.value();
    if (v.is_string()) {
        out = v.get_ref<const std::string&>();
        return true;
    }
    if (!p.numberText) return false;
    if (v.is_number()) {
        out = c.numberText();
    } else if (v.is_boolean()) {
        out.assign(1, v.get<bool>() ? '1' : '0');
    } else if (v.is_object() || v.is_array()) {
        out = dumpJson(v);
    } else {
        return false;
    }
    return true;
}

bool readFlag(const JsonCursor& c, bool& out, const MapPolicy& p) {
    const Json& v = c.value();
    if (v.is_boolean()) {
        out = v.get<bool>();
        return true;
    }
    if (v.is_number() && p.numberText) {
        out = v.is_number_float() ? v.get<double>() != 0.0 : v != 0;
        return true;
    }
    if (v.is_string()) {
        std::string_view s = v.get_ref<const std::string&>();
        if (p.boolWords) {
            std::string_view t = trimLeft(s);
            while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
            if (equalsIgnoringCase(t, "true") || equalsIgnoringCase(t, "yes")) {
                out = true;
                return true;
            }
            if (equalsIgnoringCase(t, "false") || equalsIgnoringCase(t, "no")) {
                out = false;
                return true;
            }
        }
        // Without this check "maybe" would read as 0 and set the flag to false; instead it is
        // refused. The text is read as a real, so "0.5" is true.
        if (p.numberText && hasLeadingNumber(s)) {
            out = leadingReal(s) != 0.0;
            return true;
        }
    }
    return false;
}

bool readSigned(const JsonCursor& c, int64_t lo, int64_t hi, int64_t& out, const MapPolicy& p) {
    return readInteger(c, lo, hi, out, p);
}

// The lower bound of 0 turns negative input into 0: both -5 and "-5" succeed with 0.
bool readUnsigned(const JsonCursor& c, uint64_t hi, uint64_t& out, const MapPolicy& p) {
    return readInteger(c, uint64_t{0}, hi, out, p);
}

bool readReal(const JsonCursor& c, double& out, const MapPolicy& p) {
    const Json& v = c.value();
    if (v.is_number()) {
        out = v.get<double>();
        return true;
    }
    if (!p.numberText) return false;
    if (v.is_boolean()) {
        out = v.get<bool>() ? 1.0 : 0.0;
        return true;
    }
    if (v.is_string()) {
        // A text without a number still succeeds, with 0, unlike in `readFlag`.
        out = leadingReal(v.get_ref<const std::string&>());
        return true;
    }
    return false;
}

// `text` must hold a string, or `get_ref` throws. Failures are not logged, since ordinary text in
// a record field is just a mismatch. An array passes the parser and is turned away by the object
// test. Number source texts are not kept for the embedded object.
std::optional<Json> embeddedObject(const Json& text) {
    JsonParseOptions options;
    options.allowFragments = false;
    options.logErrors = false;
    auto parsed = parseJson(text.get_ref<const std::string&>(), options);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(parsed).value();
}

// The null counts as a held value in `writeRecord`, so a NaN field appears as null even under
// `Write::Omit`.
Json realToJson(double v) {
    if (!std::isfinite(v)) return Json();
    return Json(v);
}

}  // namespace mapping

}  // namespace platform
