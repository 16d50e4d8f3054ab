// The sender's NACK history: every packet sent stays available for retransmission for a fixed
// time (200 ms for audio, 1000 ms for video) and is resent, unchanged, when the receiver asks for
// it within that time. Packets are kept by unwrapped sequence number, so wrap-around is fine.
#pragma once

#include "media/rtc/rtcp/RtcpPackets.h"
#include "media/rtc/rtp/RtpPacket.h"
#include "media/rtc/rtp/SequenceNumber.h"

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace webrtc {

class RtpPacketHistory {
public:
    // `historyMs`: how long a sent packet can be asked for; `maxPackets` bounds the memory.
    explicit RtpPacketHistory(int historyMs, size_t maxPackets = 4096);

    // Keeps a packet as sent at rtcNowMs().
    void put(const RtpPacket& packet);
    // The packets asked for that are still held (sent at most historyMs ago), in the order asked,
    // each once; numbers not held are skipped.
    std::vector<RtpPacket> resend(std::span<const uint16_t> sequenceNumbers);
    std::vector<RtpPacket> resend(const Nack& nack) { return resend(nack.sequenceNumbers); }

    size_t size() const { return packets_.size(); }
    uint64_t retransmitted() const { return retransmitted_; }

private:
    struct Entry {
        RtpPacket packet;
        int64_t sentMs;
    };
    void expire(int64_t nowMs);

    int historyMs_;
    size_t maxPackets_;
    SequenceNumberUnwrapper unwrapper_;
    std::map<int64_t, Entry> packets_;
    uint64_t retransmitted_ = 0;
};

}  // namespace webrtc
