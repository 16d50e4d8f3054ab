// An encoded video access unit as the receiving side assembles it from RTP packets.
#pragma once

#include "media/rtc/rtp/RtpExtensions.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace webrtc {

struct EncodedVideoFrame {
    std::vector<uint8_t> data;  // Annex B: a 4-byte start code before every NAL unit
    uint32_t rtpTimestamp = 0;
    bool keyFrame = false;  // holds an IDR slice
    // Unwrapped sequence numbers of the frame's first and last packet; consecutive frames of a
    // loss-free stream have first == previous last + 1.
    int64_t firstSequenceNumber = 0;
    int64_t lastSequenceNumber = 0;
    int64_t receivedMs = 0;                       // rtcNowMs() when the frame became complete
    std::optional<VideoOrientation> orientation;  // from the last packet that carried it
};

}  // namespace webrtc
