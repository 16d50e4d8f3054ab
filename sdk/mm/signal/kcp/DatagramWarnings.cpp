/*
 * Keeps one process-wide count of warnings per period under a lock. A new period starts only when
 * a warning asks for admission, so the summary waits for that call.
 */
#include "sdk/mm/signal/kcp/DatagramWarnings.h"

#include <chrono>
#include <mutex>

namespace orvi::kcp {

bool DatagramWarnings::admit() {
    static std::mutex mu;
    static std::chrono::steady_clock::time_point periodStart;
    static std::size_t written = 0;
    static std::size_t heldBack = 0;
    std::size_t summary = 0;
    {
        std::lock_guard lock(mu);
        const auto now = std::chrono::steady_clock::now();
        if (now - periodStart >= std::chrono::duration<double>(kPeriodSeconds)) {
            periodStart = now;
            // With 25 warnings in one period, 10 are written and 15 held back; the next period's
            // first call reports 15.
            summary = heldBack;
            written = 0;
            heldBack = 0;
        }
        if (written == kPerPeriod) {
            ++heldBack;
            return false;
        }
        ++written;
    }
    if (summary > 0) platform::logWarn("kcp", "{} more bad datagrams were not logged", summary);
    return true;
}

}  // namespace orvi::kcp
