// Questions about the device, asked of the current device object: system version, marketing model
// name, processor count, type and load, free and resident memory, screen size, carrier, radio
// generation, network type and Wi-Fi signal bars.
//
// On Linux the process and machine facts are real (/proc, sysconf, uname); what a phone would tell
// (model identifier, carrier, radio, status bar) comes from the settable stand-ins of
// platform/device (Device, Telephony).
//
//   float cpu = OVDevice::cpuUsage(platform::Device::current());
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class Device;
}

namespace OVDevice {

// NSNotFound as a double: the failure value of the memory readings.
inline constexpr double kNotFound = 9223372036854775807.0;

std::string getSystemVersion(const platform::Device& device);
// Processors online; 0 when the system cannot tell.
int64_t getCPUNum(const platform::Device& device);
// "CPU_TYPE_X86", "CPU_TYPE_ARM", "CPU_TYPE_X86_64", "CPU_TYPE_ARM64" or "".
std::string getCPUType(const platform::Device& device);
// CPU load of this process in percent of one core (above 100 when several cores are busy), over
// the time since the previous reading (at least a quarter second; the first reading covers the
// process's life so far); -1 on failure.
float cpuUsage(const platform::Device& device);
// Free physical memory in MiB; kNotFound on failure.
double availableMemory(const platform::Device& device);
// Resident memory of this process in MiB; kNotFound on failure.
double usedMemory(const platform::Device& device);
// "逻辑：H × W; 物理：H×s × W×s" of the main screen.
std::string getScreenSize(const platform::Device& device);
std::string getScreenSize(double width, double height, double scale);
// Marketing name of the device's model identifier; an identifier in no row comes back unchanged.
std::string getDeviceType(const platform::Device& device);
std::string deviceTypeForMachine(std::string_view machine);
// "移动运营商", "联通运营商", "电信运营商" or "不能识别".
std::string getOperatorInfomation(const platform::Device& device);
// "2G", "3G", "4G" or nothing.
std::optional<std::string> getWWANInfomation(const platform::Device& device);
// The status bar's network type: "无服务", "2G", "3G", "4G", "LTE", "Wi-Fi" or nothing.
std::optional<std::string> getNetWorkInfo(const platform::Device& device);
// The Wi-Fi signal bars of the status bar; 0 without its network item.
int32_t getSignalStrength(const platform::Device& device);

}  // namespace OVDevice
