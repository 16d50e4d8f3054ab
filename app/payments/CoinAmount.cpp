/*
 * Keeps amounts as a whole mantissa times a power of ten and does its arithmetic on those
 * integers. parse, fromHundredths and roundedDown hand their result to the private constructor,
 * which brings it to one normal form or marks it not-a-number; text and the comparison build on
 * that form. jsonTextWithAmounts puts the finished text straight into a JSON object, so an amount
 * does not pass through a Json number on its way out.
 */
#include "app/payments/CoinAmount.h"

#include <algorithm>
#include <map>

namespace orvi {

namespace {

using Int128 = __int128;

// 10^38 still fits a signed 128-bit integer, whose limit is about 1.7 × 10^38; 10^39 would
// overflow, hence the bound on n.
Int128 powerOfTen(int n) {  // 0 <= n <= 38
    Int128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// Decimal digits of a magnitude (0 < value < 10^38).
std::string digitsOf(Int128 value) {
    // Division yields the lowest digit first, so 123 is collected as "321" and reversed at the
    // end.
    std::string out;
    while (value > 0) {
        out.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

int digitCount(Int128 magnitude) {
    int n = 0;
    while (magnitude > 0) {
        magnitude /= 10;
        ++n;
    }
    return n;
}

Int128 magnitudeOf(Int128 v) {
    return v < 0 ? -v : v;
}

int signOf(Int128 v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

CoinAmount::CoinAmount(Int128 mantissa, int64_t exponent) {
    // Zero keeps the default fields whatever its exponent; the loop below would not end on it.
    if (mantissa == 0) return;
    while (mantissa % 10 == 0) {
        mantissa /= 10;
        ++exponent;
    }
    int digits = digitCount(magnitudeOf(mantissa));
    // For example, 5 × 10^130 becomes 5000 × 10^127. The digit check comes before the
    // multiplication, so the product stays below 10^38.
    if (exponent > kMaxExponent) {
        // Representable only with trailing zeros kept in the mantissa, at the largest exponent.
        int64_t shift = exponent - kMaxExponent;
        if (digits + shift > kMaxDigits) {
            nan_ = true;
            return;
        }
        mantissa *= powerOfTen(static_cast<int>(shift));
        digits += static_cast<int>(shift);
        exponent = kMaxExponent;
    }
    if (exponent < kMinExponent || digits > kMaxDigits) {
        nan_ = true;
        return;
    }
    mantissa_ = mantissa;
    exponent_ = static_cast<int>(exponent);
}

CoinAmount CoinAmount::notANumber() {
    CoinAmount a;
    a.nan_ = true;
    return a;
}

CoinAmount CoinAmount::parse(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    std::string significant;  // digits from the first non-zero one on
    int64_t fractionDigits = 0;
    bool anyDigit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.') {
            if (point) return notANumber();
            point = true;
            continue;
        }
        if (!isDigit(c)) break;
        anyDigit = true;
        if (point) ++fractionDigits;
        // Leading zeros are dropped here but still counted as fraction digits above: "0.05" keeps
        // "5" with two fraction digits and ends as 5 × 10^-2.
        if (!significant.empty() || c != '0') significant.push_back(c);
    }
    // A sign or a point alone ends here, while "5." and ".5" pass.
    if (!anyDigit) return notANumber();

    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
        if (i >= text.size() || !isDigit(text[i])) return notANumber();
        for (; i < text.size() && isDigit(text[i]); ++i) {
            // Far beyond any range; saturating keeps the arithmetic below exact.
            exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), int64_t{1} << 50);
        }
        if (negativeExponent) exponent = -exponent;
    }
    if (i != text.size()) return notANumber();

    // Trailing zeros go to the exponent, so only a longer run of significant digits is refused.
    while (!significant.empty() && significant.back() == '0') {
        significant.pop_back();
        ++exponent;
    }
    // Zero is settled before any range check, so "0e999" is zero and "-0" loses its sign.
    if (significant.empty()) return CoinAmount();
    if (significant.size() > static_cast<size_t>(kMaxDigits)) return notANumber();

    Int128 mantissa = 0;
    for (char c : significant) mantissa = mantissa * 10 + (c - '0');
    // For "12.50" the digits left are "125", the exponent is 1 and the fraction digits are 2,
    // which gives 125 × 10^-1.
    return CoinAmount(negative ? -mantissa : mantissa, exponent - fractionDigits);
}

CoinAmount CoinAmount::fromHundredths(int64_t hundredths) {
    return CoinAmount(hundredths, -2);
}

std::optional<CoinAmount> CoinAmount::fromJson(const platform::JsonCursor& value) {
    if (!value.value().is_number()) return std::nullopt;
    return parse(value.numberText());
}

CoinAmount CoinAmount::roundedDown(int scale) const {
    if (nan_ || mantissa_ == 0) return *this;
    // The clamp keeps the negation and the subtraction below from overflowing int at extreme
    // scales.
    scale = std::clamp(scale, -4 * kMaxExponent, 4 * kMaxExponent);
    if (exponent_ >= -scale) return *this;
    int drop = -scale - exponent_;
    Int128 quotient = 0;
    // When more than 38 digits are dropped, the whole non-zero mantissa lies behind the cut, so
    // the quotient stays 0 and a remainder is certain.
    bool remainder = true;
    if (drop <= kMaxDigits) {
        Int128 p = powerOfTen(drop);
        quotient = mantissa_ / p;
        remainder = mantissa_ % p != 0;
    }
    // Integer division cuts toward zero, so a negative amount with a remainder needs one more step
    // down: -1 × 10^-3 at scale 2 has quotient 0 and becomes -1 × 10^-2.
    if (remainder && mantissa_ < 0) quotient -= 1;
    return CoinAmount(quotient, -scale);
}

std::string CoinAmount::text() const {
    if (nan_) return "NaN";
    if (mantissa_ == 0) return "0";
    std::string digits = digitsOf(magnitudeOf(mantissa_));
    std::string out = mantissa_ < 0 ? "-" : "";
    if (exponent_ >= 0) {
        out += digits;
        out.append(static_cast<size_t>(exponent_), '0');
        return out;
    }
    // Number of digits before the point: 125 × 10^-1 gives 2 and "12.5"; 5 × 10^-2 gives -1, so
    // one zero goes between "0." and the digit.
    int integral = static_cast<int>(digits.size()) + exponent_;
    if (integral > 0) {
        out += digits.substr(0, static_cast<size_t>(integral));
        out += '.';
        out += digits.substr(static_cast<size_t>(integral));
    } else {
        out += "0.";
        out.append(static_cast<size_t>(-integral), '0');
        out += digits;
    }
    return out;
}

std::optional<std::string> CoinAmount::jsonNumberText() const {
    if (nan_) return std::nullopt;
    return text();
}

std::partial_ordering CoinAmount::operator<=>(const CoinAmount& other) const {
    if (nan_ || other.nan_) return std::partial_ordering::unordered;
    int sa = signOf(mantissa_);
    int sb = signOf(other.mantissa_);
    if (sa != sb || sa == 0) return sa <=> sb;
    Int128 ma = magnitudeOf(mantissa_);
    Int128 mb = magnitudeOf(other.mantissa_);
    int da = digitCount(ma);
    int db = digitCount(mb);
    // Position of the leading digit decides first; equal positions compare digit by digit.
    int leadA = da - 1 + exponent_;
    int leadB = db - 1 + other.exponent_;
    std::strong_ordering magnitude = leadA <=> leadB;
    if (magnitude == 0) {
        // The shorter mantissa is padded to the longer one's length, at most 38 digits, so it
        // cannot overflow: 1.5 against 1.25 compares 150 with 125.
        if (da < db) ma *= powerOfTen(db - da);
        if (db < da) mb *= powerOfTen(da - db);
        magnitude = ma <=> mb;
    }
    // Below zero the larger magnitude is the smaller amount, so the order is reversed.
    return sa > 0 ? std::partial_ordering(magnitude) : std::partial_ordering(0 <=> magnitude);
}

std::optional<std::string> jsonTextWithAmounts(
    platform::Json body, const std::vector<std::pair<std::string, CoinAmount>>& amounts) {
    if (!body.is_object()) return std::nullopt;
    std::map<std::string, std::string> numbers;
    for (const auto& [key, amount] : amounts) {
        auto number = amount.jsonNumberText();
        if (!number) return std::nullopt;
        numbers[key] = *number;
        body[key] = nullptr;  // keeps the key's place, or appends it
    }
    std::string out = "{";
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (out.size() > 1) out += ',';
        auto key = platform::serializeJson(platform::Json(it.key()));
        if (!key) return std::nullopt;
        out += *key;
        out += ':';
        // The amount's own text replaces the null that held its place.
        if (auto n = numbers.find(it.key()); n != numbers.end()) {
            out += n->second;
            continue;
        }
        auto value = platform::serializeJson(it.value());
        if (!value) return std::nullopt;
        out += *value;
    }
    out += '}';
    return out;
}

}  // namespace orvi
