// The invite alert: its box and parts after layout, the rise and the fade-out, which taps close
// it, the blocks and the object handed to the confirm block, and a snapshot.
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/popups/OVInviteAlertView.h"
#include "ui/tests/PopupFixture.h"
#include "ui/tests/ViewSnapshot.h"

#include <any>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::Color;
using platform::Rect;

// Shows an invite alert in a window, taps it and checks its layout, its fades and the blocks it
// runs. make builds an alert whose two blocks write to the fixture: `events` records which one ran
// and `received` keeps the object given to the confirm block. Alpha values change as soon as a
// fade starts, while the views leave the window after 0.3 s on the virtual clock, so the tests
// check once right after a tap and again after an advance. An alert goes through one showing and
// one closing and can't be used again.
Color inviteHex(const char* text) {
    return Extend::colorWithHexString(text);
}

// Both members are shared by the alerts of one test, so a test that makes several has to clear
// them in between.
struct InviteAlertTest : orvi::PopupTest {
    std::vector<std::string> events;
    std::any received;
    // The blocks capture the fixture, which outlives the alert. The frame passed is empty, as the
    // alert finds its own place when shown.
    std::shared_ptr<OVInviteAlertView> make(const std::string& message = "张老师邀请你上台发言") {
        return OVInviteAlertView::initWithFrame(
            {}, "邀请", message, "同意", "拒绝",
            [this](const std::any& info) {
                events.push_back("done");
                received = info;
            },
            [this] { events.push_back("cancel"); });
    }
};

TEST_F(InviteAlertTest, LayoutAndLook) {
    auto alert = make();
    alert->showInView(window);
    // Centred in a window of 375 × 812: (375 − 280) / 2 = 47.5 and (812 − 170) / 2 = 321.
    EXPECT_EQ(alert->frame(), (Rect{{47.5, 321}, {280, 170}}));
    EXPECT_EQ(alert->shadowView()->frame(), window->bounds());
    EXPECT_DOUBLE_EQ(alert->shadowView()->alpha(), 0.4);
    // Taken before the clock moves, so the showing's animation is still running; exactly one is
    // expected.
    auto inFlight = platform::blockAnimationsInFlight();
    ASSERT_EQ(inFlight.size(), 1u);
    EXPECT_DOUBLE_EQ(inFlight[0].duration, 0.3);

    EXPECT_EQ(alert->backGroundView()->frame(), (Rect{{0, 0}, {280, 170}}));
    EXPECT_DOUBLE_EQ(alert->backGroundView()->layer().cornerRadius, 2);
    // A margin of 8 on both sides leaves 280 − 16 = 264. The title's band ends at 65 and the
    // message's starts at 50, so the two overlap by 15 points.
    EXPECT_EQ(alert->title()->frame(), (Rect{{8, 0}, {264, 65}}));
    EXPECT_EQ(alert->content()->frame(), (Rect{{50, 50}, {180, 76}}));
    // The buttons share what the divider leaves: (280 − 0.5) / 2 = 139.75 each, and 139.75 + 0.5 +
    // 139.75 = 280. In height, 126 + 44 = 170 reaches the bottom of the box.
    EXPECT_EQ(alert->line()->frame(), (Rect{{139.75, 126}, {0.5, 44}}));
    EXPECT_EQ(alert->line2()->frame(), (Rect{{0, 125.5}, {280, 0.5}}));
    EXPECT_EQ(alert->cancelBtn()->frame(), (Rect{{0, 126}, {139.75, 44}}));
    EXPECT_EQ(alert->doneBtn()->frame(), (Rect{{140.25, 126}, {139.75, 44}}));
    EXPECT_EQ(alert->title()->textColor(), inviteHex("333333"));
    EXPECT_EQ(alert->content()->textColor(), inviteHex("646464"));
    EXPECT_EQ(alert->line()->backgroundColor(), inviteHex("dcdcdc"));
    EXPECT_EQ(alert->cancelBtn()->titleColorForState(platform::ControlStateNormal), inviteHex("646464"));
    EXPECT_EQ(alert->doneBtn()->titleColorForState(platform::ControlStateNormal), inviteHex("00a9fe"));
    EXPECT_EQ(alert->doneBtn()->titleColorForState(platform::ControlStateHighlighted), Color::gray());
    EXPECT_EQ(alert->cancelBtn()->currentTitle(), "拒绝");
    EXPECT_EQ(alert->doneBtn()->currentTitle(), "同意");

    orvi::ViewSnapshot shot(*window, "alert-invite");
    // The point lies 2.5 points right of the box's left edge and 3 below its top, just past the
    // rounding of radius 2, so it shows the box's own white.
    EXPECT_EQ(shot.colorAt({50, 324}), Color::white());
    // The casts give the list one element type; labels and buttons would not deduce to a common
    // one.
    for (const platform::View* v :
         {(platform::View*)alert->title().get(), (platform::View*)alert->content().get(),
          (platform::View*)alert->cancelBtn().get(), (platform::View*)alert->doneBtn().get()})
        EXPECT_TRUE(shot.showsContent(*v)) << v->className();
}

TEST_F(InviteAlertTest, DimmedTapClosesWithoutBlocksAndFadesOut) {
    auto alert = make();
    alert->showInView(window);
    platform::touch::tap(*alert->content());  // the box: no close
    advance(1);
    EXPECT_TRUE(onScreen(*alert));
    // A point outside the box, whose left edge is at 47.5, so the dimmed view gets the tap.
    platform::touch::tap(*window, {20, 20});
    EXPECT_DOUBLE_EQ(alert->alpha(), 0);
    EXPECT_DOUBLE_EQ(alert->shadowView()->alpha(), 0);
    // The alert is already transparent but stays in the window until its fade is over.
    EXPECT_EQ(alert->superviewPtr(), window.get());
    advance(0.3);
    EXPECT_TRUE(window->subviews().empty());
    // Closing this way doesn't count as a refusal: not even the cancel block runs.
    EXPECT_TRUE(events.empty());
}

TEST_F(InviteAlertTest, ButtonsCloseThenRunTheirBlocks) {
    struct Case {
        const char* what;
        std::any userInfo;
        bool done;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"confirm with an object", std::string("room-42"), true, "done"},
        {"confirm without", {}, true, "done"},
        {"cancel", std::string("ignored"), false, "cancel"},
    };
    for (const auto& c : cases) {
        events.clear();
        // An object left from the confirm case would make the later checks for an empty one fail.
        received.reset();
        auto alert = make();
        alert->userInfo = c.userInfo;
        alert->showInView(window);
        platform::touch::tap(c.done ? *alert->doneBtn() : *alert->cancelBtn());
        // The clock has not moved since the tap, so the block runs within it and does not wait for
        // the fade.
        EXPECT_EQ(events, std::vector<std::string>{c.expected}) << c.what;
        EXPECT_DOUBLE_EQ(alert->alpha(), 0) << c.what << ": closing began first";
        // any_cast throws on an empty object, so it is reached only in the case that passes a
        // string. Cancelling leaves `received` empty even though its alert carries an object.
        if (c.done && c.userInfo.has_value())
            EXPECT_EQ(std::any_cast<std::string>(received), "room-42") << c.what;
        else
            EXPECT_FALSE(received.has_value()) << c.what;
        advance(0.3);
        EXPECT_FALSE(alert->superviewPtr()) << c.what;
    }

    // Both blocks may be null: the button then just closes the alert.
    auto bare = OVInviteAlertView::initWithFrame({}, "邀请", "内容", "同意", "拒绝", nullptr, nullptr);
    bare->showInView(window);
    platform::touch::tap(*bare->doneBtn());
    advance(0.3);
    EXPECT_TRUE(window->subviews().empty());
}

// Ten times nine characters make a message of 90, yet neither the box nor the message's band
// grows.
TEST_F(InviteAlertTest, LongMessageKeepsItsBandAndTextsAreCopiedAtConstruction) {
    std::string longText;
    for (int i = 0; i < 10; ++i) longText += "很长的邀请说明文字";
    auto alert = make(longText);
    // The title label took its text when the alert was made, so a later change of the field
    // doesn't reach it.
    alert->titleStr = "改了";
    alert->showInView(window);
    EXPECT_EQ(alert->frame().size, (platform::Size{280, 170}));
    EXPECT_EQ(alert->content()->frame(), (Rect{{50, 50}, {180, 76}}));
    EXPECT_EQ(alert->title()->text(), "邀请");
}

TEST_F(InviteAlertTest, ShownOnceHiddenOnce) {
    auto alert = make();
    alert->hidden();  // before the showing: nothing happens
    alert->showInView(window);
    // The early hidden() must not have left the alert transparent or used up its one showing.
    EXPECT_DOUBLE_EQ(alert->alpha(), 1);
    alert->showInView(window);  // refused while shown
    // The two subviews are the alert and its dimmed view; a second showing must not add another
    // pair.
    EXPECT_EQ(window->subviews().size(), 2u);
    alert->hidden();
    // The second call comes while the fade is still running and must not disturb it.
    alert->hidden();
    advance(0.3);
    EXPECT_TRUE(window->subviews().empty());
    alert->showInView(window);  // refused after closing
    EXPECT_TRUE(window->subviews().empty());
}

}  // namespace
