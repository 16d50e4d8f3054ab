// Shared by the home and course tests: the loopback API as the service with its account signed in
// (user 10001), the Chinese texts, WeChat and QQ installed with empty records, a key window whose
// root is a tab bar of two navigation stacks, and the texts shown on a view or on the window.
#pragma once

#include "app/common/OVChangeLogoManager.h"
#include "foundation/session/RootClass.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/QQApi.h"
#include "platform/device/WeChat.h"
#include "platform/net/Settings.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTesting.h"
#include "sdk/OrviLoginManager.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace orvi::test {

// Whether an image is the app's picture of that name (same pixels).
inline bool isNamedImage(const std::shared_ptr<platform::Image>& image, const char* name) {
    auto named = platform::Image::named(name);
    return image && named && image->pngData() == named->pngData();
}

class HomeFixture : public ::testing::Test {
protected:
    using Api = loopback::ApiService;

    void SetUp() override {
        api.useAsApiBase();
        platform::UserDefaults::standardUserDefaults().setObject("zh-Hans", "appLanguage");
        OVChangeLogoManager::shareInstance().setIsChange(false);
        storeSession("1");
        platform::WXApi::reset();
        platform::WXApi::setWXAppInstalled(true);
        platform::QQApiInterface::reset();
        platform::QQApiInterface::setQQInstalled(true);
        OrviLoginManager::sharedInstance().resetForTesting();
        window = platform::Window::create();
        window->makeKeyAndVisible();
        tabs = std::make_shared<platform::TabBarController>();
        homeNav = platform::NavigationController::create(std::make_shared<platform::ViewController>());
        otherNav = platform::NavigationController::create(std::make_shared<platform::ViewController>());
        tabs->setViewControllers({homeNav, otherNav});
        window->setRootViewController(tabs);
        for (const char* name :
             {"TeacherDetailList", "roomRefesh", "CloseSearchVC", "OrderVC", "CourseLiset "})
            observers.push_back(platform::NotificationCenter::defaultCenter().addObserverForName(
                name, {}, nullptr, [this](const platform::Notification& n) { posted.push_back(n.name); }));
    }
    void TearDown() override {
        for (auto token : observers) platform::NotificationCenter::defaultCenter().removeObserver(token);
        platform::WXApi::reset();
        platform::QQApiInterface::reset();
    }

    // The signed-in account, with its number type ("0": a sub-account).
    void storeSession(const std::string& numType) {
        RootClass session;
        session.token = api.account().token;
        session.device = "device-1";
        session.user_id = api.account().userId;
        session.user_nickname = api.account().nickname;
        session.user_phone_num = api.account().phone;
        session.num_type = numType;
        RootClass::adepte(session);
        ASSERT_TRUE(session.saveRoot());
    }

    // Pushes a screen on the second tab's stack (selected) and lets it appear.
    void show(const std::shared_ptr<platform::ViewController>& screen) {
        tabs->setSelectedIndex(1);
        otherNav->pushViewController(screen, false);
        window->layoutIfNeeded();
        loopback::settle(0.05);
    }
    // Pushes a web page over an empty screen of the second tab and finishes its first load.
    template <class Page>
    std::shared_ptr<Page> pushLoadedPage(std::shared_ptr<Page> page) {
        show(std::make_shared<platform::ViewController>());
        otherNav->pushViewController(page, false);
        window->layoutIfNeeded();
        settle(0.05);
        scripted(page->webView())->simulateLoadFinished();
        return page;
    }
    // Pumps the run loop for a while (animations, replies already on their way).
    static void settle(double seconds = 0.4) { loopback::settle(seconds); }

    // The second tab's bar opaque, as the app's navigation stacks make theirs.
    void opaqueBar() { otherNav->navigationBar()->setTranslucent(false); }
    // A page loading (at 0.6) shows its progress bar right below the (opaque) navigation bar, in
    // the window, and its web view starts there too; written to `snapshot`.
    void expectLoadingBelowTheBar(platform::WebView& web, const platform::ProgressView& bar,
                                  const char* snapshot) {
        web.reload();
        settle(0.05);
        scripted(web)->simulateProgress(0.6);
        window->layoutIfNeeded();
        auto navBar = otherNav->navigationBar();
        const double barBottom = navBar->convertRectTo(navBar->bounds(), window.get()).maxY();
        const auto shown = bar.convertRectTo(bar.bounds(), window.get());
        EXPECT_FALSE(bar.isHidden());
        EXPECT_EQ(shown.minY(), barBottom);
        EXPECT_EQ(shown.height(), 1);
        EXPECT_EQ(shown.width(), window->bounds().width());
        EXPECT_EQ(web.convertRectTo(web.bounds(), window.get()).minY(), barBottom);
        ViewSnapshot shot(*window, snapshot);
        EXPECT_EQ(shot.colorAt({shown.minX() + 2, shown.minY() + 0.5}), *platform::Color::fromHex("cd3131"));
        EXPECT_TRUE(scripted(web)->simulateLoadFinished());
        EXPECT_TRUE(bar.isHidden());
    }

    static std::vector<std::string> texts(platform::View& view) {
        std::vector<std::string> out;
        for (auto& hud : platform::ProgressHUD::HUDsForView(view))
            if (!hud->labelText().empty()) out.push_back(hud->labelText());
        return out;
    }
    std::vector<std::string> windowTexts() const { return texts(*window); }
    size_t requestsTo(const char* path) { return api.server().requestsTo(path).size(); }
    platform::Json lastBody(const char* path) {
        auto requests = api.server().requestsTo(path);
        return requests.empty() ? platform::Json() : requests.back().json().value_or(platform::Json());
    }
    // Waits for a request to `path` beyond `before` and for its reply to be handled.
    bool waitForRequest(const char* path, size_t before) {
        const bool sent = loopback::runUntil([&] { return requestsTo(path) > before; });
        settle(0.2);
        return sent;
    }

    platform::ScopedLogCapture logs;
    Api api;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::TabBarController> tabs;
    std::shared_ptr<platform::NavigationController> homeNav, otherNav;
    std::vector<platform::NotificationCenter::Token> observers;
    std::vector<std::string> posted;
};

}  // namespace orvi::test
