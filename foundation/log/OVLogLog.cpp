/*
 * Builds a log line value and maps its four fields to archive keys, which must be the same in both
 * coder methods.
 */
#include "foundation/log/OVLogLog.h"

#include "foundation/session/NSObject+Archive.h"

// The arguments come in another order than the fields, hence the assignment by name. The length is
// taken as given, not computed from the text.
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
    code = Archive::decodeNarrowInteger<int32_t>(coder, "kcode");
    level = Archive::decodeNarrowInteger<int32_t>(coder, "klevel");
    length = Archive::decodeNarrowInteger<int32_t>(coder, "klength");
}
