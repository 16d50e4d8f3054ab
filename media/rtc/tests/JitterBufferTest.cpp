#include "media/rtc/rtp/OpusRtp.h"
#include "media/rtc/rtp/RtcClock.h"
#include "media/rtc/transport/AudioJitterBuffer.h"
#include "media/rtc/transport/VideoJitterBuffer.h"
#include "testing/Fixtures.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace webrtc;

namespace {
// Frame n spans packets 10n … 10n+9 (unwrapped numbers).
EncodedVideoFrame frame(int64_t n, bool key = false) {
    EncodedVideoFrame f;
    f.firstSequenceNumber = 10 * n;
    f.lastSequenceNumber = 10 * n + 9;
    f.rtpTimestamp = static_cast<uint32_t>(3000 * n);
    f.keyFrame = key;
    return f;
}
std::vector<int64_t> numbers(const std::vector<EncodedVideoFrame>& frames) {
    std::vector<int64_t> out;
    for (const auto& f : frames) out.push_back(f.firstSequenceNumber / 10);
    return out;
}

RtpPacket opus(uint16_t seq, uint32_t ts, uint8_t tag) {
    RtpPacket p;
    p.setPayloadType(kOpusPayloadType);
    p.setSequenceNumber(seq);
    p.setTimestamp(ts);
    p.setPayload(std::vector<uint8_t>{0x78, tag});  // one 20 ms frame
    return p;
}
}  // namespace

class JitterBuffer : public orvi::loopback::VirtualClockTest {};

TEST_F(JitterBuffer, VideoReordersAndHoldsFramesBehindAGap) {
    VideoJitterBuffer jb({.maxWaitMs = 200});
    jb.insert(frame(1));
    EXPECT_TRUE(jb.pop().empty());  // a delta before any key frame is useless
    EXPECT_TRUE(jb.takeKeyFrameRequest());

    jb.insert(frame(3));
    jb.insert(frame(2, true));
    EXPECT_EQ(numbers(jb.pop()), (std::vector<int64_t>{2, 3}));

    // Frame 4 is late (a retransmission on its way): 5 and 6 wait for it.
    jb.insert(frame(6));
    jb.insert(frame(5));
    EXPECT_TRUE(jb.pop().empty());
    EXPECT_TRUE(jb.missingFrames());
    EXPECT_EQ(jb.nextDeadlineMs(), rtcNowMs() + 200);
    advance(0.150);
    jb.insert(frame(4));
    EXPECT_EQ(numbers(jb.pop()), (std::vector<int64_t>{4, 5, 6}));
    EXPECT_FALSE(jb.missingFrames());
    EXPECT_FALSE(jb.takeKeyFrameRequest());

    jb.insert(frame(5));  // a copy of a frame already handed out
    EXPECT_TRUE(jb.pop().empty());
}

TEST_F(JitterBuffer, VideoGivesUpOnAGapAndRestartsAtTheNextKeyFrame) {
    VideoJitterBuffer jb({.maxWaitMs = 200});
    jb.insert(frame(0, true));
    EXPECT_EQ(numbers(jb.pop()), (std::vector<int64_t>{0}));
    jb.insert(frame(2));  // frame 1 never comes
    jb.insert(frame(3));
    EXPECT_TRUE(jb.pop().empty());
    advance(0.199);
    EXPECT_TRUE(jb.pop().empty());
    advance(0.001);
    EXPECT_TRUE(jb.pop().empty());  // given up: 2 and 3 cannot be decoded
    EXPECT_TRUE(jb.takeKeyFrameRequest());
    EXPECT_EQ(jb.stats().gapsGivenUp, 1u);
    EXPECT_EQ(jb.stats().framesDropped, 2u);

    jb.insert(frame(4));
    EXPECT_TRUE(jb.pop().empty());
    jb.insert(frame(6, true));  // the key frame answers the request; frame 5 was lost too
    jb.insert(frame(7));
    EXPECT_EQ(numbers(jb.pop()), (std::vector<int64_t>{6, 7}));
}

TEST_F(JitterBuffer, AudioStartsAtTheTargetDelayAndPlaysInOrder) {
    AudioJitterBuffer jb({.targetDelayMs = 60, .maxDelayMs = 400});
    // Numbers and timestamps wrap on the way.
    jb.insert(opus(65535, 0xFFFFFC40u, 1));
    EXPECT_EQ(jb.bufferedMs(), 20);
    EXPECT_EQ(jb.pull().kind, AudioPull::Kind::Empty);
    jb.insert(opus(1, 0x3C0u, 3));   // ahead of 0
    EXPECT_EQ(jb.bufferedMs(), 60);  // from the first packet to the end of the last
    jb.insert(opus(0, 0, 2));
    std::vector<int> tags;
    for (int i = 0; i < 3; ++i) {
        AudioPull p = jb.pull();
        ASSERT_EQ(p.kind, AudioPull::Kind::Packet);
        EXPECT_EQ(p.samples48k, 960);
        tags.push_back(p.payload[1]);
    }
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(jb.insert(opus(0, 0, 2)));  // after its turn
}

TEST_F(JitterBuffer, AudioReportsMissingPacketsForConcealment) {
    AudioJitterBuffer jb({.targetDelayMs = 20, .maxDelayMs = 400});
    jb.insert(opus(10, 9600, 10));
    EXPECT_EQ(jb.pull().kind, AudioPull::Kind::Packet);

    // 11 lost, 12 here: 11 is missing, with 12 passed along for FEC.
    jb.insert(opus(12, 11520, 12));
    AudioPull p = jb.pull();
    EXPECT_EQ(p.kind, AudioPull::Kind::Missing);
    EXPECT_EQ(p.samples48k, 960);
    EXPECT_EQ(p.rtpTimestamp, 10560u);
    ASSERT_EQ(p.nextPayload.size(), 2u);
    EXPECT_EQ(p.nextPayload[1], 12);
    EXPECT_EQ(jb.pull().payload[1], 12);

    // Nothing here: concealed, but 13 keeps its place and plays when it comes.
    EXPECT_EQ(jb.pull().kind, AudioPull::Kind::Missing);
    EXPECT_TRUE(jb.insert(opus(13, 12480, 13)));
    EXPECT_EQ(jb.pull().payload[1], 13);
    EXPECT_EQ(jb.stats().packetsConcealed, 1u);
    EXPECT_EQ(jb.stats().underruns, 1u);

    // Bad payloads are refused.
    RtpPacket empty = opus(14, 13440, 0);
    empty.setPayload({});
    EXPECT_FALSE(jb.insert(empty));
}

TEST_F(JitterBuffer, AudioFallsSilentWhenTheSenderStopsAndPlaysWhenItSendsAgain) {
    AudioJitterBuffer jb({.targetDelayMs = 20, .maxDelayMs = 400, .maxConcealMs = 100});
    jb.insert(opus(10, 9600, 10));
    EXPECT_EQ(jb.pull().kind, AudioPull::Kind::Packet);
    // The sender stops (a muted microphone): 100 ms concealed, then silence, however long.
    std::vector<AudioPull::Kind> kinds;
    for (int i = 0; i < 8; ++i) kinds.push_back(jb.pull().kind);
    using K = AudioPull::Kind;
    EXPECT_EQ(kinds, (std::vector<K>{K::Missing, K::Missing, K::Missing, K::Missing, K::Missing, K::Empty,
                                     K::Empty, K::Empty}));
    EXPECT_TRUE(jb.playing());
    // It sends again: the next packet plays, and a later gap is concealed again.
    EXPECT_TRUE(jb.insert(opus(11, 10560, 11)));
    EXPECT_EQ(jb.pull().payload[1], 11);
    EXPECT_EQ(jb.pull().kind, AudioPull::Kind::Missing);
}

// A sender that went silent comes back: after a pause with its numbering going on, or
// republished with its sequence numbers and timestamps started afresh (lower, or far ahead).
TEST_F(JitterBuffer, AudioPlaysAgainWhenASilentSenderComesBackWithAnyNumbering) {
    struct Case {
        const char* what;
        uint16_t seq;
        uint32_t ts;
    };
    const Case cases[] = {
        {"numbering goes on after a pause", 1010, 19200 + 48000 * 5},
        {"republished, numbering restarted lower", 7, 1200},
        {"republished, numbering restarted far ahead", 40000, 3000000000u},
        {"republished across the wrap", 65530, 4294967000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AudioJitterBuffer jb({.targetDelayMs = 20, .maxDelayMs = 400, .maxConcealMs = 100});
        for (uint16_t s = 1000; s < 1010; ++s) jb.insert(opus(s, 9600u + (s - 1000u) * 960u, 1));
        for (int i = 0; i < 10; ++i) ASSERT_EQ(jb.pull().kind, AudioPull::Kind::Packet);
        // The sender stops (an outage): concealment, then silence.
        for (int i = 0; i < 50; ++i) jb.pull();
        ASSERT_EQ(jb.pull().kind, AudioPull::Kind::Empty);
        // It sends again: its packets play, in order, with no endless concealment before them.
        for (uint16_t k = 0; k < 3; ++k)
            EXPECT_TRUE(jb.insert(opus(uint16_t(c.seq + k), c.ts + k * 960u, uint8_t(20 + k))));
        std::vector<int> tags;
        for (int i = 0; i < 6; ++i) {
            const auto pull = jb.pull();
            if (pull.kind == AudioPull::Kind::Packet) tags.push_back(pull.payload[1]);
        }
        EXPECT_EQ(tags, (std::vector<int>{20, 21, 22}));
    }
}

TEST_F(JitterBuffer, AudioDropsBackToTheTargetWhenTooMuchPilesUp) {
    AudioJitterBuffer jb({.targetDelayMs = 60, .maxDelayMs = 200});
    for (uint16_t s = 0; s < 10; ++s) jb.insert(opus(s, s * 960u, static_cast<uint8_t>(s)));
    EXPECT_EQ(jb.bufferedMs(), 200);
    jb.insert(opus(10, 9600, 10));  // 220 ms: cut back to 60
    EXPECT_EQ(jb.bufferedMs(), 60);
    EXPECT_EQ(jb.stats().packetsDropped, 8u);
    EXPECT_EQ(jb.pull().payload[1], 8);
}

namespace {
using Sent = std::vector<std::pair<int64_t, RtpPacket>>;

// A 20 ms packet stream through an audio jitter buffer, played as the voice channel plays it: the
// decoder pulls whenever less than 10 ms is queued, once every 10 ms of playout. `send(n)` says
// when packet n (or its copies) reaches the buffer.
struct PlayoutRun {
    AudioJitterBuffer jb;
    std::multimap<int64_t, RtpPacket> inFlight;
    int64_t nowMs = 0;
    int queuedMs = 0;
    std::vector<AudioPull::Kind> kinds;  // every pull from the first packet played on
    int maxBufferedMs = 0;
    int maxTargetMs = 0;

    explicit PlayoutRun(AudioJitterBufferConfig config) : jb(config) {}

    void send(int packets, const std::function<Sent(int)>& schedule) {
        for (int n = 0; n < packets; ++n)
            for (auto& [at, packet] : schedule(n)) inFlight.emplace(at, std::move(packet));
    }
    void runUntil(int64_t untilMs) {
        for (; nowMs < untilMs; nowMs += 10) {
            while (!inFlight.empty() && inFlight.begin()->first <= nowMs) {
                jb.insert(inFlight.begin()->second, inFlight.begin()->first);
                inFlight.erase(inFlight.begin());
            }
            while (queuedMs < 10) {
                const AudioPull pull = jb.pull();
                if (pull.kind != AudioPull::Kind::Empty || !kinds.empty()) kinds.push_back(pull.kind);
                if (pull.kind == AudioPull::Kind::Empty) break;
                queuedMs += pull.samples48k / 48;
            }
            queuedMs = std::max(0, queuedMs - 10);
            maxBufferedMs = std::max(maxBufferedMs, jb.bufferedMs());
            maxTargetMs = std::max(maxTargetMs, jb.targetMs());
        }
    }
    int count(AudioPull::Kind kind) const { return int(std::count(kinds.begin(), kinds.end(), kind)); }
};

RtpPacket opusAt(int n, int64_t tsShift = 0) {
    return opus(uint16_t(n), uint32_t(int64_t(n) * 960 + tsShift), uint8_t(n));
}
Sent steadyAt(int n, int64_t extraMs = 0, int64_t tsShift = 0) {
    Sent sent;
    sent.emplace_back(20 * n + 5 + extraMs, opusAt(n, tsShift));
    return sent;
}
}  // namespace

TEST_F(JitterBuffer, AudioTargetIsTheMeasuredJitterPlusOnePacket) {
    AudioJitterBuffer jb({.targetDelayMs = 40, .maxDelayMs = 300, .minDelayMs = 20, .windowMs = 1000});
    EXPECT_EQ(jb.targetMs(), 20);  // nothing measured: one packet
    // 3 ms on the way, then every tenth packet 40 ms later than the rest.
    for (int n = 0; n < 50; ++n) jb.insert(opusAt(n), 20 * n + 3);
    EXPECT_EQ(jb.targetMs(), 20);
    for (int n = 50; n < 100; ++n) jb.insert(opusAt(n + 50), 20 * (n + 50) + 3 + (n % 10 == 0 ? 40 : 0));
    EXPECT_EQ(jb.targetMs(), 60);  // the 95th percentile is a late one
    // A clean second later the window has forgotten them.
    for (int n = 150; n < 210; ++n) jb.insert(opusAt(n), 20 * n + 3);
    EXPECT_EQ(jb.targetMs(), 20);
    // Jitter beyond the ceiling leaves the target at the ceiling.
    for (int n = 210; n < 270; ++n) jb.insert(opusAt(n), 20 * n + (n % 2 ? 500 : 0));
    EXPECT_EQ(jb.targetMs(), 300);
}

TEST_F(JitterBuffer, AudioTargetHoldsALatenessThatCameTwice) {
    AudioJitterBuffer jb({.maxDelayMs = 300, .minDelayMs = 20, .windowMs = 1000, .peakHoldMs = 10000});
    // A packet 80 ms late once (a stall) is forgotten with the window …
    for (int n = 0; n < 200; ++n) jb.insert(opusAt(n), 20 * n + 3 + (n == 50 ? 80 : 0));
    EXPECT_EQ(jb.targetMs(), 20);
    // … but a second within the hold keeps the target there until the hold has passed.
    for (int n = 200; n < 300; ++n) jb.insert(opusAt(n), 20 * n + 3 + (n == 210 ? 80 : 0));
    EXPECT_EQ(jb.targetMs(), 100);
    for (int n = 300; n < 800; ++n) jb.insert(opusAt(n), 20 * n + 3);
    EXPECT_EQ(jb.targetMs(), 20);
}

TEST_F(JitterBuffer, AudioTargetHoldsTwoStallsButNotTheBurstOfOne) {
    AudioJitterBuffer jb(
        {.maxDelayMs = 300, .minDelayMs = 20, .windowMs = 1000, .peakHoldMs = 10000, .peakSpacingMs = 200});
    // A stall held packets `from` … `from` + 4 up: they arrive together with the last, 80, 60, 40,
    // 20 and 0 ms late.
    auto arrival = [](int n, int from) { return 20 * (n >= from && n <= from + 4 ? from + 4 : n) + 3; };
    for (int n = 0; n < 200; ++n) jb.insert(opusAt(n), arrival(n, 46));
    EXPECT_EQ(jb.targetMs(), 20);  // one stall, however many late packets: forgotten with the window
    for (int n = 200; n < 300; ++n) jb.insert(opusAt(n), arrival(n, 246));
    EXPECT_EQ(jb.targetMs(), 100);  // a second within the hold: held at its lateness
    for (int n = 300; n < 800; ++n) jb.insert(opusAt(n), 20 * n + 3);
    EXPECT_EQ(jb.targetMs(), 20);
}

TEST_F(JitterBuffer, AudioDelayGrowsAtOnceOnALateBurstAndTheExcessShowsOnceItIsForgotten) {
    PlayoutRun run({.targetDelayMs = 40, .maxDelayMs = 400, .minDelayMs = 20, .windowMs = 1000});
    // 5 ms on the way; packets 50 … 57 held up and arriving together, 145 ms late for the first.
    run.send(200, [](int n) { return steadyAt(n, n >= 50 && n <= 57 ? 20 * (57 - n) : 0); });
    run.runUntil(20 * 40);
    EXPECT_LE(std::abs(run.jb.excessMs(run.nowMs + run.queuedMs)), 10);  // played as the target wants
    run.runUntil(20 * 57 + 20);
    EXPECT_GE(run.jb.targetMs(), 100);  // the burst's lateness counts at once
    EXPECT_GT(run.jb.stats().underruns, 0u);
    run.runUntil(20 * 120 + 20);
    // Concealed while missing, none refused or given up: every packet played, later by the time
    // concealed.
    EXPECT_EQ(run.jb.stats().packetsRefused, 0u);
    EXPECT_EQ(run.jb.stats().packetsConcealed, 0u);
    // Once the window has forgotten the burst the delay it added is excess, which a player leaves
    // out in silence; the buffer itself drops nothing for it.
    EXPECT_GE(run.jb.excessMs(run.nowMs + run.queuedMs), 100);
    EXPECT_EQ(run.jb.stats().packetsDropped, 0u);
}

// Disturbances a buffer must play through: it goes on playing (concealment where needed), never
// holds more than its ceiling, and plays the stream after the disturbance as before.
TEST_F(JitterBuffer, AudioPlaysOnThroughLateDuplicateReorderedAndJumpingPackets) {
    struct Case {
        const char* what;
        std::function<Sent(int)> schedule;
        bool fallsSilent = false;  // held up longer than the concealment: silence until it comes
        int maxTargetMs = 200;
    };
    constexpr int kCeiling = 200;
    const Case cases[] = {
        {"a late burst: packets 100 … 109 arrive together, 180 ms late for the first",
         [](int n) { return steadyAt(n, n >= 100 && n < 110 ? 20 * (109 - n) : 0); }},
        {"a burst far later than the ceiling: a second held up",
         [](int n) { return steadyAt(n, n >= 100 && n < 150 ? 20 * (149 - n) + 1000 : 0); }, true},
        {"every packet three times",
         [](int n) {
             Sent sent = steadyAt(n);
             for (int64_t extra : {1, 7}) sent.emplace_back(20 * n + 5 + extra, opusAt(n));
             return sent;
         },
         false, 20},
        {"groups of four in reverse order",
         [](int n) { return steadyAt(n, n >= 100 && n < 140 ? 20 * (3 - 2 * (n % 4)) : 0); }},
        {"the timestamps jump ten seconds ahead", [](int n) { return steadyAt(n, 0, n >= 100 ? 480000 : 0); },
         false, 20},
        {"the timestamps jump ten seconds back", [](int n) { return steadyAt(n, 0, n >= 100 ? -480000 : 0); },
         false, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayoutRun run({.targetDelayMs = 40, .maxDelayMs = kCeiling, .maxConcealMs = 200, .windowMs = 1000});
        run.send(300, c.schedule);
        run.runUntil(20 * 300);
        EXPECT_LE(run.maxBufferedMs, kCeiling);
        EXPECT_LE(run.maxTargetMs, c.maxTargetMs);
        // Plays on: from the first packet, every pull gave a packet or concealment …
        if (!c.fallsSilent) {
            EXPECT_EQ(run.count(AudioPull::Kind::Empty), 0);
        }
        // … and the last second is the stream itself again, packet by packet.
        ASSERT_GE(run.kinds.size(), 50u);
        EXPECT_EQ(std::count(run.kinds.end() - 50, run.kinds.end(), AudioPull::Kind::Packet), 50);
    }
}
