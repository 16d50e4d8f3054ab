/*
 * Keeps a mutex-guarded queue of tasks that any thread may post to and the main thread takes from,
 * one at a time. The pumping methods differ in when they stop: on a predicate, after a time, on an
 * empty queue or on request. Tasks run with the lock released, so they can post more. Timed waits
 * go to a pacing SkippingClock when there is one.
 */
#include "platform/core/RunLoop.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/SkippingClock.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace platform {

namespace {
// When no task is queued, runUntil re-checks its predicate at this pace, because the state it
// waits for may change on another thread without anything being posted here.
constexpr auto kIdleSlice = std::chrono::milliseconds(2);

// Stops exceptions here so that a throwing task cannot unwind the loop that is pumping it.
void runTask(const std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& e) {
        logError("runloop", "task threw: {}", e.what());
    } catch (...) {
        logError("runloop", "task threw an unknown exception");
    }
}
}  // namespace

struct RunLoop::Impl {
    // Taken at construction, so the thread that creates the loop is the one isMainThread()
    // compares against.
    std::thread::id thread = std::this_thread::get_id();
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> tasks;
    bool stopRequested = false;

    // Takes one task, waiting until `until` for one to arrive. Returns an empty function if none.
    std::function<void()> take(std::chrono::steady_clock::time_point until) {
        std::unique_lock lock(mu);
        if (tasks.empty()) cv.wait_until(lock, until, [&] { return !tasks.empty() || stopRequested; });
        if (tasks.empty()) return {};
        auto task = std::move(tasks.front());
        tasks.pop_front();
        return task;
    }
};

RunLoop::RunLoop() : impl_(new Impl) {}

RunLoop& RunLoop::main() {
    // Never destroyed: worker threads may still post while the process exits.
    static RunLoop* loop = new RunLoop;
    return *loop;
}

// Binds the main run loop to the process's initial thread, which runs static initialisers.
[[maybe_unused]] static const bool kBoundAtStart = (RunLoop::main(), true);

bool RunLoop::isMainThread() {
    return std::this_thread::get_id() == main().impl_->thread;
}

void RunLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(impl_->mu);
        impl_->tasks.push_back(std::move(task));
    }
    impl_->cv.notify_all();
}

bool RunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    if (auto* pacer = SkippingClock::pacing()) return pacer->waitUntil(done, timeoutSeconds);
    using namespace std::chrono;
    auto deadline =
        steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(timeoutSeconds));
    while (!done()) {
        auto now = steady_clock::now();
        // The predicate is asked once more, as another thread may have made it true since the
        // loop's test. Time is checked between tasks only, so a long task can overrun the timeout.
        if (now >= deadline) return done();
        // The wait ends at whichever comes first: with 1 ms left before the deadline it lasts 1
        // ms, not the 2 ms slice.
        auto task = impl_->take(std::min(deadline, now + kIdleSlice));
        if (task) runTask(task);
    }
    return true;
}

void RunLoop::runFor(double seconds) {
    if (auto* pacer = SkippingClock::pacing()) return pacer->settle(seconds);
    if (Clock::shared().isVirtual()) {
        // Draining first lets queued tasks set their timers before the clock moves; the second
        // drain runs what was posted during the advance.
        drain();
        Clock::shared().advance(seconds);
        drain();
        return;
    }
    using namespace std::chrono;
    auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(seconds));
    while (steady_clock::now() < deadline) {
        auto task = impl_->take(deadline);
        if (task) runTask(task);
    }
}

void RunLoop::drain() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(impl_->mu);
            // Checked afresh for each task, so tasks that keep posting others keep this from
            // returning.
            if (impl_->tasks.empty()) return;
            task = std::move(impl_->tasks.front());
            impl_->tasks.pop_front();
        }
        runTask(task);
    }
}

void RunLoop::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(impl_->mu);
            impl_->cv.wait(lock, [&] { return !impl_->tasks.empty() || impl_->stopRequested; });
            // A stop request wins over queued tasks, which stay for a later pump. The flag is
            // remembered, so a stop() made before run() makes it return at once, and clearing it
            // lets the loop be run again.
            if (impl_->stopRequested) {
                impl_->stopRequested = false;
                return;
            }
            task = std::move(impl_->tasks.front());
            impl_->tasks.pop_front();
        }
        runTask(task);
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(impl_->mu);
        impl_->stopRequested = true;
    }
    impl_->cv.notify_all();
}

void runOnMainAndWait(const std::function<void()>& task) {
    // Posting and waiting here would deadlock, since the waiting thread is the one that has to run
    // the task. Inline, an exception reaches the caller; through the queue it is logged by
    // runTask.
    if (RunLoop::isMainThread()) {
        task();
        return;
    }
    std::mutex mu;
    std::condition_variable cv;
    bool finished = false;
    // Capturing locals by reference works because the caller stays blocked until finished is set,
    // which happens even if the task throws.
    RunLoop::main().post([&] {
        runTask(task);
        std::lock_guard lock(mu);
        finished = true;
        // Notified under the lock, so the waiter cannot return and destroy the condition variable
        // while it is still in use here.
        cv.notify_all();
    });
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return finished; });
}

}  // namespace platform
