/*
 * Looks up the wire description of an engine codec id in two stateless switches, with a default
 * entry for ids not listed.
 */
#include "media/EngineCodec.h"

namespace orvi {

EngineCodec videoEngineCodec(int32_t id) {
    switch (id) {
        case 0:
            return {"VP8", 100, 0, 0};
        case 1:
            return {"VP9", 101, 0, 0};
        case 3:
            return {"HW264", 123, 0, 0};
        case 4:
            return {"H265", 125, 0, 0};
        default:
            return {"H264", 127, 0, 0};
    }
}

EngineCodec audioEngineCodec(int32_t id) {
    switch (id) {
        case 12:
            return {"ILBC", 102, 160, 8000};
        case 15:
            return {"opus", 120, 320, 16000};
        // Ids 16 and 18 share one entry: 960 samples at 48000 Hz last 20 ms, as do 320 at 16000
        // Hz.
        case 16:
        case 18:
            return {"opus", 94, 960, 48000};
        case 17:
            return {"opus", 93, 160, 8000};
        case 22:
        case 23:
        case 24:
            return {"AAC", 126, 1024, 48000};
        // Id 20, which AudioCodec::getCode gives for other types, ends here.
        default:
            return {"AAC", 126, 960, 48000};
    }
}

}  // namespace orvi
