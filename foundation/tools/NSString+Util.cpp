/*
 * Holds small helpers that work on a view of the text and leave it unchanged. numericValue is the
 * one with rules of its own: it builds the magnitude digit by digit, capped by the sign, and
 * applies the sign at the end.
 */
#include "foundation/tools/NSString+Util.h"

#include <limits>

namespace Util {

bool isEmpty(std::string_view text) {
    return text.empty();
}

std::string trim(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

uint64_t numericValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate the magnitude as unsigned; the signed range caps it (saturation as the platform does).
    constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // The negative range reaches one further, to 2^63, so "-9223372036854775808" is read exactly.
    const uint64_t cap = negative ? kMaxPositive + 1 : kMaxPositive;
    uint64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // The test comes before the multiplication, so the product cannot overflow. Once at the
        // cap, the magnitude stays there whatever digits follow.
        magnitude = magnitude > (cap - digit) / 10 ? cap : magnitude * 10 + digit;
    }
    // Two's complement: the signed value's bits read as unsigned.
    return negative ? ~magnitude + 1 : magnitude;
}

platform::Size suggestedSizeWithFont(std::string_view text, const platform::Font& font, double width) {
    // The infinite height leaves the width as the one limit.
    return font.boundingSize(text, {width, std::numeric_limits<double>::infinity()});
}

}  // namespace Util
