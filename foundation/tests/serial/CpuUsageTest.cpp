// The process's CPU load exceeds 100 % of one core while two threads are busy. Runs alone (the
// serial test executable), since other work on the machine would take the cores away.
#include "foundation/device/UIDevice+OVDevice.h"
#include "platform/device/Device.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

float loadWithBusyThreads(int threads, double seconds) {
    auto& device = platform::Device::current();
    OVDevice::cpuUsage(device);  // reference reading
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < threads; ++i) {
        busy.emplace_back([&stop] {
            volatile uint64_t x = 0;
            while (!stop.load(std::memory_order_relaxed)) x = x + 1;
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const float load = OVDevice::cpuUsage(device);
    stop = true;
    for (auto& t : busy) t.join();
    return load;
}

TEST(CpuUsage, TwoBusyThreadsExceedOneCore) {
    if (sysconf(_SC_NPROCESSORS_ONLN) < 2) GTEST_SKIP() << "needs two cores";
    float best = 0;
    for (int attempt = 0; attempt < 5 && best <= 100.0f; ++attempt)
        best = std::max(best, loadWithBusyThreads(2, 0.5));
    EXPECT_GT(best, 100.0f);
    EXPECT_LT(best, 100.0f * static_cast<float>(sysconf(_SC_NPROCESSORS_ONLN)) + 20.0f);
}

TEST(CpuUsage, IdleProcessStaysLow) {
    auto& device = platform::Device::current();
    OVDevice::cpuUsage(device);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(OVDevice::cpuUsage(device), 50.0f);
}

}  // namespace
