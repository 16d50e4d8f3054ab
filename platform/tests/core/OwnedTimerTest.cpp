/*
 * Checks a timer owned by value: starting, restarting, stopping, destroying, and running on a
 * chosen queue. The fixture puts the shared clock on virtual time, so a test moves time with
 * advance and compares exact milliseconds instead of sleeping. Tasks record the time since the
 * test began.
 */
#include "platform/core/OwnedTimer.h"

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace platform;

namespace {

class OwnedTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::shared().useVirtual();
        // Read after the switch to virtual time, so that since() subtracts two readings of the
        // same clock.
        t0 = clock.monotonic();
    }
    void TearDown() override {
        // Runs what is left on the main loop before real time returns, so it does not spill into
        // the next test.
        RunLoop::main().drain();
        Clock::shared().useReal();
    }
    // Virtual time since the test began, in whole milliseconds.
    int64_t since() const { return std::llround((clock.monotonic() - t0) * 1000); }
    Clock& clock = Clock::shared();
    double t0 = 0;
};

TEST_F(OwnedTimerTest, OneShotRunsOnceAndARestartReplacesTheDeadline) {
    std::vector<int64_t> runs;
    OwnedTimer timer;
    timer.startOneShot(1.0, [&] { runs.push_back(since()); });
    clock.advance(0.5);
    // Restarted at 500 ms, so the deadline moves from 1000 to 1500. The minus sign shows which of
    // the two tasks ran.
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
    // The clock stands at 5500 here: the outer task runs at 6500 and the one it starts at 7500.
    clock.advance(3.0);
    EXPECT_EQ(runs, (std::vector<int64_t>{-1500, 6500, 7500}));
}

TEST_F(OwnedTimerTest, RepeatingKeepsItsCadenceUntilStoppedEvenFromItsOwnTask) {
    std::vector<int64_t> runs;
    OwnedTimer timer;
    timer.startRepeating(1.0, [&] {
        runs.push_back(since());
        if (runs.size() == 3) timer.stop();
    });
    clock.advance(10.0);
    EXPECT_EQ(runs, (std::vector<int64_t>{1000, 2000, 3000}));
    EXPECT_FALSE(timer.isRunning());
}

TEST_F(OwnedTimerTest, StopAndDestructionPreventARunAlreadyDue) {
    int runs = 0;
    OwnedTimer stopped;
    // Held by pointer so that the block below can destroy it in the middle of the advance.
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

TEST_F(OwnedTimerTest, RunsOnTheQueueItWasGiven) {
    auto serial = DispatchQueue::createSerial("owned.timer");
    bool onQueue = false;
    OwnedTimer timer;
    timer.startOneShot(
        1.0, [&] { onQueue = serial->isCurrent(); }, serial);
    clock.advance(1.0);
    // An empty sync returns after the work queued earlier on the serial queue, so onQueue can be
    // read.
    serial->sync([] {});
    EXPECT_TRUE(onQueue);
}

}  // namespace
