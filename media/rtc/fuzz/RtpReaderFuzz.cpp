// Fuzz target: arbitrary datagrams through the RTP reader. Nothing may crash; a packet that was
// read keeps its payload and header when an extension is set, and reads back the same.
#include "media/rtc/rtp/RtpExtensions.h"
#include "media/rtc/rtp/RtpPacket.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace webrtc;
    auto packet = RtpPacket::parse(std::span<const uint8_t>(data, size));
    if (!packet) return 0;
    const std::vector<uint8_t> payload(packet->payload().begin(), packet->payload().end());
    if (packet->headerSize() + payload.size() + packet->paddingSize() != size) std::abort();
    for (uint8_t id = 0; id <= 15; ++id) (void)packet->extension(id);
    (void)packet->csrcs();
    (void)readVideoOrientation(*packet);
    const auto seq = packet->sequenceNumber();

    writeTransportSequenceNumber(*packet, 0xBEEF);
    auto again = RtpPacket::parse(packet->data());
    if (!again || again->sequenceNumber() != seq || readTransportSequenceNumber(*again) != 0xBEEF ||
        !std::ranges::equal(again->payload(), payload)) {
        std::abort();
    }
    return 0;
}
