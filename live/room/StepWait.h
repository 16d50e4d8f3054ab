// A wait of a room's background step for one answer that arrives on another thread, bounded on the
// shared clock (a virtual clock in tests), so a facade or service that never answers cannot hold
// the room (D11).
//
//   auto step = std::make_shared<orvi::StepWait>();
//   platform::dispatchMain([step] { facade->stop(Receipt<>::init([step] { step->release(); },
//   …)); }); if (!orvi::StepWait::wait(step, bound)) { /* no answer within the bound */ }
#pragma once

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace orvi {

struct StepWait {
    std::mutex mu;
    std::condition_variable cv;
    bool released = false;
    bool timedOut = false;

    void release() {
        std::lock_guard lock(mu);
        released = true;
        cv.notify_all();
    }
    // True when released, false when the bound passed first. Never call it on the main thread
    // when the answer comes through the main queue.
    static bool wait(const std::shared_ptr<StepWait>& step, double seconds) {
        return waitUntil(step, platform::Clock::shared().monotonic() + seconds);
    }
    // The same up to a deadline on the clock's monotonic scale: steps that share one deadline
    // cost one bound together, however many never answer.
    static bool waitUntil(const std::shared_ptr<StepWait>& step, double deadline) {
        auto& clock = platform::Clock::shared();
        const auto id = clock.scheduleAt(deadline, platform::DispatchQueue::global(), [step] {
            std::lock_guard lock(step->mu);
            step->timedOut = true;
            step->cv.notify_all();
        });
        std::unique_lock lock(step->mu);
        step->cv.wait(lock, [&] { return step->released || step->timedOut; });
        const bool released = step->released;
        lock.unlock();
        clock.cancel(id);
        return released;
    }
};

}  // namespace orvi
