/*
 * Counts finished passes under a mutex and lets a caller block until the count has risen by two,
 * waking the worker repeatedly meanwhile.
 */
#include "platform/core/PassCounter.h"

#include <algorithm>
#include <chrono>

namespace platform {

void PassCounter::completed() {
    {
        std::lock_guard lock(mu_);
        ++count_;
    }
    cv_.notify_all();
}

uint64_t PassCounter::count() const {
    std::lock_guard lock(mu_);
    return count_;
}

bool PassCounter::awaitFullPass(const std::function<void()>& wake, double timeoutSeconds) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    std::unique_lock lock(mu_);
    // The pass under way may have begun before the call: the one after it is whole.
    const uint64_t target = count_ + 2;
    while (count_ < target) {
        if (wake) {
            // The lock is released because wake is the caller's code and may lead to completed()
            // or count(), which take the same mutex.
            lock.unlock();
            wake();
            lock.lock();
        }
        // Waiting in 20 ms slices repeats the wake, in case an earlier one came before the worker
        // was waiting.
        const auto slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(20));
        cv_.wait_until(lock, slice, [&] { return count_ >= target; });
        if (count_ < target && Clock::now() >= deadline) return false;
    }
    return true;
}

}  // namespace platform
