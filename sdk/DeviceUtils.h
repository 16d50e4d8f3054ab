// Device and application facts as the SDK reports them. On Linux the system is the kernel
// (name and release from uname), the model is the machine's product name (DMI) or, without one,
// its architecture, and the per-vendor device identifier is derived from the machine id and the
// application's bundle identifier (an HMAC, so the machine id itself never leaves the device and
// two applications see different identifiers), in the standard UUID text form.
#pragma once

#include <optional>
#include <string>

class DeviceUtils {
public:
    static std::string getOperatingSystem();  // system name directly followed by its version
    static std::string getModel();
    static std::string getBundleName();
    static std::string getBundleVersion();
    static std::string getBundleIdentifier();
    static double getOSVersion();  // the version's leading number ("6.1.0-13" → 6.1)
    // Link-layer address of interface "en0" as "%02X:…"; nothing (with a line on standard output)
    // when the interface or its address cannot be read.
    static std::optional<std::string> getMACaddress();
    // The same for any interface ("lo" answers "00:00:00:00:00:00").
    static std::optional<std::string> getMACaddress(const std::string& interfaceName);
    // "ORVI" followed by the per-vendor identifier, or by the en0 address without one.
    static std::string getDeviceId();
};
