// Fuzz target: a stream of H.264 RTP payloads through the depacketizer, in any order, with
// duplicates and gaps. Input records: flags (bit 7 marker, bits 0-3 added to the sequence
// number, minus 4), timestamp step, payload length, payload. Nothing may crash, and every frame
// handed out is a non-empty Annex B access unit within the packets it came from.
#include "media/rtc/rtp/H264Depacketizer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace webrtc;
    H264Depacketizer depacketizer({.packetWindow = 64});
    uint16_t seq = 65530;
    uint32_t ts = 0;
    size_t pos = 0;
    while (pos + 3 <= size) {
        const uint8_t flags = data[pos];
        ts += uint32_t{data[pos + 1]} * 100;
        const size_t len = std::min<size_t>(data[pos + 2], size - pos - 3);
        seq = static_cast<uint16_t>(seq + (flags & 0x0F) - 4);
        RtpPacket packet;
        packet.setSequenceNumber(seq);
        packet.setTimestamp(ts);
        packet.setMarker((flags & 0x80) != 0);
        packet.setPayload({data + pos + 3, len});
        pos += 3 + len;
        for (const auto& frame : depacketizer.insert(packet)) {
            if (frame.data.size() < 5 || frame.data[3] != 1 ||
                frame.lastSequenceNumber < frame.firstSequenceNumber)
                std::abort();
        }
    }
    return 0;
}
