/*
 * Turns the query of an app URL into a map of decoded keys and values. parseQuery cuts the text
 * with split, which hands out views into the caller's text, and percentDecode then makes owned
 * strings from the two sides of each pair. The first decoding error ends the parse, and no partial
 * map is returned.
 */
#include "live/tools/URLQuery.h"

#include "platform/core/Hex.h"
#include "sdk/mm/signal/PackageManager.h"

#include <vector>

namespace orvi {

namespace {

// Gives at least one piece and keeps empty ones: "a=" yields "a" and "", while empty text yields
// one empty piece, which parseQuery drops for lack of a value.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        parts.push_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

}  // namespace

platform::Result<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text, so "%4" at the end fails. For "%41" the byte is 4
        // * 16 + 1 = 65, "A".
        int hi = i + 2 < text.size() ? platform::hexDigitValue(text[i + 1]) : -1;
        int lo = hi >= 0 ? platform::hexDigitValue(text[i + 2]) : -1;
        if (lo < 0) return platform::makeErr(std::string("bad percent escape"));
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    // Checked on the whole result, as one character may be spread over several escapes.
    if (!PackageManager::isValidUtf8(out)) return platform::makeErr(std::string("not UTF-8 once decoded"));
    return out;
}

platform::Result<std::map<std::string, std::string>> parseQuery(std::string_view query) {
    std::map<std::string, std::string> pairs;
    for (std::string_view piece : split(query, '&')) {
        auto parts = split(piece, '=');
        if (parts.size() != 2) continue;
        auto key = percentDecode(parts[0]);
        // Names no key, because the key itself could not be decoded.
        if (!key) return platform::makeErr(key.error() + " in a query key");
        auto value = percentDecode(parts[1]);
        if (!value) return platform::makeErr(value.error() + " in the value of key \"" + *key + "\"");
        pairs[*key] = std::move(*value);
    }
    return pairs;
}

}  // namespace orvi
