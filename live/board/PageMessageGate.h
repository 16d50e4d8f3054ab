// Which page messages the room acts on. A web view the room hosts shows the page the room loaded
// into it, and any frame inside that page (an embedded frame of another site, an advertisement)
// can post to the page's handler. The room acts only on messages of the page's main frame while
// that frame is at the origin of the address the room loaded (scheme, host and port); the rest are
// dropped with one log line per frame. A page whose main frame has navigated to another site is
// refused the same way until the room loads an address again.
//
//   gate_.loaded(address);                       // where the room loads a page
//   if (!gate_.admits(message)) return;          // first thing in the page's handler
//
// Main thread only, like the web views.
#pragma once

#include "platform/web/WebView.h"

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvi {

// "scheme://host[:port]" of an address: scheme and host in lower case, user info dropped, the
// scheme's default port left out ("https://A.example:443/x?y" → "https://a.example"). "file://" for a
// file address; "" for a text without a scheme or (other than a file address) without a host.
std::string pageOrigin(std::string_view address);

// The bound on a page's "orviLogger" line in the room's log: a longer line is cut there (on a
// UTF-8 character) and ends with "…(N bytes)".
inline constexpr std::size_t kPageLoggerBytes = 2048;
std::string pageLoggerLine(std::string_view text, std::size_t maxBytes = kPageLoggerBytes);

class PageMessageGate {
public:
    // `page` names the page in the log lines ("whiteboard", "document window" …).
    explicit PageMessageGate(std::string page) : page_(std::move(page)) {}

    // The room loads `address` into the web view: from now on its messages count only from the main
    // frame at that address's origin. The frames refused so far may be logged again.
    void loaded(std::string_view address);
    // Whether the room acts on the message. A refused one is logged the first time its frame posts.
    bool admits(const platform::ScriptMessage& message);

    const std::string& origin() const { return origin_; }

    // The frames a page may have refused and logged before the gate stops logging until the next
    // load: a page that makes frame after frame cannot fill the log.
    static constexpr std::size_t kLoggedFramesBound = 32;

private:
    std::string page_;
    std::string origin_;
    std::set<std::pair<bool, std::string>> loggedFrames_;  // main frame?, address
    bool quiet_ = false;
};

// The gates of several web views (the document windows), each held weakly by its web view.
class PageMessageGates {
public:
    explicit PageMessageGates(std::string page) : page_(std::move(page)) {}

    void loaded(const platform::WebView& web, std::string_view address);
    // False also for a web view the room never loaded a page into.
    bool admits(const platform::WebView& web, const platform::ScriptMessage& message);

private:
    struct Entry {
        std::weak_ptr<const platform::View> web;
        const platform::View* key;
        PageMessageGate gate;
    };
    Entry& entryOf(const platform::WebView& web);

    std::string page_;
    std::vector<Entry> entries_;
};

}  // namespace orvi
