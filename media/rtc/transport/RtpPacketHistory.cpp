/*
 * Keeps copies of sent packets in a map ordered by unwrapped sequence number and looks them up
 * again when a NACK names them. Both put() and resend() expire old entries first, so age is
 * checked without a timer.
 */
#include "media/rtc/transport/RtpPacketHistory.h"

#include "media/rtc/rtp/RtcClock.h"

#include <algorithm>

namespace webrtc {

RtpPacketHistory::RtpPacketHistory(int historyMs, size_t maxPackets)
    : historyMs_(historyMs), maxPackets_(std::max<size_t>(maxPackets, 1)) {}

void RtpPacketHistory::expire(int64_t nowMs) {
    // Stops at the first entry young enough, which relies on packets being put in sequence order,
    // so that the lowest key is also the oldest.
    while (!packets_.empty() && nowMs - packets_.begin()->second.sentMs > historyMs_)
        packets_.erase(packets_.begin());
}

void RtpPacketHistory::put(const RtpPacket& packet) {
    const int64_t now = rtcNowMs();
    expire(now);
    packets_.insert_or_assign(unwrapper_.unwrap(packet.sequenceNumber()), Entry{packet, now});
    while (packets_.size() > maxPackets_) packets_.erase(packets_.begin());
}

std::vector<RtpPacket> RtpPacketHistory::resend(std::span<const uint16_t> sequenceNumbers) {
    expire(rtcNowMs());
    std::vector<RtpPacket> out;
    std::vector<int64_t> sent;
    for (uint16_t seq : sequenceNumbers) {
        const int64_t key = unwrapper_.peek(seq);
        auto it = packets_.find(key);
        // A number listed twice in one request is resent once; a later request can have it again.
        if (it == packets_.end() || std::find(sent.begin(), sent.end(), key) != sent.end()) continue;
        sent.push_back(key);
        out.push_back(it->second.packet);
    }
    retransmitted_ += out.size();
    return out;
}

}  // namespace webrtc
