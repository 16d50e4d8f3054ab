/*
 * Keeps running counts for one outgoing stream, turns them into sender reports, and derives
 * round-trip times from report blocks that echo those reports.
 */
#include "media/rtc/rtcp/SendStatistics.h"

#include "media/rtc/rtp/RtcClock.h"

namespace webrtc {

SendStatistics::SendStatistics(uint32_t ssrc, int clockRate) : ssrc_(ssrc), clockRate_(clockRate) {}

void SendStatistics::onPacketSent(const RtpPacket& packet) {
    ++packets_;
    octets_ += static_cast<uint32_t>(packet.payload().size());
    lastTimestamp_ = packet.timestamp();
    lastSentMs_ = rtcNowMs();
}

SenderReport SendStatistics::senderReport(std::vector<ReportBlock> blocks) {
    SenderReport sr;
    sr.senderSsrc = ssrc_;
    sr.ntp = NtpTime::fromWallMs(platform::Clock::shared().wallMs());
    if (lastTimestamp_) {
        // Multiplying before dividing keeps fractions of a second: 20 ms at 90000 Hz adds 1800.
        // The unsigned sum wraps like the RTP timestamp.
        sr.rtpTimestamp =
            *lastTimestamp_ + static_cast<uint32_t>((rtcNowMs() - lastSentMs_) * clockRate_ / 1000);
    }
    sr.packetCount = packets_;
    sr.octetCount = octets_;
    sr.reportBlocks = std::move(blocks);
    return sr;
}

std::optional<int64_t> SendStatistics::onReportBlock(const ReportBlock& block) const {
    if (block.sourceSsrc != ssrc_ || block.lastSenderReport == 0) return std::nullopt;
    const uint32_t now = NtpTime::fromWallMs(platform::Clock::shared().wallMs()).compact();
    // Unsigned subtraction survives wrap of the compact time. A result of 32768 is 500 ms; a
    // negative one, as from a clock step, becomes 0.
    const auto rtt = static_cast<int32_t>(now - block.lastSenderReport - block.delaySinceLastSenderReport);
    if (rtt < 0) return 0;
    return int64_t{rtt} * 1000 / 65536;
}

}  // namespace webrtc
