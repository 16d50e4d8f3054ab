// The system sampler on the virtual clock: first sample after 3 s, then every 3 s, resident memory
// as /proc reports it, stop and restart.
#include "foundation/device/OVSysInfoTool.h"
#include "platform/core/Timer.h"
#include "testing/Fixtures.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// Moves a virtual clock forward and collects what the sampler hands to infoBlock, so intervals are
// checked without real waiting. startGetInfo sets up the repeating timer, each tick reports to the
// block set at that moment, and stopGetInfo invalidates the timer.
struct Sample {
    int32_t cpu, zero1, memory, zero2;
};

// VmRSS is given in kB, so 20480 becomes 20.0 MiB; stod skips the leading blanks and stops before
// the unit. A result of -1 means the line was not found.
double residentMiB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

class SysInfoTool : public orvi::loopback::VirtualClockTest {};

TEST_F(SysInfoTool, SamplesEveryThreeSeconds) {
    auto tool = OVSysInfoTool::create();
    std::vector<Sample> samples;
    tool->infoBlock = [&samples](int32_t cpu, int32_t a, int32_t mem, int32_t b) {
        samples.push_back({cpu, a, mem, b});
    };
    tool->startGetInfo();
    advance(2.99);
    EXPECT_TRUE(samples.empty()) << "no sample at start";
    advance(0.01);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_GE(samples[0].cpu, 0);
    EXPECT_EQ(samples[0].zero1, 0);
    EXPECT_EQ(samples[0].zero2, 0);
    EXPECT_NEAR(samples[0].memory, residentMiB(), 2.0);
    advance(6.0);
    EXPECT_EQ(samples.size(), 3u);

    tool->startGetInfo();  // a restart replaces the timer: still one sample per interval
    advance(3.0);
    EXPECT_EQ(samples.size(), 4u);

    // The timer is fetched before stopping so that its validity can still be checked afterwards;
    // the second stop must be harmless.
    auto timer = tool->timer();
    tool->stopGetInfo();
    tool->stopGetInfo();
    EXPECT_FALSE(timer->isValid());
    advance(9.0);
    EXPECT_EQ(samples.size(), 4u);
}

TEST_F(SysInfoTool, WithoutBlockSamplesSilently) {
    auto tool = OVSysInfoTool::create();
    tool->startGetInfo();
    advance(6.0);
    tool->getInfo();
    ASSERT_TRUE(tool->timer() && tool->timer()->isValid()) << "the timer keeps running without a block";
    int samples = 0;
    tool->infoBlock = [&samples](int32_t, int32_t, int32_t, int32_t) { ++samples; };
    advance(3.0);
    EXPECT_EQ(samples, 1) << "a block set later receives the next sample";
    tool->stopGetInfo();
}

}  // namespace
