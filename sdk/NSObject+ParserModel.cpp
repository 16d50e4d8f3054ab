/*
 * Turns JSON values into text and back for the record mapper, giving nothing on failure instead of
 * throwing.
 */
#include "platform/core/Log.h"
#include "platform/json/Json.h"
#include "sdk/NSObject+ParserModel.h"

#include <exception>

namespace ParserModel {

std::optional<std::string> dicToJsonString(const platform::Json& value) {
    try {
        return value.dump();
    } catch (const std::exception& ex) {
        std::string reason = ex.what();
        // Drops a leading bracketed tag: "[tag] bad byte" becomes "bad byte", and a reason without
        // "] " stays whole.
        if (auto lead = reason.find("] "); lead != std::string::npos) reason.erase(0, lead + 2);
        // The reason names the offending byte, never the text around it.
        platform::logWarn("sdk", "json parser error {}", reason);
        return std::nullopt;
    }
}

std::optional<platform::Json> jsonStringToDic(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    platform::JsonParseOptions options;
    // Without fragments, a bare 5 is refused while [5] is accepted.
    options.allowFragments = false;
    auto parsed = platform::parseJson(*text, options);
    if (!parsed) return std::nullopt;
    return std::move(parsed).value();
}

}  // namespace ParserModel
