// Device and application facts as the SDK reports them (where each comes from on Linux:
// sdk/README.md, "Device facts"). The per-vendor identifier has the standard UUID text form.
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
