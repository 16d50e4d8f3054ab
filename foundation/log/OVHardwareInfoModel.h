// Device and system records carried as JSON text in the message of a log record. JSON keys are the
// field names; nil texts are left out. Only OVHardwareInfoModel is filled by the client (the room's
// hardware record, type 500); the other three are declared for the log format.
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>
#include <optional>
#include <string>

struct OVHardwareInfoModel {
    std::optional<std::string> cpu;
    int32_t memTotal = 0;
    int32_t memFree = 0;
    int32_t disk = 0;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    double dpi = 0;
    std::optional<std::string> gpu;
    std::optional<std::string> mic;
    std::optional<std::string> sound;
    std::optional<std::string> camera;
    std::optional<std::string> os;
    std::optional<std::string> version;
    std::optional<std::string> systemName;
    std::optional<std::string> sdkVersion;
    std::optional<std::string> versionNum;

    // A new record with `versionNum` set to the application's short version.
    static OVHardwareInfoModel create();

    using Self = OVHardwareInfoModel;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(cpu), ORVI_FIELD(memTotal), ORVI_FIELD(memFree),
                                   ORVI_FIELD(disk), ORVI_FIELD(screenWidth), ORVI_FIELD(screenHeight),
                                   ORVI_FIELD(dpi), ORVI_FIELD(gpu), ORVI_FIELD(mic), ORVI_FIELD(sound),
                                   ORVI_FIELD(camera), ORVI_FIELD(os), ORVI_FIELD(version),
                                   ORVI_FIELD(systemName), ORVI_FIELD(sdkVersion), ORVI_FIELD(versionNum));
    }
};

// Live system load.
struct OVSystemReal {
    int32_t sCpu = 0;
    int32_t cpu = 0;
    int32_t sMem = 0;
    int32_t mem = 0;

    using Self = OVSystemReal;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(sCpu), ORVI_FIELD(cpu), ORVI_FIELD(sMem), ORVI_FIELD(mem));
    }
};

// Media quality.
struct OVBandInfo {
    int32_t loss = 0;
    int32_t resolution = 0;
    int32_t fps = 0;
    int32_t band = 0;
    int32_t volume = 0;
    std::optional<std::string> ping;

    using Self = OVBandInfo;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(loss), ORVI_FIELD(resolution), ORVI_FIELD(fps),
                                   ORVI_FIELD(band), ORVI_FIELD(volume), ORVI_FIELD(ping));
    }
};

// The system.
struct OVSysInfo {
    std::optional<std::string> os;
    std::optional<std::string> version;
    std::optional<std::string> systemName;

    using Self = OVSysInfo;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(os), ORVI_FIELD(version), ORVI_FIELD(systemName));
    }
};
