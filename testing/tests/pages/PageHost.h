// What the hosted-page tests share: the board's size, a request, the page's side as the room
// hears it, and a fixture with the API service as the app's and a board page web view on chromium.
#pragma once

#include "live/board/BoardPageMessage.h"
#include "live/board/PageWebView.h"
#include "platform/net/HttpClient.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"

#include <gtest/gtest.h>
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

// The answer of `web`'s page to `script`, or null when it failed.
inline platform::Json evaluate(const std::shared_ptr<platform::WebView>& web, const std::string& script) {
    // The completion holds what it writes: a wait that runs out leaves it to a late answer.
    auto out = std::make_shared<std::optional<platform::Json>>();
    web->evaluateJavaScript(
        script, [out](const std::optional<platform::Json>& r, const std::optional<platform::WebError>& e) {
            *out = e ? platform::Json() : r.value_or(platform::Json());
        });
    EXPECT_TRUE(loopback::runUntil([&] { return out->has_value(); }, 15)) << script;
    return out->value_or(platform::Json());
}

// The page's side as the room hears it: every body posted to "orvi", and its navigation.
struct PageHost : platform::ScriptMessageHandler, platform::NavigationDelegate {
    std::vector<platform::Json> bodies;
    bool finished = false;
    std::optional<platform::WebError> error;
    void userContentController(platform::UserContentController&, const platform::ScriptMessage& m) override {
        bodies.push_back(m.body);
    }
    void webViewDidFinishNavigation(platform::WebView&, const platform::Navigation&) override {
        finished = true;
    }
    void webViewDidFailProvisionalNavigation(platform::WebView&, const platform::Navigation&,
                                             const platform::WebError& e) override {
        error = e;
    }
    void webViewDidFailNavigation(platform::WebView&, const platform::Navigation&,
                                  const platform::WebError& e) override {
        error = e;
    }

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

class HostedPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setWebEngine(platform::WebEngineKind::Chromium);
        api.useAsApiBase();
        loopback::trustServer(api.server());
        root = platform::View::create(platform::Rect{0, 0, kWidth, kHeight});
        host = std::make_shared<PageHost>();
        web = board::makePageWebView(host, "orvi", nullptr, host);
        web->setFrame(platform::Rect{0, 0, kWidth, kHeight});
        root->addSubview(web);
    }
    void TearDown() override { platform::stopChromium(); }

    platform::Json eval(const std::string& script) { return evaluate(web, script); }
    // The status `url` is answered with (a reply outside 2xx arrives as a failure keeping it).
    int status(const std::string& url) {
        platform::HttpClient client;
        std::optional<platform::HttpResult> got;
        client.get(url, [&](platform::HttpResult r) { got = std::move(r); });
        EXPECT_TRUE(loopback::runUntil([&] { return got.has_value(); })) << url;
        if (!got) return 0;
        return got->ok() ? got->value().status : got->error().status;
    }

    loopback::ApiService api;
    std::shared_ptr<platform::View> root;
    std::shared_ptr<PageHost> host;
    std::shared_ptr<platform::WebView> web;
};

}  // namespace orvi::pagetest
