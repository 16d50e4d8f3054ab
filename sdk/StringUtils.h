// Text tests of the SDK, stricter than ToolUtils': a text of blanks is blank, digits only are numeric.
#pragma once

#include "platform/json/Json.h"
#include "sdk/ToolUtils.h"

#include <optional>
#include <string>

class StringUtils {
public:
    // Nothing or a text.
    static bool isString(const platform::Json& value) {
        return ToolUtils::isNull(value) || value.is_string();
    }
    // Blank by ToolUtils, not a text, or a text of blanks " " only (tabs and line ends are not blanks).
    static bool isBlank(const platform::Json& value);
    static bool isBlank(const std::string& text);
    static bool isBlank(const std::optional<std::string>& text) { return !text || isBlank(*text); }
    static bool isBlank(const char* text) { return text == nullptr || isBlank(std::string(text)); }
    template <class T>
    static bool isNotBlank(const T& value) {
        return !isBlank(value);
    }
    // Blank by ToolUtils, or a text of the digits 0–9 only ("-1" and "1.5" are not numeric).
    static bool isNumeric(const platform::Json& value);
    static bool isNumeric(const std::string& text);
    static bool isNumeric(const std::optional<std::string>& text) { return !text || isNumeric(*text); }
    static bool isNumeric(const char* text) { return text == nullptr || isNumeric(std::string(text)); }
};
