// The application delegate: start-up (the SDK, the live library and the API catalogue configured
// from settings, the reduced variant on, the one-time session migration, the first root), every
// change of the window's root ("changeRootViewController"), the forced log-out after the service
// ended the session ("NotificationOnSessionOff"), the recordings list a live class asks for
// ("NotificationRecordList"), the URLs the system opens the app with (the class-entry and call-app
// schemes, WeChat's and QQ's returns) and the last URLs of the app's two schemes.
//
// URLs (openURL): a class-entry URL ("orviclient://?…") is posted as "notificatURLShemeToVC" and
// then kept in URLShemeUrl, so observers see the previous one there while they handle the post; a
// call-app URL ("orvicallapp://?…") is kept in callAppUrl, then posted as
// "notificatURLShemeToVCCallApp " (the home tab takes and clears it). A class-entry URL the room
// record refuses (bad escape, room id not 1–18 digits, role outside 1–5, over 16 KiB) is neither
// posted nor kept; an own-scheme URL over 16 KiB neither. WeChat's return goes to its SDK (onResp
// answers), QQ's to both QQ handlers; anything else answers YES with nothing done.
//
// Roots: the guide on the first launch of every new build; else the tab bar when a session with
// a device is stored, else the sign-in screen in a navigation stack. A switch releases the old
// root whole before the new one is made. Main thread only.
#pragma once

#include "app/common/AppContext.h"
#include "app/common/OVNavigationController.h"
#include "app/shell/OVLandOrviModel.h"
#include "live/tools/OVURLRoomInfoModel.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Result.h"
#include "platform/device/CrashReporter.h"
#include "platform/device/QQApi.h"
#include "platform/device/WeChat.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class AppDelegate : public platform::ApplicationDelegate,
                    public platform::CrashReporterDelegate,
                    public platform::WXApiDelegate,
                    public platform::QQApiInterfaceDelegate,
                    public platform::AlertViewDelegate,
                    public orvi::common::AppContext,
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

    // ---- URLs -------------------------------------------------------------------------------
    static constexpr const char* kClassEntryPrefix = "orviclient://?";
    static constexpr const char* kCallAppPrefix = "orvicallapp://?";
    static constexpr const char* kLandPrefix = "landorviclient://?";
    // Longer URLs of the app's own schemes are refused.
    static constexpr size_t kMaxURLLength = OVURLRoomInfoModel::kMaxURLLength;

    bool openURL(platform::Application& app, const std::string& url,
                 const platform::UserInfo& options) override;
    // The query pairs after `prefix` (split on "&" and "=" first, then each key and value decoded
    // once; pieces that are not exactly key=value dropped, a later key wins); nothing for no text
    // ("error" logged), a text without the prefix or a bad escape (the reason logged, no values).
    static std::optional<std::map<std::string, std::string>> cfProgressStr(
        const std::optional<std::string>& text, std::string_view prefix = kClassEntryPrefix);
    // The room record of a class-entry URL, or why it is refused.
    static platform::Result<OVURLRoomInfoModel> prasaURL(std::string_view url,
                                                         std::string_view prefix = kClassEntryPrefix);
    // The record of a sign-in URL ("landorviclient://?"), or why it is refused.
    static platform::Result<OVLandOrviModel> landOrviPrasaURL(std::string_view url);
    // WeChat's answer: a refused or cancelled sign-in shows "登录失败" with the reason; a granted
    // one posts "WXAuthorizationSuccess" with {"code", "state"} (the sign-in checks the state).
    // Other answers are ignored.
    void onResp(const platform::BaseResp& resp) override;
    // QQ's answers need nothing of the app.
    void onResp(const platform::QQBaseResp&) override {}

    const std::shared_ptr<platform::Window>& window() const override { return window_; }
    // The current root when it is the tab bar or the sign-in stack; nothing under the guide.
    const std::shared_ptr<platform::ViewController>& mainTabBar() const { return mainTabBar_; }
    const std::optional<std::string>& callAppUrl() const override { return callAppUrl_; }
    void setCallAppUrl(std::optional<std::string> url) override { callAppUrl_ = std::move(url); }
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
