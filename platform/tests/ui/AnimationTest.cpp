// Block and layer animations on the virtual clock: end states at once, completions in deadline
// order, finished = false on removal, repeat/autoreverse/begin-time arithmetic, presentation values.
#include "platform/ui/Animation.h"

#include "platform/core/RunLoop.h"
#include "platform/ui/View.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Time moves here when a test calls pass, so deadlines can be checked without real waiting.
class AnimationTest : public orvi::loopback::VirtualClockTest {
protected:
    // Lets time pass on the virtual clock, running what the main loop has queued on the way.
    void pass(double seconds) { RunLoop::main().runFor(seconds); }
};

// Records every start and stop it hears, with the animation's "name" value.
struct AnimationRecorder : AnimationDelegate {
    // A reference to the test's own vector: several recorders append to the same log, which gives
    // the order of events across animations.
    std::vector<std::string>& log;
    explicit AnimationRecorder(std::vector<std::string>& l) : log(l) {}
    static std::string nameOf(Animation& a) {
        // A missing value comes back as a null pointer and is shown as "?". The cast needs exactly
        // std::string; a name stored as a string literal would make any_cast throw.
        auto* v = a.value("name");
        return v ? std::any_cast<std::string>(*v) : "?";
    }
    void animationDidStart(Animation& a) override { log.push_back("start " + nameOf(a)); }
    void animationDidStop(Animation& a, bool finished) override {
        log.push_back(nameOf(a) + (finished ? " finished" : " stopped"));
    }
};

// Builds an opacity animation from 0 to 1 with linear timing, so at any moment its value equals
// the elapsed share of the duration: 0.25 s into 1 s reads 0.25. The name is stored on the
// animation for the recorder to report.
std::shared_ptr<BasicAnimation> basic(const std::string& name, double duration,
                                      std::vector<std::string>& log) {
    auto a = BasicAnimation::create("opacity");
    a->fromValue = 0.0;
    a->toValue = 1.0;
    a->duration = duration;
    a->timingFunction = TimingFunction::Linear;
    a->setValue("name", name);
    a->delegate = std::make_shared<AnimationRecorder>(log);
    return a;
}

// Returns -1 when no animation currently affects the opacity; the animations here stay within 0 to
// 1, so it can't be mistaken for a value.
double opacityNow(const Layer& layer) {
    auto v = presentationValue(layer, "opacity");
    return v ? std::get<double>(*v) : -1;
}

TEST_F(AnimationTest, BlockAnimationsApplyAtOnceAndCompleteInDeadlineOrder) {
    auto view = View::create(Rect{0, 0, 10, 10});
    std::vector<std::string> done;
    // Durations in binary fractions, so the steps below add up to the deadlines exactly.
    animateWithDuration(
        0.375, [&] { view->setAlpha(0.2); }, [&](bool f) { done.push_back(f ? "A" : "a"); });
    animateWithDuration(
        0.125, [] {}, [&](bool) { done.push_back("B"); });
    // The second number is a delay: 0.125 + 0.375 puts the end at 0.5, after A, although both last
    // 0.375.
    animateWithDuration(
        0.375, 0.125, AnimationOptionCurveLinear, [] {}, [&](bool) { done.push_back("C"); });
    animateWithDuration(
        0.5, 0, AnimationOptionRepeat | AnimationOptionAutoreverse, [] {},
        [&](bool) { done.push_back("endless"); });

    EXPECT_DOUBLE_EQ(view->alpha(), 0.2);  // the end state, before any time passes
    // Animations with an empty block count as well, and so does the delayed one that has not
    // begun.
    EXPECT_EQ(blockAnimationsInFlight().size(), 4u);
    // The steps bring the clock to 0.125, 0.375 and 0.5, the deadlines of B, A and C. The endless
    // animation has also run for its whole 0.5 by then, yet reports nothing.
    pass(0.125);
    EXPECT_EQ(done, std::vector<std::string>({"B"}));
    pass(0.25);
    EXPECT_EQ(done, std::vector<std::string>({"B", "A"}));
    pass(0.125);
    EXPECT_EQ(done, std::vector<std::string>({"B", "A", "C"}));
    pass(100);
    EXPECT_EQ(done.size(), 3u);  // a repeating animation never completes
    ASSERT_EQ(blockAnimationsInFlight().size(), 1u);
    EXPECT_TRUE(blockAnimationsInFlight()[0].options & AnimationOptionRepeat);
}

TEST_F(AnimationTest, ZeroAndBadDurationsCompleteOnTheNextTurn) {
    std::vector<int> done;
    animateWithDuration(
        0, [] {}, [&](bool) { done.push_back(1); });
    // NaN compares false with every number, so a plain test for zero or less would let it through.
    animateWithDuration(
        std::nan(""), [] {}, [&](bool) { done.push_back(2); });
    animateWithDuration(
        -4, [] {}, [&](bool) { done.push_back(3); });
    EXPECT_TRUE(done.empty());  // never inside the call
    // No time has to pass: the three completions are already due and run in the order of the
    // calls.
    RunLoop::main().drain();
    EXPECT_EQ(done, std::vector<int>({1, 2, 3}));
}

TEST_F(AnimationTest, LayerAnimationsFinishInOrderAndLeaveTheLayer) {
    auto layer = Layer::create();
    std::vector<std::string> log;
    addAnimation(*layer, basic("slow", 0.3, log), "slow");
    addAnimation(*layer, basic("fast", 0.15, log), "fast");
    addAnimation(*layer, basic("keyless", 0.2, log));
    auto fade = Transition::create("push", "fromRight");
    fade->duration = 0.1;
    addAnimation(*layer, fade, "transition");
    // An animation added without a key runs like the others and is counted as attached, but it has
    // no entry among the keys.
    EXPECT_EQ(animationKeys(*layer), std::vector<std::string>({"slow", "fast", "transition"}));
    EXPECT_EQ(attachedAnimations(*layer).size(), 4u);
    EXPECT_EQ(std::dynamic_pointer_cast<Transition>(animationForKey(*layer, "transition"))->subtype,
              "fromRight");

    pass(0.1);
    EXPECT_EQ(animationForKey(*layer, "transition"), nullptr);
    // The clock is now at 0.16: past the end of "fast" at 0.15, short of "keyless" at 0.2. The
    // transition ended at 0.1 but has no recorder, so it leaves no line in the log.
    pass(0.06);
    EXPECT_EQ(log, std::vector<std::string>({"start slow", "start fast", "start keyless", "fast finished"}));
    EXPECT_EQ(animationForKey(*layer, "fast"), nullptr);
    // At 0.36 both remaining animations are over, and they report by deadline, 0.2 before 0.3, not
    // in the order they were added.
    pass(0.2);
    EXPECT_EQ(log.back(), "slow finished");
    EXPECT_EQ(log[log.size() - 2], "keyless finished");
    EXPECT_TRUE(attachedAnimations(*layer).empty());
}

TEST_F(AnimationTest, RemovalReportsUnfinishedOnceAndNeverFinishesLater) {
    auto layer = Layer::create();
    std::vector<std::string> log;
    addAnimation(*layer, basic("a", 1, log), "a");
    addAnimation(*layer, basic("b", 1, log), "b");
    addAnimation(*layer, basic("c", 1, log));
    // Start callbacks wait for the main loop. Delivering them now lets clear() remove them, so the
    // log below holds the stops alone.
    RunLoop::main().drain();  // starts
    log.clear();

    removeAnimation(*layer, "a");
    EXPECT_EQ(log, std::vector<std::string>({"a stopped"}));  // told at once
    addAnimation(*layer, basic("b2", 1, log), "b");           // same key: replaces b
    EXPECT_EQ(log.back(), "b stopped");
    // The stops come in the order of adding: c, then b2, which joined last as a replacement. The
    // loop has not run since b2 was added, so b2 is stopped without ever having reported a start.
    removeAllAnimations(*layer);
    // Well past the one-second durations, so a finish still scheduled for a removed animation
    // would show up here.
    pass(5);
    EXPECT_EQ(log, std::vector<std::string>({"a stopped", "b stopped", "c stopped", "b2 stopped"}));
    removeAnimation(*layer, "a");  // nothing left: no call
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(AnimationTest, AddingCopiesTheAnimation) {
    auto layer = Layer::create();
    std::vector<std::string> log;
    auto anim = basic("x", 1, log);
    auto attached = addAnimation(*layer, anim, "k");
    // Changes the caller's object after adding. The attached copy keeps its duration of 1 and
    // finishes on time.
    anim->duration = 50;
    anim->toValue = 9.0;
    ASSERT_NE(attached, anim);
    EXPECT_DOUBLE_EQ(animationForKey(*layer, "k")->duration, 1);
    pass(1);
    EXPECT_EQ(log.back(), "x finished");
    addAnimation(*layer, anim, "k");  // the same object added again: a fresh copy, with 50 s
    // One second short of 50, so the newest entry is still the start; the next second completes
    // it.
    pass(49);
    EXPECT_EQ(log.back(), "start x");
    pass(1);
    EXPECT_EQ(log.back(), "x finished");
}

// Active durations from repeat count, autoreverse and begin time: when does each end?
TEST_F(AnimationTest, RepeatAutoreverseAndBeginTimeSetTheEnd) {
    struct Case {
        const char* name;
        // The end is begin offset + duration × repeats, doubled when autoreversing. "twice back
        // and forth" is 0.5 × 2 × 2 = 2.0 and "half a cycle" is 1.0 × 0.5 = 0.5. A repeat of 0
        // plays once, and a duration of 0 becomes 0.25.
        double duration, repeat, beginOffset;
        bool autoreverses;
        double endsAt;
    };
    const Case cases[] = {
        {"once", 0.5, 0, 0, false, 0.5},
        {"thrice", 0.5, 3, 0, false, 1.5},
        {"back and forth", 0.5, 1, 0, true, 1.0},
        {"twice back and forth", 0.5, 2, 0, true, 2.0},
        {"half a cycle", 1.0, 0.5, 0, false, 0.5},
        {"later", 0.5, 0, 2.0, false, 2.5},
        {"default duration", 0, 0, 0, false, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = Layer::create();
        std::vector<std::string> log;
        auto a = basic(c.name, c.duration, log);
        a->repeatCount = c.repeat;
        a->autoreverses = c.autoreverses;
        // beginTime is a point on the media clock, not a delay, so the current time is added.
        // Cases without an offset leave it at its default.
        if (c.beginOffset > 0) a->beginTime = currentMediaTime() + c.beginOffset;
        addAnimation(*layer, a);
        // Checks the end from both sides: not finished one millisecond before, finished at the
        // moment itself. The empty() test comes first because back() on an empty vector is
        // undefined.
        pass(c.endsAt - 0.001);
        EXPECT_TRUE(log.empty() || log.back() != std::string(c.name) + " finished");
        pass(0.001);
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), std::string(c.name) + " finished");
    }
}

TEST_F(AnimationTest, EndlessAnimationsRunUntilRemoved) {
    auto layer = Layer::create();
    std::vector<std::string> log;
    auto spin = basic("spin", 1, log);
    spin->repeatCount = kRepeatForever;
    auto huge = basic("huge", 1, log);
    huge->repeatCount = std::numeric_limits<float>::max();  // the platform's "largest float" idiom
    addAnimation(*layer, spin, "rotate");
    addAnimation(*layer, huge, "group");
    // Thousands of one-second cycles go by, and the log still holds nothing but the two starts:
    // the end of a cycle is not reported.
    pass(10000);
    EXPECT_EQ(log, std::vector<std::string>({"start spin", "start huge"}));
    removeAllAnimations(*layer);
    EXPECT_EQ(log.back(), "huge stopped");
}

TEST_F(AnimationTest, BeginTimeDelaysTheStart) {
    auto layer = Layer::create();
    std::vector<std::string> log;
    auto a = basic("late", 1, log);
    a->beginTime = currentMediaTime() + 2;
    addAnimation(*layer, a);
    pass(1.9);
    EXPECT_TRUE(log.empty());
    EXPECT_DOUBLE_EQ(opacityNow(*layer), -1);  // no backwards fill: no effect before the start
    pass(0.1);
    EXPECT_EQ(log, std::vector<std::string>({"start late"}));
}

TEST_F(AnimationTest, PresentationFollowsTimeAndFillMode) {
    auto layer = Layer::create();
    std::vector<std::string> log;
    auto kept = basic("kept", 1, log);
    // Two settings work together: the first keeps the animation attached after its end, the second
    // makes it go on supplying its end value.
    kept->removedOnCompletion = false;
    kept->fillMode = FillMode::Forwards;
    addAnimation(*layer, kept, "kept");
    pass(0.25);
    EXPECT_NEAR(opacityNow(*layer), 0.25, 1e-9);
    pass(1);
    EXPECT_EQ(log.back(), "kept finished");
    EXPECT_DOUBLE_EQ(opacityNow(*layer), 1.0);  // stays at the end value
    ASSERT_NE(animationForKey(*layer, "kept"), nullptr);
    removeAnimation(*layer, "kept");  // already told it finished: no second call
    EXPECT_EQ(log.back(), "kept finished");
    EXPECT_DOUBLE_EQ(opacityNow(*layer), -1);

    // The previous animation was removed first, so this one alone decides the opacity. One swing
    // takes 2 s; at 1.5 it is half a second into the way back, and 1 - 0.5 = 0.5.
    auto swing = basic("swing", 1, log);
    swing->autoreverses = true;
    addAnimation(*layer, swing);
    pass(1.5);
    EXPECT_NEAR(opacityNow(*layer), 0.5, 1e-9);  // on the way back
}

TEST_F(AnimationTest, GroupChildrenRunInTheGroupsTime) {
    auto layer = Layer::create();
    std::vector<std::string> log;
    auto end = BasicAnimation::create("strokeEnd");
    end->fromValue = 0.0;
    end->toValue = 0.95;
    end->duration = 2;
    end->timingFunction = TimingFunction::Linear;
    auto start = BasicAnimation::create("strokeStart");
    start->fromValue = 0.0;
    start->toValue = 0.95;
    // Inside a group this counts from the start of the group's cycle, unlike the clock time used
    // for an animation added directly to a layer.
    start->beginTime = 1;
    start->duration = 1;
    start->timingFunction = TimingFunction::Linear;
    auto group = AnimationGroup::create();
    group->animations = {end, start};
    group->duration = 2;
    group->repeatCount = kRepeatForever;
    // Wrapped in std::string because the recorder casts to that exact type.
    group->setValue("name", std::string("group"));
    group->delegate = std::make_shared<AnimationRecorder>(log);
    addAnimation(*layer, group, "group");

    pass(0.5);
    // A quarter of the child's 2 s has passed: 0.5 / 2 × 0.95 = 0.2375.
    EXPECT_NEAR(std::get<double>(*presentationValue(*layer, "strokeEnd")), 0.2375, 1e-9);
    EXPECT_FALSE(presentationValue(*layer, "strokeStart"));  // its start is one second in
    pass(1.0);
    // At 1.5 s this child has run for half of its one second: 0.5 × 0.95 = 0.475.
    EXPECT_NEAR(std::get<double>(*presentationValue(*layer, "strokeStart")), 0.475, 1e-9);
    // The clock stands at 2.5 s. Less one full cycle of 2 s that is 0.5 again, so strokeEnd
    // repeats its earlier value.
    pass(1.0);  // second cycle, 0.5 s in
    EXPECT_NEAR(std::get<double>(*presentationValue(*layer, "strokeEnd")), 0.2375, 1e-9);
    EXPECT_EQ(log, std::vector<std::string>({"start group"}));  // the children tell nobody
}

TEST_F(AnimationTest, BadTimingIsRefused) {
    auto layer = Layer::create();
    std::vector<std::string> log;
    auto a = basic("nan", std::nan(""), log);
    // A refused animation returns null and leaves nothing attached. Block animations treat the
    // same durations differently: they complete on the next turn of the loop.
    EXPECT_EQ(addAnimation(*layer, a, "k"), nullptr);
    a->duration = -1;
    EXPECT_EQ(addAnimation(*layer, a, "k"), nullptr);
    EXPECT_TRUE(animationKeys(*layer).empty());
}

}  // namespace
