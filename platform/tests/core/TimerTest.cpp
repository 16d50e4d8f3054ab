/*
 * Checks shared timers, which stay alive while scheduled, and owned timers, which belong to the
 * object that holds them. The fixture switches the shared clock to virtual time, so advance runs
 * what falls due in deadline order and the recorded milliseconds are exact; one test uses the real
 * clock and pumps the main loop instead. Callbacks write into locals captured by reference, so
 * repeating timers are invalidated, stopped or destroyed before those locals are gone.
 */
#include "platform/core/Timer.h"

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/OwnedTimer.h"
#include "platform/core/RunLoop.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

using namespace platform;

namespace {

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::shared().useVirtual();
        // Taken once the clock is virtual; a real reading would make since() meaningless.
        t0 = clock.monotonic();
    }
    void TearDown() override {
        // Leftover main loop work runs here, still on virtual time, and not in a later test.
        RunLoop::main().drain();
        Clock::shared().useReal();
    }
    // Virtual time since the test began, in whole milliseconds.
    int64_t since() const { return std::llround((clock.monotonic() - t0) * 1000); }
    Clock& clock = Clock::shared();
    double t0 = 0;
};

}  // namespace

TEST_F(TimerTest, RepeatingTimerKeepsItsCadenceAndStopsWhenInvalidated) {
    std::vector<int64_t> fires;
    auto timer = Timer::scheduled(1.0, true, [&](Timer&) { fires.push_back(since()); });
    clock.advance(3.5);
    EXPECT_EQ(fires, (std::vector<int64_t>{1000, 2000, 3000}));
    // Moves from 3.5 s to 4.0 s exactly; a deadline that falls on the end of an advance is
    // included, so the fourth firing happens.
    clock.advance(0.5);
    EXPECT_EQ(fires.size(), 4u);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    clock.advance(10);
    EXPECT_EQ(fires.size(), 4u);
}

TEST_F(TimerTest, FirstTickAtOnceThenEveryInterval) {
    auto serial = DispatchQueue::createSerial("timer.first");
    std::vector<int64_t> ticks;  // touched on the serial queue, read after sync
    auto timer = Timer::scheduled(
        1.0, true, [&](Timer&) { ticks.push_back(since()); }, serial, 0);
    serial->sync([] {});  // not inline: the first tick went through the queue and is done
    clock.advance(2.0);
    timer->invalidate();
    // Reads the ticks on the queue that writes them, so no lock is needed.
    serial->sync([&] { EXPECT_EQ(ticks, (std::vector<int64_t>{0, 1000, 2000})); });
}

TEST_F(TimerTest, TimersAndDelayedTasksInterleaveInTimeOrder) {
    std::vector<std::string> order;
    auto a = Timer::scheduled(1.5, true, [&](Timer&) { order.push_back("A" + std::to_string(since())); });
    DispatchQueue::main()->after(2.0, [&] { order.push_back("task20"); });
    auto b = Timer::scheduled(2.0, false, [&](Timer&) { order.push_back("B20"); });
    // A is due at 1.5 and 3.0, the task and B both at 2.0. The task was scheduled before B, so it
    // goes first in the tie.
    clock.advance(3.0);
    // Equal deadlines keep the order in which they were scheduled.
    EXPECT_EQ(order, (std::vector<std::string>{"A1500", "task20", "B20", "A3000"}));
    EXPECT_FALSE(b->isValid());  // a one-shot timer is spent after firing
    a->invalidate();
}

TEST_F(TimerTest, InvalidateOnTheTimersQueuePreventsAFiringAlreadyDue) {
    int fired = 0;
    // Declared ahead of the block below, which captures it by reference and runs after it has been
    // assigned.
    std::shared_ptr<Timer> timer;
    // Due at the same instant as the timer but scheduled first, so it runs first.
    DispatchQueue::main()->after(1.0, [&] { timer->invalidate(); });
    timer = Timer::scheduled(1.0, false, [&](Timer&) { ++fired; });
    clock.advance(1.0);
    EXPECT_EQ(fired, 0);
}

TEST_F(TimerTest, InvalidateFromInsideTheCallback) {
    int fired = 0;
    // The returned pointer is dropped on purpose: the callback stops the timer through the
    // reference it is handed.
    Timer::scheduled(0.5, true, [&](Timer& t) {
        if (++fired == 3) t.invalidate();
    });
    clock.advance(10);
    EXPECT_EQ(fired, 3);
}

TEST_F(TimerTest, ScheduledTimerKeepsItselfAliveUntilSpent) {
    int fired = 0;
    // Only a weak reference is kept, so whatever holds the timer until it fires is not the test.
    std::weak_ptr<Timer> weak = Timer::scheduled(1.0, false, [&](Timer&) { ++fired; });
    EXPECT_FALSE(weak.expired());
    clock.advance(1.0);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(weak.expired());
}

TEST_F(TimerTest, TargetHeldStronglyOrWeakly) {
    struct Target {
        int ticks = 0;
    };
    auto strong = std::make_shared<Target>();
    std::weak_ptr<Target> strongWeak = strong;
    auto t1 = Timer::scheduled<Target>(1.0, true, strong, Timer::Hold::Strong,
                                       [](Target& t, Timer&) { ++t.ticks; });
    // From here the timer alone keeps the target alive, so the ticks at 1 s and 2 s still find it.
    strong.reset();
    clock.advance(2.0);
    ASSERT_FALSE(strongWeak.expired());  // the timer keeps its target
    EXPECT_EQ(strongWeak.lock()->ticks, 2);
    t1->invalidate();
    // The test's own timer pointer goes too, so nothing here can keep the timer, and through it
    // the target, alive.
    t1.reset();
    EXPECT_TRUE(strongWeak.expired());  // and lets it go once invalidated

    auto target = std::make_shared<Target>();
    std::weak_ptr<Timer> t2 =
        Timer::scheduled<Target>(1.0, true, target, Timer::Hold::Weak, [](Target& t, Timer&) { ++t.ticks; });
    clock.advance(1.0);
    EXPECT_EQ(target->ticks, 1);
    // The timer held its target weakly, so this destroys the target. The next firing is where the
    // timer notices.
    target.reset();
    clock.advance(1.0);  // finds the target gone and invalidates itself
    EXPECT_TRUE(t2.expired());
}

TEST_F(TimerTest, FiresOnItsQueueAndFireRunsNow) {
    auto serial = DispatchQueue::createSerial("timer.serial");
    std::atomic<int> onSerial{0};
    auto timer = Timer::scheduled(
        1.0, true, [&](Timer&) { onSerial += serial->isCurrent() ? 1 : 100; }, serial);
    clock.advance(2.0);
    // Each firing adds 1 on the serial queue and 100 anywhere else: two right ones make 2, one
    // stray would make 101. There is no sync before the read, so the test relies on advance
    // waiting for that queue.
    EXPECT_EQ(onSerial.load(), 2);

    int manual = 0;
    auto oneShot = Timer::scheduled(5.0, false, [&](Timer&) { ++manual; });
    // Runs the callback before returning, three seconds ahead of nothing but the clock: no time
    // passes, yet the one-shot is spent and its deadline five seconds later brings no second run.
    oneShot->fire();
    EXPECT_EQ(manual, 1);
    EXPECT_FALSE(oneShot->isValid());
    clock.advance(5.0);
    EXPECT_EQ(manual, 1);
    timer->invalidate();
}

TEST(RealTimer, RepeatingTimerOnRealClockStopsAfterInvalidate) {
    std::atomic<int> fired{0};
    auto timer = Timer::scheduled(0.005, true, [&](Timer&) { ++fired; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return fired.load() >= 3; }, 5));
    timer->invalidate();
    // Taken after invalidate, then compared once 30 ms have passed, about six intervals of 5 ms.
    int seen = fired;
    RunLoop::main().runFor(0.03);
    EXPECT_EQ(fired.load(), seen);
}

// Owned timers: a member that its owner starts and stops, stopped when destroyed.

TEST_F(TimerTest, OwnedOneShotRunsOnceAndARestartReplacesTheDeadline) {
    std::vector<int64_t> runs;
    OwnedTimer timer;
    timer.startOneShot(1.0, [&] { runs.push_back(since()); });
    clock.advance(0.5);
    // The restart comes at 500 ms, so the run is due at 1500 and not 1000; the negative value
    // identifies the second task.
    timer.startOneShot(1.0, [&] { runs.push_back(-since()); });  // the first task never runs
    EXPECT_TRUE(timer.isRunning());
    clock.advance(5.0);
    EXPECT_EQ(runs, std::vector<int64_t>{-1500});
    EXPECT_FALSE(timer.isRunning());

    // Started again from inside its own task: the new run is kept.
    timer.startOneShot(1.0, [&] {
        runs.push_back(since());
        timer.startOneShot(1.0, [&] { runs.push_back(since()); });
    });
    // Starting from 5500, the outer task runs at 6500 and the one it starts inside itself at 7500.
    clock.advance(3.0);
    EXPECT_EQ(runs, (std::vector<int64_t>{-1500, 6500, 7500}));
}

TEST_F(TimerTest, OwnedRepeatingKeepsItsCadenceUntilStoppedEvenFromItsOwnTask) {
    std::vector<int64_t> runs;
    OwnedTimer timer;
    timer.startRepeating(1.0, [&] {
        runs.push_back(since());
        // Stops from within the third run, at 3000; the remaining seven seconds of the advance
        // must add nothing.
        if (runs.size() == 3) timer.stop();
    });
    clock.advance(10.0);
    EXPECT_EQ(runs, (std::vector<int64_t>{1000, 2000, 3000}));
    EXPECT_FALSE(timer.isRunning());
}

TEST_F(TimerTest, OwnedStopAndDestructionPreventARunAlreadyDue) {
    int runs = 0;
    OwnedTimer stopped;
    // On the heap so that the block below can end its life at the very instant it is due.
    auto owned = std::make_unique<OwnedTimer>();
    // Due at the same instant as the timers but scheduled first, so it runs first.
    DispatchQueue::main()->after(1.0, [&] {
        stopped.stop();
        owned.reset();
    });
    stopped.startOneShot(1.0, [&] { ++runs; });
    owned->startRepeating(1.0, [&] { ++runs; });
    clock.advance(5.0);
    EXPECT_EQ(runs, 0);
}

TEST_F(TimerTest, OwnedRunsOnTheQueueItWasGiven) {
    auto serial = DispatchQueue::createSerial("owned.timer");
    bool onQueue = false;
    OwnedTimer timer;
    timer.startOneShot(
        1.0, [&] { onQueue = serial->isCurrent(); }, serial);
    clock.advance(1.0);
    // Waits for the serial queue to finish earlier work before the plain bool is read.
    serial->sync([] {});
    EXPECT_TRUE(onQueue);
}
