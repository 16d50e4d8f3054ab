/*
 * Wraps the platform's JSON parser and writer. The dictionary and array forms share the same code
 * and do not check which kind of value they handle, and the overloads with an encoding answer
 * nothing for any encoding but UTF-8.
 */
#include "sdk/JsonUtils.h"

#include "platform/json/Json.h"

namespace {

std::optional<platform::Json> parseQuietly(std::string_view text) {
    platform::JsonParseOptions options;
    options.allowFragments = true;
    options.logErrors = false;
    auto parsed = platform::parseJson(text, options);
    // A parse error becomes an empty optional and its details are dropped, so callers learn only
    // that the text did not parse.
    if (!parsed) return std::nullopt;
    return std::move(parsed).value();
}

}  // namespace

std::string JsonUtils::getJsonStringByDictionary(const platform::Json& object) {
    return platform::dumpJson(object);
}

std::string JsonUtils::getJsonStringByArray(const platform::Json& array) {
    return platform::dumpJson(array);
}

std::optional<platform::Json> JsonUtils::getDictionaryByJsonString(std::string_view text) {
    // The parsed value is returned whatever its kind: "[1]" comes back as an array, so a caller
    // that needs an object has to check.
    return parseQuietly(text);
}

std::optional<platform::Json> JsonUtils::getArrayByJsonString(std::string_view text) {
    return parseQuietly(text);
}

std::optional<std::string> JsonUtils::getJsonStringByDictionary(const platform::Json& object,
                                                                Encoding encoding) {
    if (encoding != Encoding::UTF8) return std::nullopt;
    return platform::dumpJson(object);
}

std::optional<std::string> JsonUtils::getJsonStringByArray(const platform::Json& array, Encoding encoding) {
    if (encoding != Encoding::UTF8) return std::nullopt;
    return platform::dumpJson(array);
}

std::optional<platform::Json> JsonUtils::getDictionaryByJsonString(std::string_view text, Encoding encoding) {
    if (encoding != Encoding::UTF8) return std::nullopt;
    return parseQuietly(text);
}

std::optional<platform::Json> JsonUtils::getArrayByJsonString(std::string_view text, Encoding encoding) {
    if (encoding != Encoding::UTF8) return std::nullopt;
    return parseQuietly(text);
}

std::optional<std::string> JsonUtils::getJSONDataFromString(std::string_view text, Encoding encoding) {
    if (encoding != Encoding::UTF8) return std::nullopt;
    // The bytes are copied as they are, neither parsed nor validated, so text that is not JSON
    // passes through too.
    return std::string(text);
}

std::string JsonUtils::getJSONDataFromObject(const platform::Json& value) {
    return platform::dumpJson(value);
}
