/*
 * Reduces addresses to origins and admits a page message only when its main frame's origin equals
 * that of the loaded address. loaded() stores the origin and resets the log memory; admits()
 * compares against it and logs each refused frame once, up to a bound. PageMessageGates keeps one
 * such gate per web view and finds it again by the view's address. All comparisons go through
 * pageOrigin(), so both sides are normalised alike.
 */
#include "live/board/PageMessageGate.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>

namespace orvi {

namespace {

constexpr const char* kPageMessageGateTag = "live";
// An origin quoted in a log line is cut to this many bytes.
constexpr std::size_t kLoggedOriginBytes = 200;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can give.
std::string originLowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool isOriginScheme(std::string_view scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
    return std::all_of(scheme.begin(), scheme.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

// Cuts `text` to at most `maxBytes`, back to the first byte of a character.
std::string_view cutOnUtf8Character(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // text[cut] is the first byte left out. While it is a continuation byte the cut lies inside a
    // character and moves back: "abc€" cut at 4 bytes steps to 3 and yields "abc".
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

// Only the origin is quoted, so the path, query and user info of an address stay out of the log.
std::string loggedOriginOf(std::string_view address) {
    const std::string origin = pageOrigin(address);
    if (origin.empty()) return "no web address";
    return std::string(cutOnUtf8Character(origin, kLoggedOriginBytes));
}

}  // namespace

std::string pageOrigin(std::string_view address) {
    const auto separator = address.find("://");
    if (separator == std::string_view::npos) return {};
    const std::string scheme = originLowered(address.substr(0, separator));
    if (!isOriginScheme(scheme)) return {};
    std::string_view authority = address.substr(separator + 3);
    authority = authority.substr(0, authority.find_first_of("/?#\\"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    // An IPv6 host contains colons itself, so the port is looked for only after the bracket:
    // "[::1]:8080" splits into "[::1]" and ":8080".
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return {};
        host = authority.substr(0, close + 1);
        port = authority.substr(close + 1);
        if (!port.empty() && !port.starts_with(':')) return {};
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon);
    }
    if (!port.empty()) port.remove_prefix(1);  // the ':'
    if (scheme == "file") return "file://" + originLowered(host);
    if (host.empty()) return {};
    if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return {};
    // Leading zeros name the same port.
    while (port.size() > 1 && port.front() == '0') port.remove_prefix(1);
    // Measured after the zeros are gone, so "0000443" still counts as 443.
    if (port.size() > 5) return {};
    std::string origin = scheme + "://" + originLowered(host);
    const bool defaultPort = ((scheme == "http" || scheme == "ws") && port == "80") ||
                             ((scheme == "https" || scheme == "wss") && port == "443");
    if (!port.empty() && !defaultPort) origin += ":" + std::string(port);
    return origin;
}

std::string pageLoggerLine(std::string_view text, std::size_t maxBytes) {
    // The suffix is added on top of maxBytes, so a cut line ends up somewhat longer than the
    // bound; the number in it is the full original size.
    if (text.size() <= maxBytes) return std::string(text);
    std::string line(cutOnUtf8Character(text, maxBytes));
    line += fmt::format("…({} bytes)", text.size());
    return line;
}

// ---- One page ------------------------------------------------------------------------------------

void PageMessageGate::loaded(std::string_view address) {
    // An address without an origin leaves this empty, and admits() then refuses every message
    // until the next load.
    origin_ = pageOrigin(address);
    loggedFrames_.clear();
    quiet_ = false;
}

bool PageMessageGate::admits(const platform::ScriptMessage& message) {
    const auto& frame = message.frameInfo;
    // Without the test for an empty origin, a frame address that yields "" would match a gate that
    // has loaded nothing.
    if (frame.mainFrame && !origin_.empty() && pageOrigin(frame.url) == origin_) return true;
    // The key is the frame's full address, so a refused frame that moves to another address is
    // logged once more. Testing quiet_ first stops the set from growing after the bound.
    if (quiet_ || !loggedFrames_.emplace(frame.mainFrame, frame.url).second) return false;
    platform::logWarn(kPageMessageGateTag,
                      "{}: messages \"{}\" of {} at {} refused (the room loaded a page at {}); later ones of "
                      "this frame are dropped unlogged",
                      page_, message.name, frame.mainFrame ? "the main frame" : "a sub-frame",
                      loggedOriginOf(frame.url),
                      origin_.empty() ? "no web address" : loggedOriginOf(origin_));
    // The 32nd distinct refused frame still gets its own line, followed by this closing one.
    if (loggedFrames_.size() >= kLoggedFramesBound) {
        quiet_ = true;
        platform::logWarn(kPageMessageGateTag, "{}: {} frames refused; further ones are dropped unlogged",
                          page_, loggedFrames_.size());
    }
    return false;
}

// ---- Several pages ---------------------------------------------------------------------------------

PageMessageGates::Entry& PageMessageGates::entryOf(const platform::WebView& web) {
    // Expired entries go first because a new web view may be allocated at an old one's address and
    // would otherwise inherit its gate and origin.
    std::erase_if(entries_, [](const Entry& e) { return e.web.expired(); });
    const platform::View* key = &web;
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
    if (it != entries_.end()) return *it;
    // The web view has to be owned by a shared_ptr; otherwise the weak pointer is expired from the
    // start and the next call erases the entry. The returned reference holds only until the next
    // entryOf().
    entries_.push_back({web.weak_from_this(), key, PageMessageGate(page_)});
    return entries_.back();
}

void PageMessageGates::loaded(const platform::WebView& web, std::string_view address) {
    entryOf(web).gate.loaded(address);
}

bool PageMessageGates::admits(const platform::WebView& web, const platform::ScriptMessage& message) {
    // An unknown web view gets a fresh gate with no origin: it refuses, and it remembers which
    // frames were logged.
    return entryOf(web).gate.admits(message);
}

}  // namespace orvi
