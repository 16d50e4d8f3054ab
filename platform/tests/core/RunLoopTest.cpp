/*
 * Checks the main run loop: which thread it belongs to, how work posted from other threads reaches
 * it, and how run, runUntil, runFor and drain return. Posted tasks wait until the test's thread
 * pumps the loop, so the tests first start or join the workers and then pump. The last cases cover
 * the loop on a virtual clock and the naming of threads.
 */
#include "platform/core/RunLoop.h"

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Thread.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace platform;

namespace {

TEST(RunLoop, BoundToTheInitialThread) {
    EXPECT_TRUE(RunLoop::isMainThread());
    // Starts as true so that the check passes only if the worker really wrote its answer.
    std::atomic<bool> workerIsMain{true};
    std::thread([&] { workerIsMain = RunLoop::isMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);
}

TEST(RunLoop, RunOnMainAndWaitInlineOnMainAndWaitsFromAWorker) {
    // Needs no lock: both tasks that append to it run on the main thread.
    std::vector<int> order;
    runOnMainAndWait([&] { order.push_back(1); });  // inline: no pumping needed
    EXPECT_EQ(order, std::vector<int>{1});

    std::atomic<bool> returned{false};
    std::atomic<bool> ranOnMain{false};
    std::thread worker([&] {
        runOnMainAndWait([&] {
            ranOnMain = RunLoop::isMainThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            order.push_back(2);
        });
        returned = true;  // only after the task has run
    });
    // Nothing runs until the main loop is pumped.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(returned);
    // Pumping here is what lets the worker's task run; joining the worker first would deadlock, as
    // it waits for this thread.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(RunLoop, PostOrderPerThreadAndDrainRunsNestedPosts) {
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Workers only post; the appends happen on the main thread during drain, so the
            // vectors are not shared between threads.
            for (int i = 0; i < kEach; ++i) RunLoop::main().post([&, t, i] { seen[t].push_back(i); });
        });
    }
    for (auto& th : threads) th.join();
    bool nested = false;
    // The inner post is made while drain is already running, so drain has to go on until the queue
    // is empty, not just through the tasks it found at the start.
    RunLoop::main().post([&] { RunLoop::main().post([&] { nested = true; }); });
    RunLoop::main().drain();
    EXPECT_TRUE(nested);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kEach));
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i);
    }
}

TEST(RunLoop, RunUntilTimesOutAndSeesStateChangedElsewhere) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunLoop::main().runUntil([] { return false; }, 0.05));
    auto took = std::chrono::steady_clock::now() - start;
    // The timeout of 0.05 s gives the lower bound; the upper one is loose to allow for a slow
    // machine.
    EXPECT_GE(took, std::chrono::milliseconds(50));
    EXPECT_LT(took, std::chrono::seconds(2));

    // A flag set by another thread without posting anything is still noticed.
    std::atomic<bool> flag{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        flag = true;
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return flag.load(); }, 5));
    setter.join();
}

TEST(RunLoop, RunUntilStopFromAnotherThread) {
    int ran = 0;
    std::thread stopper;
    RunLoop::main().post([&] {
        ++ran;
        // Started from a task inside the loop, so stop() cannot come before run() has begun.
        stopper = std::thread([&] {
            RunLoop::main().post([&] { ++ran; });
            RunLoop::main().stop();
        });
    });
    RunLoop::main().run();
    stopper.join();
    // The second post may or may not be handled before run() returns; draining after the join
    // makes the count 2 either way.
    RunLoop::main().drain();
    EXPECT_EQ(ran, 2);
}

TEST(RunLoop, RunForOnVirtualClockAdvancesIt) {
    Clock::shared().useVirtual();
    bool fired = false;
    DispatchQueue::main()->after(3, [&] { fired = true; });
    double before = Clock::shared().monotonic();
    RunLoop::main().runFor(3);
    EXPECT_TRUE(fired);
    EXPECT_NEAR(Clock::shared().monotonic() - before, 3.0, 1e-9);
    Clock::shared().useReal();
}

TEST(Thread, NamedThread) {
    std::string name;
    auto t = startThread("orvi-a-very-long-thread-name", [&] { name = currentThreadName(); });
    t.join();
    EXPECT_EQ(name, "orvi-a-very-lon");  // the kernel keeps 15 bytes
}

}  // namespace
