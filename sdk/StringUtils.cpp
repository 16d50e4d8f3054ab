/*
 * Checks texts character by character; the JSON overloads settle nulls and other types first, then
 * pass the text on.
 */
#include "sdk/StringUtils.h"

#include <algorithm>

bool StringUtils::isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

bool StringUtils::isBlank(const platform::Json& value) {
    if (ToolUtils::isBlank(value) || !value.is_string()) return true;
    return isBlank(value.get_ref<const std::string&>());
}

bool StringUtils::isNumeric(const std::string& text) {
    // An empty text has no character to fail the test, so it counts as numeric.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool StringUtils::isNumeric(const platform::Json& value) {
    if (ToolUtils::isBlank(value)) return true;
    // A JSON number such as 5 gives false.
    if (!value.is_string()) return false;
    return isNumeric(value.get_ref<const std::string&>());
}
