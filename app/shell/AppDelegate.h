// The application delegate: start-up (the SDK, the live library and the API catalogue configured
// from settings, the reduced variant on, the one-time session migration, the first root), every
// change of the window's root ("changeRootViewController"), the forced log-out after the service
// ended the session ("NotificationOnSessionOff"), the recordings list a live class asks for
// ("NotificationRecordList"), and the last URLs of the app's two schemes.
//
// Roots: the guide on the first launch of every new build; else the tab bar when a session with
// a device is stored, else the sign-in screen in a navigation stack. A switch releases the old
// root whole before the new one is made. Main thread only.
#pragma once

#include "app/shell/OVNavigationController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/device/CrashReporter.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <memory>
#include <optional>
#include <string>

class AppDelegate : public platform::ApplicationDelegate,
                    public platform::CrashReporterDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // The application's delegate when it is an AppDelegate.
    static std::shared_ptr<AppDelegate> shared();

    bool didFinishLaunching(platform::Application& app, const platform::UserInfo& launchOptions) override;

    void setLangueage();
    void handleV4Problem();
    void configureVC();
    void configVC();
    void installChangeRootViewControllerNotification();
    void changeRootViewController(const platform::Notification& n);
    static std::shared_ptr<OVNavigationController> getLoginControllerWithLoginID(
        std::optional<std::string> loginID);
    void logOutRoom();
    void pushRecordListVC(const platform::Notification& n);
    void creatNewRoomView(const platform::Notification& n);
    // The crash report's attachment: the room, the user, the app URLs and the SDK and app logs,
    // with secrets replaced (D1).
    std::optional<std::string> attachmentForException(const std::string& exception) override;

    const std::shared_ptr<platform::Window>& window() const { return window_; }
    // The current root when it is the tab bar or the sign-in stack; nothing under the guide.
    const std::shared_ptr<platform::ViewController>& mainTabBar() const { return mainTabBar_; }
    const std::optional<std::string>& callAppUrl() const { return callAppUrl_; }
    void setCallAppUrl(std::optional<std::string> url) { callAppUrl_ = std::move(url); }
    const std::optional<std::string>& URLShemeUrl() const { return URLShemeUrl_; }
    void setURLShemeUrl(std::optional<std::string> url) { URLShemeUrl_ = std::move(url); }

private:
    void observe(const std::string& name, void (AppDelegate::*handler)(const platform::Notification&));
    void observeSessionOff();

    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::ViewController> mainTabBar_;
    std::optional<std::string> callAppUrl_;
    std::optional<std::string> URLShemeUrl_;
};
