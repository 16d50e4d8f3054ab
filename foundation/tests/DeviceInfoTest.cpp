// Device information: model names, carrier and radio, status-bar readings, screen text and the
// process and machine figures read from /proc.
#include "foundation/device/UIDevice+OVDevice.h"
#include "platform/device/Device.h"
#include "platform/device/Telephony.h"
#include "platform/ui/Screen.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using platform::Device;
using platform::Telephony;

// Device and Telephony are shared by the whole process, so TearDown resets both; otherwise a
// carrier or model set in one test would show up in the next. The screen is not covered, which is
// why the screen test resets it itself.
class DeviceInfo : public ::testing::Test {
protected:
    void TearDown() override {
        Device::current().reset();
        Telephony::current().reset();
    }
    Device& device = Device::current();
};

TEST_F(DeviceInfo, ModelNames) {
    struct {
        const char* machine;
        const char* name;
    } cases[] = {{"iPhone10,4", "iPhone 8"},   {"iPhone11,6", "iPhone XS Max"},
                 {"iPhone10,3", "iPhone X"},   {"iPhone11,2", "iPhone XS"},
                 {"x86_64", "Simulator"},      {"iPad6,11", "iPad (5th generation)"},
                 {"iPhone12,1", "iPhone12,1"}, {"", ""}};
    for (const auto& c : cases) {
        device.setModelIdentifier(c.machine);
        // An identifier without a known name, such as iPhone12,1, comes back unchanged, and an
        // empty one stays empty. The result is therefore always printable but not always a
        // marketing name.
        EXPECT_EQ(OVDevice::getDeviceType(device), c.name) << c.machine;
    }
    device.setSystemVersion("12.1");
    EXPECT_EQ(OVDevice::getSystemVersion(device), "12.1");
}

TEST_F(DeviceInfo, CarrierRadioAndStatusBar) {
    auto& tel = Telephony::current();
    // No SIM card: unknown carrier, no generation.
    EXPECT_EQ(OVDevice::getOperatorInfomation(device), "不能识别");
    EXPECT_EQ(OVDevice::getWWANInfomation(device), std::nullopt);

    struct {
        std::optional<std::string> code;
        const char* text;
    } carriers[] = {{"00", "移动运营商"}, {"20", "移动运营商"}, {"06", "联通运营商"},
                    {"05", "电信运营商"}, {"11", "不能识别"},   {std::nullopt, "不能识别"}};
    for (const auto& c : carriers) {
        tel.setCarrier(platform::Carrier{"carrier", c.code});
        // Several codes can belong to one carrier, as 00 and 20 do. An unlisted code and a carrier
        // without any code both give the "not recognised" text.
        EXPECT_EQ(OVDevice::getOperatorInfomation(device), c.text) << c.code.value_or("(none)");
    }

    struct {
        const char* radio;
        std::optional<std::string> generation;
    } radios[] = {
        {platform::kRadioAccessTechnologyEdge, "2G"},  {platform::kRadioAccessTechnologyCDMA1x, "2G"},
        {platform::kRadioAccessTechnologyHSDPA, "3G"}, {platform::kRadioAccessTechnologyeHRPD, "3G"},
        {platform::kRadioAccessTechnologyLTE, "4G"},   {"CTRadioAccessTechnologyNR", std::nullopt}};
    for (const auto& r : radios) {
        tel.setRadioAccessTechnology(r.radio);
        EXPECT_EQ(OVDevice::getWWANInfomation(device), r.generation) << r.radio;
    }

    // This is the state before any status-bar item is set: Wi-Fi with three bars, although a radio
    // technology was set just above.
    EXPECT_EQ(OVDevice::getNetWorkInfo(device), "Wi-Fi");
    EXPECT_EQ(OVDevice::getSignalStrength(device), 3);
    tel.setStatusBarNetworkItem(platform::StatusBarNetworkItem{4, 1});
    EXPECT_EQ(OVDevice::getNetWorkInfo(device), "LTE");
    tel.setStatusBarNetworkItem(platform::StatusBarNetworkItem{9, 1});
    // An item of unknown type gives no value, whereas a missing item gives the text for no
    // service, so the two cases stay distinguishable.
    EXPECT_EQ(OVDevice::getNetWorkInfo(device), std::nullopt);
    tel.setStatusBarNetworkItem(std::nullopt);  // no network item: no service, no bars
    EXPECT_EQ(OVDevice::getNetWorkInfo(device), "无服务");
    EXPECT_EQ(OVDevice::getSignalStrength(device), 0);
}

TEST_F(DeviceInfo, ScreenTextReadsTheMainScreen) {
    auto& screen = platform::Screen::main();
    screen.reset();
    // The text puts the height before the width, and the physical size is the logical one times
    // the scale: 812 × 3 = 2436 and 375 × 3 = 1125.
    EXPECT_EQ(OVDevice::getScreenSize(device), "逻辑：812 × 375; 物理：2436 × 1125");
    screen.setPortraitSize({768, 1024}, 2);
    EXPECT_EQ(OVDevice::getScreenSize(device), "逻辑：1024 × 768; 物理：2048 × 1536");
    screen.setOrientation(platform::InterfaceOrientation::LandscapeLeft);
    // Landscape swaps the two sides, so the smaller number now comes first.
    EXPECT_EQ(OVDevice::getScreenSize(device), "逻辑：768 × 1024; 物理：1536 × 2048");
    screen.reset();
    // This overload works from its arguments alone: the screen has just been reset, yet the result
    // describes 768 by 1024 at scale 2.
    EXPECT_EQ(OVDevice::getScreenSize(768, 1024, 2), "逻辑：1024 × 768; 物理：2048 × 1536");
}

// Finds the line that starts with the key and converts its kB figure to MiB, so 20480 kB gives 20.
// The key must include the colon, because stod skips blanks but not punctuation; it stops before
// the unit. A missing key gives -1.
double procStatusMiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::string(key).size())) / 1024.0;
    }
    return -1;
}

TEST_F(DeviceInfo, ProcessAndMachineFigures) {
    EXPECT_EQ(OVDevice::getCPUNum(device), sysconf(_SC_NPROCESSORS_ONLN));
#if defined(__x86_64__)
    EXPECT_EQ(OVDevice::getCPUType(device), "CPU_TYPE_X86_64");
#endif
    const double rss = procStatusMiB("VmRSS:");
    const double used = OVDevice::usedMemory(device);
    // The two readings are taken one after the other and memory use can change in between, hence
    // the tolerance of 2 MiB.
    EXPECT_NEAR(used, rss, 2.0);
    EXPECT_GT(used, 0.5);
    const double free = OVDevice::availableMemory(device);
    EXPECT_GT(free, 0.0);
    // kNotFound is the value that must not come back here; staying below it shows that a real
    // figure was read.
    EXPECT_LT(free, OVDevice::kNotFound);
    const float cpu = OVDevice::cpuUsage(device);
    EXPECT_GE(cpu, 0.0f);
}

}  // namespace
