/*
 * Builds web views with makePageWebView for two kinds of host and checks what each host and view
 * ends up with: the delegate roles, the look, and the script messages. Page records message
 * bodies, and NavigatedPage adds the navigation role. Messages are simulated on the web view, and
 * the main run loop is drained before the record is read.
 */
#include "live/board/PageWebView.h"

#include "platform/core/RunLoop.h"
#include "platform/web/WebViewTesting.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

struct Page : platform::ScriptMessageHandler, platform::UIDelegate {
    std::vector<platform::Json> bodies;
    void userContentController(platform::UserContentController&, const platform::ScriptMessage& m) override {
        bodies.push_back(m.body);
    }
};
struct NavigatedPage : Page, platform::NavigationDelegate {};

TEST(PageWebViewTest, TheHostGetsItsRolesAndMessagesWithoutBeingKept) {
    auto host = std::make_shared<NavigatedPage>();
    auto web = orvi::board::makePageWebView(host, "orvi");
    EXPECT_EQ(web->uiDelegate(), host);
    EXPECT_EQ(web->navigationDelegate(), host);
    EXPECT_EQ(web->backgroundColor(), platform::Color::black());
    EXPECT_TRUE(web->isOpaque());
    EXPECT_EQ(web->contentMode(), platform::ContentMode::ScaleAspectFit);
    EXPECT_FALSE(web->scrollView().adjustsContentInsets);
    scripted(web)->simulateScriptMessage("orvi", platform::Json{{"a", 1}});
    platform::RunLoop::main().drain();
    ASSERT_EQ(host->bodies.size(), 1u);
    EXPECT_EQ(host->bodies[0], (platform::Json{{"a", 1}}));

    // The web view keeps the host only weakly; a message after the host went is dropped.
    std::weak_ptr<NavigatedPage> weak = host;
    // This is the test's only strong reference, so expiry on the next line shows that the web view
    // holds none.
    host.reset();
    EXPECT_TRUE(weak.expired());
    scripted(web)->simulateScriptMessage("orvi", platform::Json{{"a", 2}});
    platform::RunLoop::main().drain();

    // A host without the navigation role, and a look of its own.
    auto plain = std::make_shared<Page>();
    auto clear = orvi::board::makePageWebView(
        plain, "orvi",
        {.background = platform::Color::clear(), .opaque = false, .fixedContentInsets = false});
    // Page does not implement NavigationDelegate, so the navigation delegate stays empty here.
    EXPECT_FALSE(clear->navigationDelegate());
    EXPECT_EQ(clear->backgroundColor(), platform::Color::clear());
    EXPECT_FALSE(clear->isOpaque());
    // The expectation is the inverse of the option: fixedContentInsets false leaves the scroll
    // view adjusting its insets.
    EXPECT_TRUE(clear->scrollView().adjustsContentInsets);
    EXPECT_TRUE(clear->configuration()->userContentController->hasHandler("orvi"));
}

}  // namespace
