/*
 * Samples this process's load on a repeating timer and passes whole numbers to infoBlock. Each
 * tick runs getInfo(), which asks OVDevice for both readings and narrows them through truncated().
 * The CPU figure depends on a reference shared by all callers of cpuUsage(), so a reading taken
 * elsewhere shortens the span that the next sample covers.
 */
#include "foundation/device/OVSysInfoTool.h"

#include "foundation/device/UIDevice+OVDevice.h"
#include "platform/core/Timer.h"
#include "platform/device/Device.h"

#include <cmath>
#include <limits>

namespace {

// Casting a float outside the int32_t range is undefined, hence the clamps. The maximum rounds up
// to 2147483648 as a float, so >= also catches that value. 37.9 gives 37, -1 stays -1, and
// kNotFound ends at the maximum.
int32_t truncated(float value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<float>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<float>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

std::shared_ptr<OVSysInfoTool> OVSysInfoTool::create() {
    return std::shared_ptr<OVSysInfoTool>(new OVSysInfoTool());
}

OVSysInfoTool::~OVSysInfoTool() {
    stopGetInfo();
}

void OVSysInfoTool::startGetInfo() {
    stopGetInfo();
    timer_ = platform::Timer::scheduled(timings_.sysInfoIntervalSeconds, true, shared_from_this(),
                                        platform::Timer::Hold::Strong,
                                        std::function<void(OVSysInfoTool&, platform::Timer&)>(
                                            [](OVSysInfoTool& self, platform::Timer&) { self.getInfo(); }));
}

void OVSysInfoTool::getInfo() {
    const auto& device = platform::Device::current();
    const float cpu = OVDevice::cpuUsage(device);
    const auto memory = static_cast<float>(OVDevice::usedMemory(device));
    if (infoBlock) infoBlock(truncated(cpu), 0, truncated(memory), 0);
}

void OVSysInfoTool::stopGetInfo() {
    if (timer_ && timer_->isValid()) timer_->invalidate();
    timer_.reset();
}
