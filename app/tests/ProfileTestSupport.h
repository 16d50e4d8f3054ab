// Shared by the profile screens' tests: the loopback API service as the API host with a signed-in
// session of its account, a key window holding a navigation stack (a plain root screen), pushes
// onto it, the bodies a path received, the texts of the HUDs shown, and the notifications posted.
#pragma once

#include "app/common/OVBaseViewController.h"
#include "app/common/OVNavigationController.h"
#include "app/common/PageRoot.h"
#include "foundation/session/RootClass.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Device.h"
#include "platform/net/Reachability.h"
#include "platform/net/Settings.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/V3_ConnectManager.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvi::test {

class ProfileTest : public ::testing::Test {
protected:
    static constexpr const char* kAuthPath = "/orvi/api/usercenterauth/auth.do";
    static constexpr const char* kCategoryPath = "/orvi/api/usercenterauth/allcategory.do";
    static constexpr const char* kStatePath = "/orvi/api/usercenterauth/userstate.do";
    static constexpr const char* kAuthinfoPath = "/orvi/api/usercenterauth/authinfo.do";
    static constexpr const char* kFeedbackPath = "/orvi/api/feedback.do";

    void SetUp() override {
        api.useAsApiBase();
        platform::Settings::shared().set("app", "networkProbeHost", "127.0.0.1");
        platform::Reachability::shared().inject(platform::ReachabilityFlags::wifi());
        platform::Device::current().setModelIdentifier("iPhone10,3");  // "iPhone X": a notch
        platform::Device::current().setIdiom(platform::DeviceIdiom::Phone);
        signIn();
        window = platform::Window::create();
        window->makeKeyAndVisible();
        root = std::make_shared<OVBaseViewController>();
        nav = OVNavigationController::create(root);
        window->setRootViewController(nav);
        window->layoutIfNeeded();
        for (const char* name : {"MineControllerRefresh", "NotificationOnSessionOff"})
            tokens.push_back(platform::NotificationCenter::defaultCenter().addObserverForName(
                name, {}, nullptr, [this](const platform::Notification& n) { posted.push_back(n.name); }));
    }
    void TearDown() override {
        for (auto token : tokens) platform::NotificationCenter::defaultCenter().removeObserver(token);
        platform::Reachability::shared().clearInjection();
    }

    // The loopback account's session (token "tok-loopback-1", user 10001).
    void signIn() {
        RootClass session;
        session.token = api.account().token;
        session.device = "device-profile";
        session.user_id = api.account().userId;
        RootClass::adepte(session);
        ASSERT_TRUE(session.saveRoot());
    }

    // A stored certification as "authinfo.do" answers it (authType left out when not given).
    static platform::Json certificationRecord(std::optional<int> authType) {
        platform::Json r = {{"organizationName", "橙子学堂"},
                            {"contactName", "张三"},
                            {"categoryId", 3},
                            {"categoryName", "兴趣爱好"},
                            {"area", "北京市北京市东城区"},
                            {"contactPhoneNum", "13912345678"},
                            {"email", "zhang@orvi.cn"}};
        if (authType) r["authType"] = *authType;
        return r;
    }

    template <class T>
    std::shared_ptr<T> push() {
        auto screen = std::make_shared<T>();
        nav->pushViewController(screen, false);
        window->layoutIfNeeded();
        return screen;
    }

    std::vector<platform::Json> bodies(const std::string& path) {
        std::vector<platform::Json> out;
        for (const auto& r : api.server().requestsTo(path))
            out.push_back(r.json().value_or(platform::Json()));
        return out;
    }
    size_t count(const std::string& path) { return api.server().requestsTo(path).size(); }
    bool waitFor(const std::string& path, size_t n) {
        return loopback::runUntil([&] { return count(path) >= n; });
    }
    // Texts of every HUD on screen, oldest first.
    static std::vector<std::string> hudTexts() {
        std::vector<std::string> texts;
        for (auto& hud : platform::ProgressHUD::visibleHUDs())
            if (!hud->labelText().empty()) texts.push_back(hud->labelText());
        return texts;
    }
    static void hideHUDs() {
        for (auto& hud : platform::ProgressHUD::visibleHUDs()) hud->hideAnimated(false);
    }
    // A connection manager of the SDK, made when the SDK is not configured.
    static std::shared_ptr<V3_ConnectManager> connectManager() {
        if (!OrviSDKManager::getConnectManager())
            OrviSDKManager::setConnectManager(V3_ConnectManager::create());
        return std::dynamic_pointer_cast<V3_ConnectManager>(OrviSDKManager::getConnectManager());
    }

    loopback::ApiService api;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<OVBaseViewController> root;
    std::shared_ptr<OVNavigationController> nav;
    std::vector<std::string> posted;
    std::vector<platform::NotificationCenter::Token> tokens;
};

}  // namespace orvi::test
