// Value tests of the SDK. "Nothing" is a JSON null (or an absent optional).
#pragma once

#include "platform/json/Json.h"

#include <optional>
#include <string>

class ToolUtils {
public:
    // Blank: nothing, JSON null, an empty array or object, an empty text. A number or flag is never blank.
    static bool isBlank(const platform::Json& value);
    static bool isBlank(const std::string& text) { return text.empty(); }
    static bool isBlank(const char* text) { return text == nullptr || *text == '\0'; }
    static bool isBlank(const std::optional<std::string>& text) { return !text || text->empty(); }
    template <class T>
    static bool isNotBlank(const T& value) {
        return !isBlank(value);
    }
    static bool isNull(const platform::Json& value) { return value.is_null() || value.is_discarded(); }
    static bool isNotNull(const platform::Json& value) { return !isNull(value); }
};
