/*
 * Drives taps, pans, long presses and pinches into a 375 by 812 window and checks which view is
 * hit, which recogniser fires and what raw touches the views receive. The fixture puts the shared
 * clock into virtual mode, so waits pass through explicit advances and the timings of the
 * simulated gestures rather than real time. Handlers write into local counters and lists that the
 * tests read after the simulated gesture returns. Small View subclasses and a switchable delegate
 * change a single decision each: who owns a tap, how far a hit area reaches, whether two
 * recognisers may run together.
 */
#include "platform/core/Clock.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/View.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Records its raw touches; a control when asked (stands in for a button).
class TouchLog : public View {
public:
    explicit TouchLog(Rect f, bool control = false) : View(f), control_(control) {}
    // When true, a tap recogniser on an ancestor stays out and this view gets its whole touch,
    // which is how a button inside a tappable screen keeps working.
    bool handlesOwnTaps() const override { return control_; }
    void touchesBegan(const TouchList&) override { events.push_back("began"); }
    void touchesMoved(const TouchList&) override { events.push_back("moved"); }
    void touchesEnded(const TouchList&) override { events.push_back("ended"); }
    void touchesCancelled(const TouchList&) override { events.push_back("cancelled"); }
    std::vector<std::string> events;

private:
    bool control_;
};

// A view whose hit area reaches 20 points beyond its bounds.
class WideHitView : public View {
public:
    using View::View;
    // The point is in the view's own coordinates. For the view at (300, 300) sized 10 by 10, the
    // window point (295, 295) becomes (-5, -5): outside the bounds, but inside the enlarged area
    // from -20 to 30.
    bool pointInside(Point p) const override { return bounds().insetBy(-20, -20).contains(p); }
};

// A view that takes every touch in its area for itself.
class SwallowingView : public View {
public:
    using View::View;
    // The base search runs first, so its own reasons for a miss still apply and null stays null.
    // Only a hit is rewritten, from whichever descendant was found to this view.
    std::shared_ptr<View> hitTest(Point p) override {
        auto hit = View::hitTest(p);
        return hit ? shared_from_this() : nullptr;
    }
};

// Both answers are plain fields, so a test can change them between gestures. It is handed over by
// address and must outlive the touches during which a recogniser may ask it.
class Delegate : public GestureRecognizerDelegate {
public:
    bool receive = true;
    bool together = false;
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) override { return receive; }
    bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override {
        return together;
    }
};

// Each test gets a new fixture object and so an empty window, but the clock is shared by the whole
// process. TearDown therefore has to restore real time, or later tests would run on a clock that
// nobody advances.
class Gestures : public ::testing::Test {
protected:
    void SetUp() override { Clock::shared().useVirtual(); }
    void TearDown() override { Clock::shared().useReal(); }
    std::shared_ptr<View> window = View::create(Rect{0, 0, 375, 812});
};

}  // namespace

TEST_F(Gestures, HitTestingHonoursVisibilityInteractionBoundsAndOverrides) {
    auto parent = View::create(Rect{0, 0, 200, 200});
    window->addSubview(parent);
    auto make = [&](Rect f) {
        auto v = View::create(f);
        parent->addSubview(v);
        return v;
    };
    auto under = make({10, 10, 50, 50});
    auto top = make({10, 10, 50, 50});  // added later: on top of `under`
    auto hidden = make({100, 10, 50, 50});
    auto faint = make({100, 100, 50, 50});
    auto inert = make({10, 100, 50, 50});
    // Covers 180 to 240 on both axes while the parent ends at 200. Thus (190, 190) finds it, but
    // (220, 220) already misses the parent and never reaches this child.
    auto outside = make({180, 180, 60, 60});  // reaches past the parent's bounds
    auto wide = std::make_shared<WideHitView>(Rect{300, 300, 10, 10});
    window->addSubview(wide);
    auto swallow = std::make_shared<SwallowingView>(Rect{0, 400, 100, 100});
    auto inner = View::create(Rect{10, 10, 20, 20});
    swallow->addSubview(inner);
    window->addSubview(swallow);
    auto rotated = View::create(Rect{200, 600, 100, 20});
    // The turn is about the centre (250, 610), so the view now spans x 240 to 260 and y 560 to
    // 660. The point (250, 560) maps back to (0, 10) in its own coordinates, on the near edge,
    // which counts as inside; (220, 610) maps to (50, 40), below its height of 20.
    rotated->setTransform(AffineTransform::rotation(M_PI / 2));  // now 20 wide and 100 tall
    window->addSubview(rotated);
    hidden->setHidden(true);
    faint->setAlpha(0.005);
    inert->setUserInteractionEnabled(false);

    struct Case {
        Point p;
        std::shared_ptr<View> expected;
        const char* why;
    };
    const Case cases[] = {
        {{20, 20}, top, "topmost subview wins"},
        {{110, 20}, parent, "hidden view is skipped"},
        {{110, 110}, parent, "alpha below 0.01 is skipped"},
        {{20, 110}, parent, "no user interaction is skipped"},
        {{190, 190}, outside, "inside both"},
        {{220, 220}, window, "outside the parent's bounds: the window itself"},
        {{295, 295}, wide, "enlarged pointInside"},
        {{15, 415}, swallow, "hitTest override keeps the touch"},
        {{250, 560}, rotated, "rotated view covers its turned area"},
        {{220, 610}, window, "rotated view no longer covers its old area"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(window->hitTest(c.p), c.expected);
    }
    parent->setUserInteractionEnabled(false);
    EXPECT_EQ(window->hitTest({20, 20}), window);  // a parent without interaction hides its subtree
}

TEST_F(Gestures, ControlUnderAncestorTapStillReceivesItsOwnTouch) {
    int taps = 0;
    auto tap = TapGestureRecognizer::create([&](GestureRecognizer&) { ++taps; });
    window->addGestureRecognizer(tap);
    auto control = std::make_shared<TouchLog>(Rect{10, 10, 100, 40}, true);
    auto plain = std::make_shared<TouchLog>(Rect{10, 100, 100, 40});
    window->addSubview(control);
    window->addSubview(plain);

    // The simulator returns the view that was hit, which confirms that the touch went to the
    // control and not to the window carrying the recogniser.
    EXPECT_EQ(touch::tap(*control), control);
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(control->events, (std::vector<std::string>{"began", "ended"}));

    touch::tap(*plain);  // a plain view: the recogniser wins and the view's touch is cancelled
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(plain->events, (std::vector<std::string>{"began", "cancelled"}));

    plain->events.clear();
    // Recognition and cancelling are separate: the handler still runs, but the view now sees its
    // touch end normally.
    tap->setCancelsTouchesInView(false);
    touch::tap(*plain);
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(plain->events, (std::vector<std::string>{"began", "ended"}));

    Delegate filter;  // a delegate that refuses the touch keeps the recogniser out
    filter.receive = false;
    tap->setDelegate(&filter);
    touch::tap(*plain);
    EXPECT_EQ(taps, 2);
    // The delegate is taken off before disabling, so the count staying at 2 is due to the disabled
    // state alone and not to the refusing filter.
    tap->setDelegate(nullptr);
    tap->setEnabled(false);
    touch::tap(*plain);
    EXPECT_EQ(taps, 2);
}

TEST_F(Gestures, SingleTapWaitsForDoubleTapToFail) {
    std::vector<std::string> seen;
    auto single = TapGestureRecognizer::create([&](GestureRecognizer&) { seen.push_back("single"); });
    auto dbl = TapGestureRecognizer::create([&](GestureRecognizer&) { seen.push_back("double"); }, 2);
    // The dependency runs one way: the single tap is held back until the double tap fails, while
    // the double tap waits for nothing.
    single->requireGestureRecognizerToFail(dbl);
    window->addGestureRecognizer(single);
    window->addGestureRecognizer(dbl);

    touch::tap(*window, {50, 50});
    EXPECT_TRUE(seen.empty());  // still waiting for a possible second tap
    Clock::shared().advance(0.2);
    EXPECT_TRUE(seen.empty());
    // By now 0.4 s have been advanced in two steps. The wait must outlast the first step and be
    // over by the end of the second.
    Clock::shared().advance(0.2);
    EXPECT_EQ(seen, (std::vector<std::string>{"single"}));

    seen.clear();
    touch::tap(*window, {50, 50}, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"double"}));
    // Running the clock well past the wait shows that the single tap was dropped, not merely
    // delayed.
    Clock::shared().advance(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"double"}));

    seen.clear();  // two taps too far apart in time are two single taps
    touch::tap(*window, {50, 50});
    Clock::shared().advance(0.5);
    touch::tap(*window, {50, 50});
    Clock::shared().advance(0.5);
    EXPECT_EQ(seen, (std::vector<std::string>{"single", "single"}));
}

TEST_F(Gestures, PanReportsStatesTranslationAndVelocity) {
    auto board = View::create(Rect{50, 50, 200, 200});
    board->setTransform(AffineTransform::scale(2, 2));  // its own coordinates are half as big
    window->addSubview(board);
    std::vector<GestureState> states;
    Point last, velocity;
    auto pan = PanGestureRecognizer::create([&](GestureRecognizer& g) {
        auto& p = static_cast<PanGestureRecognizer&>(g);
        states.push_back(p.state());
        // Overwritten on every callback, so after the gesture these hold the values reported with
        // the last state.
        last = p.translationInView(window.get());
        velocity = p.velocityInView(window.get());
    });
    window->addGestureRecognizer(pan);
    // Ten steps over 0.5 s move the finger (10, 6) every 0.05 s, which gives the velocity (200,
    // 120) expected below.
    touch::pan(*window, {100, 100}, {200, 160}, 10, 0.5);
    // Stops the test here if too few states arrived, since the element accesses below need a
    // filled list.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), GestureState::Began);
    EXPECT_EQ(states[1], GestureState::Changed);
    EXPECT_EQ(states.back(), GestureState::Ended);
    EXPECT_NEAR(last.x, 100, 1e-9);
    EXPECT_NEAR(last.y, 60, 1e-9);
    EXPECT_NEAR(velocity.x, 200, 1e-6);  // 10 points per 0.05 s
    EXPECT_NEAR(velocity.y, 120, 1e-6);

    // A handler that resets the translation each step (dragging a clock) adds up to the same move,
    // and translation in a scaled view is in that view's units.
    Point moved, inBoard;
    auto drag = PanGestureRecognizer::create([&](GestureRecognizer& g) {
        auto& p = static_cast<PanGestureRecognizer&>(g);
        // Began is skipped without a reset, so its share of the move is still in the translation
        // that the first Changed reads.
        if (p.state() != GestureState::Changed) return;
        moved = moved + p.translationInView(window.get());
        inBoard = inBoard + p.translationInView(board.get());
        // Must follow both reads above, because the reset clears the translation for either view.
        // The board's sum is (50, 30), half the window's (100, 60), as the board is scaled by 2.
        p.setTranslation({0, 0}, window.get());
    });
    // Only one pan is attached at a time, so the two do not compete for the same finger. The local
    // pointer keeps the removed one alive to be added again later.
    window->removeGestureRecognizer(pan.get());
    window->addGestureRecognizer(drag);
    touch::pan(*window, {100, 100}, {200, 160}, 10, 0.5);
    EXPECT_NEAR(moved.x, 100, 1e-9);  // the whole move, the part that began the pan included
    EXPECT_NEAR(moved.y, 60, 1e-9);
    EXPECT_NEAR(inBoard.x, 50, 1e-9);
    EXPECT_NEAR(inBoard.y, 30, 1e-9);

    // A move shorter than the hysteresis never begins.
    states.clear();
    window->addGestureRecognizer(pan);
    window->removeGestureRecognizer(drag.get());
    // The finger travels (5, 3), about 5.8 points.
    touch::pan(*window, {100, 100}, {105, 103});
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(pan->state(), GestureState::Possible);  // ready for the next gesture
}

TEST_F(Gestures, LongPressBeginsAfterItsDurationAndBeatsTap) {
    std::vector<std::string> seen;
    auto press = LongPressGestureRecognizer::create(
        [&](GestureRecognizer& g) { seen.push_back("press " + toString(g.state())); });
    auto tap = TapGestureRecognizer::create([&](GestureRecognizer&) { seen.push_back("tap"); });
    window->addGestureRecognizer(press);
    window->addGestureRecognizer(tap);

    // The two holds, 0.6 s here and 0.3 s below, lie on either side of the required duration. The
    // long one must also leave no tap behind when the finger lifts.
    touch::longPress(*window, {40, 40}, 0.6);
    EXPECT_EQ(seen, (std::vector<std::string>{"press began", "press ended"}));

    seen.clear();
    touch::longPress(*window, {40, 40}, 0.3);  // too short: a tap
    EXPECT_EQ(seen, (std::vector<std::string>{"tap"}));

    seen.clear();  // moving too far before the duration fails the press
    auto f = touch::Finger::down(*window, {40, 40});
    // The 30 point move has to come before the hold, while the press is still undecided. It also
    // rules out the tap, so nothing at all is logged.
    f.moveTo({70, 40});
    f.hold(0.6);
    f.up();
    EXPECT_TRUE(seen.empty());
}

TEST_F(Gestures, PinchScalesAndRecognisesTogetherWhenAllowed) {
    std::vector<GestureState> pinchStates;
    double scale = 0;
    auto pinch = PinchGestureRecognizer::create([&](GestureRecognizer& g) {
        pinchStates.push_back(g.state());
        scale = static_cast<PinchGestureRecognizer&>(g).scale();
    });
    int pans = 0;
    auto pan = PanGestureRecognizer::create([&](GestureRecognizer&) { ++pans; });
    pan->setMaximumNumberOfTouches(2);
    window->addGestureRecognizer(pinch);
    window->addGestureRecognizer(pan);

    // The finger distance grows from 100 to 200, hence a scale of 2.
    touch::pinch(*window, {187, 400}, 100, 200);
    EXPECT_EQ(pinchStates.front(), GestureState::Began);
    EXPECT_EQ(pinchStates.back(), GestureState::Ended);
    EXPECT_NEAR(scale, 2.0, 1e-9);
    EXPECT_EQ(pans, 0);

    // Fingers moving together as well as apart: with the delegate's consent both recognise.
    Delegate both;
    // Only the pinch gets a delegate; consent from one of the two recognisers is enough.
    both.together = true;
    pinch->setDelegate(&both);
    pinchStates.clear();
    auto a = touch::Finger::down(*window, {100, 400});
    auto b = touch::Finger::down(*window, {200, 400});
    // The midpoint travels from (150, 400) to (200, 430), which feeds the pan, while the distance
    // grows from 100 to 280 - 120 = 160, a scale of 1.6.
    for (int i = 1; i <= 10; ++i) {
        a.moveTo({100 + 2.0 * i, 400 + 3.0 * i});
        b.moveTo({200 + 8.0 * i, 400 + 3.0 * i});
    }
    a.up();
    b.up();
    EXPECT_FALSE(pinchStates.empty());
    EXPECT_GT(pans, 0);
    EXPECT_NEAR(scale, 1.6, 1e-9);
}
