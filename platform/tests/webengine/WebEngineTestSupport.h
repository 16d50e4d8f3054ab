// What the web engine tests record of a web view: its navigation callbacks as short lines and the
// messages its page posts.
#pragma once

#include "platform/web/WebView.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Each callback adds one line, a word and then the URL or error code, so comparing the whole
// vector checks the order of the calls as well as their arguments. Nothing here resets itself: a
// test clears events between steps, and error keeps the latest failure even after that.
struct NavEvents : NavigationDelegate {
    std::vector<std::string> events;
    std::optional<WebError> error;
    void webViewDidStartProvisionalNavigation(WebView&, const Navigation& n) override {
        events.push_back("start " + n.url);
    }
    void webViewDidCommitNavigation(WebView&, const Navigation& n) override {
        events.push_back("commit " + n.url);
    }
    void webViewDidFinishNavigation(WebView&, const Navigation& n) override {
        events.push_back("finish " + n.url);
    }
    void webViewDidFailProvisionalNavigation(WebView&, const Navigation&, const WebError& e) override {
        events.push_back("failProvisional " + std::to_string(e.code));
        error = e;
    }
    void webViewDidFailNavigation(WebView&, const Navigation&, const WebError& e) override {
        events.push_back("fail " + std::to_string(e.code));
        error = e;
    }
    void webViewWebContentProcessDidTerminate(WebView&) override { events.push_back("terminated"); }
    // Matches the start of a line, so has("start") finds "start " followed by any URL. For the
    // same reason has("fail") is also true for a "failProvisional" line; has("fail ") with the
    // space tells them apart.
    bool has(const std::string& prefix) const {
        for (const auto& e : events)
            if (e.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

struct MessageLog : ScriptMessageHandler {
    std::vector<ScriptMessage> got;
    void userContentController(UserContentController&, const ScriptMessage& m) override { got.push_back(m); }
};

}  // namespace platform
