// What a receiver reports about one incoming RTP stream (RFC 3550 section 6.4 and appendix A):
// cumulative and fractional loss, the extended highest sequence number, interarrival jitter, and
// the echo of the sender's last report for its round-trip time.
#pragma once

#include "media/rtc/rtcp/RtcpPackets.h"
#include "media/rtc/rtp/RtpPacket.h"
#include "media/rtc/rtp/SequenceNumber.h"

#include <cstdint>
#include <optional>

namespace webrtc {

class ReceiveStatistics {
public:
    ReceiveStatistics(uint32_t ssrc, int clockRate);

    // Counts a received packet at rtcNowMs(). Jitter only follows packets that arrive in order
    // and start a new timestamp, so retransmissions and the packets of one video frame leave it
    // alone.
    void onPacket(const RtpPacket& packet);
    // Remembers the sender report of this stream for the LSR and DLSR fields.
    void onSenderReport(const SenderReport& report);

    // A report block for the next RR or SR; starts a new interval for the fraction lost.
    ReportBlock reportBlock();

    // Running figures, also between reports (none before the first packet).
    bool hasPackets() const { return base_.has_value(); }
    uint64_t packetsReceived() const { return received_; }
    int32_t packetsLost() const;  // expected − received, clamped to 24-bit signed
    uint32_t extendedHighestSequenceNumber() const { return static_cast<uint32_t>(highest_); }
    uint32_t jitter() const { return static_cast<uint32_t>(jitterQ4_ >> 4); }  // RTP timestamp units
    double jitterMs() const { return jitter() * 1000.0 / clockRate_; }
    uint32_t ssrc() const { return ssrc_; }

private:
    uint32_t ssrc_;
    int clockRate_;
    SequenceNumberUnwrapper unwrapper_;
    std::optional<int64_t> base_;
    int64_t highest_ = 0;
    uint64_t received_ = 0;
    int64_t expectedPrior_ = 0;
    uint64_t receivedPrior_ = 0;
    int64_t jitterQ4_ = 0;  // jitter × 16
    std::optional<int64_t> lastTransit_;
    uint32_t lastTimestamp_ = 0;
    uint32_t lastSenderReport_ = 0;
    int64_t lastSenderReportMs_ = 0;
};

}  // namespace webrtc
