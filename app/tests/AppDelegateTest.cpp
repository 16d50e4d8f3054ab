// Start-up (first root, build number, session migration, interface language) and every change of
// the window's root: the switches, the forced log-out and the recordings list.
#include "app/common/OVChangeLogoManager.h"
#include "app/rooms/OVRecordingManagerViewController.h"
#include "app/shell/OVGuideViewController.h"
#include "app/tests/ShellTestSupport.h"
#include "foundation/records/OVRoomModel.h"
#include "platform/core/RunLoop.h"
#include "sdk/OrviSDK.h"
#include "ui/popups/OVAlertOneBtn.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

using AppDelegateTest = ShellTest;

TEST_F(AppDelegateTest, FreshInstallShowsTheGuideAndFillsTheKeys) {
    setPreferredLanguage("en-GB");
    platform::Settings::shared().set("sdk", "signalServerGroupUrl", "https://127.0.0.1:9/select.do");
    // Starts from landscape so that the portrait check after launch proves that launch itself
    // turned the status bar.
    platform::Application::shared().setStatusBarOrientation(platform::InterfaceOrientation::LandscapeLeft);
    launch();
    EXPECT_EQ(platform::Application::shared().statusBarOrientation(),
              platform::InterfaceOrientation::Portrait);
    EXPECT_EQ(OrviSDK::getSingalServerGroupUrl(), "https://127.0.0.1:9/select.do");
    EXPECT_TRUE(OrviSDK::canUdp());
    EXPECT_FALSE(OrviSDK::isDebug());
    EXPECT_TRUE(std::dynamic_pointer_cast<OVGuideViewController>(root()));
    EXPECT_EQ(delegate->mainTabBar(), nullptr);
    EXPECT_TRUE(window()->isKeyWindow());
    // The key must exist and hold false. boolForKey alone could not tell that from a missing key,
    // so objectForKey is asked first.
    EXPECT_TRUE(defaults().objectForKey("firstLogin5"));
    EXPECT_FALSE(defaults().boolForKey("firstLogin5"));
    EXPECT_EQ(defaults().integerForKey("Version"), 1);
    EXPECT_FALSE(defaults().boolForKey("firstLaunch"));
    EXPECT_FALSE(defaults().boolForKey("firstLC"));
    EXPECT_EQ(defaults().stringForKey("appLanguage"), "en");
    EXPECT_TRUE(OVChangeLogoManager::shareInstance().isChange());
    EXPECT_EQ(platform::CrashReporter::startCount(), 1);
}

// The first root is built and shown before the language is chosen: a tab bar built at launch
// on a device without "appLanguage" keeps the texts as keyed.
TEST_F(AppDelegateTest, TheFirstRootIsBuiltBeforeTheLanguageIsChosen) {
    pastTheGuide();
    storeSession(true);
    setPreferredLanguage("en-US");
    launch();
    ASSERT_TRUE(tabBar());
    // The tab title is still the Chinese key although the stored language is already English,
    // which shows that the texts were set before the language was chosen.
    EXPECT_EQ(tabBar()->viewControllers().front()->tabBarItem().title, "首页");
    EXPECT_EQ(defaults().stringForKey("appLanguage"), "en");
}

// The guide wins when the stored build differs from the running one or the guide was not passed,
// even with a full session. Otherwise a session with a device leads to the tabs, and one without a
// device, or none, leads to sign-in.
TEST_F(AppDelegateTest, FirstRootByBuildSessionAndDevice) {
    struct Case {
        const char* name;
        int64_t storedVersion;
        bool guidePassed;
        int session;  // 0 none, 1 without a device, 2 with one
        const char* expected;
    };
    const Case cases[] = {
        {"new build while signed in", 7, true, 2, "OVGuideViewController"},
        {"same build, signed in", 1, true, 2, "OVTabBarController"},
        {"same build, session without device", 1, true, 1, "OVNavigationController"},
        {"same build, no session", 1, true, 0, "OVNavigationController"},
        {"same build, guide not passed", 1, false, 2, "OVGuideViewController"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty installation, so keys and archives written by the case
        // before cannot decide the root.
        forgetInstallation();
        defaults().setObject(c.storedVersion, "Version");
        defaults().setBool(c.guidePassed, "firstLaunch");
        // Marks the session migration as done; without this key launch would discard the archive
        // and the signed-in cases could not reach the tabs.
        defaults().setBool(true, "firstLogin5");
        if (c.session) storeSession(c.session == 2);
        launch();
        EXPECT_EQ(root()->className(), c.expected);
        EXPECT_EQ(archiveExists(), c.session != 0);  // the archive is kept in every case
        EXPECT_EQ(defaults().integerForKey("Version"), 1);
        // A new build also resets the passed-guide flag, so the guide is due although the case
        // stored it as passed.
        if (c.storedVersion != 1) {
            EXPECT_FALSE(defaults().boolForKey("firstLaunch"));
        }
        // The navigation controller's class name alone does not say what it shows, so the sign-in
        // screen is checked as well.
        if (std::string(c.expected) == "OVNavigationController") {
            EXPECT_TRUE(signIn());
        }
    }
}

// The missing firstLogin5 key is what makes the first launch drop the archive. That launch writes
// the key, so the same session stored again survives the second one.
TEST_F(AppDelegateTest, TheSessionOfAnInstallationWithoutTheMigrationIsDiscardedOnce) {
    storeSession(true);
    launch();
    EXPECT_FALSE(archiveExists());
    EXPECT_TRUE(defaults().objectForKey("firstLogin5"));

    // A later launch finds the key and keeps the session.
    pastTheGuide();
    storeSession(true);
    launch();
    EXPECT_TRUE(archiveExists());
    EXPECT_TRUE(tabBar());
}

TEST_F(AppDelegateTest, InterfaceLanguageFromTheDeviceUnlessChosen) {
    struct Case {
        const char* preferred;
        const char* stored;
        const char* expected;
    };
    // Only English among these device languages gives "en"; French and traditional Chinese both
    // fall back to "zh-Hans". In the last two cases a stored choice wins over the opposite device
    // language.
    const Case cases[] = {{"zh-Hant-TW", nullptr, "zh-Hans"}, {"en-GB", nullptr, "en"},
                          {"fr-FR", nullptr, "zh-Hans"},      {"zh-Hans-CN", nullptr, "zh-Hans"},
                          {"zh-Hans-CN", "en", "en"},         {"en-US", "zh-Hans", "zh-Hans"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferred);
        forgetInstallation();
        setPreferredLanguage(c.preferred);
        // A null stored value leaves the key unset, which is the state in which launch consults
        // the device language.
        if (c.stored) defaults().setObject(c.stored, "appLanguage");
        launch();
        EXPECT_EQ(defaults().stringForKey("appLanguage"), c.expected);
    }
}

TEST_F(AppDelegateTest, ABuildNumberThatIsNoIntegerComparesByItsLeadingInteger) {
    // The build text "5.4.3" counts as 5, which equals the stored 5, so launch treats it as the
    // same build and skips the guide.
    TestBundle bundle("5.4.3");
    defaults().setObject(int64_t(5), "Version");
    defaults().setBool(true, "firstLaunch");
    defaults().setBool(true, "firstLogin5");
    launch();
    EXPECT_EQ(defaults().integerForKey("Version"), 5);
    EXPECT_TRUE(signIn());  // not the guide: the build is the same
}

// ---- Root switches ----------------------------------------------------------------------------

TEST_F(AppDelegateTest, ASwitchReleasesTheOldRootWhole) {
    pastTheGuide();
    launch();
    // Weak pointers watch the old root and its screen without keeping them alive, so any strong
    // reference left after the switch shows up as a pointer that has not expired.
    std::weak_ptr<platform::ViewController> oldRoot = root();
    std::weak_ptr<platform::ViewController> oldScreen = signIn();
    // Without this check a sign-in screen that was never found would count as released further
    // down.
    ASSERT_FALSE(oldScreen.expired());
    switchRoot("TabBarController");
    EXPECT_TRUE(oldRoot.expired());
    EXPECT_TRUE(oldScreen.expired());
    ASSERT_TRUE(tabBar());
    EXPECT_EQ(delegate->mainTabBar(), root());

    // The same check in the other direction: leaving the tabs must free both the tab bar
    // controller and its first tab.
    std::weak_ptr<platform::ViewController> oldTabs = root();
    std::weak_ptr<platform::ViewController> oldTab = tabBar()->viewControllers().front();
    switchRoot("LoginController");
    EXPECT_TRUE(oldTabs.expired());
    EXPECT_TRUE(oldTab.expired());
    EXPECT_TRUE(signIn());
}

TEST_F(AppDelegateTest, SignInSwitchesRemoveTheArchiveAndPrefillThePhone) {
    struct Case {
        const char* object;
        const char* field;
    };
    // Whatever follows "LoginController" in the object is the phone number to prefill. The text
    // "(null)" counts as no number and must not appear in the field.
    const Case cases[] = {{"LoginController13900000001", "13900000001"},
                          {"LoginController(null)", ""},
                          {"LoginController", ""}};
    pastTheGuide();
    launch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        // The switch deletes the archive, so each round stores a new one; otherwise the check
        // below would prove nothing after the first round.
        storeSession(true);
        switchRoot(c.object);
        EXPECT_FALSE(archiveExists());
        ASSERT_TRUE(signIn());
        // Asks for the view first so that it is loaded and its text field can be read.
        signIn()->view();
        EXPECT_EQ(signIn()->userNameTextField()->text(), c.field);
    }
}

TEST_F(AppDelegateTest, AnUnknownRootObjectIsLoggedAndIgnored) {
    pastTheGuide();
    storeSession(true);
    launch();
    auto before = root();
    switchRoot("SettingsController");
    // A notification without an object must be ignored in the same way as one with an unknown
    // name.
    platform::NotificationCenter::defaultCenter().post("changeRootViewController");  // no object
    EXPECT_EQ(root(), before);
    EXPECT_EQ(delegate->mainTabBar(), before);
    EXPECT_TRUE(archiveExists());
    EXPECT_TRUE(logs.contains("unknown object, root kept"));
}

size_t alertsOn(const platform::View& window) {
    size_t n = 0;
    for (auto& v : window.subviews())
        if (std::dynamic_pointer_cast<OVAlertOneBtn>(v)) ++n;
    return n;
}

// Subviews are ordered from back to front, so the last match is the topmost alert, the one a user
// would tap.
std::shared_ptr<OVAlertOneBtn> lastAlert(const platform::View& window) {
    std::shared_ptr<OVAlertOneBtn> last;
    for (auto& v : window.subviews())
        if (auto a = std::dynamic_pointer_cast<OVAlertOneBtn>(v)) last = a;
    return last;
}

TEST_F(AppDelegateTest, SessionOffShowsOneAlertWhoseButtonSignsOutToTheSignInScreen) {
    pastTheGuide();
    storeSession(true);
    defaults().setObject("13800000000", RootClass::kPhoneNumKey);
    launch();
    // Repeated switches come before the session-off message to show that they do not add further
    // observers: the message must still raise exactly one alert.
    switchRoot("TabBarController");
    switchRoot("TabBarController");
    platform::NotificationCenter::defaultCenter().post("NotificationOnSessionOff");
    ASSERT_EQ(alertsOn(*window()), 1u);
    auto alert = lastAlert(*window());
    EXPECT_EQ(alert->content()->text(), "您的账号在另一设备登录，已被下线！如非本人操作,建议修改密码");
    EXPECT_EQ(alert->doneBtn()->currentTitle(), "退出登录");

    alert->doneAction();
    // Signing out goes through a request to the test server, so the loop has to run until the
    // sign-in screen has replaced the tabs.
    ASSERT_TRUE(loopback::runUntil([&] { return signIn() != nullptr; }));
    auto logout = api.server().requestsTo("/orvi/api/user/logout.do");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0].json()->value("user_device", ""), "device-stored");
    EXPECT_FALSE(archiveExists());
    signIn()->view();
    EXPECT_EQ(signIn()->userNameTextField()->text(), "13800000000");

    // Still observed under the sign-in root; with the archive gone the button only closes.
    platform::NotificationCenter::defaultCenter().post("NotificationOnSessionOff");
    // Only a lower bound is checked here, and lastAlert then picks the newest alert, so one still
    // on the window from before does not matter.
    ASSERT_GE(alertsOn(*window()), 1u);
    auto before = root();
    lastAlert(*window())->doneAction();
    // Leaves time for a second log-out request or a root change to show itself before both are
    // ruled out.
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(root(), before);
    EXPECT_EQ(api.server().requestsTo("/orvi/api/user/logout.do").size(), 1u);
}

// The recordings list goes onto the stack that is shown; an app URL's login id serves only the
// room that URL entered.
TEST_F(AppDelegateTest, RecordingsListPerRootAndTheLoginIdRule) {
    auto post = [](const std::string& roomId) {
        OVRoomModel room;
        room.room_id = roomId;
        platform::NotificationCenter::defaultCenter().post("NotificationRecordList",
                                                           platform::NotificationObject::value(room));
    };
    // Looks at the selected tab's stack when there are tabs and at the root's own stack otherwise.
    // It gives null when the top screen is not the recordings list, as it is under the guide.
    auto top = [&]() -> std::shared_ptr<OVRecordingManagerViewController> {
        std::shared_ptr<platform::NavigationController> nav;
        if (auto tabs = tabBar())
            nav = std::dynamic_pointer_cast<platform::NavigationController>(tabs->selectedViewController());
        else
            nav = std::dynamic_pointer_cast<platform::NavigationController>(root());
        return nav ? std::dynamic_pointer_cast<OVRecordingManagerViewController>(nav->topViewController())
                   : nullptr;
    };

    launch();  // fresh install: the guide
    // The guide has no stack to push onto, so the message must leave the root as it is.
    post("42");
    EXPECT_TRUE(std::dynamic_pointer_cast<OVGuideViewController>(root()));

    storeSession(true);
    switchRoot("TabBarController");
    post("42");
    ASSERT_TRUE(top());
    EXPECT_EQ(top()->loginid, "10001");
    EXPECT_EQ(top()->room->room_id, "42");
    EXPECT_TRUE(tabBar()->tabBar()->isHidden());

    delegate->setURLShemeUrl("orviclient://?room_id=42&login_id=guest-7&role=2");
    // Switching builds a new tab bar with fresh stacks, so the list found next comes from the next
    // message and not from the one before.
    switchRoot("TabBarController");
    post("42");
    ASSERT_TRUE(top());
    EXPECT_EQ(top()->loginid, "guest-7");
    switchRoot("TabBarController");
    // The URL named room 42, so for room 43 its guest id must not be used and the session's own
    // id, 10001, comes back.
    post("43");
    ASSERT_TRUE(top());
    EXPECT_EQ(top()->loginid, "10001");

    // Stores a session first so that the switch to sign-in really has one to remove before the
    // URL's id is tested alone.
    storeSession(true);
    switchRoot("LoginController");
    post("42");
    ASSERT_TRUE(top());
    EXPECT_EQ(top()->loginid, "guest-7");  // no session any more, the URL's room
}

TEST_F(AppDelegateTest, CreatLiveViewAsksForANewClassForm) {
    launch();
    // The optional separates a message that never came from one that carried false; only the
    // latter passes the check at the end.
    std::optional<bool> asked;
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        "presentLive", {}, nullptr, [&](const platform::Notification& n) {
            if (auto* b = n.object.as<bool>()) asked = *b;
        });
    platform::NotificationCenter::defaultCenter().post("creatLiveView");
    // The observer writes to a local variable by reference, so it has to be removed before the
    // test returns.
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(asked, false);
}

TEST_F(AppDelegateTest, TheCrashAttachmentHidesSecrets) {
    launch();
    delegate->setURLShemeUrl("orviclient://?room_id=42&login_id=guest-7&token=tok-secret&pwd=class-secret");
    delegate->setCallAppUrl("orvicallapp://?alias=abc");
    // If no attachment is produced the text is empty, so the prefix check fails. That keeps the
    // two searches for absent secrets from passing on nothing.
    auto text = delegate->attachmentForException("boom").value_or("");
    EXPECT_TRUE(text.starts_with("Exception:roomInfoJson=== "));
    EXPECT_NE(text.find("room_id=42"), std::string::npos);
    EXPECT_NE(text.find("callAppUrl=====orvicallapp://?alias=abc"), std::string::npos);
    // The token and the class password from the URL must be missing from the attachment, while the
    // room number and the call URL stay readable for diagnosis.
    EXPECT_EQ(text.find("tok-secret"), std::string::npos);
    EXPECT_EQ(text.find("class-secret"), std::string::npos);
}

}  // namespace
}  // namespace orvi::test
