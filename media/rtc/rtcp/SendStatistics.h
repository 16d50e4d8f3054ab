// What a sender reports about one outgoing RTP stream: packet and octet counts and the NTP/RTP
// time pair of the sender report, and the round-trip time read from the report blocks that come
// back.
#pragma once

#include "media/rtc/rtcp/RtcpPackets.h"
#include "media/rtc/rtp/RtpPacket.h"

#include <cstdint>
#include <optional>

namespace webrtc {

class SendStatistics {
public:
    SendStatistics(uint32_t ssrc, int clockRate);

    // Counts a packet as it leaves (retransmissions included): one packet, its payload octets.
    void onPacketSent(const RtpPacket& packet);

    // A sender report for now (wall clock of platform::Clock); its RTP timestamp is the last sent
    // one moved on by the time since it was sent.
    SenderReport senderReport(std::vector<ReportBlock> blocks = {});

    // The round-trip time (ms) a report block about this stream gives: now − LSR − DLSR; nullopt
    // when it echoes no sender report of ours or is about another stream.
    std::optional<int64_t> onReportBlock(const ReportBlock& block) const;

    uint32_t packetCount() const { return packets_; }
    uint32_t octetCount() const { return octets_; }
    uint32_t ssrc() const { return ssrc_; }

private:
    uint32_t ssrc_;
    int clockRate_;
    uint32_t packets_ = 0;
    uint32_t octets_ = 0;
    std::optional<uint32_t> lastTimestamp_;
    int64_t lastSentMs_ = 0;
};

}  // namespace webrtc
