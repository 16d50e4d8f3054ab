// The hand button and its badge on the virtual clock, and the teacher's indicator.
#include "live/tests/ToolsTestSupport.h"
#include "live/tools/OVHandsView.h"
#include "live/tools/OVStudentHandsView.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

using orvi::test::isImage;
using platform::Rect;

// The hand sits in a parent view because its badge appears beside it in that parent, where badge()
// looks for it. Tests step the clock with advance() and then compare the badge text with the raise
// and lower calls collected in reports.
class HandsUp : public orvi::loopback::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        room->setBackgroundColor(platform::Color::white());
        room->addSubview(hand);
        hand->setHandsBlock([this](bool up) { reports.push_back(up); });
        room->layoutIfNeeded();
    }
    // Null means no badge is showing. More than one fails the test, so a repeated press or tick
    // that left a second badge behind would be noticed here.
    std::shared_ptr<OVHandsUpingView> badge() {
        room->layoutIfNeeded();
        auto badges = orvi::test::subviewsOf<OVHandsUpingView>(*room);
        EXPECT_LE(badges.size(), 1u);
        return badges.empty() ? nullptr : badges.front();
    }
    // An absent badge reads as an empty string, so a text comparison fails cleanly instead of
    // dereferencing null.
    std::string badgeText() {
        auto b = badge();
        return b ? b->upingLB()->text() : "";
    }
    void press() { platform::touch::tap(*hand->handsBtn()); }

    std::shared_ptr<platform::View> room = platform::View::create({0, 0, 400, 200});
    std::shared_ptr<OVStudentHandsView> hand = OVStudentHandsView::create({300, 100, 54, 54});
    std::vector<bool> reports;
};

TEST_F(HandsUp, PressShowsFiveCountsDownAndLowersAtFiveSeconds) {
    EXPECT_TRUE(isImage(hand->handsBtn()->currentImage(), "举手54"));
    press();
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_EQ(badgeText(), "举手中(5s)");
    EXPECT_TRUE(isImage(hand->handsBtn()->currentImage(), "举手中54"));
    // The badge: 80 × 30 left of the button, outside it, in the button's superview.
    auto b = badge();
    ASSERT_TRUE(b);
    // From the hand's frame: x is 300 - 80 = 220, and y centres the badge on the button, 100 + (54
    // - 30) / 2 = 112.
    EXPECT_EQ(b->frame(), (Rect{220, 112, 80, 30}));
    EXPECT_TRUE(isImage(b->imageBKG()->image(), "举手中"));
    EXPECT_EQ(b->imageBKG()->transform(), platform::AffineTransform::rotation(std::numbers::pi));
    EXPECT_EQ(b->upingLB()->textColor(), platform::Color::white());
    platform::saveSnapshot(*room, "hands-up-raised");

    for (const char* shown : {"举手中(4s)", "举手中(3s)", "举手中(2s)", "举手中(1s)"}) {
        advance(1);
        EXPECT_EQ(badgeText(), shown);
    }
    // Counting down reports nothing; the block hears only the raise and the lowering.
    EXPECT_EQ(reports.size(), 1u);
    // The fifth tick lowers the hand at once, so the badge never shows zero seconds.
    advance(1);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    EXPECT_FALSE(badge());
    EXPECT_FALSE(hand->isUp());
    EXPECT_EQ(hand->iTime(), 5);
    EXPECT_TRUE(isImage(hand->handsBtn()->currentImage(), "举手54"));
    advance(3);  // the timer is gone: nothing more happens
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(HandsUp, PressesWhileUpRestartTheCountSilently) {
    for (int i = 0; i < 5; ++i) {
        press();
        EXPECT_EQ(badgeText(), "举手中(5s)");
        advance(0.2);
    }
    // Last press at 0.8 s; the tick at 1 s shows 5 again, the hand comes down on the sixth tick.
    advance(0.2);
    EXPECT_EQ(badgeText(), "举手中(5s)");
    // This brings the clock to 5.2 s: the ticks at 2, 3, 4 and 5 s take the count from 5 to 1, and
    // the one at 6 s lowers the hand.
    advance(4);
    EXPECT_EQ(badgeText(), "举手中(1s)");
    EXPECT_EQ(reports, std::vector<bool>{true});
    advance(1);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST_F(HandsUp, WorksWithoutBlockRecreatesARemovedBadgeAndKeepsTheViewUntilLowered) {
    hand->setHandsBlock(nullptr);
    press();
    badge()->removeFromSuperview();  // something else took the badge away
    advance(1);
    EXPECT_EQ(badgeText(), "举手中(4s)");
    // A raised hand lives on its timer until it comes down, then goes.
    std::weak_ptr<OVStudentHandsView> weak = hand;
    // Both the parent's and the fixture's references must go, or the weak pointer could not
    // expire. One second has passed, so three more leave the hand up at 4 s and the next lowers
    // it.
    hand->removeFromSuperview();
    hand.reset();
    advance(3);
    EXPECT_FALSE(weak.expired());
    advance(1);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(reports.empty());
}

TEST(HandsIndicator, ShowsTheCountUnderTheHandAndHidesBelowOne) {
    auto hands = OVHandsView::create({0, 0, 60, 64});
    hands->layoutIfNeeded();
    // The button is centred, (60 - 44) / 2 = 8, and the label starts at its lower edge, 10 + 44 =
    // 54.
    EXPECT_EQ(hands->handBtn()->frame(), (Rect{8, 10, 44, 44}));
    EXPECT_EQ(hands->handLabel()->frame(), (Rect{0, 54, 60, 10}));
    EXPECT_TRUE(isImage(hands->handBtn()->currentImage(), "举手"));
    EXPECT_EQ(hands->handLabel()->textColor(), platform::Color::rgb255(0xCD, 0x31, 0x31));
    struct Case {
        int count;
        bool hidden;
        const char* text;
    };
    // The text is updated even while the view is hidden. The visible 12 comes last because the
    // snapshot after the loop captures that state.
    for (const Case& c :
         {Case{-2, true, "-2"}, Case{0, true, "0"}, Case{1, false, "1"}, Case{12, false, "12"}}) {
        hands->setCount(c.count);
        EXPECT_EQ(hands->isHidden(), c.hidden) << c.count;
        EXPECT_EQ(hands->handLabel()->text(), c.text);
    }
    platform::saveSnapshot(*hands, "hands-indicator-12");
}

}  // namespace
