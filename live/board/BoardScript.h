// The one encoder of the board pages' script calls. Every value put into a script is written as a
// JSON literal, so no text a peer or a page sends can end the literal or the call (DECISIONS: D4):
// - a text becomes a JSON string literal, with U+2028, U+2029 and "</" escaped as well, so the
//   literal also stands inside an HTML script element; a text that is not valid UTF-8 is refused;
// - a page, page-count or flip text that is a plain decimal integer is written as that number
//   (orviPage(3)), any other text as a JSON string;
// - a number is written with the command's printf format ("%f", "%.0f", "%.1f"); a number that is
//   not finite is refused;
// - a JSON argument (the answer card's) is parsed and written again as a JSON value; text that is
//   not JSON is refused.
// A refused argument gives no script: the caller evaluates nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::board {

// A JSON string literal of `text`, or nothing when the text is not valid UTF-8.
std::optional<std::string> textLiteral(std::string_view text);
// A plain decimal integer ("0", "12", "-3"; at most 15 digits, no leading zero or sign "+") as
// itself, any other text as its string literal.
std::optional<std::string> countLiteral(std::string_view text);
// `printfFormat` applied to a finite number; nothing for NaN or infinity.
std::optional<std::string> numberLiteral(const char* printfFormat, double value);
// The parsed JSON value written again (compact, escaped as a string literal is); nothing when the
// text is not JSON.
std::optional<std::string> jsonLiteral(std::string_view jsonText);

// True for an address with the scheme http or https (any case): the only addresses a page is
// handed to load (D4).
bool isWebAddress(std::string_view url);

// `name(arg, …)`; nothing when any argument is missing (refused).
std::optional<std::string> call(std::string_view name, const std::vector<std::optional<std::string>>& args);

}  // namespace orvi::board
