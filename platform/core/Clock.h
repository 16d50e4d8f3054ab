// The one source of time. Real by default; a test may make it virtual, after which nothing
// advances by itself and advance() runs due timers, delayed tasks and animation completions in
// (deadline, order of scheduling) order — main-queue items inline, items of other queues posted to
// them and waited for. While it waits, the main loop keeps running, so such an item may itself wait
// for the main thread (runOnMainAndWait, main sync). An item for a suspended queue stays queued
// there and advance() goes on. Items already due when scheduled (delay <= 0) are posted at once,
// in virtual time too. In real time one timer thread posts items to their queues when due.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class DispatchQueue;

class Clock {
public:
    static Clock& shared();

    // Milliseconds since 1970 (wall) and seconds on a monotonic scale.
    int64_t wallMs() const;
    double monotonic() const;

    // Switches to virtual time starting at the given wall time (default: now). Monotonic time
    // continues from its current value, moved up to the next whole millisecond; deadlines in
    // virtual time fall on whole microseconds, so timers meant for one instant run in the order
    // they were scheduled, in every run. useReal() switches back (tests only).
    void useVirtual(int64_t startWallMs = -1);
    void useReal();
    bool isVirtual() const;
    // How many times useVirtual and useReal have been called: whoever switched the clock can tell
    // whether someone else has switched it since.
    uint64_t switches() const;

    // Virtual clock only: moves time forward, running everything that falls due on the way.
    // Must be called on the main thread.
    void advance(double seconds);

    // Sleeps the calling thread; in virtual time it waits until advance() has passed the deadline
    // (on the main thread, which alone advances virtual time, it advances the clock itself).
    void sleepFor(double seconds);
    // Virtual clock only: how many threads other than main sleep in sleepFor with a deadline
    // still ahead, so a test can move time once a worker has reached its sleep.
    int sleepingThreads() const;

    // Runs `task` on `queue` (main queue when null) once `delaySeconds` have passed on this clock.
    // Returns an id for cancel(). Delays <= 0 still go through the queue, never inline.
    uint64_t schedule(double delaySeconds, std::shared_ptr<DispatchQueue> queue, std::function<void()> task);
    // The same at an absolute deadline on the monotonic() scale (a deadline already passed runs
    // at once, through the queue).
    uint64_t scheduleAt(double monotonicDeadline, std::shared_ptr<DispatchQueue> queue,
                        std::function<void()> task);
    // Cancels a scheduled task that has not started; returns whether it was still pending.
    bool cancel(uint64_t id);

    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

private:
    Clock();
    ~Clock();
    void runAndWait(const std::shared_ptr<DispatchQueue>& queue, const std::function<void()>& task);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
