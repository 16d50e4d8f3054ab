/*
 * Drives a draggable window with simulated touches inside an 800 by 450 superview and checks what
 * it shows and reports. A drag leaves the window in place and moves a ghost view instead; on
 * release the end of the move is reported first, then the window takes the ghost's frame and the
 * ghost goes. The fixture's callbacks collect move reports and count taps, and the tests compare
 * these with the frames. Tap results depend on time, so those tests advance the virtual clock
 * before they look.
 */
#include "live/room/OVBaseTouchView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/TouchSimulator.h"
#include "testing/Fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using platform::Point;
using platform::Rect;

// The ghost count is taken inside the callback, since by the time a test can look the ghost has
// already been removed.
struct MoveReport {
    OVBaseTouchView* view;
    Rect moved, reference;
    size_t ghosts;  // ghosts in the superview when the report arrived
};

class MovableWindowTest : public orvi::loopback::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        room->addSubview(window);
        window->setMoveEndBlock([this](OVBaseTouchView& v, Rect moved, Rect reference) {
            reports.push_back({&v, moved, reference, ghosts()});
        });
        window->setTapBlock([this](OVBaseTouchView&) { ++taps; });
        window->setDoubleTapBlock([this](OVBaseTouchView&, platform::PanGestureRecognizer& pan) {
            ++doubleTaps;
            // The double-tap callback must hand over the window's own pan recognizer, so identity
            // is compared.
            EXPECT_EQ(&pan, window->pan().get());
        });
    }
    size_t ghosts() const {
        return size_t(std::count_if(room->subviews().begin(), room->subviews().end(), [](const auto& v) {
            return std::dynamic_pointer_cast<OVTempMoveView>(v) != nullptr;
        }));
    }

    std::shared_ptr<platform::View> room = platform::View::create({0, 0, 800, 450});
    // The centre is (180, 145), where most tests press. A ghost's origin is then the finger's
    // position minus (80, 45), half the window's size.
    std::shared_ptr<OVBaseTouchView> window = std::make_shared<OVBaseTouchView>(Rect{100, 100, 160, 90});
    std::vector<MoveReport> reports;
    int taps = 0, doubleTaps = 0;
};

TEST_F(MovableWindowTest, GhostFollowsTheFingerAndTheWindowJumpsThereOnRelease) {
    auto finger = platform::touch::Finger::down(*room, {180, 145});
    finger.moveTo({200, 150});
    // The finger at (280, 185) minus (80, 45) puts the ghost at (200, 140).
    finger.moveTo({280, 185});
    // While dragging, the window stays and a ghost follows in the superview, above the window.
    ASSERT_EQ(ghosts(), 1u);
    auto ghost = window->tempView();
    ASSERT_TRUE(ghost);
    EXPECT_EQ(room->subviews().back(), ghost);
    EXPECT_EQ(window->frame(), (Rect{100, 100, 160, 90}));
    EXPECT_EQ(ghost->frame(), (Rect{200, 140, 160, 90}));
    EXPECT_EQ(window->demoViewStartedFrame(), (Rect{100, 100, 160, 90}));
    EXPECT_EQ(window->startMoveType(), OVBaseTouchView::kMoveWhole);
    // In the window's own coordinates: the first move went to (200, 150), less the origin (100,
    // 100).
    EXPECT_EQ(window->startedPoint(), (Point{100, 50}));  // where the drag began, past the slop
    EXPECT_TRUE(reports.empty());

    finger.up();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].view, window.get());
    EXPECT_EQ(reports[0].moved, (Rect{200, 140, 160, 90}));
    EXPECT_EQ(reports[0].reference, (Rect{0, 0, 812, 812 * 9.0 / 16}));  // the screen's longer side
    EXPECT_EQ(reports[0].ghosts, 1u);                                    // reported before the window moves
    EXPECT_EQ(window->frame(), (Rect{200, 140, 160, 90}));
    EXPECT_EQ(ghosts(), 0u);
    EXPECT_FALSE(window->tempView());
    auto anims = platform::blockAnimationsInFlight();
    ASSERT_FALSE(anims.empty());
    EXPECT_DOUBLE_EQ(anims.back().duration, 0.3);
}

TEST_F(MovableWindowTest, GhostStopsHalfTheWindowFromEachEdge) {
    struct Case {
        Point to;
        Rect expected;
    } cases[] = {
        {{790, 440}, {640, 360, 160, 90}},  // right and bottom edges
        {{-300, -300}, {0, 0, 160, 90}},    // left and top edges
    };
    // Unclamped, the first drag would end at (710, 395); the limits are 800 - 160 = 640 and 450 -
    // 90 = 360. The frame is reset for each case because a finished drag moves the window.
    for (const auto& c : cases) {
        window->setFrame({100, 100, 160, 90});
        reports.clear();
        platform::touch::pan(*room, {180, 145}, c.to);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].moved, c.expected);
    }
    // Wider and higher than the superview: pinned to its right and bottom bounds.
    window->setFrame({0, 0, 1000, 500});
    reports.clear();
    platform::touch::pan(*room, {100, 100}, {50, 60});
    ASSERT_EQ(reports.size(), 1u);
    // The limits turn negative for an oversized window: 800 - 1000 = -200 and 450 - 500 = -50.
    EXPECT_EQ(reports[0].moved, (Rect{-200, -50, 1000, 500}));
}

TEST_F(MovableWindowTest, NoGhostAndNoReportWhenTheWindowCannotMoveOrHasNoSuperview) {
    window->setCanMove(false);
    auto finger = platform::touch::Finger::down(*room, {180, 145});
    finger.moveTo({280, 185});
    EXPECT_EQ(ghosts(), 0u);
    finger.up();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(window->frame(), (Rect{100, 100, 160, 90}));

    // Without a superview there is nothing to hold a ghost, so the drag leaves the frame alone and
    // reports nothing.
    auto alone = std::make_shared<OVBaseTouchView>(Rect{0, 0, 160, 90});
    int aloneReports = 0;
    alone->setMoveEndBlock([&](OVBaseTouchView&, Rect, Rect) { ++aloneReports; });
    platform::touch::pan(*alone, {80, 45}, {140, 80});
    EXPECT_EQ(aloneReports, 0);
    EXPECT_FALSE(alone->tempView());
    EXPECT_EQ(alone->frame(), (Rect{0, 0, 160, 90}));
}

TEST_F(MovableWindowTest, TouchAreaReachesThirtyPointsBeyondTheFrame) {
    struct Case {
        Point at;
        bool hits;
    } cases[] = {
        {{70, 145}, true},     // 30 left of the frame
        {{69, 145}, false},    // 31 left
        {{180, 70}, true},     // 30 above
        {{180, 69}, false},    // 31 above
        {{289.5, 145}, true},  // inside the margin on the right
        {{180, 219.5}, true},  // and below
    };
    // The frame spans 100 to 260 across and 100 to 190 down, so the touch area ends at 290 and
    // 220. Each point is tried with a tap and a pan, as both must accept the same area.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << ", " << c.at.y);
        taps = 0;
        platform::touch::tap(*room, c.at);
        // A single tap counts only once the wait for a second one has run out.
        advance(0.4);
        EXPECT_EQ(taps, c.hits ? 1 : 0);
        reports.clear();
        platform::touch::pan(*room, c.at, {c.at.x + 40, c.at.y + 40});
        EXPECT_EQ(reports.size(), c.hits ? 1u : 0u);
        window->setFrame({100, 100, 160, 90});
    }
    // The margin follows the window's size.
    window->setFrame({100, 100, 300, 200});
    // The origin is relative to the window: 30 points on each side make 300 by 200 into 360 by
    // 260.
    EXPECT_EQ(window->panClearView()->frame(), (Rect{-30, -30, 360, 260}));
}

TEST_F(MovableWindowTest, SingleTapWaitsForTheDoubleTapToFail) {
    platform::touch::tap(*room, {180, 145});
    EXPECT_EQ(taps, 0);
    advance(0.4);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(doubleTaps, 0);

    platform::touch::tap(*room, {180, 145}, 2);
    advance(0.4);
    EXPECT_EQ(doubleTaps, 1);
    // Still 1 from the first part: a double tap must not count as a single one as well.
    EXPECT_EQ(taps, 1);

    // Turning taps off silences both kinds, so neither counter moves.
    window->setCanTap(false);
    platform::touch::tap(*room, {180, 145});
    platform::touch::tap(*room, {180, 145}, 2);
    advance(0.4);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(doubleTaps, 1);
}

TEST_F(MovableWindowTest, SuspendEndsADragInProgressOnce) {
    window->suspendStream();  // no drag: nothing
    EXPECT_TRUE(reports.empty());

    auto finger = platform::touch::Finger::down(*room, {180, 145});
    finger.moveTo({200, 150});
    finger.moveTo({230, 165});
    // Ends the drag while the finger is still down, at its last position: (230, 165) minus (80,
    // 45) is (150, 120).
    window->resumeStream();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].moved, (Rect{150, 120, 160, 90}));
    EXPECT_EQ(ghosts(), 0u);
    // The same finger goes on moving and lifts, but the ended drag must neither report again nor
    // shift the window.
    finger.moveTo({300, 200});
    finger.up();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(window->frame(), (Rect{150, 120, 160, 90}));
}

}  // namespace
