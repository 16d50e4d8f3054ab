#include "platform/json/RecordMapper.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace platform {

JsonCursor JsonCursor::child(std::string_view key, const Json& value) const {
    if (numbers_ == nullptr) return JsonCursor(value);
    std::string p = pointer_;
    appendJsonPointer(p, key);
    return JsonCursor(value, numbers_, std::move(p));
}

JsonCursor JsonCursor::element(std::size_t index, const Json& value) const {
    if (numbers_ == nullptr) return JsonCursor(value);
    std::string p = pointer_;
    appendJsonPointer(p, index);
    return JsonCursor(value, numbers_, std::move(p));
}

std::string JsonCursor::numberText() const {
    if (numbers_ != nullptr && value_->is_number_float()) {
        auto it = numbers_->find(pointer_);
        if (it != numbers_->end()) return it->second;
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

// The leading decimal integer of a text, saturated; 0 when there is none ("80.5" → 80, "x" → 0).
int64_t leadingInteger(std::string_view s, int64_t lo, int64_t hi) {
    s = trimLeft(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // Accumulate as a negative number so that the minimum of int64 is representable.
    int64_t acc = 0;
    bool overflow = false;
    for (char ch : s) {
        if (ch < '0' || ch > '9') break;
        int digit = ch - '0';
        if (acc < (std::numeric_limits<int64_t>::min() + digit) / 10) {
            overflow = true;
            break;
        }
        acc = acc * 10 - digit;
    }
    if (overflow) return negative ? lo : hi;
    if (!negative) {
        if (acc == std::numeric_limits<int64_t>::min()) return hi;
        acc = -acc;
    }
    return std::clamp(acc, lo, hi);
}

uint64_t leadingUnsigned(std::string_view s, uint64_t hi) {
    s = trimLeft(s);
    if (!s.empty() && s[0] == '-') return 0;
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    uint64_t acc = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') break;
        uint64_t digit = static_cast<uint64_t>(ch - '0');
        if (acc > (hi - digit) / 10) return hi;
        acc = acc * 10 + digit;
    }
    return acc;
}

double leadingReal(std::string_view s) {
    s = trimLeft(s);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        return (!s.empty() && s[0] == '-') ? -HUGE_VAL : HUGE_VAL;
    }
    return r.ec == std::errc() ? v : 0.0;
}

bool hasLeadingNumber(std::string_view s) {
    s = trimLeft(s);
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    return !s.empty() && s[0] >= '0' && s[0] <= '9';
}

int64_t saturate(double v, int64_t lo, int64_t hi) {
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v <= static_cast<double>(lo)) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<int64_t>(v);
}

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
        if (p.numberText && hasLeadingNumber(s)) {
            out = leadingReal(s) != 0.0;
            return true;
        }
    }
    return false;
}

bool readSigned(const JsonCursor& c, int64_t lo, int64_t hi, int64_t& out, const MapPolicy& p) {
    const Json& v = c.value();
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        out = u > static_cast<uint64_t>(hi) ? hi : static_cast<int64_t>(u);
        return true;
    }
    if (v.is_number_integer()) {
        out = std::clamp(v.get<int64_t>(), lo, hi);
        return true;
    }
    if (v.is_number_float()) {
        out = saturate(v.get<double>(), lo, hi);
        return true;
    }
    if (!p.numberText) return false;
    if (v.is_boolean()) {
        out = v.get<bool>() ? 1 : 0;
        return true;
    }
    if (v.is_string()) {
        out = leadingInteger(v.get_ref<const std::string&>(), lo, hi);
        return true;
    }
    return false;
}

bool readUnsigned(const JsonCursor& c, uint64_t hi, uint64_t& out, const MapPolicy& p) {
    const Json& v = c.value();
    if (v.is_number_unsigned()) {
        out = std::min(v.get<uint64_t>(), hi);
        return true;
    }
    if (v.is_number_integer()) {
        int64_t i = v.get<int64_t>();
        out = i < 0 ? 0 : std::min(static_cast<uint64_t>(i), hi);
        return true;
    }
    if (v.is_number_float()) {
        double d = std::trunc(v.get<double>());
        if (std::isnan(d) || d <= 0) {
            out = 0;
        } else if (d >= static_cast<double>(hi)) {
            out = hi;
        } else {
            out = static_cast<uint64_t>(d);
        }
        return true;
    }
    if (!p.numberText) return false;
    if (v.is_boolean()) {
        out = v.get<bool>() ? 1 : 0;
        return true;
    }
    if (v.is_string()) {
        out = leadingUnsigned(v.get_ref<const std::string&>(), hi);
        return true;
    }
    return false;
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
        out = leadingReal(v.get_ref<const std::string&>());
        return true;
    }
    return false;
}

std::optional<Json> embeddedObject(const Json& text) {
    JsonParseOptions options;
    options.allowFragments = false;
    options.logErrors = false;
    auto parsed = parseJson(text.get_ref<const std::string&>(), options);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(parsed).value();
}

Json realToJson(double v) {
    if (!std::isfinite(v)) return Json();
    return Json(v);
}

}  // namespace mapping

}  // namespace platform
