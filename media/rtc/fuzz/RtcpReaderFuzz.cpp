// Fuzz target: arbitrary datagrams through the RTCP compound reader. Nothing may crash; whatever
// was read is written again and must read back (as many packets, of the same types).
#include "media/rtc/rtcp/RtcpPackets.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace webrtc;
    auto packets = parseRtcp(std::span<const uint8_t>(data, size));
    if (!packets || packets->empty()) return 0;
    for (const auto& p : *packets) {
        if (const auto* fb = std::get_if<TransportFeedback>(&p)) (void)fb->arrivalsUs();
    }
    auto again = parseRtcp(serializeRtcp(*packets));
    if (!again || again->size() != packets->size()) std::abort();
    for (size_t i = 0; i < packets->size(); ++i) {
        if ((*again)[i].index() != (*packets)[i].index()) std::abort();
    }
    return 0;
}
