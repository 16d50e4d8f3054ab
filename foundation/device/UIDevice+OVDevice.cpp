/*
 * Answers questions about the device from three sources: kernel files and system calls, the
 * platform objects for screen and telephony, and a fixed table of model names. The functions are
 * independent of one another apart from small helpers, and failures come back as values, not
 * exceptions, in the forms the header lists. cpuUsage() is the one that keeps state between calls:
 * a reference reading under a mutex, shared by its callers. The Device argument is used only for
 * the system version and the model identifier.
 */
#include "foundation/device/UIDevice+OVDevice.h"
#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/device/Telephony.h"
#include "platform/ui/Screen.h"

#include <array>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace OVDevice {

namespace {

// The list refers to its strings without owning them. Rows are brace-initialised inside the static
// table, which keeps the backing arrays alive as long as the table; a row built by copying a
// temporary list would dangle.
struct ModelRow {
    const char* name;
    std::initializer_list<const char*> machines;
};

// The array size must follow the number of rows: one row too many does not compile, while one too
// few leaves an empty row with a null name.
const std::array<ModelRow, 54>& modelTable() {
    static const std::array<ModelRow, 54> rows = {{
        {"Simulator", {"i386", "x86_64"}},
        {"AirPods", {"AirPods1,1"}},
        {"Apple TV (2nd generation)", {"AppleTV2,1"}},
        {"Apple TV (3rd generation)", {"AppleTV3,1", "AppleTV3,2"}},
        {"Apple TV (4th generation)", {"AppleTV5,3"}},
        {"Apple TV 4K", {"AppleTV6,2"}},
        {"Apple Watch (1st generation)", {"Watch1,1", "Watch1,2"}},
        {"Apple Watch Series 1", {"Watch2,6", "Watch2,7"}},
        {"Apple Watch Series 2", {"Watch2,3", "Watch2,4"}},
        {"Apple Watch Series 3", {"Watch3,1", "Watch3,2", "Watch3,3", "Watch3,4"}},
        {"HomePod", {"AudioAccessory1,1"}},
        {"iPad", {"iPad1,1"}},
        {"iPad 2", {"iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4"}},
        {"iPad (3rd generation)", {"iPad3,1", "iPad3,2", "iPad3,3"}},
        {"iPad (4th generation)", {"iPad3,4", "iPad3,5", "iPad3,6"}},
        {"iPad Air", {"iPad4,1", "iPad4,2", "iPad4,3"}},
        {"iPad Air 2", {"iPad5,3", "iPad5,4"}},
        {"iPad Pro (12.9-inch)", {"iPad6,7", "iPad6,8"}},
        {"iPad Pro (9.7-inch)", {"iPad6,3", "iPad6,4"}},
        {"iPad (5th generation)", {"iPad6,11", "iPad6,12"}},
        {"iPad Pro (12.9-inch, 2nd generation)", {"iPad7,1", "iPad7,2"}},
        {"iPad Pro (10.5-inch)", {"iPad7,3", "iPad7,4"}},
        {"iPad (6th generation)", {"iPad7,5", "iPad7,6"}},
        {"iPad mini", {"iPad2,5", "iPad2,6", "iPad2,7"}},
        {"iPad mini 2", {"iPad4,4", "iPad4,5", "iPad4,6"}},
        {"iPad mini 3", {"iPad4,7", "iPad4,8", "iPad4,9"}},
        {"iPad mini 4", {"iPad5,1", "iPad5,2"}},
        {"iPhone 1G", {"iPhone1,1"}},
        {"iPhone 3G", {"iPhone1,2"}},
        {"iPhone 3GS", {"iPhone2,1"}},
        {"iPhone 4", {"iPhone3,1", "iPhone3,2"}},
        {"iPhone 4S", {"iPhone4,1"}},
        {"iPhone 5", {"iPhone5,1", "iPhone5,2"}},
        {"iPhone 5C", {"iPhone5,3", "iPhone5,4"}},
        {"iPhone 5S", {"iPhone6,1", "iPhone6,2"}},
        {"iPhone 6 Plus", {"iPhone7,1"}},
        {"iPhone 6", {"iPhone7,2"}},
        {"iPhone 6s", {"iPhone8,1"}},
        {"iPhone 6s Plus", {"iPhone8,2"}},
        {"iPhone SE", {"iPhone8,4"}},
        {"iPhone 7", {"iPhone9,1", "iPhone9,3"}},
        {"iPhone 7 Plus", {"iPhone9,2", "iPhone9,4"}},
        {"iPhone 8", {"iPhone10,1", "iPhone10,4"}},
        {"iPhone 8 Plus", {"iPhone10,2", "iPhone10,5"}},
        {"iPhone X", {"iPhone10,3", "iPhone10,6"}},
        {"iPhone XR", {"iPhone11,8"}},
        {"iPhone XS", {"iPhone11,2"}},
        {"iPhone XS Max", {"iPhone11,4", "iPhone11,6"}},
        {"iPod touch", {"iPod1,1"}},
        {"iPod touch (2nd generation)", {"iPod2,1"}},
        {"iPod touch (3rd generation)", {"iPod3,1"}},
        {"iPod touch (4th generation)", {"iPod4,1"}},
        {"iPod touch (5th generation)", {"iPod5,1"}},
        {"iPod touch (6th generation)", {"iPod7,1"}},
    }};
    return rows;
}

// Serves both the process CPU clock and the boot clock. 12 s and 500000000 ns give 12.5; a failed
// read gives -1, which no valid reading can be.
double monotonicSeconds(clockid_t id) {
    timespec ts{};
    if (clock_gettime(id, &ts) != 0) return -1;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Seconds since boot at which this process started (field 22 of /proc/self/stat), or -1.
double processStartSeconds() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = stat.rfind(')');  // the command name may hold blanks and parentheses
    if (close == std::string::npos) return -1;
    // Two characters on, past the parenthesis and the blank, the first token is the state, which
    // is why the count below begins at 3.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Fields from the state (3) on; the start time is field 22.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) {
            // The start time is in clock ticks: 12345 at 100 ticks a second is 123.45 s after
            // boot, on the same scale as CLOCK_BOOTTIME in cpuUsage().
            const long ticks = sysconf(_SC_CLK_TCK);
            return ticks > 0 ? std::stod(field) / static_cast<double>(ticks) : -1;
        }
    }
    return -1;
}

std::optional<int64_t> meminfoKiB(std::string_view key) {
    std::ifstream in("/proc/meminfo");
    std::string name;
    int64_t value = 0;
    std::string unit;
    // Reads three tokens at a time, as in "MemFree: 2097152 kB". A line without a unit shifts the
    // tokens and soon ends the loop, so a key must stand before the first such line to be found.
    while (in >> name >> value >> unit) {
        // The length test makes the match exact: "Cached" does not accept "SwapCached:" or a
        // longer name that starts the same way.
        if (name.size() == key.size() + 1 && name.compare(0, key.size(), key) == 0 && name.back() == ':')
            return value;
    }
    return std::nullopt;
}

}  // namespace

std::string getSystemVersion(const platform::Device& device) {
    return device.systemVersion();
}

int64_t getCPUNum(const platform::Device&) {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? n : 0;
}

std::string getCPUType(const platform::Device&) {
    utsname u{};
    if (uname(&u) != 0) return "";
    const std::string_view m = u.machine;
    // The exact names go first, because "arm64" would otherwise fall to the "arm" prefix below and
    // be called 32-bit. That prefix is for names such as "armv7l".
    if (m == "x86_64") return "CPU_TYPE_X86_64";
    if (m == "aarch64" || m == "arm64") return "CPU_TYPE_ARM64";
    // Matches i386, i486, i586 and i686.
    if (m.size() == 4 && m[0] == 'i' && m.substr(2) == "86") return "CPU_TYPE_X86";
    if (m.starts_with("arm")) return "CPU_TYPE_ARM";
    return "";
}

float cpuUsage(const platform::Device&) {
    // The process's CPU time over wall time since the previous reading. Readings closer than a
    // quarter second are measured from the older reference, so the clock's grain cannot inflate them.
    static std::mutex mu;
    // A negative refWall means that no reading has succeeded yet.
    static double refCpu = -1, refWall = -1;
    std::lock_guard lock(mu);
    const double cpu = monotonicSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wall = monotonicSeconds(CLOCK_BOOTTIME);
    if (cpu < 0 || wall < 0) return -1;
    double fromCpu = refCpu, fromWall = refWall;
    // The first reading counts from the process's start, where its CPU time was 0. If the start
    // time cannot be read, the reference stays unset and the next call tries again.
    if (fromWall < 0) {
        fromCpu = 0;
        fromWall = processStartSeconds();
        if (fromWall < 0) return -1;
    }
    const double span = wall - fromWall;
    // After a reading at 10.0 s with 2.0 s of CPU, one at 10.1 s with 2.05 s returns 50 and leaves
    // the reference alone. One at 10.3 s with 2.2 s spans 0.3 s, returns about 66.7 and becomes
    // the new reference. The second condition stores the first reading even when the process is
    // younger than a quarter second.
    if (span >= 0.25 || refWall < 0) {
        refCpu = cpu;
        refWall = wall;
    }
    // Two readings in the same clock instant would otherwise divide by zero.
    if (span <= 0) return 0;
    return static_cast<float>((cpu - fromCpu) / span * 100.0);
}

double availableMemory(const platform::Device&) {
    auto freeKiB = meminfoKiB("MemFree");
    if (!freeKiB) return kNotFound;
    return static_cast<double>(*freeKiB) / 1024.0;
}

double usedMemory(const platform::Device&) {
    std::ifstream in("/proc/self/statm");
    // The first two fields of statm count pages, not bytes: 25600 resident pages of 4096 bytes are
    // 100 MiB. The total size is read only to reach the second field.
    int64_t size = 0, resident = 0;
    if (!(in >> size >> resident)) return kNotFound;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return kNotFound;
    return static_cast<double>(resident * static_cast<int64_t>(page)) / 1024.0 / 1024.0;
}

// Height is printed before width, although width is the first parameter. For 375, 667 and scale 2
// the text is "逻辑：667 × 375; 物理：1334 × 750"; fractions are rounded to whole numbers.
std::string getScreenSize(double width, double height, double scale) {
    return fmt::format("逻辑：{:.0f} × {:.0f}; 物理：{:.0f} × {:.0f}", height, width, height * scale,
                       width * scale);
}

std::string getScreenSize(const platform::Device&) {
    // The main screen as it stands: bounds in the current orientation, and its scale.
    const auto& screen = platform::Screen::main();
    const auto size = screen.bounds().size;
    return getScreenSize(size.width, size.height, screen.scale());
}

std::string deviceTypeForMachine(std::string_view machine) {
    // Compares whole identifiers, so "iPhone11,8" finds "iPhone XR" while "iPhone11" alone finds
    // no row. The first matching row wins, so an identifier should stand in one row only.
    for (const auto& row : modelTable()) {
        for (const char* m : row.machines) {
            if (machine == m) return row.name;
        }
    }
    return std::string(machine);
}

std::string getDeviceType(const platform::Device& device) {
    return deviceTypeForMachine(device.modelIdentifier());
}

std::string getOperatorInfomation(const platform::Device&) {
    auto carrier = platform::Telephony::current().subscriberCellularProvider();
    // A missing carrier, a missing code and a code outside the lists share one answer. Codes are
    // compared as text, so the leading zero counts: "1" is not "01".
    if (!carrier || !carrier->mobileNetworkCode) return "不能识别";
    const std::string& code = *carrier->mobileNetworkCode;
    if (code == "00" || code == "02" || code == "07" || code == "20") return "移动运营商";
    if (code == "01" || code == "06") return "联通运营商";
    if (code == "03" || code == "05") return "电信运营商";
    return "不能识别";
}

std::optional<std::string> getWWANInfomation(const platform::Device&) {
    using namespace platform;
    auto radio = Telephony::current().currentRadioAccessTechnology();
    if (!radio) return std::nullopt;
    for (const char* t :
         {kRadioAccessTechnologyGPRS, kRadioAccessTechnologyEdge, kRadioAccessTechnologyCDMA1x}) {
        if (*radio == t) return "2G";
    }
    for (const char* t :
         {kRadioAccessTechnologyWCDMA, kRadioAccessTechnologyHSDPA, kRadioAccessTechnologyHSUPA,
          kRadioAccessTechnologyCDMAEVDORev0, kRadioAccessTechnologyCDMAEVDORevA,
          kRadioAccessTechnologyCDMAEVDORevB, kRadioAccessTechnologyeHRPD}) {
        if (*radio == t) return "3G";
    }
    // A technology in none of the groups gives nothing, just as having no radio does, so a newer
    // one needs its own line here.
    if (*radio == kRadioAccessTechnologyLTE) return "4G";
    return std::nullopt;
}

std::optional<std::string> getNetWorkInfo(const platform::Device&) {
    auto item = platform::Telephony::current().statusBarNetworkItem();
    // The position in this array is the status bar's type number, so the order must not change: 1
    // is "2G" and 5 is "Wi-Fi". Without an item the type is taken as 0, "无服务"; a number outside 0
    // to 5 gives nothing.
    static constexpr std::array<const char*, 6> kTypes = {"无服务", "2G", "3G", "4G", "LTE", "Wi-Fi"};
    const int type = item ? item->dataNetworkType : 0;
    if (type < 0 || type >= static_cast<int>(kTypes.size())) return std::nullopt;
    return kTypes[type];
}

int32_t getSignalStrength(const platform::Device&) {
    auto item = platform::Telephony::current().statusBarNetworkItem();
    // The bars are returned whatever network type the item carries, so a caller that needs Wi-Fi
    // must check getNetWorkInfo() as well.
    return item ? item->wifiStrengthBars : 0;
}

}  // namespace OVDevice
