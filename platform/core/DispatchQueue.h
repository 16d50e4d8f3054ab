// Dispatch queues: the main queue (backed by the main run loop), the global elastic pool, and
// private serial or concurrent queues (concurrent ones honour barriers). All are shared_ptr-held;
// tasks are std::function<void()>; async never runs inline. Serial and concurrent queues have no
// threads of their own: their tasks run on the global pool's threads, one at a time for a serial
// queue. A task that throws is logged and the queue goes on. A queue with pending tasks stays
// alive until they have run, unless it is released while suspended (they are dropped then).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace platform {

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Kind { Main, Global, Serial, Concurrent };

    static std::shared_ptr<DispatchQueue> main();
    // The elastic global pool: a few threads, one more when all are busy for 50 ms, capped.
    static std::shared_ptr<DispatchQueue> global();
    static std::shared_ptr<DispatchQueue> createSerial(std::string label);
    static std::shared_ptr<DispatchQueue> createConcurrent(std::string label);
    // The queue the calling code runs on, or null on a thread that belongs to no queue.
    static std::shared_ptr<DispatchQueue> current();
    // Jobs of the global pool (every non-main queue's tasks) queued or running, less those asleep
    // in virtual time (Clock::sleepFor): work under way that does not wait for the clock.
    static int poolJobsUnderWay();

    virtual ~DispatchQueue() = default;

    virtual void async(std::function<void()> task) = 0;
    // Runs the task on the queue and waits. On a serial queue from inside itself this would
    // deadlock: it is logged and the task runs inline instead. sync on main from main runs inline;
    // so does a plain sync on a concurrent queue from inside itself, and a global sync from a
    // pool thread.
    virtual void sync(const std::function<void()>& task) = 0;
    // Runs the task after `seconds` on the shared Clock (virtual-aware).
    void after(double seconds, std::function<void()> task);

    // Concurrent queues: the task runs alone, after everything queued before it and before
    // anything queued after it. On other kinds these behave as async/sync.
    virtual void barrierAsync(std::function<void()> task) = 0;
    virtual void barrierSync(const std::function<void()>& task) = 0;

    // Suspension holds tasks that have not started until the matching resume (counted; a resume
    // without a suspend is logged and ignored).
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual bool isSuspended() const = 0;

    virtual Kind kind() const = 0;
    virtual const std::string& label() const = 0;
    // True when the calling code runs on this queue.
    virtual bool isCurrent() const = 0;
};

namespace detail {
// Clock::sleepFor marks a pool thread's wait for virtual time (no-op on other threads).
void poolThreadWaitsForClock(bool waits);
}  // namespace detail

// dispatch_once: runs `fn` exactly once per flag, thread-safe.
using OnceFlag = std::once_flag;
template <class F>
void once(OnceFlag& flag, F&& fn) {
    std::call_once(flag, std::forward<F>(fn));
}

// Convenience: post to the main queue.
inline void dispatchMain(std::function<void()> task) {
    DispatchQueue::main()->async(std::move(task));
}

// Drops a reference on the main thread. An object whose destructor must run there (a controller
// with its views) and that a worker may be holding last is handed over this way; on the main
// thread the reference is dropped at once.
void releaseOnMain(std::shared_ptr<void> object);

}  // namespace platform
