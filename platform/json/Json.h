// The project's one JSON type and its text conversions.
//
// `platform::Json` keeps the key order of objects as parsed or inserted. Every parse helper here
// returns its outcome as a value and never lets an exception out; a failure is logged (tag "json",
// "json parser error …", without the offending text, which may hold secrets).
//
// Exact numbers: `parseJsonDocument` also keeps the source text of every number that a 64-bit
// integer cannot hold exactly (fractions, exponents, huge integers), keyed by JSON pointer, so that
// an amount such as 131072.01 can be read as the text "131072.01" without passing through double.
#pragma once

#include "platform/core/Result.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

using Json = nlohmann::ordered_json;

// Source text of numbers by JSON pointer ("/data/0/price").
using JsonNumberTexts = std::unordered_map<std::string, std::string>;

struct JsonParseOptions {
    bool allowFragments = true;        // a bare number, text, true/false/null at the top level
    bool logErrors = true;             // log "json parser error …" on failure
    std::size_t maxDepth = 256;        // deeper nesting is refused (protects the stack)
    std::size_t maxBytes = 64u << 20;  // longer input is refused
};

// A parsed value plus the source text of its non-integer numbers.
struct JsonDocument {
    Json root;
    JsonNumberTexts numberTexts;

    // The number's text as it appeared in the source, when it was not a plain 64-bit integer.
    std::optional<std::string> numberText(const std::string& pointer) const;
};

// Parses UTF-8 JSON text (comments are not allowed; the whole input must be one value).
Result<Json> parseJson(std::string_view text, const JsonParseOptions& options = {});
Result<JsonDocument> parseJsonDocument(std::string_view text, const JsonParseOptions& options = {});

// Compact (indent < 0) or indented text. Never throws: invalid UTF-8 in texts becomes U+FFFD.
std::string dumpJson(const Json& value, int indent = -1);
// Compact text, or an error (logged) when a text holds invalid UTF-8.
Result<std::string> serializeJson(const Json& value);

// Decimal text of a JSON number ("80", "-3", "131072.01"); "" for anything else. Locale-free.
std::string jsonNumberText(const Json& number);

// Appends one reference token to a JSON pointer, escaping "~" and "/".
void appendJsonPointer(std::string& pointer, std::string_view key);
void appendJsonPointer(std::string& pointer, std::size_t index);

}  // namespace platform
