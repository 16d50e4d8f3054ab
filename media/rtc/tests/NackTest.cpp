/*
 * Checks packet-loss repair on a virtual clock, first piece by piece and then end to end. The
 * history keeps sent packets and resends those still young enough, while the requester turns gaps
 * in the arriving sequence numbers into lists to ask for. The last test joins the two through
 * packetizer, depacketizer and serialized RTCP. Time passes only where a test calls advance(), so
 * the order of onPacket(), advance() and process() decides each result.
 */
#include "media/rtc/rtcp/RtcpPackets.h"
#include "media/rtc/rtp/H264Depacketizer.h"
#include "media/rtc/rtp/H264Packetizer.h"
#include "media/rtc/transport/NackRequester.h"
#include "media/rtc/transport/RtpPacketHistory.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>

using namespace webrtc;

namespace {
// The low byte of the sequence number goes into the payload, so nearby packets differ and a byte
// comparison can tell them apart.
RtpPacket packet(uint16_t seq) {
    RtpPacket p;
    p.setSequenceNumber(seq);
    p.setPayload(std::vector<uint8_t>{0x41, 0x9A, static_cast<uint8_t>(seq)});
    return p;
}
std::vector<uint16_t> seqsOf(const std::vector<RtpPacket>& packets) {
    std::vector<uint16_t> out;
    for (const auto& p : packets) out.push_back(p.sequenceNumber());
    return out;
}
}  // namespace

class NackFlow : public orvi::loopback::VirtualClockTest {};

// The age limit is inclusive: a video packet is still resent at exactly 1000 ms and refused at
// 1001 ms, an audio packet at 200 and 201 ms.
TEST_F(NackFlow, HistoryResendsWithinItsTimeAndNotAfter) {
    struct Case {
        int historyMs;
        double ageSeconds;
        bool resent;
    };
    for (const Case c : {Case{kAudioNackHistoryMs, 0.200, true}, Case{kAudioNackHistoryMs, 0.201, false},
                         Case{kVideoNackHistoryMs, 1.000, true}, Case{kVideoNackHistoryMs, 1.001, false}}) {
        RtpPacketHistory history(c.historyMs);
        history.put(packet(65535));
        advance(c.ageSeconds);
        EXPECT_EQ(history.resend(std::vector<uint16_t>{65535}).size(), c.resent ? 1u : 0u)
            << c.historyMs << " " << c.ageSeconds;
    }

    // Across the wrap, in the order asked, each once, unknown numbers skipped, bytes unchanged.
    RtpPacketHistory history(kVideoNackHistoryMs);
    for (uint16_t s : {65534, 65535, 0, 1}) history.put(packet(s));
    auto resent = history.resend(std::vector<uint16_t>{1, 65535, 1, 7});
    EXPECT_EQ(seqsOf(resent), (std::vector<uint16_t>{1, 65535}));
    EXPECT_TRUE(std::ranges::equal(resent[0].data(), packet(1).data()));
    // Counts packets actually resent, not numbers asked for: four were requested, two went out.
    EXPECT_EQ(history.retransmitted(), 2u);
}

TEST_F(NackFlow, RequesterAsksAtOnceThenOncePerRoundTripUntilRecoveredOrTooOld) {
    // maxRetries includes the first request: 65535 is asked for at 0, 100 and 200 ms and dropped
    // at 300 ms.
    NackRequester requester({.historyMs = 1000, .maxRetries = 3, .initialRttMs = 100});
    for (uint16_t s : {65533, 65534, 1}) requester.onPacket(s);  // 65535 and 0 missing
    EXPECT_EQ(requester.process(), (std::vector<uint16_t>{65535, 0}));
    EXPECT_TRUE(requester.process().empty());  // not again within the round trip
    advance(0.100);
    // Arrives before process() runs; both numbers are due again by now, so otherwise 0 would be
    // asked for a second time.
    requester.onPacket(0);  // recovered
    EXPECT_EQ(requester.process(), (std::vector<uint16_t>{65535}));
    advance(0.100);
    EXPECT_EQ(requester.process(), (std::vector<uint16_t>{65535}));
    advance(0.100);
    EXPECT_TRUE(requester.process().empty());  // asked three times: given up
    EXPECT_EQ(requester.missingCount(), 0u);

    // Older than the sender's history: no longer asked for.
    requester.setRtt(2000);
    requester.onPacket(4);  // 2 and 3 missing
    EXPECT_EQ(requester.process(), (std::vector<uint16_t>{2, 3}));
    advance(1.001);
    EXPECT_TRUE(requester.process().empty());
    // With a 2000 ms round trip no retry is due after 1001 ms, so an empty list alone could just
    // mean waiting. The zero count shows that the numbers were dropped for their age.
    EXPECT_EQ(requester.missingCount(), 0u);
    // Neither giving up after three requests nor dropping by age has raised a key-frame request.
    EXPECT_FALSE(requester.takeKeyFrameRequest());

    // A gap too large to ask for asks for a key frame.
    requester.onPacket(2000);
    // The jump from 4 to 2000 leaves 1995 numbers missing, and none of them is requested.
    EXPECT_TRUE(requester.process().empty());
    EXPECT_TRUE(requester.takeKeyFrameRequest());
    EXPECT_FALSE(requester.takeKeyFrameRequest());
}

// The round trip is learnt from numbers asked for once (an answer to one of several requests
// cannot be timed), smoothed, and never below the floor.
TEST_F(NackFlow, RequesterLearnsTheRoundTripFromItsOwnRequests) {
    NackRequester requester({.historyMs = 1000, .maxRetries = 10, .initialRttMs = 100, .minRttMs = 20});
    requester.onPacket(1);
    requester.onPacket(3);
    EXPECT_EQ(requester.process(), std::vector<uint16_t>{2});
    advance(0.040);
    requester.onPacket(2);  // answered 40 ms after the request
    // The first sample replaces the initial 100 ms outright; smoothing it in with the weights used
    // below would give (7 * 100 + 40) / 8 = 92.
    EXPECT_EQ(requester.rttMs(), 40);

    requester.onPacket(5);
    EXPECT_EQ(requester.process(), std::vector<uint16_t>{4});
    advance(0.039);
    EXPECT_TRUE(requester.process().empty());
    advance(0.001);
    EXPECT_EQ(requester.process(), std::vector<uint16_t>{4});  // again after 40 ms, not 100
    advance(0.005);
    requester.onPacket(4);  // asked twice: not a sample
    EXPECT_EQ(requester.rttMs(), 40);

    requester.onPacket(7);
    EXPECT_EQ(requester.process(), std::vector<uint16_t>{6});
    advance(0.008);
    requester.onPacket(6);
    // The 8 ms sample enters unclamped: 288 / 8 = 36, whereas raising it to the 20 ms floor first
    // would give 37. The floor applies to the result, as the next case shows.
    EXPECT_EQ(requester.rttMs(), (7 * 40 + 8) / 8);

    NackRequester quick({.initialRttMs = 100, .minRttMs = 20});
    quick.onPacket(1);
    quick.onPacket(3);
    quick.process();
    advance(0.002);
    quick.onPacket(2);
    EXPECT_EQ(quick.rttMs(), 20);

    NackRequester fixed({.initialRttMs = 100, .learnRtt = false});
    fixed.onPacket(1);
    fixed.onPacket(3);
    fixed.process();
    advance(0.002);
    fixed.onPacket(2);
    EXPECT_EQ(fixed.rttMs(), 100);
}

TEST_F(NackFlow, LostPacketIsRecoveredThroughRtcpWithinTheHistoryOnly) {
    // Sender: key frame, then deltas of three packets; one packet of the second frame is lost.
    for (const double nackDelay : {0.040, 1.100}) {
        // Each 1000-byte frame exceeds the 400-byte payload limit, so it is split, and losing one
        // packet leaves the whole frame incomplete.
        H264Packetizer packetizer({.ssrc = 5, .maxPayloadSize = 400});
        RtpPacketHistory history(kVideoNackHistoryMs);
        NackRequester requester;
        H264Depacketizer depacketizer;
        std::vector<uint32_t> decodedTs;
        auto receive = [&](const RtpPacket& p) {
            requester.onPacket(p.sequenceNumber());
            for (auto& f : depacketizer.insert(p)) decodedTs.push_back(f.rtpTimestamp);
        };
        std::optional<uint16_t> lost;
        for (uint32_t i = 0; i < 3; ++i) {
            std::vector<uint8_t> frame = {0, 0, 0, 1, static_cast<uint8_t>(i == 0 ? 0x65 : 0x41), 0x88};
            frame.resize(1000, static_cast<uint8_t>(i));
            for (auto& p : packetizer.packetize(frame, i * 3000)) {
                // Stored before the simulated loss, since the sender cannot know which packets
                // will arrive.
                history.put(p);
                if (i == 1 && !lost) {
                    lost = p.sequenceNumber();
                    continue;
                }
                receive(p);
            }
        }
        // The third frame comes out although the second is incomplete; the depacketizer does not
        // hold frames back for order, so a repaired 3000 lands last.
        EXPECT_EQ(decodedTs, (std::vector<uint32_t>{0, 6000}));

        // The request is built before the clock moves, so nackDelay is the packet's age when the
        // history sees the NACK: 40 ms is within its limit, 1100 ms is past it.
        const auto nackWire = serializeRtcp({webrtc::Nack{1, 5, requester.process()}});
        advance(nackDelay);
        auto parsed = parseRtcp(nackWire);
        ASSERT_TRUE(parsed);
        const auto resent = history.resend(std::get<webrtc::Nack>(parsed->front()));
        for (const auto& p : resent) receive(*RtpPacket::parse(p.data()));
        if (nackDelay < 1.0) {
            EXPECT_EQ(seqsOf(resent), std::vector<uint16_t>{*lost});
            EXPECT_EQ(decodedTs, (std::vector<uint32_t>{0, 6000, 3000}));
        } else {
            EXPECT_TRUE(resent.empty());
        }
    }
}
