// What the media engine's codec ids stand for on the wire: the payload name, RTP payload type and,
// for audio, samples per packet and sample rate, as the transport announces them to the media
// server. Unknown video ids are H.264, unknown audio ids AAC at 48 kHz with 960 samples.
#pragma once

#include <cstdint>
#include <string>

namespace orvi {

struct EngineCodec {
    std::string payloadName;
    int32_t payloadType = 0;
    int32_t samplesPerPacket = 0;  // audio only
    int32_t sampleRate = 0;        // audio only
    bool operator==(const EngineCodec&) const = default;
};

EngineCodec videoEngineCodec(int32_t id);
EngineCodec audioEngineCodec(int32_t id);

}  // namespace orvi
