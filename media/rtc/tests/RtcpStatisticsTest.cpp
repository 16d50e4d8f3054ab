#include "media/rtc/rtcp/ReceiveStatistics.h"
#include "media/rtc/rtcp/SendStatistics.h"
#include "media/rtc/rtp/RtpConstants.h"
#include "media/rtc/rtp/RtpExtensions.h"
#include "media/rtc/transport/TransportFeedbackGenerator.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>

using namespace webrtc;

namespace {
RtpPacket packet(uint16_t seq, uint32_t ts, size_t payload = 100) {
    RtpPacket p;
    p.setSsrc(77);
    p.setSequenceNumber(seq);
    p.setTimestamp(ts);
    p.allocatePayload(payload);
    return p;
}
}  // namespace

class RtcpStatistics : public orvi::loopback::VirtualClockTest {};

TEST_F(RtcpStatistics, LossAcrossTheWrapAgainstHandCounts) {
    ReceiveStatistics stats(77, kVideoClockRate);
    // 65530 … 3 (10 numbers) with 65532, 65535 and 2 missing: 7 of 10.
    for (uint16_t s : {65530, 65531, 65533, 65534, 0, 1, 3}) stats.onPacket(packet(s, 0));
    ReportBlock b = stats.reportBlock();
    EXPECT_EQ(b.sourceSsrc, 77u);
    EXPECT_EQ(b.packetsLost, 3);
    EXPECT_EQ(b.fractionLost, 3 * 256 / 10);
    EXPECT_EQ(b.extendedHighestSequenceNumber, 0x10003u);

    // Next interval: 4 … 8 and the late retransmission of 65532: six received of five expected.
    for (uint16_t s : {4, 5, 65532, 6, 7, 8}) stats.onPacket(packet(s, 0));
    b = stats.reportBlock();
    EXPECT_EQ(b.packetsLost, 2);
    EXPECT_EQ(b.fractionLost, 0);
    EXPECT_EQ(b.extendedHighestSequenceNumber, 0x10008u);

    // A quiet interval reports no fraction.
    EXPECT_EQ(stats.reportBlock().fractionLost, 0);
}

TEST_F(RtcpStatistics, JitterAgainstTheRfcFormula) {
    // 20 ms Opus packets at 48 kHz; the third arrives 10 ms late, the fourth on time again.
    // D = 480 for both: J = 0 + (480 − 0)/16 = 30, then 30 + (480 − 30)/16 = 58.125 → 58.
    ReceiveStatistics stats(77, kOpusClockRate);
    stats.onPacket(packet(1, 0));
    advance(0.020);
    stats.onPacket(packet(2, 960));
    EXPECT_EQ(stats.jitter(), 0u);
    advance(0.030);
    stats.onPacket(packet(3, 1920));
    EXPECT_EQ(stats.jitter(), 30u);
    advance(0.010);
    stats.onPacket(packet(4, 2880));
    EXPECT_EQ(stats.jitter(), 58u);
    EXPECT_NEAR(stats.jitterMs(), 58 / 48.0, 1e-9);

    // A retransmission (older number) and a second packet of the same timestamp leave it alone.
    advance(0.200);
    stats.onPacket(packet(2, 960));
    stats.onPacket(packet(5, 2880));
    EXPECT_EQ(stats.reportBlock().jitter, 58u);
}

TEST_F(RtcpStatistics, RoundTripFromSenderReportEcho) {
    SendStatistics sender(77, kVideoClockRate);
    for (int i = 0; i < 3; ++i) sender.onPacketSent(packet(static_cast<uint16_t>(i), 1000));
    advance(0.100);
    SenderReport sr = sender.senderReport();
    EXPECT_EQ(sr.packetCount, 3u);
    EXPECT_EQ(sr.octetCount, 300u);
    EXPECT_EQ(sr.rtpTimestamp, 1000u + 9000u);  // 100 ms at 90 kHz after the last packet

    ReceiveStatistics receiver(77, kVideoClockRate);
    receiver.onPacket(packet(0, 1000));
    EXPECT_EQ(receiver.reportBlock().lastSenderReport, 0u);  // no SR yet
    advance(0.020);                                          // one way
    receiver.onSenderReport(sr);
    advance(0.500);  // held by the receiver
    ReportBlock b = receiver.reportBlock();
    EXPECT_EQ(b.lastSenderReport, sr.ntp.compact());
    EXPECT_EQ(b.delaySinceLastSenderReport, 32768u);
    advance(0.020);  // back
    auto rtt = sender.onReportBlock(b);
    ASSERT_TRUE(rtt);
    EXPECT_NEAR(static_cast<double>(*rtt), 40.0, 1.0);

    b.sourceSsrc = 78;
    EXPECT_FALSE(sender.onReportBlock(b));
}

TEST_F(RtcpStatistics, TransportFeedbackFromStampedPackets) {
    // Audio and video share one numbering; the receiver reports arrivals every call.
    TransportSequencer sequencer(65534);
    TransportFeedbackGenerator generator(1, 2);
    std::vector<uint16_t> stamped;
    for (int i = 0; i < 6; ++i) {
        RtpPacket p = packet(static_cast<uint16_t>(i), 0);
        stamped.push_back(sequencer.stamp(p));
        advance(0.005);
        if (i != 2) generator.onPacket(*RtpPacket::parse(p.data()));
    }
    EXPECT_EQ(stamped, (std::vector<uint16_t>{65534, 65535, 0, 1, 2, 3}));
    auto fb = generator.makeFeedback();
    ASSERT_TRUE(fb);
    auto parsed = parseRtcp(serializeRtcp({*fb}));
    ASSERT_TRUE(parsed);
    const auto& back = std::get<TransportFeedback>(parsed->front());
    EXPECT_EQ(back.baseSequenceNumber, 65534);
    const auto arrivals = back.arrivalsUs();
    ASSERT_EQ(arrivals.size(), 6u);
    EXPECT_FALSE(arrivals[2]);
    EXPECT_NEAR(static_cast<double>(*arrivals[1] - *arrivals[0]), 5000, 250);
    EXPECT_NEAR(static_cast<double>(*arrivals[3] - *arrivals[1]), 10000, 250);
    EXPECT_NEAR(static_cast<double>(*arrivals[5] - *arrivals[0]), 25000, 250);

    // Nothing new: no feedback. The late packet is not reported again; the next feedback
    // continues after the last one.
    EXPECT_FALSE(generator.makeFeedback());
    RtpPacket late = packet(9, 0);
    writeTransportSequenceNumber(late, 0);
    generator.onPacket(late);
    RtpPacket next = packet(10, 0);
    writeTransportSequenceNumber(next, 5);
    generator.onPacket(next);
    fb = generator.makeFeedback();
    ASSERT_TRUE(fb);
    EXPECT_EQ(fb->baseSequenceNumber, 4);
    EXPECT_EQ(fb->feedbackCount, 1);
    ASSERT_EQ(fb->deltas.size(), 2u);
    EXPECT_FALSE(fb->deltas[0]);
    EXPECT_TRUE(fb->deltas[1]);
}
