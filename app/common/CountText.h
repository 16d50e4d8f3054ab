// Texts that hold a count, as the language has it. A screen builds such a text from looked-up parts
// and the count ("共找到相关信息%li条" → "%li results found"); a language whose words change with the
// count (English: "1 result found") gives that form in its strings table under the Chinese text
// exactly as the screen shows it for that count ("共找到相关信息1条"). Chinese has one form for every
// count, so its table needs no such entry: the shown text stands for itself.
#pragma once

#include <string>
#include <string_view>

// The strings table's entry for `shown` (the Chinese text with its count in place) when it has one,
// else `composed` (the text built from the looked-up parts).
std::string localizedCountText(std::string_view shown, std::string composed);

// `format` looked up, with `count` in place of its "%li" (the whole text when it names none); the
// table's entry for the Chinese text with the count in place comes first, as above.
std::string localizedCountFormat(std::string_view format, long long count);
