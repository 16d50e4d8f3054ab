/*
 * Exercises the operation queue: serial order, suspension, cancelling, release while work is
 * running, and a wider queue. Operations report through atomics or locals captured by reference,
 * so a test has to wait for them before those locals go out of scope. Where timing matters, a gate
 * holds one operation in the running state while the test changes the queue, then lets it go on.
 */
#include "platform/core/OperationQueue.h"

#include "platform/core/RunLoop.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform;

namespace {
// A gate an operation waits at until the test opens it.
struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    std::atomic<bool> reached{false};
    void wait() {
        // Set before blocking, so it tells the test that the operation has started, not that it is
        // already waiting. A release that comes first is not lost, because the wait checks open
        // before sleeping.
        reached = true;
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return open; });
    }
    void release() {
        std::lock_guard lock(mu);
        open = true;
        cv.notify_all();
    }
    void waitReached() {
        while (!reached) std::this_thread::yield();
    }
};
}  // namespace

TEST(OperationQueue, SerialRunsInOrderOneAtATimeOffMain) {
    auto q = OperationQueue::create("ops.serial");
    std::vector<int> order;  // touched only by the operations, one at a time
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false}, onMain{false};
    for (int i = 0; i < 200; ++i) {
        q->addOperation([&, i] {
            // A count above one means another operation has entered and not yet left.
            if (++running > 1) overlapped = true;
            if (RunLoop::isMainThread()) onMain = true;
            order.push_back(i);
            --running;
        });
    }
    q->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(q->operationCount(), 0u);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(onMain);
}

TEST(OperationQueue, SuspendHoldsAndCancelDropsPendingButNotRunning) {
    auto q = OperationQueue::create("ops.suspend");
    Gate gate;
    std::atomic<int> ran{0};
    q->addOperation([&] {
        gate.wait();
        ++ran;
    });
    // Without this the first operation might still be pending, and the cancel below would drop it
    // too.
    gate.waitReached();
    q->addOperation([&] { ran += 10; });
    q->addOperation([&] { ran += 10; });
    EXPECT_EQ(q->operationCount(), 3u);
    q->cancelAllOperations();  // the running one goes on
    EXPECT_EQ(q->operationCount(), 1u);
    gate.release();
    q->waitUntilAllOperationsAreFinished();
    // The gated operation adds 1; each cancelled one would have added 10.
    EXPECT_EQ(ran.load(), 1);

    q->setSuspended(true);
    EXPECT_TRUE(q->isSuspended());
    q->addOperation([&] { ran += 100; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ran.load(), 1);
    q->setSuspended(false);
    q->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 101);
}

TEST(OperationQueue, ReleasedQueueDropsPendingOperationsAndLetsTheRunningOneFinish) {
    auto q = OperationQueue::create("ops.release");
    Gate gate;
    std::atomic<bool> firstDone{false}, secondRan{false};
    std::weak_ptr<OperationQueue> weak = q;
    // The weak pointer is captured by copy, so the operation does not keep its own queue alive.
    q->addOperation([&, weak] {
        gate.wait();
        // The queue is gone by now: a later add through the weak reference finds nothing.
        if (auto again = weak.lock()) again->addOperation([&] { secondRan = true; });
        firstDone = true;
    });
    q->addOperation([&] { secondRan = true; });
    gate.waitReached();
    // Drops the test's strong reference while the first operation stands at the gate and the
    // second is still pending.
    q.reset();
    gate.release();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return firstDone.load(); }));
    // Gives a wrongly kept second operation time to show itself.
    RunLoop::main().runFor(0.02);
    EXPECT_FALSE(secondRan);
}

TEST(OperationQueue, MaxConcurrentAllowsSeveralAtOnce) {
    auto q = OperationQueue::create("ops.wide", 2);
    // Were the operations run one at a time, the first would block here for good and the test
    // would hang rather than fail.
    std::latch both(2);
    std::atomic<int> done{0};
    for (int i = 0; i < 2; ++i) {
        q->addOperation([&] {
            both.arrive_and_wait();  // finishes only when two run together
            ++done;
        });
    }
    q->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done.load(), 2);
    EXPECT_EQ(q->name(), "ops.wide");
}
