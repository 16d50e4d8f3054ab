// H.264 over RTP (RFC 6184) on the receiving side: single NAL unit, STAP-A and FU-A packets in,
// Annex B access units out. Packets are kept by unwrapped sequence number, so reordering and
// retransmissions are welcome. A frame (all packets of one timestamp) is handed out once it is
// complete: its packets run without a gap from its first packet to the one with the marker (or
// the last before the timestamp changes), and its first packet is known to be the first —
// either the packet before it is present and belongs to another frame, or it is missing but the
// first packet plainly begins an access unit (delimiter, SPS, or the first slice of a picture).
// Frames are handed out in the order they complete, which after a retransmission is not always
// their order in the stream; the video jitter buffer puts them back in order. A frame with a
// lost packet never completes and is forgotten once it falls out of the packet window; frames
// after it are handed out as usual. A frame whose payloads do not form NAL units (an FU-A
// without its start or end, a bad STAP-A) is dropped. Not thread-safe: one receive sequence.
#pragma once

#include "media/rtc/rtp/EncodedVideoFrame.h"
#include "media/rtc/rtp/RtpPacket.h"
#include "media/rtc/rtp/SequenceNumber.h"

#include <cstdint>
#include <map>
#include <vector>

namespace webrtc {

struct H264DepacketizerConfig {
    uint8_t videoOrientationId = kVideoOrientationId;
    // Packets further than this behind the newest sequence number are forgotten.
    int64_t packetWindow = 2048;
};

class H264Depacketizer {
public:
    struct Stats {
        uint64_t packetsRejected = 0;  // empty or malformed payloads, unsupported packet types
        uint64_t packetsIgnored = 0;   // duplicates and packets older than the window
        uint64_t framesAssembled = 0;
        uint64_t framesMalformed = 0;  // complete but not assemblable (e.g. FU-A without start)
    };

    explicit H264Depacketizer(H264DepacketizerConfig config = {});

    // Takes one received packet; returns the frames it completed (none, one, or two when it
    // also confirmed the start of the following frame).
    std::vector<EncodedVideoFrame> insert(const RtpPacket& packet);

    const Stats& stats() const { return stats_; }

private:
    struct Slot {
        uint32_t timestamp = 0;
        bool marker = false;
        bool used = false;  // handed out or dropped as part of a frame
        bool beginsAccessUnit = false;
        std::optional<uint8_t> orientation;
        std::vector<uint8_t> payload;
    };

    // Hands out the frame whose packet `seq` is, when complete; sets `end` to the last packet
    // reached going forward from `seq`.
    std::optional<EncodedVideoFrame> tryAssemble(int64_t seq, int64_t& end);
    std::optional<EncodedVideoFrame> assemble(int64_t first, int64_t last);

    H264DepacketizerConfig config_;
    SequenceNumberUnwrapper unwrapper_;
    std::map<int64_t, Slot> packets_;
    Stats stats_;
};

}  // namespace webrtc
