/*
 * Turns packet arrivals and sender reports into the figures of an RTCP report block. onPacket
 * moves the sequence range and the jitter estimate, and reportBlock compares that range with the
 * packet count. The counts saved by one reportBlock call are the baseline of the next, so an extra
 * call shortens the interval that the following report covers.
 */
#include "media/rtc/rtcp/ReceiveStatistics.h"

#include "media/rtc/rtp/RtcClock.h"

#include <algorithm>

namespace webrtc {

ReceiveStatistics::ReceiveStatistics(uint32_t ssrc, int clockRate) : ssrc_(ssrc), clockRate_(clockRate) {}

void ReceiveStatistics::onPacket(const RtpPacket& packet) {
    const int64_t nowMs = rtcNowMs();
    const int64_t seq = unwrapper_.unwrap(packet.sequenceNumber());
    ++received_;
    if (!base_) {
        base_ = seq;
        highest_ = seq;
    } else if (seq < *base_) {
        base_ = seq;  // a packet from before the first one seen arrived late
    }
    // The first packet equals highest_, so the count lets it through to seed the transit time.
    const bool inOrder = seq > highest_ || received_ == 1;
    highest_ = std::max(highest_, seq);
    if (!inOrder) return;
    // Transit time in RTP units; its difference between packets is what jitter averages.
    const int64_t arrival = nowMs * clockRate_ / 1000;
    const int64_t transit = static_cast<int32_t>(static_cast<uint32_t>(arrival) - packet.timestamp());
    if (lastTransit_ && packet.timestamp() != lastTimestamp_) {
        const int64_t d = std::abs(transit - *lastTransit_);
        // Moves a sixteenth of the way towards d, with 8 added for rounding: from 0, d = 160 gives
        // jitterQ4_ = 160, a jitter of 10.
        jitterQ4_ += ((d << 4) - jitterQ4_ + 8) >> 4;
    }
    if (!lastTransit_ || packet.timestamp() != lastTimestamp_) lastTransit_ = transit;
    lastTimestamp_ = packet.timestamp();
}

void ReceiveStatistics::onSenderReport(const SenderReport& report) {
    lastSenderReport_ = report.ntp.compact();
    lastSenderReportMs_ = rtcNowMs();
}

int32_t ReceiveStatistics::packetsLost() const {
    if (!base_) return 0;
    const int64_t expected = highest_ - *base_ + 1;
    // Duplicates count as received, so the result can be negative: 10 expected and 12 received
    // give -2.
    return static_cast<int32_t>(
        std::clamp<int64_t>(expected - static_cast<int64_t>(received_), -0x800000, 0x7FFFFF));
}

ReportBlock ReceiveStatistics::reportBlock() {
    ReportBlock block;
    block.sourceSsrc = ssrc_;
    if (base_) {
        const int64_t expected = highest_ - *base_ + 1;
        const int64_t expectedInterval = expected - expectedPrior_;
        const int64_t receivedInterval = static_cast<int64_t>(received_ - receivedPrior_);
        const int64_t lostInterval = expectedInterval - receivedInterval;
        expectedPrior_ = expected;
        receivedPrior_ = received_;
        // Loss in 256ths: 5 lost of 20 expected gives 1280 / 20 = 64. Duplicates that outweigh the
        // losses give 0.
        block.fractionLost =
            expectedInterval <= 0 || lostInterval <= 0
                ? 0
                : static_cast<uint8_t>(std::min<int64_t>((lostInterval << 8) / expectedInterval, 255));
        block.packetsLost = packetsLost();
        block.extendedHighestSequenceNumber = extendedHighestSequenceNumber();
        block.jitter = jitter();
    }
    if (lastSenderReport_ != 0) {
        block.lastSenderReport = lastSenderReport_;
        // In units of 1/65536 s: 500 ms gives 32768.
        block.delaySinceLastSenderReport =
            static_cast<uint32_t>((rtcNowMs() - lastSenderReportMs_) * 65536 / 1000);
    }
    return block;
}

}  // namespace webrtc
