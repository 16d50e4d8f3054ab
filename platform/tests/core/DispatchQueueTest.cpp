/*
 * Exercises dispatch queues on real threads: serial order, barriers, nested suspends, sync from
 * inside a queue, pool growth, delayed tasks, exceptions and process exit. Tasks record into
 * atomics, or into plain data that one queue alone touches, and the test thread waits with an
 * empty sync or by pumping the main run loop before it reads them. That wait also keeps locals
 * captured by reference alive until the tasks are done. The test thread is the main thread, so
 * main-queue work runs only while it drains or pumps the loop, or calls sync on main itself.
 */
#include "platform/core/DispatchQueue.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// Keeps the main loop turning while it waits, so tasks sent to the main queue can run; a plain
// sleep would hold them back. The callers take a true result to mean that the condition was met in
// time.
bool pumpUntil(const std::function<bool()>& done, double seconds = 10) {
    return RunLoop::main().runUntil(done, seconds);
}

// Tracks how many tasks run at once.
struct Overlap {
    std::atomic<int> now{0};
    std::atomic<int> max{0};
    void enter() {
        int n = ++now;
        int m = max.load();
        // A failed exchange reloads m, so the loop ends once another thread has stored a maximum
        // at least as large. With n = 3 and m = 2, if another thread stores 4 first, m becomes 4
        // and the 4 is kept.
        while (n > m && !max.compare_exchange_weak(m, n)) {
        }
    }
    // Only the running count drops; max keeps the highest overlap seen.
    void leave() { --now; }
};

}  // namespace

TEST(DispatchQueue, SerialKeepsOrderAndRunsOneAtATimeUnderLoad) {
    auto q = DispatchQueue::createSerial("serial.load");
    constexpr int kProducers = 8, kEach = 400;
    std::vector<std::vector<int>> seen(kProducers);  // touched only by the serial queue
    Overlap overlap;
    std::atomic<int> total{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                // p and i are copied because the task may run after the loop has moved on.
                // Everything else is captured by reference and has to outlive the queue's work,
                // which the sync below ensures.
                q->async([&, p, i] {
                    overlap.enter();
                    seen[p].push_back(i);
                    overlap.leave();
                    ++total;
                });
            }
        });
    }
    // The producers must finish before the sync, or they could still queue tasks behind it and the
    // total would fall short.
    for (auto& t : producers) t.join();
    q->sync([] {});  // everything queued before has run
    EXPECT_EQ(total.load(), kProducers * kEach);
    EXPECT_EQ(overlap.max.load(), 1);
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(seen[p].size(), size_t(kEach));
        // Order is promised within one producer only. Tasks of different producers may interleave
        // in any way, so each has its own list.
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[p][i], i);
    }
}

TEST(DispatchQueue, ConcurrentQueueRunsTasksTogetherAndBarriersAlone) {
    auto q = DispatchQueue::createConcurrent("concurrent.barrier");
    // Two plain tasks that can only finish together prove they run at the same time.
    std::latch both(2);
    std::atomic<int> met{0};
    for (int i = 0; i < 2; ++i) {
        q->async([&] {
            // If the queue ran one task at a time, the first would wait here forever for the
            // second.
            both.arrive_and_wait();
            ++met;
        });
    }

    std::atomic<int> before{0}, after{0};
    std::atomic<bool> barrierRan{false};
    std::atomic<int> beforeSeenByBarrier{-1}, afterSeenByBarrier{-1};
    Overlap overlap;
    constexpr int kTasks = 50;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kTasks; ++i) {
            q->async([&] {
                overlap.enter();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ++before;
                overlap.leave();
            });
        }
        // The barrier sits between 50 "before" tasks and 50 "after" tasks in each round. In round
        // 1 it must see before = 100 and after = 50: both batches queued ahead of it in full, and
        // nothing queued behind it.
        q->barrierAsync([&, round] {
            overlap.enter();
            // The count is read after the barrier's own enter, so 1 means that it runs alone.
            if (overlap.now.load() != 1) ADD_FAILURE() << "barrier overlapped another task";
            beforeSeenByBarrier = before.load();
            afterSeenByBarrier = after.load();
            barrierRan = true;
            overlap.leave();
            EXPECT_EQ(beforeSeenByBarrier.load(), (round + 1) * kTasks);
            EXPECT_EQ(afterSeenByBarrier.load(), round * kTasks);
        });
        for (int i = 0; i < kTasks; ++i) {
            q->async([&] {
                if (!barrierRan) ADD_FAILURE() << "task queued after a barrier ran before it";
                ++after;
            });
        }
        // Waits for this round's "after" tasks, then clears the flag, so the next round's barrier
        // has to set it again. Without the wait, a late task could find the flag cleared and
        // report a false failure.
        q->barrierSync([&] { barrierRan = false; });
    }
    // The two latch tasks were queued ahead of the first barrier, so they have finished by now.
    EXPECT_EQ(met.load(), 2);
    EXPECT_EQ(after.load(), 3 * kTasks);
    EXPECT_GT(overlap.max.load(), 1);
}

TEST(DispatchQueue, SuspendHoldsTasksUntilTheMatchingResume) {
    for (auto q :
         {DispatchQueue::createSerial("suspend.serial"), DispatchQueue::createConcurrent("suspend.conc")}) {
        std::atomic<int> ran{0};
        // Suspends are counted: two calls need two resumes before any task may run.
        q->suspend();
        q->suspend();
        for (int i = 0; i < 5; ++i) q->async([&] { ++ran; });
        // That nothing runs can only be checked by giving the workers some time to do it wrongly.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(ran.load(), 0) << q->label();
        q->resume();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(ran.load(), 0) << q->label() << ": one resume of two suspends";
        EXPECT_TRUE(q->isSuspended());
        q->resume();
        // Waiting for all five also keeps ran alive until the last task has used it.
        EXPECT_TRUE(pumpUntil([&] { return ran.load() == 5; })) << q->label();
    }

    // The main queue holds its tasks too, and keeps their order.
    std::vector<int> order;
    auto main = DispatchQueue::main();
    main->suspend();
    main->async([&] { order.push_back(1); });
    main->async([&] { order.push_back(2); });
    RunLoop::main().drain();
    EXPECT_TRUE(order.empty());
    main->resume();
    // Queued after the resume, yet it must still run behind the two tasks that were held back.
    main->async([&] { order.push_back(3); });
    RunLoop::main().drain();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(DispatchQueue, SyncRunsOnTheQueueAndFromInsideItselfDoesNotDeadlock) {
    // Has to exist before the nested sync, whose log message is checked below.
    ScopedLogCapture log;
    auto q = DispatchQueue::createSerial("sync.serial");
    bool onQueue = false;
    q->sync([&] { onQueue = q->isCurrent() && DispatchQueue::current() == q; });
    EXPECT_TRUE(onQueue);

    std::atomic<int> steps{0};
    q->async([&] {
        // Both nested calls have to return for the last increment to happen, so 3 steps show that
        // neither one blocked.
        q->sync([&] { ++steps; });  // would wait for itself
        q->barrierSync([&] { ++steps; });
        ++steps;
    });
    q->sync([] {});
    EXPECT_EQ(steps.load(), 3);
    EXPECT_TRUE(log.contains("sync on sync.serial from inside itself"));

    auto c = DispatchQueue::createConcurrent("sync.concurrent");
    c->sync([&] { c->sync([&] { ++steps; }); });
    EXPECT_EQ(steps.load(), 4);

    // sync on main from main runs inline; from a worker it waits for the main loop.
    bool inline_ = false;
    DispatchQueue::main()->sync([&] { inline_ = true; });
    EXPECT_TRUE(inline_);
    std::atomic<bool> workerDone{false};
    std::thread worker([&] {
        DispatchQueue::main()->sync([&] { EXPECT_TRUE(DispatchQueue::main()->isCurrent()); });
        workerDone = true;
    });
    // The loop has to be pumped before the join. Joining first would block the main thread while
    // the worker waits for that same thread to run its block.
    EXPECT_TRUE(pumpUntil([&] { return workerDone.load(); }));
    worker.join();
}

TEST(DispatchQueue, CurrentNamesTheRunningQueue) {
    EXPECT_EQ(DispatchQueue::current(), DispatchQueue::main());
    auto a = DispatchQueue::createSerial("current.a");
    auto b = DispatchQueue::createSerial("current.b");
    std::shared_ptr<DispatchQueue> insideA, insideB, afterB;
    // Starts as true, so only the block running on a can turn it false.
    bool mainIsCurrentInA = true;
    a->sync([&] {
        insideA = DispatchQueue::current();
        mainIsCurrentInA = DispatchQueue::main()->isCurrent();
        b->sync([&] { insideB = DispatchQueue::current(); });
        // Read after the nested sync has returned: the current queue must be a again, not b and
        // not empty.
        afterB = DispatchQueue::current();
    });
    EXPECT_EQ(insideA, a);
    EXPECT_EQ(insideB, b);
    EXPECT_EQ(afterB, a);
    EXPECT_FALSE(mainIsCurrentInA);
    // Starts as the main queue, so the null at the end must come from the plain thread, which
    // belongs to no queue.
    std::shared_ptr<DispatchQueue> onPlainThread = DispatchQueue::main();
    std::thread([&] { onPlainThread = DispatchQueue::current(); }).join();
    EXPECT_EQ(onPlainThread, nullptr);
}

TEST(DispatchQueue, GlobalPoolGrowsWhenEveryThreadIsBlocked) {
    // Every task waits until all have started: a fixed pool of nproc threads would never finish.
    const int n = 2 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // n is twice the core count, so 8 cores give 16 tasks. hardware_concurrency may return 0 when
    // the count is unknown; the floor of 1 then gives 2 tasks.
    std::latch all(n);
    std::atomic<int> done{0};
    for (int i = 0; i < n; ++i) {
        DispatchQueue::global()->async([&] {
            all.arrive_and_wait();
            ++done;
        });
    }
    EXPECT_TRUE(pumpUntil([&] { return done.load() == n; }, 30));

    // Serial queues run on the same pool and keep working meanwhile.
    auto q = DispatchQueue::createSerial("pool.serial");
    std::atomic<bool> ran{false};
    q->async([&] { ran = true; });
    EXPECT_TRUE(pumpUntil([&] { return ran.load(); }));
}

TEST(DispatchQueue, GlobalSyncFromAPoolThreadAndAfterOnVirtualClock) {
    std::atomic<int> value{0};
    // The inner sync is called by a task already running on the global queue and must still
    // complete.
    DispatchQueue::global()->async([&] { DispatchQueue::global()->sync([&] { value = 1; }); });
    EXPECT_TRUE(pumpUntil([&] { return value.load() == 1; }));

    // Switched before the delayed tasks are queued, so their delays run on virtual time and the
    // test needs no real waiting.
    Clock::shared().useVirtual();
    auto q = DispatchQueue::createSerial("after.serial");
    std::atomic<int> order{0};
    std::atomic<int> first{0}, second{0};
    // The longer delay is queued first, so the order numbers show that the due time decides and
    // not the order of the calls.
    q->after(2, [&] { second = ++order; });
    q->after(1, [&] { first = ++order; });
    // Time 1.5 has passed the first task's due time but not the second's. The next step of 0.5
    // lands exactly on 2, which must be enough. The values are read at once, so due tasks must
    // have run when advance returns.
    Clock::shared().advance(1.5);
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(second.load(), 0);
    Clock::shared().advance(0.5);
    EXPECT_EQ(second.load(), 2);
    // The clock is shared by the whole process, so later tests would otherwise stay on virtual
    // time.
    Clock::shared().useReal();
}

TEST(DispatchQueue, TaskExceptionIsLoggedAndTheQueueGoesOn) {
    ScopedLogCapture log;
    auto q = DispatchQueue::createSerial("throws");
    std::atomic<bool> next{false};
    q->async([] { throw std::runtime_error("boom"); });
    q->async([&] { next = true; });
    // Returns only after the throwing task and the one behind it have been dealt with.
    q->sync([] {});
    EXPECT_TRUE(next);
    EXPECT_TRUE(log.contains("boom"));
}

TEST(DispatchQueue, OnceRunsExactlyOnce) {
    OnceFlag flag;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    // All eight threads share one flag and race for the call, and only one of them may win.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&] { once(flag, [&] { ++calls; }); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(calls.load(), 1);
}

TEST(DispatchQueue, ReleaseOnMainDropsAWorkersLastReferenceOnTheMainThread) {
    struct Owned {
        // The results live outside the object, because they are read after it has been destroyed.
        Owned(std::atomic<bool>* onMain, std::atomic<bool>* ended) : mainThread(onMain), gone(ended) {}
        std::atomic<bool>* mainThread;
        std::atomic<bool>* gone;
        // The thread is recorded before gone is set: the waiting test goes on as soon as it sees
        // gone, and onMain must be final by then.
        ~Owned() {
            *mainThread = RunLoop::isMainThread();
            *gone = true;
        }
    };
    std::atomic<bool> onMain{false}, gone{false};
    auto object = std::make_shared<Owned>(&onMain, &gone);
    std::weak_ptr<Owned> weak = object;
    // The lambda takes over the only strong reference, since object is empty after the move. It is
    // mutable because captures are otherwise const, and moving from a const pointer would copy it
    // and leave a reference behind.
    std::thread worker([held = std::move(object)]() mutable { releaseOnMain(std::move(held)); });
    worker.join();
    // The worker has ended but the main loop has not been pumped since, so the object must still
    // be alive.
    EXPECT_FALSE(gone) << "the worker let go of it";
    ASSERT_TRUE(pumpUntil([&] { return gone.load(); }));
    EXPECT_TRUE(onMain);

    // On the main thread the reference goes at once.
    gone = false;
    auto here = std::make_shared<Owned>(&onMain, &gone);
    releaseOnMain(std::move(here));
    EXPECT_TRUE(gone);
}

// The exit waits for the jobs running on the pool (they may be using libraries that tear
// themselves down at exit).
TEST(DispatchQueueExitDeathTest, ExitWaitsForRunningPoolJobs) {
    // In this style the child starts the test program afresh instead of going on from a fork, so
    // it has its own working pool threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again from the start: it finds the parent's folder in the environment.
    const char* given = std::getenv("ORVI_EXIT_TEST_DIR");
    const auto dir = given != nullptr ? std::filesystem::path(given)
                                      : std::filesystem::temp_directory_path() /
                                            ("orvi-exit-" + std::to_string(::getpid()));
    // The child has another process id and would work out another folder name. Setting the
    // variable before the child starts makes both use the same one.
    if (given == nullptr) ::setenv("ORVI_EXIT_TEST_DIR", dir.c_str(), 1);
    std::filesystem::create_directories(dir);
    // "started" shows that the child got as far as its exit with the job running; "finished" shows
    // that the job was allowed to end.
    const auto finished = dir / "finished", started = dir / "started";
    EXPECT_EXIT(
        {
            auto pool = DispatchQueue::global();
            std::atomic<bool> running{false};
            pool->async([&running, finished] {
                running = true;
                // Long enough for the exit call to come while the job is still running; the file
                // is written only after it.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::ofstream(finished) << "done";
            });
            while (!running) std::this_thread::yield();
            std::ofstream(started) << "yes";
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::filesystem::exists(started));
    EXPECT_TRUE(std::filesystem::exists(finished)) << "the exit did not wait for the running job";
    // Only the parent gets here, as the child exits inside the statement above.
    std::filesystem::remove_all(dir);
    ::unsetenv("ORVI_EXIT_TEST_DIR");
}
