#include "foundation/log/OVLogLog.h"

#include <limits>

namespace {

int32_t decodeInt32(const platform::KeyedUnarchiver& coder, std::string_view key) {
    const int64_t v = coder.decodeInteger(key);
    return v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max() ? 0
                                                                                              : static_cast<int32_t>(v);
}

}  // namespace

OVLogLog OVLogLog::init(std::optional<std::string> log, int32_t code, int32_t level, int32_t length) {
    OVLogLog line;
    line.log = std::move(log);
    line.code = code;
    line.level = level;
    line.length = length;
    return line;
}

void OVLogLog::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeString(log, "klog");
    coder.encodeInteger(code, "kcode");
    coder.encodeInteger(level, "klevel");
    coder.encodeInteger(length, "klength");
}

void OVLogLog::initWithCoder(const platform::KeyedUnarchiver& coder) {
    log = coder.decodeString("klog");
    code = decodeInt32(coder, "kcode");
    level = decodeInt32(coder, "klevel");
    length = decodeInt32(coder, "klength");
}
