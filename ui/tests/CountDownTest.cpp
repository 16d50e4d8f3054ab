// The verification-code button's count-down on the virtual clock.
#include "platform/ui/TouchSimulator.h"
#include "testing/Fixtures.h"
#include "ui/controls/OVCountDownButton.h"

#include <gtest/gtest.h>

namespace {

using platform::Color;

class CountDownTest : public orvi::loopback::VirtualClockTest {
protected:
    std::shared_ptr<OVCountDownButton> makeButton() {
        auto b = OVCountDownButton::create({{0, 0}, {100, 30}}, {});
        b->setTitle("获取验证码");
        return b;
    }
    // The state that both a finished count and resetTime must bring back: 60 seconds again, no
    // timer, and the first title.
    static void expectPressable(const OVCountDownButton& b) {
        EXPECT_EQ(b.currentTitle(), "获取验证码");
        EXPECT_TRUE(b.isEnabled());
        EXPECT_EQ(b.iTime(), 60);
        EXPECT_FALSE(b.timer());
        EXPECT_EQ(b.currentTitleColor(), Color::white());
        EXPECT_EQ(b.backgroundColor(), Color::white());
        EXPECT_EQ(b.layer().borderColor, Color::clear());
        EXPECT_EQ(b.layer().borderWidth, 1.0);
    }
};

TEST_F(CountDownTest, CountsSixtySecondsThenResets) {
    auto b = makeButton();
    b->viewLocked();
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(b->currentTitle(), "获取验证码");  // unchanged until the first step
    advance(1);
    EXPECT_EQ(b->currentTitle(), "倒计时:60秒");
    // The title shows the count before a step lowers it. Step 1 writes 60, so step 60 writes 1,
    // and only step 61 resets the button.
    advance(59);
    EXPECT_EQ(b->currentTitle(), "倒计时:1秒");
    EXPECT_FALSE(b->isEnabled());
    advance(1);
    expectPressable(*b);
    // Five more seconds without a change show that no timer is still stepping.
    advance(5);
    EXPECT_EQ(b->currentTitle(), "获取验证码");
}

TEST_F(CountDownTest, ResetMidCountAndRelock) {
    auto b = makeButton();
    b->viewLocked();
    advance(10);
    b->resetTime();
    expectPressable(*b);
    advance(3);
    EXPECT_EQ(b->currentTitle(), "获取验证码");

    // Locking while counting keeps one timer: one step a second, not two.
    b->viewLocked();
    advance(2);
    b->viewLocked();
    advance(1);
    // Three steps in all: 60 - 3 = 57, while the title still shows the value before the last step,
    // 58. The second lock neither starts the count again nor adds a step.
    EXPECT_EQ(b->iTime(), 57);
    EXPECT_EQ(b->currentTitle(), "倒计时:58秒");
}

TEST_F(CountDownTest, TheTimerKeepsTheButtonUntilTheEnd) {
    std::weak_ptr<OVCountDownButton> weak;
    {
        auto b = makeButton();
        b->viewLocked();
        weak = b;
    }
    advance(30);
    EXPECT_FALSE(weak.expired());
    // 30 + 31 = 61 seconds, the step that ends the count and drops the timer, the last owner of
    // the button.
    advance(31);
    EXPECT_TRUE(weak.expired());
}

}  // namespace
