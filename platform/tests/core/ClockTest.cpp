#include "platform/core/Clock.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

class VirtualClock : public ::testing::Test {
protected:
    void SetUp() override { Clock::shared().useVirtual(1'000'000); }
    void TearDown() override {
        RunLoop::main().drain();
        Clock::shared().useReal();
    }
    Clock& clock = Clock::shared();
};

// A thread-safe record of what ran, and at which virtual time.
struct Trace {
    std::mutex mu;
    std::vector<std::pair<std::string, double>> events;
    void add(std::string what) {
        std::lock_guard lock(mu);
        events.emplace_back(std::move(what), Clock::shared().monotonic());
    }
    std::vector<std::string> names() {
        std::lock_guard lock(mu);
        std::vector<std::string> out;
        for (auto& e : events) out.push_back(e.first);
        return out;
    }
};

}  // namespace

TEST_F(VirtualClock, AdvanceRunsDueItemsInDeadlineThenSchedulingOrderAcrossQueues) {
    Trace trace;
    auto serial = DispatchQueue::createSerial("clock.serial");
    double t0 = clock.monotonic();
    clock.schedule(2.0, nullptr, [&] { trace.add("main@2"); });
    clock.schedule(1.0, serial, [&] { trace.add("serial@1"); });
    clock.schedule(2.0, serial, [&] { trace.add("serial@2"); });
    clock.schedule(1.0, nullptr, [&] {
        trace.add("main@1");
        // Scheduled while advancing and due within it: runs in its place.
        clock.schedule(0.5, DispatchQueue::global(), [&] { trace.add("global@1.5"); });
    });
    clock.schedule(3.5, nullptr, [&] { trace.add("main@3.5"); });

    clock.advance(0.999);
    EXPECT_TRUE(trace.names().empty());
    clock.advance(2.001);
    EXPECT_EQ(trace.names(),
              (std::vector<std::string>{"serial@1", "main@1", "global@1.5", "main@2", "serial@2"}));
    for (auto& [name, at] : trace.events) {
        double expected = std::stod(name.substr(name.find('@') + 1));
        EXPECT_NEAR(at - t0, expected, 1e-9) << name;
    }
    EXPECT_NEAR(clock.monotonic() - t0, 3.0, 1e-9);
    clock.advance(1);
    EXPECT_EQ(trace.names().back(), "main@3.5");
}

// Two timers meant for one instant, each scheduled from a task of its own ((t + a1) + d1 and
// (t + a2) + d2, a1 + d1 = a2 + d2), run in the order they were scheduled, whatever the last bits
// of t. The steps are chosen where the later one's sum comes out smaller in binary.
TEST_F(VirtualClock, TimersMeantForOneInstantRunInSchedulingOrder) {
    const double t = clock.monotonic();
    // Steps in hundredths from 0.01 s on (both through the clock: a delay of 0 is posted).
    const auto steps = [t]() -> std::optional<std::array<double, 4>> {
        for (int total : {12, 30, 70})
            for (int k1 = 1; k1 < total; ++k1)
                for (int k2 = k1 + 1; k2 < total; ++k2)
                    if ((t + k2 / 100.0) + (total - k2) / 100.0 < (t + k1 / 100.0) + (total - k1) / 100.0)
                        return std::array{k1 / 100.0, (total - k1) / 100.0, k2 / 100.0, (total - k2) / 100.0};
        return std::nullopt;
    }();
    ASSERT_TRUE(steps) << "no two sums differ at " << t;
    const auto [a1, d1, a2, d2] = *steps;
    std::vector<std::string> order;
    clock.schedule(a1, nullptr, [&] { clock.schedule(d1, nullptr, [&] { order.push_back("first"); }); });
    clock.schedule(a2, nullptr, [&] { clock.schedule(d2, nullptr, [&] { order.push_back("second"); }); });
    clock.advance(1);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}))
        << a1 << "+" << d1 << ", " << a2 << "+" << d2;
}

TEST_F(VirtualClock, WallTimeFollowsVirtualTime) {
    EXPECT_EQ(clock.wallMs(), 1'000'000);
    clock.advance(1.5);
    EXPECT_EQ(clock.wallMs(), 1'001'500);
    double mono = clock.monotonic();
    clock.useReal();
    EXPECT_GE(clock.monotonic(), mono);  // never runs backwards when switching back
}

TEST_F(VirtualClock, CancelledItemsNeverRun) {
    std::atomic<int> ran{0};
    auto serial = DispatchQueue::createSerial("clock.cancel");
    uint64_t a = clock.schedule(1, nullptr, [&] { ran += 1; });
    uint64_t b = clock.schedule(1, serial, [&] { ran += 10; });
    uint64_t c = clock.schedule(1, nullptr, [&] { ran += 100; });
    EXPECT_TRUE(clock.cancel(a));
    EXPECT_TRUE(clock.cancel(b));
    EXPECT_FALSE(clock.cancel(a));
    clock.advance(2);
    EXPECT_EQ(ran.load(), 100);
    EXPECT_FALSE(clock.cancel(c));  // already ran
}

TEST_F(VirtualClock, ImmediateItemsGoThroughTheQueueAndCanBeCancelledUntilTheyStart) {
    bool ran = false;
    bool cancelledRan = false;
    clock.schedule(0, nullptr, [&] { ran = true; });
    uint64_t id = clock.schedule(-1, nullptr, [&] { cancelledRan = true; });
    EXPECT_FALSE(ran);  // never inline
    EXPECT_TRUE(clock.cancel(id));
    RunLoop::main().drain();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(cancelledRan);
}

TEST_F(VirtualClock, ItemOnAnotherQueueMayWaitForMainWhileAdvancing) {
    // A global-queue task that synchronously reports on the main thread must not deadlock advance().
    std::vector<std::string> order;
    clock.schedule(1, DispatchQueue::global(), [&] {
        runOnMainAndWait([&] { order.push_back("report on main"); });
        DispatchQueue::main()->sync([&] { order.push_back("sync on main"); });
    });
    clock.schedule(1, nullptr, [&] { order.push_back("next item"); });
    clock.advance(1);
    EXPECT_EQ(order, (std::vector<std::string>{"report on main", "sync on main", "next item"}));
}

TEST_F(VirtualClock, ItemsForASuspendedQueueWaitForResume) {
    auto serial = DispatchQueue::createSerial("clock.suspended");
    serial->suspend();
    std::atomic<bool> ran{false};
    clock.schedule(1, serial, [&] { ran = true; });
    clock.advance(2);  // must not hang
    EXPECT_FALSE(ran);
    serial->resume();
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return ran.load(); }));
}

TEST_F(VirtualClock, SleepForWaitsForVirtualTime) {
    std::atomic<bool> woke{false};
    std::atomic<double> slept{0};
    std::thread worker([&] {
        double start = Clock::shared().monotonic();
        Clock::shared().sleepFor(5);
        slept = Clock::shared().monotonic() - start;
        woke = true;
    });
    // Real time alone never wakes it; virtual time does, once 5 s have passed since it began.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(woke);
    for (int step = 0; step < 10000 && !woke; ++step) {
        clock.advance(0.25);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    EXPECT_GE(slept.load(), 5.0 - 1e-9);

    // On the main thread, which alone moves virtual time, sleeping advances the clock.
    double before = clock.monotonic();
    bool fired = false;
    clock.schedule(0.5, nullptr, [&] { fired = true; });
    clock.sleepFor(1);
    EXPECT_TRUE(fired);
    EXPECT_NEAR(clock.monotonic() - before, 1.0, 1e-9);
}

TEST(RealClock, DelayedTaskFiresOnItsQueueAfterTheDelay) {
    auto serial = DispatchQueue::createSerial("clock.real");
    std::atomic<bool> onQueue{false};
    std::atomic<bool> done{false};
    double start = Clock::shared().monotonic();
    std::atomic<double> firedAt{0};
    serial->after(0.03, [&] {
        onQueue = serial->isCurrent();
        firedAt = Clock::shared().monotonic();
        done = true;
    });
    uint64_t cancelled = Clock::shared().schedule(0.01, nullptr, [] { FAIL() << "cancelled task ran"; });
    EXPECT_TRUE(Clock::shared().cancel(cancelled));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }, 5));
    EXPECT_TRUE(onQueue);
    EXPECT_GE(firedAt - start, 0.03);
    RunLoop::main().runFor(0.02);
}
