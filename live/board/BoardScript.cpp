/*
 * Builds the text of script calls from values that are first turned into literals. Each literal
 * function returns nothing for a value it refuses, and call passes that refusal on by giving no
 * script at all. Text and JSON arguments go through the serializer and then scriptSafe, while
 * plain integers and formatted numbers are written directly. The address test stands apart from
 * this path.
 */
#include "live/board/BoardScript.h"

#include "platform/json/Json.h"

#include <cmath>
#include <fmt/printf.h>

namespace orvi::board {

namespace {

// Escapes what JSON allows raw but a script or an HTML script element does not: the line and
// paragraph separators (line ends in older script engines) and "</" (ends a script element).
// JSON text holds these sequences only inside strings, so the result is the same value.
std::string scriptSafe(const std::string& json) {
    std::string out;
    // Only a starting size: a separator grows from three bytes to six and "</" from two to three.
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // U+2028 and U+2029 are the UTF-8 bytes E2 80 A8 and E2 80 A9. The length test comes
        // first, so a text ending in E2 is not read past its end.
        if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
            (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            // Skips two bytes here and the third through the loop's own step.
            i += 2;
        } else if (c == '<' && i + 1 < json.size() && json[i + 1] == '/') {
            // JSON reads "\/" as a plain "/", so the value is unchanged.
            out += "<\\/";
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Fifteen digits stay below 2^53, so a script number holds the value exactly. A leading zero is
// turned down because "007" written as a number would lose its zeros or be read as octal. A lone
// "-" leaves no digits and fails.
bool isPlainInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 15) return false;
    if (digits.size() > 1 && digits.front() == '0') return false;
    if (digits == "0" && text.size() > 1) return false;  // "-0"
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> textLiteral(std::string_view text) {
    auto json = platform::serializeJson(platform::Json(std::string(text)));
    if (!json) return std::nullopt;
    return scriptSafe(*json);
}

// "12" is written as 12, but "012" and "1.5" become the quoted texts "012" and "1.5".
std::optional<std::string> countLiteral(std::string_view text) {
    if (isPlainInteger(text)) return std::string(text);
    return textLiteral(text);
}

// The finite test comes before formatting, because printf would write NaN or infinity as a word,
// which is not a number literal. The format must take exactly one double: "%.0f" with 12.7 gives
// 13.
std::optional<std::string> numberLiteral(const char* printfFormat, double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return fmt::sprintf(printfFormat, value);
}

// The caller's own text never reaches the script; what is written is the parsed value serialized
// anew. Parse errors are not logged, since a refusal is an expected result here.
std::optional<std::string> jsonLiteral(std::string_view jsonText) {
    platform::JsonParseOptions options;
    options.logErrors = false;
    auto value = platform::parseJson(jsonText, options);
    if (!value) return std::nullopt;
    auto json = platform::serializeJson(*value);
    if (!json) return std::nullopt;
    return scriptSafe(*json);
}

bool isWebAddress(std::string_view url) {
    auto hasScheme = [url](std::string_view scheme) {
        if (url.size() < scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != scheme[i]) return false;
        }
        return true;
    };
    return hasScheme("http://") || hasScheme("https://");
}

// The arguments must already be literals, as they are joined without further escaping; the name is
// copied as it stands. "orviPage" with the one argument 3 gives orviPage(3), and an empty list
// gives empty parentheses.
std::optional<std::string> call(std::string_view name, const std::vector<std::optional<std::string>>& args) {
    std::string script(name);
    script += '(';
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (!args[i]) return std::nullopt;
        if (i > 0) script += ',';
        script += *args[i];
    }
    script += ')';
    return script;
}

}  // namespace orvi::board
