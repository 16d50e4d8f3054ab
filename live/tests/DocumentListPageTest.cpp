// The document list pop-up: where its page begins on notched and other devices, the spinner while
// the page loads, every page message relayed and then closing the list, alerts, taps on the page
// and above it, and the list freed with its "orvi" handler gone.
#include "foundation/tools/UIColor+Extend.h"
#include "live/board/OVWebPPTListView.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Device.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/web/WebViewTesting.h"
#include "ui/tests/PopupFixture.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Json;
using platform::Rect;

// Screen and device are shared by the whole process, so they are reset after each test; otherwise
// a later test would run on the last model and size set here.
struct DocumentListPageTest : orvi::PopupTest {
    void TearDown() override {
        platform::Screen::main().reset();
        platform::Device::current().reset();
        PopupTest::TearDown();
    }
    // A landscape screen of that size, as the room shows it.
    static void landscape(const char* modelIdentifier, platform::Size size) {
        // Sizes are given as the room sees them and swapped for the portrait setting: 896 × 414 is
        // stored as 414 × 896 and then turned to landscape.
        platform::Device::current().setModelIdentifier(modelIdentifier);
        platform::Screen::main().setPortraitSize({size.height, size.width}, 2);
        platform::Screen::main().setOrientation(platform::InterfaceOrientation::LandscapeRight);
    }
};

TEST_F(DocumentListPageTest, PageBeginsASeventhOfTheBoardAreaBelowItsTop) {
    // The first two models take a seventh of the full height: 414 / 7 ≈ 59.1. The others take it
    // from a 16:9 board as wide as the screen and centred down: on 1024 × 768 the board is 576
    // high with 96 above it, so the page begins at 82.3 + 96 ≈ 178.3.
    struct Case {
        const char* model;  // "iPhone XR", "iPhone X", an iPhone 8, an iPad
        platform::Size screen;
        double top;
    } cases[] = {{"iPhone11,8", {896, 414}, 414.0 / 7},
                 {"iPhone10,3", {812, 375}, 375.0 / 7},
                 {"iPhone10,1", {667, 375}, 667 * 9.0 / 16 / 7 + (375 - 667 * 9.0 / 16) / 2},
                 {"iPad7,5", {1024, 768}, 576.0 / 7 + 96}};
    for (const auto& c : cases) {
        landscape(c.model, c.screen);
        auto list = OVWebPPTListView::create();
        list->showInView(window);
        advance(0.3);
        EXPECT_EQ(list->frame(), (Rect{{0, 0}, c.screen})) << c.model;
        const Rect web = list->webView()->frame();
        EXPECT_NEAR(web.y(), c.top, 1e-9) << c.model;
        EXPECT_EQ(web.x(), 0);
        EXPECT_EQ(web.width(), c.screen.width);
        // Whatever the top offset is, the page reaches down to the bottom edge of the screen.
        EXPECT_NEAR(web.maxY(), c.screen.height, 1e-9);
        // The spinner is centred on the whole screen, not on the page: half of its 45 points is
        // 22.5.
        EXPECT_EQ(list->activity()->frame(),
                  (Rect{c.screen.width / 2 - 22.5, c.screen.height / 2 - 22.5, 45, 45}));
        // The list has to be gone before the next case changes the screen under it.
        list->hidden();
        advance(0.3);
    }
    landscape("iPhone11,8", {896, 414});
    EXPECT_NEAR(OVWebPPTListView::webViewTopOffset(), 59.1, 0.05);
    landscape("iPhone10,1", {667, 375});
    // A 667-point width gives a board of 375.19, slightly higher than the screen, so the centring
    // term is −0.09: 53.6 − 0.09 ≈ 53.5.
    EXPECT_NEAR(OVWebPPTListView::webViewTopOffset(), 53.5, 0.05);
}

TEST_F(DocumentListPageTest, WebViewAndSpinnerLookAndLoading) {
    landscape("iPhone11,8", {896, 414});
    auto list = OVWebPPTListView::create();
    auto web = list->webView();
    EXPECT_EQ(list->subviews(), (std::vector<std::shared_ptr<platform::View>>{web, list->activity()}));
    EXPECT_EQ(web->backgroundColor(), platform::Color::black());
    EXPECT_EQ(web->contentMode(), platform::ContentMode::ScaleAspectFit);
    // The list is itself the page's UI delegate, which is how the page's alerts reach it. The cast
    // gives both pointers the same type for the comparison.
    EXPECT_EQ(web->uiDelegate().get(), static_cast<platform::UIDelegate*>(list.get()));
    EXPECT_EQ(web->configuration()->userContentController->handlerNames(), std::vector<std::string>{"orvi"});
    auto& spin = *list->activity();
    EXPECT_DOUBLE_EQ(spin.lineWidth(), 1);
    EXPECT_DOUBLE_EQ(spin.duration(), 1.0);
    EXPECT_EQ(spin.tintColor(), Extend::colorWithHexString("cd3131", 0.9));

    list->showInView(window);
    advance(0.3);
    const std::string address =
        "https://api.test/client_cdn/h5/document_list.m.html?login_id=7&course_chapter_id=9";
    list->setContentUrl(address);
    EXPECT_EQ(list->contentUrl(), address);
    // Runs what setting the address may have left on the main loop before the loads are read.
    platform::RunLoop::main().drain();
    EXPECT_EQ(scripted(web)->loads(), std::vector<std::string>{address});
    EXPECT_TRUE(spin.isAnimating());
    advance(0.6);  // the arc grows as it turns
    orvi::ViewSnapshot shot(*window, "document-list-loading");
    EXPECT_TRUE(shot.showsContent(spin));
    scripted(web)->simulateLoadFinished();
    EXPECT_FALSE(spin.isAnimating());

    // A page that fails to load leaves the list empty and stops the spinner.
    list->setContentUrl("https://api.test/gone");
    platform::RunLoop::main().drain();
    EXPECT_TRUE(spin.isAnimating());
    scripted(web)->simulateFailProvisional(platform::WebError::url(-1004, "could not connect"));
    EXPECT_FALSE(spin.isAnimating());
    // A failed load does not close the list.
    EXPECT_TRUE(list->isShowing());
}

TEST_F(DocumentListPageTest, EveryMessageIsRelayedThenClosesAndFreesTheList) {
    // An object with content, an empty one, a text, a number, an array and null: the relay must
    // pass each on unchanged and close, without looking at the shape of the body.
    const Json bodies[] = {
        Json::parse(R"({"orviOpenFile":{"name":"第一课","type":"ppt","url":"https://doc.test/1"}})"),
        Json::object(),
        Json("orviOpenFile"),
        Json(5),
        Json::array({1, 2}),
        Json(nullptr),
    };
    for (const Json& body : bodies) {
        auto list = OVWebPPTListView::create();
        auto web = list->webView();
        // The block refers to this weak pointer and not to `list`, so that it does not keep the
        // list alive. Afterwards the same pointer shows whether the list has been freed.
        std::weak_ptr<OVWebPPTListView> weak = list;
        std::vector<Json> relayed;
        list->setScriptMessageBlock([&](OVWebPPTListView& from, const std::shared_ptr<platform::WebView>& w,
                                        platform::UserContentController& controller,
                                        const platform::ScriptMessage& m) {
            EXPECT_EQ(&from, weak.lock().get());
            EXPECT_EQ(w, web);
            EXPECT_EQ(&controller, web->configuration()->userContentController.get());
            EXPECT_EQ(m.name, "orvi");
            relayed.push_back(m.body);
        });
        list->showInView(window);
        advance(0.3);
        // The list hears the page it loaded.
        list->setContentUrl("https://doc.test/list.html");
        platform::RunLoop::main().drain();
        ASSERT_TRUE(scripted(web)->simulateLoadFinished());
        // With the test's own reference gone, closing is what must free the list.
        list.reset();  // the window holds it now
        ASSERT_TRUE(scripted(web)->simulateScriptMessage("orvi", body)) << body.dump();
        platform::RunLoop::main().drain();
        // One message gives exactly one relay, with the body as the page sent it.
        EXPECT_EQ(relayed, std::vector<Json>{body});
        advance(0.3);
        EXPECT_TRUE(weak.expired()) << body.dump();
        EXPECT_TRUE(window->subviews().empty());
        // The test still holds the web view, so its configuration can be examined after the list
        // is gone. With the handler removed, a late message finds no receiver and is turned down.
        EXPECT_FALSE(web->configuration()->userContentController->hasHandler("orvi"));
        EXPECT_FALSE(scripted(web)->simulateScriptMessage("orvi", body));
    }
}

TEST_F(DocumentListPageTest, AMessageWithoutABlockStillClosesTheList) {
    auto list = OVWebPPTListView::create();
    list->showInView(window);
    advance(0.3);
    list->setContentUrl("https://doc.test/list.html");
    platform::RunLoop::main().drain();
    ASSERT_TRUE(scripted(list->webView())->simulateLoadFinished());
    // No block was set, so closing must not depend on someone receiving the message.
    ASSERT_TRUE(scripted(list->webView())->simulateScriptMessage("orvi", {{"other", 1}}));
    platform::RunLoop::main().drain();
    advance(0.3);
    EXPECT_EQ(list->superview(), nullptr);
}

TEST_F(DocumentListPageTest, AlertsCompleteAtOnceThenShowTheNotice) {
    auto list = OVWebPPTListView::create();
    list->showInView(window);
    advance(0.3);
    auto done = scripted(list->webView())->simulateAlert("列表已更新");
    platform::RunLoop::main().drain();
    // The flag is set once the alert's completion has been called. A page's script stands still
    // during an alert, so the completion must not wait for the notice to fade.
    EXPECT_TRUE(*done);
    EXPECT_EQ(scripted(list->webView())->uncompletedAlerts(), 0);
    // The notice is looked up on the window, not on the list.
    auto hud = platform::ProgressHUD::HUDForView(*window);
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText(), "alert message 列表已更新");
    EXPECT_TRUE(list->isShowing());  // an alert does not close the list
}

// A tap on the page is the page's: the list stays until the page answers (a row it has converted
// first, or an alert). A tap on the dimmed band above the page closes the list.
TEST_F(DocumentListPageTest, ATapOnThePageKeepsTheListATapAboveItClosesIt) {
    landscape("iPhone8,1", {667, 375});
    auto list = OVWebPPTListView::create();
    list->showInView(window);
    advance(0.3);
    // Taps are given in window points, so the page's rectangle is converted to the window first.
    const auto page = list->webView()->convertRectTo(list->webView()->bounds(), window.get());
    // There must be a band above the page, or the second tap, at half its height, would land on
    // the page. With 667 × 375 the band is about 53.5 high and the tap falls near 26.8.
    ASSERT_GT(page.y(), 10);
    // The tap returns the view that was hit, which shows that the page received it and not the
    // dimmed area behind.
    EXPECT_EQ(platform::touch::tap(*window, {page.midX(), page.midY()}), list->webView());
    advance(0.3);
    EXPECT_TRUE(list->isShowing());
    platform::touch::tap(*window, {page.midX(), page.y() / 2});
    advance(0.3);
    EXPECT_EQ(list->superview(), nullptr);
}

}  // namespace
