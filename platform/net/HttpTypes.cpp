/*
 * Implements the ordered header list and the construction of transport errors. The list is a plain
 * vector searched from the front, and every name lookup goes through sameName(), which is what
 * makes names case-insensitive. Errors start in NetError::make(), which takes the text for people
 * from describe() and leaves the reply fields for the caller to fill.
 */
#include "platform/net/HttpTypes.h"

#include <algorithm>
#include <cctype>

namespace platform {

bool HttpHeaders::sameName(std::string_view a, std::string_view b) {
    // The size test must come first: std::equal reads as many characters from the second name as
    // the first one has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// An absent header and one with an empty value both give an empty string; has() tells them apart.
std::string HttpHeaders::get(std::string_view name) const {
    for (const auto& [n, v] : items_) {
        if (sameName(n, name)) return v;
    }
    return {};
}

bool HttpHeaders::has(std::string_view name) const {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const auto& item) { return sameName(item.first, name); });
}

// Keeps the position and spelling of the first match and drops later ones: setting "a" to 4 in
// A:1, B:2, a:3 leaves A:4, B:2.
void HttpHeaders::set(std::string name, std::string value) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const auto& item) { return sameName(item.first, name); });
    if (it == items_.end()) {
        items_.emplace_back(std::move(name), std::move(value));
        return;
    }
    it->second = std::move(value);
    // The name is still intact here because it is moved from only in the branch that returns
    // above.
    items_.erase(
        std::remove_if(it + 1, items_.end(), [&](const auto& item) { return sameName(item.first, name); }),
        items_.end());
}

// Appends without looking for an existing name, so a header may occur several times, as Set-Cookie
// does.
void HttpHeaders::add(std::string name, std::string value) {
    items_.emplace_back(std::move(name), std::move(value));
}

void HttpHeaders::remove(std::string_view name) {
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [&](const auto& item) { return sameName(item.first, name); }),
                 items_.end());
}

// Goes through set(), so if the other list repeats a name, its last value is the one that remains.
void HttpHeaders::merge(const HttpHeaders& other) {
    for (const auto& [n, v] : other.items_) set(n, v);
}

std::string NetError::describe(int code) {
    switch (code) {
        case urlerror::Cancelled:
            return "cancelled";
        case urlerror::BadURL:
            return "bad URL";
        case urlerror::TimedOut:
            return "The request timed out.";
        case urlerror::UnsupportedURL:
            return "unsupported URL";
        case urlerror::CannotFindHost:
            return "A server with the specified hostname could not be found.";
        case urlerror::CannotConnectToHost:
            return "Could not connect to the server.";
        case urlerror::NetworkConnectionLost:
            return "The network connection was lost.";
        case urlerror::DNSLookupFailed:
            return "The DNS lookup failed.";
        case urlerror::HTTPTooManyRedirects:
            return "too many HTTP redirects";
        case urlerror::NotConnectedToInternet:
            return "The Internet connection appears to be offline.";
        case urlerror::BadServerResponse:
            return "The server returned a bad response.";
        case urlerror::CannotDecodeContentData:
            return "The reply could not be decoded.";
        case urlerror::CannotParseResponse:
            return "cannot parse response";
        case urlerror::DataLengthExceedsMaximum:
            return "The resource exceeds the maximum size.";
        case urlerror::SecureConnectionFailed:
            return "An SSL error has occurred and a secure connection to the server cannot be made.";
        case urlerror::ServerCertificateUntrusted:
            return "The certificate for this server is invalid.";
        // Also covers urlerror::Unknown, which has no case of its own.
        default:
            return "An unknown error occurred.";
    }
}

// Status stays 0 and headers, body and URL stay empty unless the caller fills them from a reply.
NetError NetError::make(int code, std::string detail) {
    NetError e;
    e.code = code;
    e.description = describe(code);
    e.detail = std::move(detail);
    return e;
}

}  // namespace platform
