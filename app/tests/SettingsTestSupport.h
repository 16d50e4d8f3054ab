// Shared by the tests of the password change, the settings, the about and web pages and the update
// check: a signed-in account of the loopback API, the app launched to its tab bar, the mine tab's
// stack and the screens it opens, the texts of the HUDs, and an SDK connection manager whose link
// a test sets up or down.
#pragma once

#include "app/profile/OVMySettingViewController.h"
#include "app/profile/OVMyViewController.h"
#include "app/profile/OVResetPasswordViewController.h"
#include "app/tests/ShellTestSupport.h"
#include "platform/core/Clock.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchSimulator.h"
#include "sdk/Manager.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace orvi::test {

// A connection manager whose link is up until disconnect() (counted).
class SettingsFakeConnect : public Manager, public ConnectManagerDelegate {
public:
    void connect(const std::string&, const std::string&, std::shared_ptr<Receipt<>>) override {}
    void disconnect() override {
        ++disconnects;
        connected = false;
    }
    bool isConnect() const override { return connected; }
    bool isConnecting() const override { return false; }
    std::shared_ptr<Session> getSession() const override { return nullptr; }
    std::vector<std::string> getServerArr() const override { return {}; }
    void changeServer(const std::string&) override {}
    // Tells every listener that the server ended the session.
    void sessionOff() {
        fanOut<ConnectDelegate>([](ConnectDelegate& d) { d.onSessionOff(); });
    }

    bool connected = true;
    int disconnects = 0;
};

class SettingsShellTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        pastTheGuide();
        for (const char* name : {"MineControllerRefresh", "NotificationOnSessionOff"})
            tokens.push_back(platform::NotificationCenter::defaultCenter().addObserverForName(
                name, {}, nullptr, [this](const platform::Notification& n) { posted.push_back(n.name); }));
    }
    void TearDown() override {
        for (auto token : tokens) platform::NotificationCenter::defaultCenter().removeObserver(token);
        if (platform::Clock::shared().isVirtual()) platform::Clock::shared().useReal();
        ShellTest::TearDown();
    }

    // The account's session, stored as its sign-in would store it ("flag_password" as given).
    void signInAs(const loopback::ApiService::Account& account, std::optional<std::string> flag) {
        RootClass session;
        session.token = account.token;
        session.device = "device-settings";
        session.user_id = account.userId;
        session.user_phone_num = account.phone;
        session.flag_password = std::move(flag);
        RootClass::adepte(session);
        ASSERT_TRUE(session.saveRoot());
        defaults().setObject(account.phone, RootClass::kPhoneNumKey);
    }
    // The launched app's mine tab, shown.
    std::shared_ptr<OVNavigationController> mineStack() {
        if (!delegate) launch();
        if (!tabBar()) switchRoot("TabBarController");
        auto tabs = tabBar();
        if (!tabs) return nullptr;
        tabs->setSelectedIndex(tabs->viewControllers().size() - 1);
        window()->layoutIfNeeded();
        return std::dynamic_pointer_cast<OVNavigationController>(tabs->selectedViewController());
    }
    std::shared_ptr<OVMyViewController> mine() {
        auto nav = mineStack();
        return nav ? std::dynamic_pointer_cast<OVMyViewController>(nav->viewControllers().front()) : nullptr;
    }
    template <class T>
    std::shared_ptr<T> top() {
        auto nav = mineStack();
        window()->layoutIfNeeded();
        return nav ? std::dynamic_pointer_cast<T>(nav->topViewController()) : nullptr;
    }
    std::shared_ptr<OVMySettingViewController> openSettings() {
        auto m = mine();
        if (!m) return nullptr;
        platform::touch::tap(*m->settingBtn());
        return top<OVMySettingViewController>();
    }
    std::shared_ptr<OVResetPasswordViewController> openPassword() {
        auto m = mine();
        if (!m) return nullptr;
        const auto& rows = m->rows();
        const auto at = std::find(rows.begin(), rows.end(), OVMyViewController::Row::Password);
        if (at == rows.end()) return nullptr;
        m->tableView()->tapRow({0, at - rows.begin()});
        return top<OVResetPasswordViewController>();
    }
    // Launches first: the launch sets the SDK up with a manager of its own.
    std::shared_ptr<SettingsFakeConnect> fakeConnect() {
        if (!delegate) launch();
        auto manager = std::make_shared<SettingsFakeConnect>();
        OrviSDKManager::setConnectManager(manager);
        return manager;
    }

    // Texts of the HUDs on a view, bottom to top.
    static std::vector<std::string> hudTexts(platform::View& view) {
        std::vector<std::string> texts;
        for (auto& hud : platform::ProgressHUD::HUDsForView(view))
            if (!hud->labelText().empty()) texts.push_back(hud->labelText());
        return texts;
    }
    static size_t spinners(platform::View& view) {
        size_t n = 0;
        for (auto& hud : platform::ProgressHUD::HUDsForView(view))
            n += hud->mode() == platform::ProgressHUDMode::Indeterminate;
        return n;
    }
    void clearWindowHuds() { platform::ProgressHUD::hideAllHUDsForView(*window(), false); }
    size_t sent(const std::string& path) { return api.server().requestsTo(path).size(); }
    platform::Json lastBody(const std::string& path) {
        return api.server().requestsTo(path).back().json().value_or(platform::Json());
    }

    std::vector<std::string> posted;
    std::vector<platform::NotificationCenter::Token> tokens;
};

}  // namespace orvi::test
