// The two-button, input and one-button alerts: frames after layout, colours, which taps close
// them, the order of blocks and closing, and a snapshot of each.
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/popups/OVAlertOneBtn.h"
#include "ui/popups/OVAlertView.h"
#include "ui/popups/OVInputPasswordView.h"
#include "ui/tests/PopupFixture.h"
#include "ui/tests/ViewSnapshot.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Color;
using platform::Rect;

Color hex(const char* text) {
    return Extend::colorWithHexString(text);
}

// GoogleTest builds a new fixture for each test, so events starts empty, and it keeps growing
// through the steps within one test.
struct AlertViewTest : orvi::PopupTest {
    std::vector<std::string> events;
    // Whether the closing had begun (the dimming fades at once) when a block ran.
    static std::string stage(OVPopShadowView& p) {
        // Called from inside a block: an alpha of exactly 0 means the closing was started before
        // the block was called, anything else that the block came first.
        return p.shadowView()->alpha() == 0 ? "closing" : "shown";
    }
};

TEST_F(AlertViewTest, TwoButtonAlertLayoutAndLook) {
    auto alert = OVAlertView::initAlertView("确定删除这节课吗？", "确定", "取消", nullptr, nullptr);
    alert->showInView(window);
    // Here the pop-up itself covers the window and the visible box is a child of it; in the other
    // two alerts the pop-up's own frame is the 270 by 150 box.
    EXPECT_EQ(alert->frame(), window->bounds());
    // Centred: 52.5 + 270 + 52.5 gives a window width of 375, and 331 + 150 + 331 a height of 812.
    EXPECT_EQ(alert->box()->frame(), (Rect{{52.5, 331}, {270, 150}}));
    EXPECT_EQ(alert->box()->tag(), OVPopShadowView::kContentBoxTag);
    EXPECT_EQ(alert->box()->backgroundColor(), Color::white());
    EXPECT_DOUBLE_EQ(alert->box()->layer().cornerRadius, 3);
    auto inBox = [&](const platform::View& v) { return v.convertRectTo(v.bounds(), alert->box().get()); };
    EXPECT_EQ(inBox(*alert->hline()), (Rect{{0, 105}, {270, 1}}));  // 44 above the bottom
    // The button row runs from 106 to 150, 44 high; a height of 24 centred in it starts at 106 +
    // 10 = 116. Across, (270 - 1) / 2 = 134.5 puts the line in the middle and leaves each button
    // 134.5 wide.
    EXPECT_EQ(inBox(*alert->vline()), (Rect{{134.5, 116}, {1, 24}}));
    EXPECT_EQ(inBox(*alert->cancelBtn()), (Rect{{0, 116}, {134.5, 24}}));
    EXPECT_EQ(inBox(*alert->doneBtn()), (Rect{{135.5, 116}, {134.5, 24}}));
    EXPECT_EQ(inBox(*alert->content()).origin.y, 30);
    EXPECT_EQ(inBox(*alert->content()).minX(), 15);  // the message keeps off the box's sides
    EXPECT_EQ(inBox(*alert->content()).width(), 270 - 2 * 15);
    EXPECT_GE(alert->content()->frame().height(), 50);
    EXPECT_EQ(alert->hline()->backgroundColor(), hex("cd3131"));
    EXPECT_EQ(alert->vline()->backgroundColor(), hex("cd3131"));
    for (auto& b : {alert->cancelBtn(), alert->doneBtn()}) {
        EXPECT_EQ(b->backgroundColor(), Color::clear());
        EXPECT_EQ(b->titleColorForState(platform::ControlStateNormal), hex("cd3131"));
        EXPECT_DOUBLE_EQ(b->titleLabel()->font().pointSize(), 15);
    }
    EXPECT_EQ(alert->cancelBtn()->currentTitle(), "取消");
    EXPECT_EQ(alert->doneBtn()->currentTitle(), "确定");
    EXPECT_TRUE(platform::animationForKey(alert->layer(), "scaleAnimation"));

    orvi::ViewSnapshot shot(*window, "alert-two-buttons");
    // The point lies 7.5 to the right of the box's corner and 9 below it, outside the message,
    // which starts 15 in and 30 down, so it shows the bare surface.
    EXPECT_EQ(shot.colorAt({60, 340}), Color::white());
    EXPECT_TRUE(shot.showsContent(*alert->content()));
    EXPECT_TRUE(shot.showsContent(*alert->cancelBtn()));
    EXPECT_TRUE(shot.showsContent(*alert->doneBtn()));
}

// Pins that the two buttons differ: done starts the closing and then runs its block, cancel runs
// its block while the alert is still shown. Closing first lets a done block show another pop-up on
// top of the one going away.
TEST_F(AlertViewTest, TwoButtonAlertDoneClosesFirstCancelRunsFirst) {
    std::shared_ptr<OVAlertView> next;
    std::shared_ptr<OVAlertView> alert;
    alert = OVAlertView::initAlertView(
        "退出登录？", "确定", "取消",
        [&] {
            events.push_back("done while " + stage(*alert));
            next = OVAlertView::initAlertView("下一个", "好", "不", nullptr, nullptr);
            next->showInView(window);
        },
        nullptr);
    alert->showInView(window);
    platform::touch::tap(*alert->doneBtn());
    EXPECT_EQ(events, std::vector<std::string>{"done while closing"});
    // The pop-up the block showed lies above the closing alert and its dimming.
    const auto& subs = window->subviews();
    auto index = [&](const std::shared_ptr<platform::View>& v) {
        return std::find(subs.begin(), subs.end(), v) - subs.begin();
    };
    EXPECT_GT(index(next), index(alert));
    // Long enough for the closing alert to leave the window, while the one shown by its block must
    // stay.
    advance(0.3);
    EXPECT_FALSE(alert->superviewPtr());
    EXPECT_TRUE(onScreen(*next));

    std::shared_ptr<OVAlertView> asking;
    asking = OVAlertView::initAlertView("删除？", "删除", "取消", nullptr,
                                        [&] { events.push_back("cancel while " + stage(*asking)); });
    asking->showInView(window);
    platform::touch::tap(*asking->cancelBtn());
    EXPECT_EQ(events.back(), "cancel while shown");
    advance(0.3);
    EXPECT_FALSE(asking->superviewPtr());
}

TEST_F(AlertViewTest, TwoButtonAlertTapsAndEmptyBlocks) {
    int blocks = 0;
    auto alert = OVAlertView::initAlertView(
        "确定？", "确定", "取消", [&] { ++blocks; }, [&] { ++blocks; });
    alert->showInView(window);
    platform::touch::tap(*alert->content());        // the message: no close
    platform::touch::tapAt(*alert->box(), {5, 5});  // the white surface: no close
    // Well past the 0.3 seconds in which a closing finishes, so a close started by either tap
    // would show as the alert being gone.
    advance(1);
    EXPECT_TRUE(onScreen(*alert));
    // Left of the box, which begins at x 52.5, and below its bottom at 481. Such a tap closes the
    // alert but counts as neither button, so no block runs.
    platform::touch::tap(*window, {20, 780});  // beside the box
    advance(0.3);
    EXPECT_FALSE(alert->superviewPtr());
    EXPECT_EQ(blocks, 0);

    // Null blocks are allowed: each button must still close the alert without trying to call one.
    for (bool done : {true, false}) {
        auto bare = OVAlertView::initAlertView("确定？", "确定", "取消", nullptr, nullptr);
        bare->showInView(window);
        platform::touch::tap(done ? *bare->doneBtn() : *bare->cancelBtn());
        advance(0.3);
        EXPECT_FALSE(bare->superviewPtr()) << done;
    }
}

TEST_F(AlertViewTest, TwoButtonAlertLongMessageGrowsOverTheButtonRow) {
    std::string longText;
    for (int i = 0; i < 12; ++i) longText += "这是一段很长的说明文字";
    auto alert = OVAlertView::initAlertView(longText, "确定", "取消", nullptr, nullptr);
    alert->showInView(window);
    // The box keeps its fixed 150 points with this message of 12 times 11 characters too; the text
    // runs on past the line instead.
    EXPECT_EQ(alert->box()->frame().size, (platform::Size{270, 150}));
    EXPECT_GT(alert->content()->frame().maxY(), alert->hline()->frame().maxY());
    orvi::ViewSnapshot(*window, "alert-two-buttons-long-message");
}

TEST_F(AlertViewTest, InputAlertLayoutTextAndCloses) {
    std::optional<std::string> typed;
    int cancels = 0;
    auto alert = OVInputPasswordView::initAlertView(
        "请输入课堂密码", "确定", "取消", [&](const std::string& t) { typed = t; }, [&] { ++cancels; });
    alert->showInView(window);
    EXPECT_EQ(alert->frame(), (Rect{{52.5, 331}, {270, 150}}));
    EXPECT_EQ(alert->backgroundColor(), Color::white());
    EXPECT_DOUBLE_EQ(alert->layer().cornerRadius, 5);
    EXPECT_EQ(alert->hasAnimation(), OVPopShadowView::kAnimationSlide);
    EXPECT_DOUBLE_EQ(alert->label()->frame().origin.y, 15);
    EXPECT_EQ(alert->textField()->frame(), (Rect{{15, alert->label()->frame().maxY() + 10}, {240, 36}}));
    EXPECT_EQ(alert->textField()->backgroundColor(), hex("E1E1E1"));
    EXPECT_FALSE(alert->textField()->isSecureTextEntry());
    // The half-point line ends at 106, where the button row begins. The separator's 26 points are
    // centred in the remaining 44, 106 + 9 = 115, and (270 - 0.5) / 2 = 134.75 gives its x and
    // each button's width.
    EXPECT_EQ(alert->hline()->frame(), (Rect{{0, 105.5}, {270, 0.5}}));
    EXPECT_EQ(alert->vline()->frame(), (Rect{{134.75, 115}, {0.5, 26}}));
    EXPECT_EQ(alert->cancleBtn()->frame(), (Rect{{0, 115}, {134.75, 26}}));
    EXPECT_EQ(alert->doneBtn()->frame(), (Rect{{135.25, 115}, {134.75, 26}}));
    EXPECT_EQ(alert->hline()->backgroundColor(), Color::rgb255(77, 77, 77, 0.78));
    EXPECT_EQ(alert->cancleBtn()->titleColorForState(platform::ControlStateNormal), hex("666666"));
    EXPECT_EQ(alert->doneBtn()->titleColorForState(platform::ControlStateNormal), hex("cd3131"));

    platform::touch::tap(*window, {20, 20});  // the dimmed area: no close
    advance(1);
    EXPECT_TRUE(onScreen(*alert));
    platform::touch::tap(*alert->textField());
    alert->textField()->typeText("8848");
    orvi::ViewSnapshot shot(*window, "alert-input");
    EXPECT_TRUE(shot.showsContent(*alert->label()));
    EXPECT_TRUE(shot.showsContent(*alert->textField()));
    EXPECT_TRUE(shot.showsContent(*alert->cancleBtn()));
    EXPECT_TRUE(shot.showsContent(*alert->doneBtn()));
    platform::touch::tap(*alert->doneBtn());
    // Checked before time advances: the block gets the text during the tap itself, not after the
    // closing animation.
    EXPECT_EQ(typed, "8848");
    advance(0.3);
    EXPECT_FALSE(alert->superviewPtr());
    EXPECT_EQ(cancels, 0);
}

TEST_F(AlertViewTest, InputAlertUntouchedFieldOwnSurfaceAndCancel) {
    // An optional tells a block that never ran, which leaves it unset, from one that was handed an
    // empty text.
    std::optional<std::string> typed;
    auto untouched = OVInputPasswordView::initAlertView(
        "密码", "确定", "取消", [&](const std::string& t) { typed = t; }, nullptr);
    untouched->showInView(window);
    platform::touch::tap(*untouched->doneBtn());
    EXPECT_EQ(typed, "");

    int blocks = 0;
    auto surface = OVInputPasswordView::initAlertView(
        "密码", "确定", "取消", [&](const std::string&) { ++blocks; }, [&] { ++blocks; });
    surface->showInView(window);
    // x 5 is left of the field, which starts at 15, and y 100 is above the buttons at 115. A tap
    // here closes the alert without a block, whereas a tap on the dimmed area leaves it open.
    platform::touch::tapAt(*surface, {5, 100});  // its own white surface beside field and buttons
    advance(0.3);
    EXPECT_FALSE(surface->superviewPtr());
    EXPECT_EQ(blocks, 0);

    std::shared_ptr<OVInputPasswordView> cancelled;
    cancelled = OVInputPasswordView::initAlertView(
        "密码", "确定", "取消", nullptr, [&] { events.push_back("cancel while " + stage(*cancelled)); });
    cancelled->showInView(window);
    platform::touch::tap(*cancelled->cancleBtn());
    EXPECT_EQ(events, std::vector<std::string>{"cancel while shown"});
    advance(0.3);
    EXPECT_FALSE(cancelled->superviewPtr());
}

// Taps on the dimmed area and on the white surface must both leave this alert open. The block runs
// before the closing starts, as with the cancel buttons and unlike the two-button alert's done.
TEST_F(AlertViewTest, OneButtonAlertClosesOnlyByItsButtonBlockFirst) {
    std::shared_ptr<OVAlertOneBtn> alert;
    alert = OVAlertOneBtn::initAlertView("您的账号已在其他设备登录", "确定",
                                         [&] { events.push_back("done while " + stage(*alert)); });
    alert->showInView(window);
    EXPECT_EQ(alert->frame(), (Rect{{52.5, 331}, {270, 150}}));
    EXPECT_FALSE(alert->shadowTap());
    EXPECT_TRUE(platform::animationForKey(alert->layer(), "scaleAnimation"));
    EXPECT_EQ(alert->hline()->frame(), (Rect{{0, 105.5}, {270, 0.5}}));
    // Begins where the line ends, 105.5 + 0.5 = 106, and fills the 44 points down to the box's
    // bottom at 150.
    EXPECT_EQ(alert->doneBtn()->frame(), (Rect{{0, 106}, {270, 44}}));
    EXPECT_EQ(alert->doneBtn()->titleColorForState(platform::ControlStateNormal), hex("cd3131"));
    EXPECT_EQ(alert->doneBtn()->titleColorForState(platform::ControlStateHighlighted), Color::gray());
    EXPECT_DOUBLE_EQ(alert->layer().cornerRadius, 5);
    orvi::ViewSnapshot shot(*window, "alert-one-button");
    EXPECT_TRUE(shot.showsContent(*alert->content()));
    EXPECT_TRUE(shot.showsContent(*alert->doneBtn()));

    platform::touch::tap(*window, {20, 20});
    platform::touch::tapAt(*alert, {5, 5});
    advance(1);
    EXPECT_TRUE(onScreen(*alert));
    EXPECT_TRUE(events.empty());
    platform::touch::tap(*alert->doneBtn());
    EXPECT_EQ(events, std::vector<std::string>{"done while shown"});
    advance(0.3);
    EXPECT_FALSE(alert->superviewPtr());

    auto bare = OVAlertOneBtn::initAlertView("提交成功", "好的", nullptr);
    bare->showInView(window);
    platform::touch::tap(*bare->doneBtn());
    advance(0.3);
    EXPECT_FALSE(bare->superviewPtr());
}

}  // namespace
