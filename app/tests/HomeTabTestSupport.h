// Shared by the home tab's tests (HomeTab…, Gate…, RowTools…): the loopback API as the service with
// its account signed in (user 10001) and a class table, a reachable network, the Chinese texts, a
// connection manager the test sets (connected or not, connects that succeed or fail, listeners),
// an exit hook that records, and a key window whose root is a tab bar with the home tab first.
#pragma once

#include "app/common/OVChangeLogoManager.h"
#include "app/common/OVNavigationController.h"
#include "app/home/OVV53RoomViewController.h"
#include "app/shell/AppDelegate.h"
#include "foundation/session/RootClass.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/Reachability.h"
#include "platform/net/Settings.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Refresh.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvi::test {

// The SDK's connection manager as the home tab sees it: its state is the test's; a connect is
// recorded and answered at once with success (the manager then reports connected) or with the
// SDK's error text.
class HomeTabConnect : public ConnectManagerDelegate {
public:
    bool connected = true;
    bool connecting = false;
    bool failConnects = false;
    std::vector<std::string> connects;  // the user ids connected with
    std::vector<std::shared_ptr<orvi::ManagerListener>> listeners;

    void connect(const std::string& userId, const std::string&, std::shared_ptr<Receipt<>> receipt) override {
        connects.push_back(userId);
        if (failConnects) {
            receipt->onError(R"({"errorcode":-50,"errormsg":"connect failed"})");
        } else {
            connected = true;
            receipt->onSuccess();
        }
    }
    void disconnect() override { connected = false; }
    bool isConnect() const override { return connected; }
    bool isConnecting() const override { return connecting; }
    std::shared_ptr<Session> getSession() const override { return nullptr; }
    std::vector<std::string> getServerArr() const override { return {}; }
    void changeServer(const std::string&) override {}
    void addDelegate(std::shared_ptr<orvi::ManagerListener> l) override {
        if (std::find(listeners.begin(), listeners.end(), l) == listeners.end()) listeners.push_back(l);
    }
    void removeDelegate(const std::shared_ptr<orvi::ManagerListener>& l) override {
        std::erase(listeners, l);
    }
    void clearDelegate() override { listeners.clear(); }
};

class HomeTabFixture : public ::testing::Test {
protected:
    using Api = loopback::ApiService;

    void SetUp() override {
        api.useAsApiBase();
        platform::Settings::shared().set("app", "networkProbeHost", "127.0.0.1");
        platform::Reachability::shared().inject(platform::ReachabilityFlags::wifi());
        platform::UserDefaults::standardUserDefaults().setObject("zh-Hans", "appLanguage");
        OVChangeLogoManager::shareInstance().setIsChange(false);
        connect = std::make_shared<HomeTabConnect>();
        OrviSDKManager::setConnectManager(connect);
        platform::Application::shared().setExitHook([this](int status) { exits.push_back(status); });
        delegate = std::make_shared<AppDelegate>();
        platform::Application::shared().setDelegate(delegate);
        storeSession(1, 1);
        window = platform::Window::create();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        platform::Reachability::shared().clearInjection();
        OrviSDKManager::setConnectManager(nullptr);
        platform::Application::shared().reset();
    }

    // The signed-in account with its number type (0: a sub-account) and window flag.
    void storeSession(int64_t numType, int32_t windowFlag) {
        RootClass session;
        session.token = api.account().token;
        session.device = "device-1";
        session.user_id = api.account().userId;
        session.user_nickname = api.account().nickname;
        session.num_type = std::to_string(numType);
        session.user_extends = fmt::format(R"({{"user_intro":"","window_flag":{}}})", windowFlag);
        RootClass::adepte(session);
        ASSERT_TRUE(session.saveRoot());
    }

    // A class of the account's table (the newest is listed first).
    void addClass(const std::string& title, platform::Json extra = platform::Json::object()) {
        platform::Json record = {{"course_chapter_title", title},
                                 {"course_chapter_start_time", 1798761600},
                                 {"course_chapter_end_time", 1798765200},
                                 {"speaker_user_name", "Teacher"},
                                 {"speaker_user_num", "13800000000"},
                                 {"course_create_user_num", "13800000000"},
                                 {"role", "1"}};
        for (auto& [k, v] : extra.items()) record[k] = v;
        api.addClass(api.account().userId, record);
    }
    void addClasses(int n) {
        for (int i = 0; i < n; ++i) addClass("Class " + std::to_string(i + 1));
    }

    // The tab bar with the home tab first, shown; waits for the first page unless told not to.
    std::shared_ptr<OVV53RoomViewController> open(bool waitForPage = true) {
        home = std::make_shared<OVV53RoomViewController>();
        homeNav = OVNavigationController::create(home);
        otherNav = platform::NavigationController::create(std::make_shared<platform::ViewController>());
        tabs = std::make_shared<platform::TabBarController>();
        tabs->setViewControllers({homeNav, otherNav});
        window->setRootViewController(tabs);
        window->layoutIfNeeded();
        if (waitForPage) {
            EXPECT_TRUE(loopback::runUntil([&] { return !home->fetching; }));
        }
        settle(0.1);
        return home;
    }
    static void settle(double seconds = 0.4) { loopback::settle(seconds); }

    size_t requestsTo(const char* path) { return api.server().requestsTo(path).size(); }
    std::vector<platform::Json> bodies(const char* path) {
        std::vector<platform::Json> out;
        for (auto& r : api.server().requestsTo(path)) out.push_back(r.json().value_or(platform::Json()));
        return out;
    }
    bool waitForRequests(const char* path, size_t count) {
        const bool sent = loopback::runUntil([&] { return requestsTo(path) >= count; });
        settle(0.2);
        return sent;
    }
    // The view with that identifier in the tree under `root`, depth first.
    static std::shared_ptr<platform::View> findById(platform::View& root, const std::string& id) {
        for (auto& v : root.subviews()) {
            if (v->identifier() == id) return v;
            if (auto found = findById(*v, id)) return found;
        }
        return nullptr;
    }
    static std::vector<std::string> texts(platform::View& view) {
        std::vector<std::string> out;
        for (auto& hud : platform::ProgressHUD::HUDsForView(view))
            if (!hud->labelText().empty()) out.push_back(hud->labelText());
        return out;
    }
    std::vector<std::string> homeTexts() const { return texts(*home->view()); }
    std::vector<std::string> windowTexts() const { return texts(*window); }
    template <class T>
    std::shared_ptr<T> popUp() const {
        for (auto& v : window->subviews())
            if (auto p = std::dynamic_pointer_cast<T>(v)) return p;
        return nullptr;
    }
    std::shared_ptr<platform::RefreshFooter> footer() const { return home->tableView()->refreshFooter(); }

    platform::ScopedLogCapture logs;
    Api api;
    std::shared_ptr<HomeTabConnect> connect;
    std::shared_ptr<AppDelegate> delegate;
    std::vector<int> exits;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::TabBarController> tabs;
    std::shared_ptr<platform::NavigationController> homeNav, otherNav;
    std::shared_ptr<OVV53RoomViewController> home;
};

}  // namespace orvi::test
