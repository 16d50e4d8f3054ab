#include "foundation/log/OVLogLogRtcpStatus.h"

#include <limits>

namespace {

uint32_t decodeUInt32(const platform::KeyedUnarchiver& coder, std::string_view key) {
    const int64_t v = coder.decodeInteger(key);
    return v < 0 || v > std::numeric_limits<uint32_t>::max() ? 0 : static_cast<uint32_t>(v);
}

}  // namespace

OVLogLogRtcpStatus OVLogLogRtcpStatus::init(uint32_t streamId, uint32_t clost, uint32_t flost, uint32_t ji, bool up) {
    return {streamId, clost, flost, ji, up};
}

void OVLogLogRtcpStatus::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInteger(streamId, "ksid");
    coder.encodeInteger(cumulative_lost, "kclost");
    coder.encodeInteger(fraction_lost, "kflost");
    coder.encodeInteger(jitter, "kji");
    coder.encodeBool(upload, "kup");
}

void OVLogLogRtcpStatus::initWithCoder(const platform::KeyedUnarchiver& coder) {
    streamId = decodeUInt32(coder, "ksid");
    cumulative_lost = decodeUInt32(coder, "kclost");
    fraction_lost = decodeUInt32(coder, "kflost");
    jitter = decodeUInt32(coder, "kji");
    upload = coder.decodeBool("kup");
}
