/*
 * Builds an RTCP sample and writes it to and reads it from a keyed archive under five short keys.
 */
#include "foundation/log/OVLogLogRtcpStatus.h"

#include "foundation/session/NSObject+Archive.h"

OVLogLogRtcpStatus OVLogLogRtcpStatus::init(uint32_t streamId, uint32_t clost, uint32_t flost, uint32_t ji,
                                            bool up) {
    // Filled by position: reordering the four counters in the struct would still compile but mix
    // up their values.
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
    // Each key must match the one in encodeWithCoder, or the counter silently reads as 0.
    streamId = Archive::decodeNarrowInteger<uint32_t>(coder, "ksid");
    cumulative_lost = Archive::decodeNarrowInteger<uint32_t>(coder, "kclost");
    fraction_lost = Archive::decodeNarrowInteger<uint32_t>(coder, "kflost");
    jitter = Archive::decodeNarrowInteger<uint32_t>(coder, "kji");
    upload = coder.decodeBool("kup");
}
