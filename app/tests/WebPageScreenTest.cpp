// The web page screen: its title, the loading bar following the page, alerts and messages, the
// observation removed once, and the screen freed after it closes; the registration's agreement
// title opens it.
#include "app/common/OVWebViewController.h"
#include "app/shell/Regist4ViewController.h"
#include "app/tests/SettingsTestSupport.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/web/WebViewTesting.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

class WebPageTest : public SettingsShellTest {
protected:
    std::shared_ptr<OVWebViewController> openPage(const std::string& url) {
        signInAs(api.account(), "1");
        auto m = mine();
        if (!m) return nullptr;
        auto page = std::make_shared<OVWebViewController>();
        PushVC::pushVC(*m, page);
        page->loadURL(url);
        window()->layoutIfNeeded();
        return page;
    }
};

TEST_F(WebPageTest, BarFollowsTheLoad) {
    auto page = openPage("https://localhost/agreement.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), "用户协议");
    auto web = page->webView();
    auto bar = page->progressView();
    EXPECT_EQ(web->backgroundColor(), Extend::colorWithHexString("f7f7f7"));
    EXPECT_EQ(bar->backgroundColor(), Extend::colorWithHexString("cd3131"));
    // The page fills what shows below the bar (its first lines are not under it); the loading bar
    // runs along its top, 1 point high.
    auto navBar = mineStack()->navigationBar();
    const double below = navBar->convertRectTo(navBar->bounds(), nullptr).maxY();
    const double height = window()->bounds().height();
    EXPECT_EQ(web->convertRectTo(web->bounds(), nullptr), (platform::Rect{0, below, 375, height - below}));
    EXPECT_EQ(bar->convertRectTo(bar->bounds(), nullptr), (platform::Rect{0, below, 375, 1}));
    EXPECT_EQ(bar->alpha(), 0);
    ASSERT_TRUE(loopback::runUntil([&] { return web->isLoading(); }));
    EXPECT_EQ(bar->alpha(), 1);
    ASSERT_TRUE(scripted(web)->simulateProgress(0.5));
    EXPECT_EQ(bar->progress(), 0.5);
    ViewSnapshot shot(*window(), "webpage-loading");
    EXPECT_TRUE(shot.showsOtherThan(bar->convertRectTo({0, 0, 150, 1}, nullptr),
                                    Extend::colorWithHexString("f7f7f7")));
    ASSERT_TRUE(scripted(web)->simulateLoadFinished());
    EXPECT_EQ(bar->alpha(), 0);
    EXPECT_EQ(bar->progress(), 1);
    // A new page brings the bar back.
    page->loadURL("https://localhost/other.html");
    ASSERT_TRUE(loopback::runUntil([&] { return web->isLoading(); }));
    EXPECT_EQ(bar->alpha(), 1);
    EXPECT_EQ(scripted(web)->loads(),
              (std::vector<std::string>{"https://localhost/agreement.html", "https://localhost/other.html"}));
}

TEST_F(WebPageTest, AlertsAndMessagesAndTheEnd) {
    auto page = openPage("https://localhost/agreement.html");
    ASSERT_TRUE(page);
    auto web = page->webView();
    ASSERT_TRUE(loopback::runUntil([&] { return web->isLoading(); }));
    ASSERT_TRUE(scripted(web)->simulateLoadFinished());
    EXPECT_TRUE(*scripted(web)->simulateAlert("hello"));
    EXPECT_EQ(scripted(web)->uncompletedAlerts(), 0);
    EXPECT_TRUE(scripted(web)->simulateScriptMessage("orvi", {{"any", 1}}));
    EXPECT_FALSE(scripted(web)->simulateScriptMessage("orviShare", {{"any", 1}}));

    // Disappearing twice (a swipe back that the user cancels) ends the observation once.
    EXPECT_TRUE(page->isObserving());
    page->viewWillDisappear(false);
    page->viewWillDisappear(false);
    EXPECT_FALSE(page->isObserving());
    EXPECT_EQ(web->loading().observerCount(), 0u);
    EXPECT_EQ(web->estimatedProgress().observerCount(), 0u);

    auto controller = web->configuration()->userContentController;
    std::weak_ptr<OVWebViewController> weak = page;
    page.reset();
    mineStack()->popViewController(false);
    loopback::runUntil([&] { return weak.expired(); }, 1);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(controller->hasHandler("orvi"));
}

TEST_F(WebPageTest, RegistrationAgreementOpensThePage) {
    launch();
    auto login = signIn();
    ASSERT_TRUE(login);
    platform::touch::tap(*login->registBtn());
    auto nav = login->navigationController();
    auto regist = std::dynamic_pointer_cast<Regist4ViewController>(nav->topViewController());
    ASSERT_TRUE(regist);
    window()->layoutIfNeeded();
    platform::touch::tap(*regist->userAgreementBtn());
    auto page = std::dynamic_pointer_cast<OVWebViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(scripted(page->webView())->loads(),
              std::vector<std::string>{OVOutdoorApiManager::shareInstance().agreementURL()});
    EXPECT_FALSE(nav->isNavigationBarHidden());
    // Back on the form, its bar stays as the form wants it.
    platform::touch::tap(*platform::backItemButton(page->navigationItem().leftBarButtonItem()));
    EXPECT_EQ(nav->topViewController(), regist);
}

}  // namespace
}  // namespace orvi::test
