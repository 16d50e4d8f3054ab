// Shared by the app shell's tests: the loopback API service as the API host, a reachable network,
// the device's preferred language, a main bundle with another build number, a stored session, the
// application launched with its delegate, and questions about the window (its root, its texts).
#pragma once

#include "app/common/OVNavigationController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/Login4ViewController.h"
#include "app/shell/OVTabBarController.h"
#include "foundation/session/NSObject+Archive.h"
#include "foundation/session/RootClass.h"
#include "platform/core/Log.h"
#include "platform/net/Reachability.h"
#include "platform/net/Settings.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvi::test {

// The main bundle's resources seen through another folder while the object lives, with another
// build number in its Info.json.
class TestBundle {
public:
    explicit TestBundle(const std::string& build) {
        namespace fs = std::filesystem;
        const fs::path real = platform::Bundle::mainBundle().bundlePath();
        std::string tmpl = (fs::temp_directory_path() / "orvi-bundle-XXXXXX").string();
        if (mkdtemp(tmpl.data())) dir_ = tmpl;
        std::error_code ec;
        for (auto& entry : fs::directory_iterator(real, ec))
            if (entry.path().filename() != "Info.json")
                fs::create_symlink(entry.path(), dir_ / entry.path().filename(), ec);
        auto info = platform::Bundle::mainBundle().infoDictionary();
        info["CFBundleVersion"] = build;
        std::ofstream(dir_ / "Info.json") << info.dump();
        platform::Bundle::setMainBundlePath(dir_.string());
    }
    ~TestBundle() {
        platform::Bundle::setMainBundlePath("");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TestBundle(const TestBundle&) = delete;
    TestBundle& operator=(const TestBundle&) = delete;

private:
    std::filesystem::path dir_;
};

inline platform::UserDefaults& defaults() {
    return platform::UserDefaults::standardUserDefaults();
}

// The device's first preferred language.
inline void setPreferredLanguage(const std::string& language) {
    defaults().setObject(platform::Json::array({language}), "AppleLanguages");
}

inline std::string archivePath() {
    return Archive::archivePath(RootClass::kArchiveName);
}
inline bool archiveExists() {
    return platform::FileManager::fileExists(archivePath());
}

// A stored session of user 10001, with or without a device.
inline void storeSession(bool withDevice) {
    RootClass session;
    session.token = "tok-stored";
    if (withDevice) session.device = "device-stored";
    session.user_id = "10001";
    session.user_phone_num = "13800000000";
    RootClass::adepte(session);
    ASSERT_TRUE(session.saveRoot());
}

// Forgets what a launch stored (the user defaults stay one object for the process): the keys of
// start-up and sign-in, and the session archive.
inline void forgetInstallation() {
    for (const char* key : {"Version", "firstLaunch", "firstLogin5", "firstLC", "appLanguage",
                            "AppleLanguages", "UserDefaultPhoneNum"})
        defaults().removeObjectForKey(key);
    RootClass::deleteRoot();
}

// Past the guide: the build seen before and the guide passed.
inline void pastTheGuide() {
    defaults().setObject(int64_t(1), "Version");
    defaults().setBool(true, "firstLaunch");
    defaults().setBool(true, RootClass::kFirstLoginKey);
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        api.useAsApiBase();
        platform::Settings::shared().set("app", "networkProbeHost", "127.0.0.1");
        platform::Reachability::shared().inject(platform::ReachabilityFlags::wifi());
        setPreferredLanguage("zh-Hans-CN");
    }
    void TearDown() override { platform::Reachability::shared().clearInjection(); }

    std::shared_ptr<AppDelegate> launch() {
        delegate = std::make_shared<AppDelegate>();
        EXPECT_TRUE(platform::Application::shared().launch(delegate));
        return delegate;
    }
    std::shared_ptr<platform::Window> window() const { return platform::Window::keyWindow(); }
    std::shared_ptr<platform::ViewController> root() const {
        auto w = window();
        return w ? w->rootViewController() : nullptr;
    }
    std::shared_ptr<OVTabBarController> tabBar() const {
        return std::dynamic_pointer_cast<OVTabBarController>(root());
    }
    std::shared_ptr<Login4ViewController> signIn() const {
        auto nav = std::dynamic_pointer_cast<OVNavigationController>(root());
        return nav ? std::dynamic_pointer_cast<Login4ViewController>(nav->topViewController()) : nullptr;
    }
    void switchRoot(const std::string& object) {
        platform::NotificationCenter::defaultCenter().post("changeRootViewController", object);
    }
    // Texts of the HUDs on the key window, bottom to top.
    std::vector<std::string> windowTexts() const {
        std::vector<std::string> texts;
        if (auto w = window())
            for (auto& hud : platform::ProgressHUD::HUDsForView(*w)) texts.push_back(hud->labelText());
        return texts;
    }

    platform::ScopedLogCapture logs;
    loopback::ApiService api;
    std::shared_ptr<AppDelegate> delegate;
};

}  // namespace orvi::test
