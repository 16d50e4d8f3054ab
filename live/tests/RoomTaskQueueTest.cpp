// The room's serial task queue: order and one task at a time off the main thread, held in the
// background until the application returns, and dropped when leaving begins.
#include "live/room/OVBaseLiveViewController.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "testing/Fixtures.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

// The tasks run on another thread while the test polls, so the order and onMain are guarded by mu
// and the counters are atomic.
class RoomTaskQueue : public ::testing::Test {
protected:
    // A task that records its number, whether it ran on the main thread and how many ran at once.
    std::function<void()> task(int n) {
        return [this, n] {
            // The increment counts this task too, so a task running alone sees 1.
            const int now = ++running;
            int seen = maxRunning.load();
            // Raises maxRunning to now unless it is already as high. A failed exchange reloads
            // seen, so the loop compares again with the latest value.
            while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
            }
            {
                std::lock_guard lock(mu);
                order.push_back(n);
                onMain = onMain || platform::DispatchQueue::main()->isCurrent();
            }
            --running;
        };
    }
    size_t done() {
        std::lock_guard lock(mu);
        return order.size();
    }

    std::shared_ptr<OVBaseLiveViewController> room =
        std::make_shared<OVBaseLiveViewController>(RoomControllerStart{});
    std::mutex mu;
    std::vector<int> order;
    bool onMain = false;
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
};

TEST_F(RoomTaskQueue, TasksRunOneAtATimeInOrderOffTheMainThread) {
    for (int n = 0; n < 20; ++n) room->addTaskToQueue(task(n));
    // The last task releases the lock only after writing order and onMain, so once 20 are counted
    // both can be read without it.
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return done() == 20; }));
    std::vector<int> expected(20);
    for (int n = 0; n < 20; ++n) expected[n] = n;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(maxRunning.load(), 1);
    EXPECT_FALSE(onMain);
}

TEST_F(RoomTaskQueue, TheBackgroundHoldsTasksUntilTheApplicationReturns) {
    room->observeApplicationState();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(platform::kApplicationDidEnterBackgroundNotification);
    room->addTaskToQueue(task(1));
    // The predicate never holds, so this waits out the full time and gives a task that was not
    // held the chance to show itself.
    orvi::loopback::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(done(), 0u);
    center.post(platform::kApplicationWillEnterForegroundNotification);
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return done() == 1; }));
}

TEST_F(RoomTaskQueue, LeavingDropsWaitingTasksAndLetsTheRunningOneFinish) {
    // Two promises fix the timing: started reports that the first task is running, and release
    // keeps it there until the queue has been dropped.
    std::promise<void> started, release;
    // Sharing makes the future copyable, so the lambda that captures it by value can be copied as
    // well.
    auto releaseFuture = release.get_future().share();
    room->addTaskToQueue([&, releaseFuture] {
        started.set_value();
        releaseFuture.wait();
        task(0)();
    });
    room->addTaskToQueue(task(1));
    // Without this wait the drop could come before task 0 starts and remove it too.
    started.get_future().wait();
    room->dropTaskQueue();
    // Added after the drop, so it must not run either.
    room->addTaskToQueue(task(2));
    release.set_value();
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return done() == 1; }));
    // Extra time after task 0 is counted, so that a surviving task 1 or 2 would appear in the
    // order.
    orvi::loopback::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(order, std::vector<int>{0});
}

}  // namespace
