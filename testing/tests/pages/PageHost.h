// What the hosted-page tests share: the board's size, a request, and the page's side as the room
// hears it.
#pragma once

#include "live/board/BoardPageMessage.h"
#include "platform/web/WebView.h"

#include <optional>
#include <string>
#include <vector>

namespace orvi::pagetest {

constexpr double kWidth = 480;
constexpr double kHeight = 270;

inline platform::UrlRequest request(std::string url) {
    platform::UrlRequest r;
    r.url = std::move(url);
    return r;
}

// The page's side as the room hears it: every body posted to "orvi", and its navigation.
struct PageHost : platform::ScriptMessageHandler, platform::NavigationDelegate {
    std::vector<platform::Json> bodies;
    bool finished = false;
    std::optional<platform::WebError> error;
    void userContentController(platform::UserContentController&, const platform::ScriptMessage& m) override {
        bodies.push_back(m.body);
    }
    void webViewDidFinishNavigation(platform::WebView&, const platform::Navigation&) override { finished = true; }
    void webViewDidFailProvisionalNavigation(platform::WebView&, const platform::Navigation&, const platform::WebError& e) override {
        error = e;
    }
    void webViewDidFailNavigation(platform::WebView&, const platform::Navigation&, const platform::WebError& e) override { error = e; }

    // The entries of every body posted so far, read as `page` reads them.
    std::vector<board::PageMessageEntry> entries(board::BoardPage page, size_t from = 0) const {
        std::vector<board::PageMessageEntry> all;
        for (size_t i = from; i < bodies.size(); ++i)
            for (auto& e : board::decodePageMessage(bodies[i], page)) all.push_back(std::move(e));
        return all;
    }
    bool has(board::BoardPage page, board::PageMessageEntry::Key key, size_t from = 0) const {
        for (const auto& e : entries(page, from))
            if (e.key == key) return true;
        return false;
    }
};

}  // namespace orvi::pagetest
