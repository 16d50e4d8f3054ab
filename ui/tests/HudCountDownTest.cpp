// The HUD pop-up and the class count-down: the pop-ups' frames and closing, the count-down's
// ticks on the virtual clock, and snapshots of both.
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Clock.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/popups/OVCountDownView.h"
#include "ui/popups/OVPopHUDView.h"
#include "ui/popups/OVTimeLabel.h"
#include "ui/tests/PopupFixture.h"
#include "ui/tests/ViewSnapshot.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::Rect;

// Drives two pop-ups and a ticking label on a virtual clock, which the tests move with advance,
// and compares frames, texts, animations and rendered pixels with fixed values. nowSeconds turns
// the clock's milliseconds into the fractional seconds in which a label's target is given, so the
// time left is known beforehand. A test sets up its view, checks what holds at once, then advances
// the clock and checks what changed. A running timer keeps its label alive, so a test that leaves
// one ticking has to invalidate it.
double nowSeconds() {
    return double(platform::Clock::shared().wallMs()) / 1000;
}

using HudCountDownTest = orvi::PopupTest;

// A centred text is drawn in the middle of its label: its ink's centre is the label's (within
// the glyphs' unequal side bearings).
void expectInkCentred(const orvi::ViewSnapshot& shot, const platform::Label& label,
                      const platform::View& root) {
    // The label's bounds are converted into the root's coordinates, since the label may sit deep
    // inside a pop-up.
    const Rect frame = label.convertRectTo(label.bounds(), &root);
    const Rect ink = shot.inkBounds(label);
    // Without ink the centre below would mean nothing. The ASSERT leaves this helper alone; the
    // calling test goes on.
    ASSERT_FALSE(ink.isEmpty()) << label.text();
    EXPECT_NEAR(ink.midX(), frame.midX(), 1.0) << label.text();
}

TEST_F(HudCountDownTest, HudPopupGrowsInTheMiddleWithoutDimmingAndIgnoresTaps) {
    auto hud = OVPopHUDView::initWithFrame({}, "努力加载中...");
    hud->showInView(window);
    // Centred in a window of 375 × 812: (375 − 200) / 2 = 87.5 and (812 − 200) / 2 = 306.
    EXPECT_EQ(hud->frame(), (Rect{{87.5, 306}, {200, 200}}));
    EXPECT_TRUE(hud->shadowView()->isHidden());
    EXPECT_FALSE(hud->shadowTap());
    // The cast gives null when the layer has no animation under this key or one of another class,
    // so the ASSERT must come before the fields are read.
    auto grow = std::dynamic_pointer_cast<platform::BasicAnimation>(
        platform::animationForKey(hud->layer(), "scaleAnimation"));
    ASSERT_TRUE(grow);
    EXPECT_EQ(grow->fromValue, platform::AnimationValue(0.1));
    EXPECT_DOUBLE_EQ(grow->duration, 0.15);
    ASSERT_EQ(platform::ProgressHUD::HUDForView(*hud), hud->hud());
    EXPECT_EQ(hud->hud()->labelText(), "努力加载中...");
    EXPECT_TRUE(hud->hud()->removeFromSuperViewOnHide());

    orvi::ViewSnapshot shot(*window, "pop-hud");
    EXPECT_TRUE(shot.showsContent(*hud->hud()->label()));
    EXPECT_TRUE(shot.showsContent(*hud->hud()->bezelView()));
    expectInkCentred(shot, *hud->hud()->label(), *window);

    // One tap lands beside the pop-up and one on it; a whole second then passes so that a closing,
    // had one begun, would have finished.
    platform::touch::tap(*window, {20, 20});
    platform::touch::tap(*hud);
    advance(1);
    EXPECT_TRUE(onScreen(*hud));

    // The HUD stops being shown at once, while the pop-up needs its 0.3 s to leave the window. The
    // HUD has to leave its own superview as well.
    hud->hidden();
    EXPECT_FALSE(hud->hud()->isShown());
    advance(0.3);
    EXPECT_FALSE(hud->superviewPtr());
    EXPECT_FALSE(hud->hud()->superviewPtr());
    EXPECT_TRUE(platform::ProgressHUD::visibleHUDs().empty());

    hud->showInView(window);  // a second showing shows no HUD either
    EXPECT_TRUE(platform::ProgressHUD::visibleHUDs().empty());
}

TEST_F(HudCountDownTest, TimeLabelTicks) {
    // The length of `shown` sets how long a case runs: n entries mean n − 1 advances of one
    // second.
    struct Case {
        const char* what;
        std::optional<double> offset;    // target − now in seconds; none: never set
        std::vector<std::string> shown;  // at once, then after each second
        bool stops;
    };
    const char* end = OVTimeLabel::kEndText;
    // 93784 = 86400 + 2 · 3600 + 3 · 60 + 4, hence 1 day, 2 h, 3 min, 4 s. A count that runs down
    // stays at zero, whereas a target already past shows negative parts until the first tick puts
    // the end text there.
    const std::vector<Case> cases = {
        {"1 d 2 h 3 m 4 s", 93784, {"1天 2时 3分 4秒", "1天 2时 3分 3秒", "1天 2时 3分 2秒"}, false},
        {"a whole hour borrows", 3600, {"0天 1时 0分 0秒", "0天 0时 59分 59秒"}, false},
        {"the last second", 1, {"0天 0时 0分 1秒", "0天 0时 0分 0秒", "0天 0时 0分 0秒"}, true},
        {"past", -93784, {"-1天 -2时 -3分 -4秒", end, end}, true},
        {"no target", std::nullopt, {"", end, end}, true},
        // Past about ±9.2e15 s the span overflows 64-bit milliseconds: the end text, not a count.
        {"far future", 1e16, {end, end}, true},
        {"far past", -1e16, {end, end}, true},
        {"largest double", 1.7e308, {end}, true},
    };
    for (const auto& c : cases) {
        auto label = OVTimeLabel::initWithFrame();
        // With no offset the setter is never called, so the label stays empty until its first
        // tick.
        if (c.offset) label->setContentInfo(nowSeconds() + *c.offset);
        for (size_t i = 0; i < c.shown.size(); ++i) {
            if (i > 0) advance(1);
            EXPECT_EQ(label->text(), c.shown[i]) << c.what << " tick " << i;
        }
        // A stopped label has no timer at all. The largest double has a single entry, so there the
        // timer must be gone without any tick.
        EXPECT_EQ(!label->timer(), c.stops) << c.what;
        std::weak_ptr<OVTimeLabel> weak = label;
        label.reset();
        // A running timer keeps the label; a stopped one has let it go.
        EXPECT_EQ(weak.expired(), c.stops) << c.what;
        // Otherwise the timer would go on ticking, and holding its label, during the cases that
        // follow.
        if (auto running = weak.lock()) running->timer()->invalidate();
    }
}

// The timer starts with the label, not with the target. Set at 0.6 s, the target is 10.6 s; the
// tick at 1.0 s finds 9.6 s left and shows 9. A timer restarted by the setter would not tick
// before 1.6 s.
TEST_F(HudCountDownTest, TicksKeepThePhaseOfCreation) {
    auto label = OVTimeLabel::initWithFrame();
    advance(0.6);
    label->setContentInfo(nowSeconds() + 10);
    EXPECT_EQ(label->text(), "0天 0时 0分 10秒");
    advance(0.4);
    EXPECT_EQ(label->text(), "0天 0时 0分 9秒");
    EXPECT_EQ(label->textColor(), Extend::colorWithHexString("CD3131"));
    EXPECT_DOUBLE_EQ(label->font().pointSize(), 20);
    label->timer()->invalidate();
}

TEST_F(HudCountDownTest, CountDownPopupLayoutAndClosesOnlyByItsButton) {
    OVRoomModel lesson;
    // The model holds whole seconds. Rounding up leaves at least 3600 s, which shows as one full
    // hour; rounding down could leave 3599.4 s and show 59 min 59 s.
    lesson.course_chapter_start_time = int64_t(std::ceil(nowSeconds())) + 3600;
    auto popup = OVCountDownView::initWithFrame();
    popup->setModel(lesson);
    popup->showInView(window);
    EXPECT_EQ(popup->frame(), (Rect{{62.5, 326}, {250, 160}}));
    EXPECT_EQ(popup->backgroundColor(), platform::Color::white());
    EXPECT_DOUBLE_EQ(popup->layer().cornerRadius, 4);
    EXPECT_EQ(popup->hasAnimation(), OVPopShadowView::kAnimationSlide);
    EXPECT_EQ(popup->titleLabel()->frame(), (Rect{{0, 16}, {250, 21}}));
    EXPECT_EQ(popup->timeLabel()->frame(), (Rect{{25, 53}, {200, 34}}));
    // Centred in the width of 250: (250 − 96) / 2 = 77.
    EXPECT_EQ(popup->doneBtn()->frame(), (Rect{{77, 108}, {96, 32}}));
    EXPECT_EQ(popup->titleLabel()->text(), "距开课还剩");
    EXPECT_EQ(popup->titleLabel()->textColor(), Extend::colorWithHexString("333333"));
    EXPECT_EQ(popup->timeLabel()->text(), "0天 1时 0分 0秒");
    EXPECT_EQ(popup->doneBtn()->currentTitle(), "知道了");

    advance(0.3);  // the pop-up has slid up
    orvi::ViewSnapshot shot(*window, "pop-count-down");
    EXPECT_TRUE(shot.showsContent(*popup->titleLabel()));
    EXPECT_TRUE(shot.showsContent(*popup->timeLabel()));
    EXPECT_TRUE(shot.showsContent(*popup->doneBtn()));
    const platform::Label* labels[] = {popup->titleLabel().get(), popup->timeLabel().get(),
                                       popup->doneBtn()->titleLabel().get()};
    for (auto* label : labels) expectInkCentred(shot, *label, *window);

    platform::touch::tap(*window, {20, 20});
    platform::touch::tapAt(*popup, {5, 5});
    advance(1);
    EXPECT_TRUE(onScreen(*popup));
    // 1.3 s have passed since the label was made, which is one tick.
    EXPECT_EQ(popup->timeLabel()->text(), "0天 0时 59分 59秒");
    platform::touch::tap(*popup->doneBtn());
    advance(0.3);
    EXPECT_FALSE(popup->superviewPtr());
    // Closing the pop-up does not end the count-down here, so the timer is stopped by hand.
    popup->timeLabel()->timer()->invalidate();
}

}  // namespace
