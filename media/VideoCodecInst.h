// The video encoder settings of a publish, handed to the engine with the send codec. Bitrates in
// kbit/s; useX264 1 selects the x264 encoder, 0 OpenH264.
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>
#include <string>

struct VideoCodecInst {
    int32_t width = 0;
    int32_t height = 0;
    int32_t startBitrate = 0;
    int32_t maxBitrate = 0;
    int32_t minBitrate = 0;
    int32_t targetBitrate = 0;
    int32_t maxFramerate = 0;
    int32_t useX264 = 0;
    std::string plName;

    using Self = VideoCodecInst;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(width), ORVI_FIELD(height), ORVI_FIELD(startBitrate),
                                   ORVI_FIELD(maxBitrate), ORVI_FIELD(minBitrate), ORVI_FIELD(targetBitrate),
                                   ORVI_FIELD(maxFramerate), ORVI_FIELD(useX264), ORVI_FIELD(plName));
    }
};
