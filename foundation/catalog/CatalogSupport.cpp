/*
 * Reads hosts from the settings on each call, so nothing here is cached, and encodes values for
 * URLs. The two host readers strip trailing slashes so that callers can append "/path"; the
 * private base is passed on as configured.
 */
#include "foundation/catalog/CatalogSupport.h"

#include "platform/net/Settings.h"

namespace orvi::catalog {

namespace {
// Removes every trailing slash, not just one; text made only of slashes becomes empty.
std::string withoutTrailingSlash(std::string text) {
    while (text.ends_with('/')) text.pop_back();
    return text;
}
}  // namespace

std::string apiHost(bool test) {
    return withoutTrailingSlash(
        platform::Settings::shared().string("app", test ? "apiBaseTest" : "apiBaseProduction"));
}

std::string host(std::string_view key) {
    return withoutTrailingSlash(platform::Settings::shared().string("app", key));
}

std::optional<std::string> privateApiBase() {
    std::string base = platform::Settings::shared().string("app", "apiBasePrivate");
    if (base.empty()) return std::nullopt;
    return base;
}

std::string percentEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    // The unsigned type matters: bytes from 0x80 up would otherwise give negative table indexes.
    // UTF-8 text is encoded byte by byte, so "é" (C3 A9) becomes "%C3%A9".
    for (unsigned char c : value) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

}  // namespace orvi::catalog
