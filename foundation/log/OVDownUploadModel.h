// One bandwidth report of the media engine: receive ("down") and send ("upload") bandwidth.
#pragma once

#include "platform/json/RecordFields.h"

#include <cstdint>

struct OVDownUploadModel {
    int64_t down = 0;
    int64_t upload = 0;

    using Self = OVDownUploadModel;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(down), ORVI_FIELD(upload)); }
};
