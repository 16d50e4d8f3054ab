/*
 * Drives a loss-based send-rate estimator on a virtual clock and checks the target it returns. The
 * first test feeds it loss measured by a real receiver-statistics object from a numbered packet
 * stream with gaps; the second passes loss fractions and REMB values in directly. Both keep one
 * estimator throughout, so each result depends on the reports and clock advances before it.
 */
#include "media/rtc/rtcp/ReceiveStatistics.h"
#include "media/rtc/rtp/RtpConstants.h"
#include "media/rtc/transport/SendSideBandwidthEstimator.h"
#include "testing/Fixtures.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>

using namespace webrtc;

namespace {

class Bwe : public orvi::loopback::VirtualClockTest {};

TEST_F(Bwe, TenPercentLossDrivesTheTargetToTheMinimumAndItRecoversAfter) {
    // 100 packets a second through a link that loses 10 % of them (seeded) for the first 10 s;
    // the receiver reports once a second, the sender's estimate follows. Printed as a table.
    const int64_t minBps = 300000;
    const int64_t maxBps = 1500000;
    SendSideBandwidthEstimator bwe(
        {.minBitrateBps = minBps, .startBitrateBps = maxBps, .maxBitrateBps = maxBps});
    ReceiveStatistics receiver(1, kVideoClockRate);
    // A fixed seed gives the same drops on every run with a given standard library, so the
    // thresholds below do not flicker.
    std::mt19937 rng(20240613);
    std::bernoulli_distribution lose(0.10);
    uint16_t seq = 0;
    std::vector<int64_t> perSecond;
    std::printf("  t(s)  loss(%%)  target(kbit/s)\n");
    for (int second = 1; second <= 30; ++second) {
        for (int i = 0; i < 100; ++i) {
            RtpPacket p;
            p.setSequenceNumber(seq++);
            p.setTimestamp(static_cast<uint32_t>(seq) * 900);
            advance(0.010);
            // Dropped only after taking a sequence number and 10 ms, so the receiver sees a gap in
            // the numbering rather than a slower stream.
            if (second <= 10 && lose(rng)) continue;
            receiver.onPacket(p);
        }
        const ReportBlock block = receiver.reportBlock();
        perSecond.push_back(bwe.onReceiverReport(block.fractionLost, 40));
        // The fraction is in 256ths: 26 prints as 10.2 %.
        std::printf("  %4d  %7.1f  %14lld\n", second, block.fractionLost * 100.0 / 256,
                    static_cast<long long>(perSecond.back() / 1000));
    }
    // Falling while the loss lasts, at the minimum within a few seconds.
    for (int s = 1; s < 10; ++s) EXPECT_LE(perSecond[s], perSecond[s - 1]) << s;
    // Index 0 holds the report at 1 s, so this is the third report, which must be under 750000.
    EXPECT_LT(perSecond[2], maxBps / 2);
    EXPECT_EQ(perSecond[7], minBps);
    // Rising once it ends, back near the maximum within 20 s, never above it.
    for (int s = 11; s < 30; ++s) EXPECT_GE(perSecond[s], perSecond[s - 1]) << s;
    EXPECT_GT(perSecond[12], minBps);
    EXPECT_GE(perSecond[29], maxBps * 9 / 10);
    for (int64_t v : perSecond) EXPECT_LE(v, maxBps);
}

TEST_F(Bwe, StaysWithinBoundsAndFollowsRemb) {
    SendSideBandwidthEstimator bwe(
        {.minBitrateBps = 100000, .startBitrateBps = 5000000, .maxBitrateBps = 1000000});
    EXPECT_EQ(bwe.targetBitrateBps(), 1000000);  // the start is clamped too

    struct Step {
        const char* what;
        std::function<int64_t()> act;
        int64_t expected;
    };
    // The order matters: each step starts from the target and clock the previous one left.
    const std::vector<Step> steps = {
        {"REMB below the target caps it", [&] { return bwe.onRemb(600000); }, 600000},
        {"no loss cannot pass the REMB", [&] { return bwe.onReceiverReport(0); }, 600000},
        {"3 % loss holds",
         [&] {
             advance(1.0);
             return bwe.onReceiverReport(8);
         },
         600000},
        {"50 % loss halves at most", [&] { return bwe.onReceiverReport(128); }, 300000},
        {"a second cut waits 300 ms plus the round trip",
         [&] {
             advance(0.2);
             return bwe.onReceiverReport(128, 50);
         },
         300000},
        {"then it comes",
         [&] {
             // 200 + 150 ms since the last cut reaches the 300 + 50 ms wait, so 300000 halves to
             // 150000.
             advance(0.15);
             return bwe.onReceiverReport(128);
         },
         150000},
        {"but not below the minimum",
         [&] {
             advance(1.0);
             // Half of 150000 would be 75000, so the minimum of 100000 wins.
             return bwe.onReceiverReport(255);
         },
         100000},
        {"REMB below the minimum leaves the minimum", [&] { return bwe.onRemb(1000); }, 100000},
        {"a higher REMB lets it grow again",
         [&] {
             // Lifts the earlier cap of 1000, which would otherwise keep the target at the minimum
             // despite the clean report.
             bwe.onRemb(10000000);
             advance(1.0);
             return bwe.onReceiverReport(0);
         },
         109000},
        {"narrower bounds clamp it",
         [&] {
             // The target of 109000 lies below the new minimum and is raised at once, without
             // waiting for a report.
             bwe.setBounds(200000, 250000);
             return bwe.targetBitrateBps();
         },
         200000},
    };
    for (const auto& s : steps) EXPECT_EQ(s.act(), s.expected) << s.what;
}

}  // namespace
