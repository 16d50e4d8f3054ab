// An exact decimal coin amount: a signed mantissa of at most 38 decimal digits times a power of
// ten (exponent -128 to 127), or not-a-number. No binary floating point is involved anywhere:
// parsing, rounding, comparison and the text form work on the decimal digits.
//
//   auto a = CoinAmount::parse("12.345").roundedDown(2);   // 12.34
//   a.text();                                              // "12.34"
//   CoinAmount::fromHundredths(13107201).text();           // "131072.01"
//
// Text that is not a decimal number, and a number the type cannot hold exactly (more than 38
// significant digits, or an exponent out of range), parse as not-a-number: nothing is rounded
// silently. Not-a-number compares unordered with everything, itself included.
#pragma once

#include "platform/json/RecordMapper.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvi {

class CoinAmount {
public:
    static constexpr int kMaxDigits = 38;
    static constexpr int kMinExponent = -128;
    static constexpr int kMaxExponent = 127;

    // Zero.
    CoinAmount() = default;

    static CoinAmount notANumber();
    // Optional sign, digits with at most one point, optional exponent (E or e, optional sign,
    // digits). The point is the only separator whatever the locale; nothing else is accepted,
    // no blanks either. Anything else, or a value out of range, gives not-a-number.
    static CoinAmount parse(std::string_view text);
    // `hundredths` / 100, exactly.
    static CoinAmount fromHundredths(int64_t hundredths);
    // The amount of a JSON number, read from its source text when the cursor has one (a reply
    // parsed with parseJsonDocument), so 131072.01 stays 131072.01. Nothing for other values.
    static std::optional<CoinAmount> fromJson(const platform::JsonCursor& value);

    bool isNaN() const { return nan_; }
    bool isZero() const { return !nan_ && mantissa_ == 0; }
    bool isNegative() const { return !nan_ && mantissa_ < 0; }

    // At most `scale` digits after the point, every further digit dropped toward negative
    // infinity (12.349 → 12.34, -0.001 → -0.01). Not-a-number stays not-a-number.
    CoinAmount roundedDown(int scale) const;

    // The shortest writing with a point: no trailing zeros after the point, no point for a whole
    // number, never an exponent ("12.5", "30", "0.05", "-0.01"); "NaN" for not-a-number.
    std::string text() const;
    // The same text when it is a valid JSON number; nothing for not-a-number.
    std::optional<std::string> jsonNumberText() const;

    std::partial_ordering operator<=>(const CoinAmount& other) const;
    // Equal values compare equal whatever their writing (1.50 == 1.5); not-a-number never does.
    bool operator==(const CoinAmount& other) const { return (*this <=> other) == 0; }

private:
    CoinAmount(__int128 mantissa, int64_t exponent);  // normalises; out of range gives not-a-number

    __int128 mantissa_ = 0;  // no trailing decimal zeros (0 for zero)
    int exponent_ = 0;       // 0 for zero
    bool nan_ = false;
};

// Writes `body` (an object) as compact JSON text in which each named key holds its amount as an
// exact JSON number, in the key's place: {"order_type_id":3,"order_total_fee":131072.01}. The
// keys are set on top of the body. Nothing when the body is not an object, an amount is
// not-a-number, or the body cannot be written (invalid UTF-8).
std::optional<std::string> jsonTextWithAmounts(
    platform::Json body, const std::vector<std::pair<std::string, CoinAmount>>& amounts);

}  // namespace orvi
