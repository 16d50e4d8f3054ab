// Alerts: reading the presented alert, pressing its actions (the handler runs after the alert is
// gone), the presenter staying visible, cancel handling and the tablet anchor.
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Counts the appearance callbacks, so a test can tell whether presenting something took this
// screen out of view.
class Presenter : public ViewController {
public:
    int appearances = 0, disappearances = 0;
    void viewWillAppear(bool) override { ++appearances; }
    void viewWillDisappear(bool) override { ++disappearances; }
};

// Puts a fresh presenter on a visible window for each test. Device::current() is shared by the
// whole process, so TearDown resets it; otherwise the tablet idiom set by one test would carry
// over into the next.
struct AlertTest : ::testing::Test {
    std::shared_ptr<Window> window = Window::create();
    std::shared_ptr<Presenter> screen = std::make_shared<Presenter>();
    void SetUp() override {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
    void TearDown() override { Device::current().reset(); }
};

TEST_F(AlertTest, HandlersRunAfterTheAlertIsGoneAndMayPresentTheNext) {
    // A weak reference lets the test see when the alert is freed. The block below limits the life
    // of the local strong reference, so that it doesn't keep the alert alive.
    std::weak_ptr<AlertController> weakAlert;
    std::vector<std::string> seen;
    {
        auto alert = AlertController::create("提示", "确定退出登录？", AlertControllerStyle::Alert);
        weakAlert = alert;
        alert->addAction(AlertAction::create("取消", AlertActionStyle::Cancel,
                                             [&](AlertAction&) { seen.push_back("cancel"); }));
        alert->addAction(AlertAction::create("确定", AlertActionStyle::Destructive, [&](AlertAction& a) {
            seen.push_back(a.title());
            // The alert is gone: nothing is presented, and a new alert can be shown at once.
            EXPECT_EQ(AlertController::presentedAlert(), nullptr);
            EXPECT_EQ(screen->presentedViewController(), nullptr);
            auto next = AlertController::create("已退出", std::nullopt, AlertControllerStyle::Alert);
            next->addAction(AlertAction::create("好"));
            screen->presentViewController(next, true);
        }));
        screen->presentViewController(alert, true);
    }
    auto shown = AlertController::presentedAlert();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->alertTitle(), "提示");
    EXPECT_EQ(shown->messageLabel()->text(), "确定退出登录？");
    EXPECT_EQ(shown->actions().size(), 2u);
    EXPECT_EQ(screen->disappearances, 0);  // an alert leaves its presenter on screen
    // Drops the strong reference taken for the checks above; with it, weakAlert could not expire
    // after the press.
    shown.reset();

    // The handler runs before pressAction returns, since its entry is checked on the next line.
    // That entry is the pressed action's title; the cancel handler adds nothing.
    EXPECT_TRUE(AlertController::presentedAlert()->pressAction("确定"));
    EXPECT_EQ(seen, (std::vector<std::string>{"确定"}));
    EXPECT_TRUE(weakAlert.expired());
    auto next = AlertController::presentedAlert();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->alertTitle(), "已退出");
    // A real tap on the button does the same.
    touch::tap(*next->actionButtons()[0]);
    EXPECT_EQ(AlertController::presentedAlert(), nullptr);
    // The local pointer still keeps this alert alive, so it is the dismissal, not a freed object,
    // that makes the press fail.
    EXPECT_FALSE(next->pressAction(0));  // no longer presented
}

TEST_F(AlertTest, DisabledUnknownAndSecondCancelActions) {
    ScopedLogCapture log;
    auto alert = AlertController::create(std::nullopt, "m", AlertControllerStyle::Alert);
    int ran = 0;
    auto off = AlertAction::create("不可用", AlertActionStyle::Default, [&](AlertAction&) { ++ran; });
    off->setEnabled(false);
    alert->addAction(off);
    alert->addAction(AlertAction::create("取消", AlertActionStyle::Cancel));
    alert->addAction(AlertAction::create("关闭", AlertActionStyle::Cancel));
    // Three actions were added but two are kept: an alert takes one cancel action, and a further
    // one is left out and logged.
    EXPECT_EQ(alert->actions().size(), 2u);
    EXPECT_TRUE(log.contains("second cancel"));
    screen->presentViewController(alert, false);
    // A disabled action and an unknown title both answer false. Neither runs a handler nor
    // dismisses the alert, which is still presented at the end.
    EXPECT_FALSE(alert->pressAction(0));
    EXPECT_FALSE(alert->pressAction("nope"));
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(AlertController::presentedAlert(), alert);
}

TEST_F(AlertTest, ActionSheetOnATabletSitsAtItsAnchor) {
    // Set before the sheet is presented, since the tablet idiom is what places it at an anchor.
    Device::current().setIdiom(DeviceIdiom::Pad);
    auto anchor = View::create({300, 100, 40, 40});
    screen->view()->addSubview(anchor);
    auto sheet = AlertController::create(std::nullopt, std::nullopt, AlertControllerStyle::ActionSheet);
    sheet->addAction(AlertAction::create("拍照"));
    sheet->popoverSourceView = anchor;
    screen->presentViewController(sheet, false);
    // The sheet's box is reached through its first button, whose superview it is.
    Rect box = sheet->actionButtons()[0]->superview()->frame();
    // The anchor covers x 300 to 340 and y 100 to 140. The box starts at its left edge, 300, and
    // directly under its bottom edge, 100 + 40 = 140.
    EXPECT_EQ(box.origin, (Point{300, 140}));
}

}  // namespace
