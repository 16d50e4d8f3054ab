// The 2-second text HUD on a screen's view and on the main window, and the network texts.
#include "foundation/controller/UIViewController+PushVC.h"
#include "platform/core/Log.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>

namespace {

// Shows text HUDs on a screen's view and on the key window, then moves a virtual clock past their
// two seconds to watch them leave. The fixture makes its window key before each test, because the
// window HUDs and errorReport need one to show on. windowTexts lists the labels oldest first, so
// its last entry is the newest HUD.
class TextHUDTest : public orvi::loopback::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        window->makeKeyAndVisible();
    }
    std::vector<std::string> windowTexts() {
        std::vector<std::string> texts;
        for (auto& hud : platform::ProgressHUD::HUDsForView(*window)) texts.push_back(hud->labelText());
        return texts;
    }

    std::shared_ptr<platform::Window> window = platform::Window::create();
};

TEST_F(TextHUDTest, OnAViewForTwoSeconds) {
    auto vc = std::make_shared<platform::ViewController>();
    bool done = false;
    auto hud = PushVC::showMBProgressHUD(*vc, "已保存", [&] { done = true; });
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->mode(), platform::ProgressHUDMode::Text);
    EXPECT_EQ(platform::ProgressHUD::HUDForView(*vc->view()), hud);
    EXPECT_EQ(hud->labelText(), "已保存");
    advance(1.9);
    EXPECT_TRUE(hud->isShown());
    EXPECT_FALSE(done);
    // 1.9 + 0.15 = 2.05 s, just past the limit. The HUD counts as hidden and the completion has
    // run by now, but it leaves its superview only once the fade is over.
    advance(0.15);
    EXPECT_FALSE(hud->isShown());
    EXPECT_TRUE(done);
    advance(platform::ProgressHUD::kFadeDuration);
    EXPECT_EQ(hud->superview(), nullptr);

    auto again = PushVC::showTextHUD(*vc, "x");  // the live library's name for the same call
    EXPECT_EQ(platform::ProgressHUD::HUDForView(*vc->view()), again);
}

TEST_F(TextHUDTest, WindowHUDsStackAndEachLeavesAfterItsOwnTwoSeconds) {
    auto first = PushVC::showMBProgressHUDInWindow("一");
    advance(1.0);
    auto second = PushVC::showTextHUDInWindow("二");
    EXPECT_EQ(windowTexts(), (std::vector<std::string>{"一", "二"}));  // the newer on top
    // The clock stands at 2.05 s: the first HUD is past its limit while the second, begun at 1.0
    // s, has had 1.05 s. One more second takes that one to 2.05 s as well.
    advance(1.05);
    EXPECT_FALSE(first->isShown());
    EXPECT_TRUE(second->isShown());
    EXPECT_EQ(windowTexts(), (std::vector<std::string>{"二"}));
    advance(1.0);
    EXPECT_TRUE(windowTexts().empty());
}

// No screen shows a headless window: every text HUD's text is in the log at info, a shown one and
// one that no window could show alike.
TEST(TextHUDWithoutWindowTest, NothingToShowOnAndTheTextIsLogged) {
    // This test does not use the fixture, so no window has been made key and the window call
    // returns null.
    platform::ScopedLogCapture logs;
    EXPECT_EQ(PushVC::showMBProgressHUDInWindow("课程不存在"), nullptr);
    PushVC::errorReport(
        platform::NetError::make(platform::urlerror::TimedOut));  // nothing to show on, no crash
    auto vc = std::make_shared<platform::ViewController>();
    PushVC::showTextHUD(*vc, "已保存");
    // Only info lines are gathered, so messages logged at other levels cannot upset the exact
    // comparison.
    std::vector<std::string> logged;
    for (const auto& line : logs.sink().lines())
        if (line.level == platform::LogLevel::Info) logged.push_back(line.text);
    EXPECT_EQ(logged,
              (std::vector<std::string>{"text HUD (no main window shows it): 课程不存在",
                                        "text HUD (no main window shows it): 请求超时", "text HUD: 已保存"}));
}

TEST_F(TextHUDTest, NetworkTexts) {
    struct Case {
        int code;
        const char* text;
    };
    // Five codes have a text of their own; the others listed, a cancelled request and code 0
    // included, share one general text.
    const Case cases[] = {
        {platform::urlerror::TimedOut, "请求超时"},
        {platform::urlerror::NotConnectedToInternet, "请检查网络连接"},
        {platform::urlerror::CannotConnectToHost, "无法链接到服务器"},
        {platform::urlerror::BadServerResponse, "网络异常"},
        {platform::urlerror::NetworkConnectionLost, "网络连接丢失"},
        {platform::urlerror::DNSLookupFailed, "DNS解析失败"},
        {platform::urlerror::UnsupportedURL, "连接错误"},
        {platform::urlerror::CannotFindHost, "连接错误"},
        {platform::urlerror::Cancelled, "连接错误"},
        {0, "连接错误"},
    };
    for (const auto& c : cases) {
        PushVC::errorReport(platform::NetError::make(c.code));
        // The clock does not move inside the loop, so earlier HUDs are still up; back() picks the
        // one this code has just added.
        EXPECT_EQ(windowTexts().back(), c.text) << c.code;
    }
}

}  // namespace
