// The room's system sampler: every 3 s (SamplerTimings) the process's CPU load (percent of one core) and
// resident memory (MiB), handed to a block as four integers (CPU, 0, memory, 0) on the main thread. The first
// sample comes one interval after the start; a failed CPU reading arrives as -1, a failed memory reading as
// 2147483647.
#pragma once

#include "foundation/device/SamplerTimings.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class Timer;
}

class OVSysInfoTool : public std::enable_shared_from_this<OVSysInfoTool> {
public:
    static std::shared_ptr<OVSysInfoTool> create();
    ~OVSysInfoTool();

    // Starts sampling; a sampler already running is restarted (never two timers).
    void startGetInfo();
    void getInfo();
    void stopGetInfo();

    std::function<void(int32_t cpu, int32_t, int32_t memory, int32_t)> infoBlock;
    const std::shared_ptr<platform::Timer>& timer() const { return timer_; }

private:
    OVSysInfoTool() = default;
    const orvi::SamplerTimings timings_ = orvi::SamplerTimings::current();
    std::shared_ptr<platform::Timer> timer_;
};
