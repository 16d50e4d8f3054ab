// The application and the screen: launch and state changes in the platform's steps (delegate,
// then notification), URL opening recorded and answered, URLs handed to the delegate, the idle
// flag; the screen turning with the status-bar orientation (windows follow), and the bars
// placing themselves by the window's height wherever their controller sits.
#include "platform/ui/Application.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Writes its calls to the log that the fixture also fills with notifications, which makes the
// order between the two visible. It accepts URLs that begin with "orvi:" and refuses others, so
// both answers can be tested.
class ApplicationRecorder : public ApplicationDelegate {
public:
    std::vector<std::string>& log;
    explicit ApplicationRecorder(std::vector<std::string>& l) : log(l) {}
    bool didFinishLaunching(Application&, const UserInfo&) override {
        log.push_back("delegate: launched");
        return true;
    }
    void willResignActive(Application&) override { log.push_back("delegate: will resign"); }
    void didEnterBackground(Application&) override { log.push_back("delegate: background"); }
    void willEnterForeground(Application&) override { log.push_back("delegate: foreground"); }
    void didBecomeActive(Application&) override { log.push_back("delegate: active"); }
    void willTerminate(Application&) override { log.push_back("delegate: terminate"); }
    bool openURL(Application&, const std::string& url, const UserInfo&) override {
        log.push_back("delegate: open " + url);
        return url.rfind("orvi:", 0) == 0;
    }
};

// Application and Screen are shared by the whole process, so they are reset around each test; a
// turned screen or a leftover delegate would otherwise affect the next one. The observer captures
// this fixture, so it must be removed before the fixture is destroyed.
struct ApplicationTest : ::testing::Test {
    std::vector<std::string> log;
    NotificationCenter::Token token = 0;
    Application& app = Application::shared();
    void SetUp() override {
        app.reset();
        token = NotificationCenter::defaultCenter().addObserverForName(
            "", {}, nullptr, [this](const Notification& n) {
                // Keeps names that begin with "Application", so notifications from other parts
                // stay out of the exact log comparisons.
                if (n.name.rfind("Application", 0) == 0) log.push_back(n.name);
            });
    }
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(token);
        app.reset();
        Screen::main().reset();
    }
};

TEST_F(ApplicationTest, StatesChangeInThePlatformsStepsDelegateFirst) {
    EXPECT_EQ(app.applicationState(), ApplicationState::Inactive);
    EXPECT_TRUE(app.launch(std::make_shared<ApplicationRecorder>(log)));
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);
    EXPECT_EQ(log, (std::vector<std::string>{"delegate: launched", kApplicationDidFinishLaunchingNotification,
                                             "delegate: active", kApplicationDidBecomeActiveNotification}));
    log.clear();
    // Going from active to background passes through the inactive step, which gives two pairs of
    // entries instead of one.
    app.setState(ApplicationState::Background);
    EXPECT_EQ(log,
              (std::vector<std::string>{"delegate: will resign", kApplicationWillResignActiveNotification,
                                        "delegate: background", kApplicationDidEnterBackgroundNotification}));
    log.clear();
    // The way back has two pairs as well: entering the foreground, then becoming active.
    app.setState(ApplicationState::Active);
    EXPECT_EQ(log,
              (std::vector<std::string>{"delegate: foreground", kApplicationWillEnterForegroundNotification,
                                        "delegate: active", kApplicationDidBecomeActiveNotification}));
    log.clear();
    app.setState(ApplicationState::Active);  // no change, no word
    // Leaving the active state is announced here, so terminate, called while inactive, adds its
    // own pair without a second resign.
    app.setState(ApplicationState::Inactive);
    app.terminate();
    EXPECT_EQ(log,
              (std::vector<std::string>{"delegate: will resign", kApplicationWillResignActiveNotification,
                                        "delegate: terminate", kApplicationWillTerminateNotification}));
}

TEST_F(ApplicationTest, URLsAreRecordedAnsweredAndHandedToTheDelegate) {
    std::vector<bool> answers;
    // The completion has run by the time openURL returns, because the answers are compared without
    // turning the run loop.
    EXPECT_TRUE(app.openURL("https://example.com/help", [&](bool ok) { answers.push_back(ok); }));
    EXPECT_FALSE(app.openURL("weixin://", [&](bool ok) { answers.push_back(ok); }));
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    EXPECT_FALSE(app.canOpenURL("weixin://"));
    app.setCanOpenScheme("WeiXin", true);  // schemes compare without case
    EXPECT_TRUE(app.canOpenURL("weixin://app"));
    EXPECT_TRUE(app.canOpenURL(kApplicationOpenSettingsURLString));
    EXPECT_FALSE(app.canOpenURL("no scheme"));
    // The handler now decides instead of the default rules: an https address, accepted above, is
    // refused because it isn't the one the handler knows.
    app.setOpenURLHandler([](const std::string& url) { return url == "tel://10086"; });
    EXPECT_TRUE(app.openURL("tel://10086"));
    EXPECT_FALSE(app.openURL("https://example.com"));
    // Refused URLs are recorded too, in the order of the calls.
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"https://example.com/help", "weixin://",
                                                          "tel://10086", "https://example.com"}));
    // Four calls to canOpenURL were made, counting those answered false. The four openURL calls
    // are kept in their own list and don't add to this one.
    EXPECT_EQ(app.canOpenQueries().size(), 4u);

    EXPECT_FALSE(app.handleOpenURL("orvi://room?id=1"));  // no delegate yet
    app.setDelegate(std::make_shared<ApplicationRecorder>(log));
    EXPECT_TRUE(app.handleOpenURL("orvi://room?id=1"));
    // The result is the delegate's own answer. The refused URL still reached it, as the log shows.
    EXPECT_FALSE(app.handleOpenURL("wx123://oauth"));
    EXPECT_EQ(log,
              (std::vector<std::string>{"delegate: open orvi://room?id=1", "delegate: open wx123://oauth"}));

    EXPECT_FALSE(app.isIdleTimerDisabled());
    app.setIdleTimerDisabled(true);
    EXPECT_TRUE(app.isIdleTimerDisabled());
}

TEST_F(ApplicationTest, TheScreenTurnsWithTheStatusBarAndFullScreenWindowsFollow) {
    auto window = Window::create();
    auto small = Window::create({0, 0, 100, 100});
    window->makeKeyAndVisible();
    small->makeKeyAndVisible();
    window->makeKeyWindow();
    auto nav = NavigationController::create(std::make_shared<ViewController>());
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    EXPECT_EQ(nav->navigationBar()->frame(), (Rect{0, 44, 375, 44}));

    app.setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    EXPECT_EQ(app.statusBarOrientation(), InterfaceOrientation::LandscapeRight);
    // No delegate was set in this test, so the notification stands alone in the log.
    EXPECT_EQ(log, (std::vector<std::string>{kApplicationDidChangeStatusBarOrientationNotification}));
    EXPECT_EQ(Screen::main().bounds(), (Rect{0, 0, 812, 375}));
    // The window's frame follows the turn at once; the views inside it take their new frames in
    // the layout pass requested below.
    EXPECT_EQ(window->frame(), (Rect{0, 0, 812, 375}));
    EXPECT_EQ(small->frame(), (Rect{0, 0, 100, 100}));  // not a full-screen window
    window->layoutIfNeeded();
    EXPECT_EQ(nav->view()->frame(), (Rect{0, 0, 812, 375}));
    EXPECT_EQ(nav->navigationBar()->frame(), (Rect{0, 20, 812, 44}));  // a 375-high window: no notch

    app.setStatusBarOrientation(InterfaceOrientation::Portrait);
    EXPECT_EQ(window->frame(), (Rect{0, 0, 375, 812}));
    // Changing the portrait size resizes full-screen windows as well. The 2 is the scale: 768 × 2
    // = 1536 and 1024 × 2 = 2048 native pixels.
    Screen::main().setPortraitSize({768, 1024}, 2);
    EXPECT_EQ(window->frame(), (Rect{0, 0, 768, 1024}));
    EXPECT_EQ(Screen::main().nativeBounds(), (Rect{0, 0, 1536, 2048}));
}

TEST_F(ApplicationTest, BarsTakeTheSafeAreaFromTheWindowNotFromTheirOwnView) {
    // A navigation stack inside a tab: its view is shorter than the window (the tab bar is below
    // it), yet its bar still clears the 44-point status bar of the 812-high window.
    auto window = Window::create();
    auto nav = NavigationController::create(std::make_shared<ViewController>());
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav});
    window->setRootViewController(tabs);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    // The tab bar takes the lowest 83 points, so it starts at 812 - 83 = 729, which is also the
    // height left for the navigation stack.
    EXPECT_EQ(tabs->tabBar()->frame(), (Rect{0, 812 - 83, 375, 83}));
    EXPECT_EQ(nav->view()->frame().height(), 812 - 83);
    EXPECT_EQ(nav->navigationBar()->frame().y(), 44);
    // A height of 667 gives 20 at the top and nothing at the bottom, where the 812-high window
    // above has 44 at the top.
    EXPECT_EQ(Screen::safeAreaInsetsForHeight(667), (EdgeInsets{20, 0, 0, 0}));
}

TEST_F(ApplicationTest, ExitGoesThroughTheHookATestSets) {
    auto& app = Application::shared();
    std::vector<int> statuses;
    // With a hook set, exit returns to its caller, so the test can call it twice and compare the
    // statuses.
    app.setExitHook([&](int status) { statuses.push_back(status); });
    app.exit(1);
    app.exit(0);
    EXPECT_EQ(statuses, (std::vector<int>{1, 0}));
    // Also drops the hook, which refers to the local vector.
    app.reset();  // the default again: the process would end
    // The real exit happens in a child process, so the test program itself goes on.
    EXPECT_EXIT(app.exit(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
