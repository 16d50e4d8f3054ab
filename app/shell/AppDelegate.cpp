/*
 * Brings the app up and then decides, for as long as it runs, which screen is the window's root.
 * Start-up configures the libraries, clears an old session once, and picks the guide, the tab bar
 * or the sign-in stack. Later root changes arrive as notifications whose object text names the
 * wanted screen, and a forced log-out ends by posting one of these itself. Incoming URLs are
 * checked and passed on as notifications, and the last accepted one of each kind is kept for later
 * steps, such as choosing the login id for the recordings list.
 */
#include "app/shell/AppDelegate.h"

#include "app/common/OVChangeLogoManager.h"
#include "app/payments/OVIAPManager.h"
#include "app/rooms/OVRecordingManagerViewController.h"
#include "app/shell/Login4ViewController.h"
#include "app/shell/OVGuideViewController.h"
#include "app/shell/OVTabBarController.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/records/OVRoomModel.h"
#include "foundation/session/NSObject+Archive.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/OVCommonTools.h"
#include "foundation/tools/OVFileTools.h"
#include "live/room/OrviLiveUIManager.h"
#include "live/room/UIViewController+BusinessLogic.h"
#include "live/tools/URLQuery.h"
#include "platform/core/Log.h"
#include "platform/device/OpenUrl.h"
#include "platform/net/Settings.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/Sandbox.h"
#include "platform/storage/UserDefaults.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKFoundationManager.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "ui/popups/OVAlertOneBtn.h"

#include <cctype>
#include <fmt/format.h>
#include <fmt/printf.h>
#include <fstream>
#include <map>
#include <sstream>

namespace {

constexpr const char* kAppDelegateTag = "AppDelegate";
// Observed by this delegate and posted by logOutRoom, so both ends share the constant. The object
// text of the notification selects the new root.
constexpr const char* kChangeRoot = "changeRootViewController";
constexpr const char* kSessionOff = "NotificationOnSessionOff";

// NSString's integerValue: the leading decimal integer after blanks, 0 when there is none.
int64_t leadingInteger(std::string_view text) {
    // Examples: " 42abc" gives 42, "-7" gives -7, and "abc" or an empty text gives 0. The casts to
    // unsigned char are needed because isspace and isdigit are undefined for negative char values.
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Stops before a further digit could overflow: up to this bound, value * 10 + 9 still fits
        // in int64_t. A longer number yields the digits read so far.
        if (value > (INT64_MAX - 9) / 10) break;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so
// callers need no existence check.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A stored session without a device counts as signed out, so both parts are tested before the tab
// bar is chosen.
bool signedIn() {
    auto session = RootClass::rootEntity();
    return session && session->device;
}

}  // namespace

// The cast gives null when the application has no delegate or one of another type, so callers must
// test the result.
std::shared_ptr<AppDelegate> AppDelegate::shared() {
    return std::dynamic_pointer_cast<AppDelegate>(platform::Application::shared().delegate());
}

bool AppDelegate::didFinishLaunching(platform::Application& app, const platform::UserInfo&) {
    window_ = platform::Window::create();

    auto& settings = platform::Settings::shared();
    OrviSDK::init(settings.string("sdk", "appKey"), 3);
    OrviSDK::udp(true);
    OrviSDK::setSingalServerGroupUrl(settings.string("sdk", "signalServerGroupUrl"));
    OrviSDK::setMediaServerGroupUrl(settings.string("sdk", "mediaServerGroupUrl"));
    OrviSDK::debug(false);
    // The SDK manager and the live library get the same product id from one read.
    // CheckVersionUpdate::fetchMinBuild reads the same key with the same default "2"; keep the two
    // defaults equal, or the minimum build is asked for a different product.
    const std::string productId = settings.string("app", "productId", "2");
    OrviSDKFoundationManager::sharedInstance().setIsDebug(false);
    OrviSDKFoundationManager::sharedInstance().setProduct_id(productId);
    OrviLiveUIManager::sharedInstance().setIsDebug(false);
    OrviLiveUIManager::sharedInstance().setProductId(productId);
    OVOutdoorApiManager::shareInstance().setIsDebug(false);
    if (app.statusBarOrientation() != platform::InterfaceOrientation::Portrait)
        app.setStatusBarOrientation(platform::InterfaceOrientation::Portrait);
    OVChangeLogoManager::shareInstance().setIsChange(true);
    OrviLiveUIManager::sharedInstance().setShowHelp(false);
    // Started plainly: the reporter is not given this delegate, so reports carry no attachment.
    platform::CrashReporter::startWithAppId(platform::CrashReporter::settingsAppId());
    // Store transactions left unfinished by the last run are delivered to it and settled.
    OVIAPManager::installObserver();

    observe("creatLiveView", &AppDelegate::creatNewRoomView);
    observe("NotificationRecordList", &AppDelegate::pushRecordListVC);

    auto& defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setBool(false, "firstLC");
    defaults.synchronize();

    // The order matters: handleV4Problem may delete the stored session, and configureVC may read
    // that session to choose the root. Swapped, a session about to be deleted could still open the
    // tab bar.
    handleV4Problem();
    configureVC();
    installChangeRootViewControllerNotification();
    window_->makeKeyAndVisible();
    setLangueage();
    return true;
}

// Registers a member function for a notification. The delegate must already be owned by a
// shared_ptr, since shared_from_this throws otherwise. The closure holds only a weak reference, so
// it does not extend the delegate's life, and a late notification is dropped once the delegate is
// gone.
void AppDelegate::observe(const std::string& name,
                          void (AppDelegate::*handler)(const platform::Notification&)) {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), name, [weak, handler](const platform::Notification& n) {
            if (auto self = weak.lock()) ((*self).*handler)(n);
        });
}

void AppDelegate::observeSessionOff() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // This runs each time the tab bar becomes the root. Removing the earlier registration first
    // leaves a single one; without it, a second sign-in in the same run would make one session-off
    // call logOutRoom twice and show two alerts.
    center.removeObserver(this, kSessionOff);
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    center.addObserver(shared_from_this(), kSessionOff, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->logOutRoom();
    });
}

// Fills in "appLanguage" only when nothing is stored, so an earlier choice survives. Only the
// prefix of the preferred language counts: "en-US" gives "en", while "fr-FR", "zh-Hant" or no
// language at all falls back to "zh-Hans".
void AppDelegate::setLangueage() {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    if (defaults.objectForKey("appLanguage")) return;
    auto preferred = OVCommonTools::getLocalLanguage().value_or("");
    std::string language = "zh-Hans";
    if (preferred.starts_with("zh-Hans")) {
        language = "zh-Hans";
    } else if (preferred.starts_with("en")) {
        language = "en";
    }
    defaults.setObject(language, "appLanguage");
}

void AppDelegate::handleV4Problem() {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // The test is for the key's presence, not its value. Storing false below is therefore enough
    // to mark the clean-up as done, and later launches keep their session.
    if (defaults.objectForKey(RootClass::kFirstLoginKey)) return;
    RootClass::deleteRoot();
    defaults.setBool(false, RootClass::kFirstLoginKey);
}

void AppDelegate::configureVC() {
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    const int64_t build = leadingInteger(OVCommonTools::getAppBuildVersion());
    // Any difference counts, a lower build included. If 41 is stored and 42 is installed, 42 is
    // written and "firstLaunch" becomes false, so the guide shows. With 42 already stored, the
    // flag keeps its value and decides alone.
    if (build != defaults.integerForKey("Version")) {
        defaults.setInteger(build, "Version");
        defaults.setBool(false, "firstLaunch");
    }
    // Despite its name, "firstLaunch" is true when the guide is to be skipped. A missing key reads
    // as false, so a fresh install also gets the guide.
    if (defaults.boolForKey("firstLaunch")) {
        configVC();
    } else {
        window_->setRootViewController(std::make_shared<OVGuideViewController>());
    }
}

// Chooses between the two roots that mainTabBar_ can hold. The session-off notification is
// subscribed to only on the signed-in path, here and in changeRootViewController. The sign-in
// screen starts without a login id, as no log-out has supplied one.
void AppDelegate::configVC() {
    if (signedIn()) {
        mainTabBar_ = std::make_shared<OVTabBarController>();
        window_->setRootViewController(mainTabBar_);
        observeSessionOff();
    } else {
        mainTabBar_ = getLoginControllerWithLoginID(std::nullopt);
        window_->setRootViewController(mainTabBar_);
    }
}

void AppDelegate::installChangeRootViewControllerNotification() {
    observe(kChangeRoot, &AppDelegate::changeRootViewController);
}

void AppDelegate::changeRootViewController(const platform::Notification& n) {
    const auto& object = n.object.text();
    // The tab bar needs an exact match, while sign-in needs only the marker somewhere in the text,
    // because the phone number travels in the same string.
    const bool toTabBar = object && *object == "TabBarController";
    const bool toSignIn = object && object->find("LoginController") != std::string::npos;
    if (!toTabBar && !toSignIn) {
        // Dropping the root for an object nobody asked for would leave the window empty.
        platform::logWarn(kAppDelegateTag, "changeRootViewController: unknown object, root kept");
        return;
    }
    // Both mainTabBar_ and the window refer to the old root, so both are cleared before its
    // replacement is built. Clearing just one would keep the old controllers alive next to the new
    // ones.
    mainTabBar_.reset();
    window_->setRootViewController(nullptr);
    if (toTabBar) {
        mainTabBar_ = std::make_shared<OVTabBarController>();
        observeSessionOff();
    } else {
        std::string phone = *object;
        // Strips every occurrence of the marker, leaving the login id: "LoginController555" gives
        // "555", and the bare marker gives an empty id. Each pass shortens the text, so the loop
        // ends.
        for (size_t at; (at = phone.find("LoginController")) != std::string::npos;)
            phone.erase(at, std::string_view("LoginController").size());
        // Going back to sign-in also removes the session's archive file, so that the next launch
        // does not find the old session there and open the tab bar.
        const std::string archive = Archive::archivePath(RootClass::kArchiveName);
        if (platform::FileManager::fileExists(archive)) (void)platform::FileManager::removeItem(archive);
        mainTabBar_ = getLoginControllerWithLoginID(phone);
    }
    window_->setRootViewController(mainTabBar_);
}

std::shared_ptr<OVNavigationController> AppDelegate::getLoginControllerWithLoginID(
    std::optional<std::string> loginID) {
    auto login = std::make_shared<Login4ViewController>();
    login->setLoginID(std::move(loginID));
    return OVNavigationController::create(login);
}

// Handles a session ended by the service. The live connection is dropped at once, but the log-out
// itself waits for the alert's button. The sign-in root is then reached through the notification,
// so changeRootViewController remains the place where roots are switched.
void AppDelegate::logOutRoom() {
    if (auto connect = OrviSDKManager::getConnectManager(); connect && connect->isConnect())
        connect->disconnect();
    auto alert = OVAlertOneBtn::initAlertView(
        "您的账号在另一设备登录，已被下线！如非本人操作,建议修改密码", "退出登录", [] {
            auto session = RootClass::rootEntity();
            if (!session) return;  // another log-out came first
            // The callback ignores the log-out's outcome, so the user reaches the sign-in screen
            // even if the request failed. The phone number is read from the defaults at that point
            // to fill the login id.
            session->logout([](bool, std::optional<std::string>) {
                auto phone =
                    platform::UserDefaults::standardUserDefaults().stringForKey(RootClass::kPhoneNumKey);
                platform::NotificationCenter::defaultCenter().post(
                    kChangeRoot, "LoginController" + phone.value_or("(null)"));
            });
        });
    alert->showInView(window_);
}

// Finds a navigation stack to push on: the selected tab's, or the sign-in stack. Under the guide,
// or when the selected tab is not a navigation controller, there is no target and the request is
// dropped.
void AppDelegate::pushRecordListVC(const platform::Notification& n) {
    std::shared_ptr<platform::NavigationController> target;
    auto root = window_ ? window_->rootViewController() : nullptr;
    if (auto tabs = std::dynamic_pointer_cast<OVTabBarController>(root)) {
        target = std::dynamic_pointer_cast<platform::NavigationController>(tabs->selectedViewController());
    } else if (auto nav = std::dynamic_pointer_cast<OVNavigationController>(root)) {
        target = nav;
    }
    if (!target) return;
    const auto* room = n.object.as<OVRoomModel>();
    auto vc = std::make_shared<OVRecordingManagerViewController>();
    // An app URL's login id belongs to the room that URL entered; any other room lists under the
    // signed-in user's own id.
    std::optional<std::string> loginId;
    // The kept URL is parsed again here. Its login id is used only if the URL carries one and its
    // room id is present and equal to the notified room's; without a room the comparison cannot
    // succeed.
    if (URLShemeUrl_) {
        auto entry = BusinessLogic::prasaURL(*URLShemeUrl_, BusinessLogic::kAppURLPrefix);
        if (entry && entry->login_id && room && entry->room_id && entry->room_id == room->room_id)
            loginId = entry->login_id;
    }
    if (!loginId) {
        auto session = RootClass::rootEntity();
        // With no session or no user the id is 0, so the list opens with login id "0" rather than
        // none.
        int64_t userId = session && session->user ? session->user->userId : 0;
        loginId = fmt::format("{}", userId);
    }
    vc->loginid = loginId;
    if (room) vc->room = *room;
    target->pushViewController(vc, true);
}

// Translates "creatLiveView" into "presentLive" with the value false; the incoming notification's
// object is not used.
void AppDelegate::creatNewRoomView(const platform::Notification&) {
    platform::NotificationCenter::defaultCenter().post("presentLive",
                                                       platform::NotificationObject::value(false));
}

// Every piece may be absent: missing values and unreadable files become empty strings, so the text
// always has the same layout. Only the first file found with type "log" is included. Redaction
// comes last, on the assembled text, so that it covers the URLs and both logs together.
std::optional<std::string> AppDelegate::attachmentForException(const std::string&) {
    auto session = RootClass::rootEntity();
    std::string userName = session && session->user ? session->user->user_name.value_or("") : "";
    std::string sdkLog = readText(Archive::archivePath("sdkLog.log"));
    auto appLogs = OVFileTools::getDocumentsNameType("log", OVFileTools::dataFilePath() + "Logs");
    std::string appLog = appLogs.empty() ? "" : readText(appLogs.front());
    std::string info = fmt::sprintf(
        "roomInfoJson=== %s\n username===%s\n URLShemeUrl ===%s\n callAppUrl=====%s\n userLoginInfo=====%s\n "
        "sdkLog ===========%s\n",
        OrviLiveUIManager::sharedInstance().roomInfoJson().value_or(""), userName, URLShemeUrl_.value_or(""),
        callAppUrl_.value_or(""), sdkLog, appLog);
    return platform::Log::redact(fmt::sprintf("Exception:%s", info));
}

// ---- URLs ---------------------------------------------------------------------------------------

bool AppDelegate::openURL(platform::Application&, const std::string& url, const platform::UserInfo&) {
    auto& center = platform::NotificationCenter::defaultCenter();
    const bool classEntry = url.starts_with(kClassEntryPrefix);
    const bool callApp = !classEntry && url.starts_with(kCallAppPrefix);
    // An oversized URL is neither parsed nor posted, and the log gives the limit, not the URL.
    // Control still goes on to the scheme checks below.
    if ((classEntry || callApp) && url.size() > kMaxURLLength) {
        platform::logWarn(kAppDelegateTag, "app URL refused: longer than {} bytes", kMaxURLLength);
    } else if (classEntry) {
        // The room record logs why it refuses, never quoting a value.
        if (prasaURL(url)) {
            center.post("notificatURLShemeToVC", url);
            URLShemeUrl_.reset();
            URLShemeUrl_ = url;
        }
    } else if (callApp) {
        // Stored before posting, because an observer may take and clear it during the post.
        // Storing it afterwards would bring back a URL that was already handled.
        callAppUrl_ = url;
        // The trailing space is part of the notification's name. Observers must register exactly
        // the same text, so trimming it here alone would cut them off.
        center.post("notificatURLShemeToVCCallApp ", url);
    }

    const std::string scheme = platform::openurl::scheme(url);
    if (scheme.empty()) return true;
    const std::string wechat = platform::WXApi::appId();
    if (!wechat.empty() && scheme == wechat) {
        platform::WXApi::handleOpenURL(url, this);
        return true;
    }
    const std::string qq = platform::QQApiInterface::callbackScheme();
    if (!qq.empty() && scheme == qq) {
        platform::QQApiInterface::handleOpenURL(url, this);
        // QQ's return is the one case where the answer comes from a library; the other paths
        // return true, even for a refused or unknown URL.
        return platform::TencentOAuth::HandleOpenURL(url);
    }
    return true;
}

std::optional<std::map<std::string, std::string>> AppDelegate::cfProgressStr(
    const std::optional<std::string>& text, std::string_view prefix) {
    if (!text) {
        platform::logError(kAppDelegateTag, "error");
        return std::nullopt;
    }
    if (prefix.empty() || !text->starts_with(prefix)) {
        platform::logWarn(kAppDelegateTag, "query refused: the URL does not start with its scheme");
        return std::nullopt;
    }
    auto pairs = orvi::parseQuery(std::string_view(*text).substr(prefix.size()));
    if (!pairs) {
        platform::logWarn(kAppDelegateTag, "query refused: {}", pairs.error());
        return std::nullopt;
    }
    return std::move(pairs).value();
}

platform::Result<OVURLRoomInfoModel> AppDelegate::prasaURL(std::string_view url, std::string_view prefix) {
    return BusinessLogic::prasaURL(url, prefix);
}

platform::Result<OVLandOrviModel> AppDelegate::landOrviPrasaURL(std::string_view url) {
    // The length is checked before the URL is copied and parsed, so the work done is bounded by
    // the limit.
    if (url.size() > kMaxURLLength) {
        platform::logWarn(kAppDelegateTag, "sign-in URL refused: longer than {} bytes", kMaxURLLength);
        return platform::makeErr(std::string("URL too long"));
    }
    auto pairs = cfProgressStr(std::string(url), kLandPrefix);
    if (!pairs) return platform::makeErr(std::string("not a readable sign-in URL"));
    // Keeps a missing key apart from an empty value: the first gives nullopt, the second an empty
    // string. No key is required, so a well-formed URL with none of the three still gives a
    // record, with all fields unset.
    auto take = [&](const char* key) -> std::optional<std::string> {
        auto it = pairs->find(key);
        return it == pairs->end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    OVLandOrviModel model;
    model.land_username = take("land_username");
    model.land_password = take("land_password");
    model.land_room_alias = take("land_room_alias");
    return model;
}

void AppDelegate::onResp(const platform::BaseResp& resp) {
    const auto* auth = dynamic_cast<const platform::SendAuthResp*>(&resp);
    // Other kinds of WeChat answers share this entry point and fail the cast, so they end here.
    if (!auth) return;
    if (auth->errCode != 0) {
        using platform::localizedString;
        std::weak_ptr<platform::AlertViewDelegate> self =
            std::static_pointer_cast<platform::AlertViewDelegate>(shared_from_this());
        platform::AlertView::create(localizedString("登录失败"), "reason : " + auth->errStr.value_or(""),
                                    self, localizedString("取消"), {localizedString("确定")})
            ->show();
        return;
    }
    // Both keys are always present, with an empty string for a missing value, so observers can
    // look them up without testing for the key.
    platform::NotificationCenter::defaultCenter().post(
        "WXAuthorizationSuccess",
        platform::NotificationObject::value(std::map<std::string, std::string>{
            {"code", auth->code.value_or("")}, {"state", auth->state.value_or("")}}));
}
