// One RTCP statistics sample of a stream, keyed-archivable.
#pragma once

#include "platform/storage/KeyedArchive.h"

#include <cstdint>

struct OVLogLogRtcpStatus {
    uint32_t streamId = 0;
    uint32_t cumulative_lost = 0;
    uint32_t fraction_lost = 0;
    uint32_t jitter = 0;
    bool upload = false;

    static OVLogLogRtcpStatus init(uint32_t streamId, uint32_t clost, uint32_t flost, uint32_t ji, bool up);

    static constexpr std::string_view archiveClassName = "OVLogLogRtcpStatus";
    void encodeWithCoder(platform::KeyedArchiver& coder) const;
    // A missing or out-of-range counter gives 0, a missing flag NO.
    void initWithCoder(const platform::KeyedUnarchiver& coder);
};
