/*
 * Takes URLs apart and builds escaped text without a full URL parser. The readers search for
 * delimiters and return copies, so a result outlives the view it came from, and a missing
 * delimiter gives an empty result, not an error. The query is split at "&" and "=" while still
 * escaped, so an escaped "%26" inside a value cannot end the pair early.
 */
#include "platform/device/OpenUrl.h"

#include "platform/core/Hex.h"

#include <optional>

namespace platform::openurl {

namespace {

std::optional<std::string> decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%41" passes and becomes "A", while "%4" at the
        // end fails the whole decode.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexDigitValue(text[i + 1]);
        int lo = hexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

}  // namespace

std::string scheme(std::string_view url) {
    auto at = url.find("://");
    return at == std::string_view::npos ? std::string() : std::string(url.substr(0, at));
}

std::string host(std::string_view url) {
    auto at = url.find("://");
    if (at == std::string_view::npos) return {};
    auto rest = url.substr(at + 3);
    return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

std::map<std::string, std::string> query(std::string_view url) {
    std::map<std::string, std::string> pairs;
    auto q = url.find('?');
    if (q == std::string_view::npos) return pairs;
    auto text = url.substr(q + 1);
    text = text.substr(0, text.find('#'));
    while (!text.empty()) {
        auto amp = text.find('&');
        auto piece = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (piece.empty()) continue;
        auto eq = piece.find('=');
        std::string key(piece.substr(0, eq));
        std::string_view raw = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        // Only the value is decoded; the key stays as written, and a "+" remains a plus.
        pairs[key] = decode(raw).value_or(std::string(raw));
    }
    return pairs;
}

std::string encode(std::string_view value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up positive, so c >> 4 stays within 0 to 15: byte
    // 0xE9 gives "%E9".
    for (unsigned char c : value) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

}  // namespace platform::openurl
