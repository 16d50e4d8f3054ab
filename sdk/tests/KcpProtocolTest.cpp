// KCP's protocol behaviour on virtual time: message fragments, acknowledgements and una, RTO
// estimation, no-delay back-off, fast resend, the congestion window, window probing and 32-bit
// time wrap-around, and the budget of held out-of-order segments.
#include "sdk/tests/KcpTestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace orvi::test;

namespace {

Bytes encode(const Seg& s) {
    return segment(s.conv, s.cmd, s.frg, s.wnd, s.ts, s.sn, s.una, s.payload);
}

std::string pattern(size_t n, int salt = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + static_cast<size_t>(salt)) % 26);
    return s;
}

TEST(KcpProtocol, MessageModeFragmentsCountDownAndAssembleWhole) {
    Endpoint a(1), b(1);
    ASSERT_EQ(ikcp_setmtu(a.get(), 64), 0);  // 40-byte segment payloads
    ikcp_nodelay(a.get(), 1, 10, 0, 1);
    const std::string message = pattern(130);
    ASSERT_EQ(a.send(message), 0);
    ikcp_update(a.get(), 0);
    auto segs = a.take();
    ASSERT_EQ(segs.size(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(segs[i].cmd, 81);
        EXPECT_EQ(segs[i].sn, i);
        EXPECT_EQ(segs[i].frg, 3 - i);
        EXPECT_EQ(segs[i].len, i < 3 ? 40u : 10u);
    }

    // Out of order: nothing is readable until the last missing fragment is there.
    for (int i : {3, 1, 0}) {
        ASSERT_EQ(b.input(encode(segs[i])), 0);
        EXPECT_EQ(ikcp_peeksize(b.get()), -1);
    }
    char small[129];
    EXPECT_EQ(ikcp_recv(b.get(), small, sizeof(small)), -2);
    ASSERT_EQ(b.input(encode(segs[2])), 0);
    EXPECT_EQ(ikcp_peeksize(b.get()), 130);
    EXPECT_EQ(ikcp_recv(b.get(), small, sizeof(small)), -3);  // too small: nothing is taken
    EXPECT_EQ(b.recv(), message);
    EXPECT_EQ(ikcp_recv(b.get(), small, sizeof(small)), -1);

    // A message must fit the smallest receive window: at most 127 fragments.
    EXPECT_EQ(a.send(std::string(127 * 40, 'x')), 0);
    EXPECT_EQ(a.send(std::string(127 * 40 + 1, 'x')), -2);
    EXPECT_EQ(ikcp_send(a.get(), "x", -1), -1);
}

TEST(KcpProtocol, StreamModeMergesWritesIntoFullSegments) {
    Endpoint a(1);
    a->setStreamMode(true);
    ikcp_setmtu(a.get(), 64);
    ikcp_nodelay(a.get(), 0, 10, 0, 1);
    a.send("abc");
    a.send("def");
    a.send(pattern(40));
    ikcp_update(a.get(), 0);
    const auto segs = a.take();
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].payload, "abcdef" + pattern(34));
    EXPECT_EQ(segs[0].frg, 0);
    EXPECT_EQ(segs[1].payload, pattern(40).substr(34));
    EXPECT_EQ(segs[1].frg, 0);
}

TEST(KcpProtocol, AcknowledgementsAndUna) {
    Endpoint a(7), b(7);
    ikcp_nodelay(a.get(), 1, 10, 0, 1);
    for (const char* m : {"s0", "s1", "s2"}) a.send(m);
    ikcp_update(a.get(), 0);
    ikcp_update(b.get(), 0);
    const auto segs = a.take();
    ASSERT_EQ(segs.size(), 3u);

    // sn 1 is lost: each segment is acknowledged by sn, and una stays at the gap.
    b.input(encode(segs[0]));
    b.input(encode(segs[2]));
    ikcp_flush(b.get());
    auto acks = b.take();
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(acks[0].cmd, 82);
    EXPECT_EQ(acks[0].sn, 0u);
    EXPECT_EQ(acks[1].sn, 2u);
    EXPECT_EQ(acks[1].una, 1u);
    for (const auto& s : acks) a.input(encode(s));
    EXPECT_EQ(ikcp_waitsnd(a.get()), 1);
    EXPECT_EQ(a->sndUna(), 1u);

    // The gap filled, and a duplicate: una jumps to 3, the duplicate is acknowledged again but
    // delivered once.
    b.input(encode(segs[1]));
    b.input(encode(segs[1]));
    ikcp_flush(b.get());
    acks = b.take();
    ASSERT_EQ(acks.size(), 2u);
    EXPECT_EQ(acks[0].una, 3u);
    a.input(encode(acks[0]));
    EXPECT_EQ(ikcp_waitsnd(a.get()), 0);
    EXPECT_EQ(b.recv(), "s0");
    EXPECT_EQ(b.recv(), "s1");
    EXPECT_EQ(b.recv(), "s2");
    EXPECT_EQ(b.recv(), "");

    // An acknowledgement by una alone (a push of the peer carrying una 3) also clears the buffer.
    a.send("s3");
    ikcp_update(a.get(), 10);
    EXPECT_EQ(ikcp_waitsnd(a.get()), 1);
    a.input(segment(7, 81, 0, 128, 10, 0, 4, "from b"));
    EXPECT_EQ(ikcp_waitsnd(a.get()), 0);
}

TEST(KcpProtocol, RoundTripTimeAndRtoEstimation) {
    Link link(3, 1000, 50);  // 100 ms round trip
    ikcp_nodelay(link.a.get(), 1, 10, 0, 1);
    ikcp_nodelay(link.b.get(), 1, 10, 0, 1);
    link.a.send("first");
    while (link.a->srtt() == 0) link.step();
    // First sample: srtt = rtt, rttvar = rtt / 2, rto = srtt + 4 * rttvar.
    const int32_t first = link.a->srtt();
    EXPECT_GE(first, 100);
    EXPECT_LE(first, 115);
    EXPECT_EQ(link.a->rttvar(), first / 2);
    EXPECT_EQ(link.a->rto(), first + 4 * (first / 2));

    for (int i = 0; i < 60; ++i) {
        link.a.send("ping");
        link.run(20);
    }
    link.run(200);
    EXPECT_GE(link.a->srtt(), 100);
    EXPECT_LE(link.a->srtt(), 115);
    EXPECT_LT(link.a->rttvar(), 10);
    EXPECT_EQ(link.a->rto(), link.a->srtt() + std::max<int32_t>(10, 4 * link.a->rttvar()));
}

TEST(KcpProtocol, MinimumRtoFollowsNoDelay) {
    struct Case {
        int nodelay;
        int32_t floor;
    };
    for (const Case c : {Case{0, 100}, Case{1, 30}, Case{2, 30}}) {
        SCOPED_TRACE(c.nodelay);
        Link link(3, 0, 1);  // a round trip of a few ms
        ikcp_nodelay(link.a.get(), c.nodelay, 10, 0, 1);
        ikcp_nodelay(link.b.get(), c.nodelay, 10, 0, 1);
        for (int i = 0; i < 20; ++i) {
            link.a.send("x");
            link.run(20);
        }
        EXPECT_LT(link.a->srtt(), 20);
        EXPECT_EQ(link.a->rto(), c.floor);
    }
}

// Times at which segment 0 goes out while every datagram is lost.
std::vector<uint32_t> transmissions(Endpoint& a, uint32_t until) {
    std::vector<uint32_t> times;
    for (uint32_t t = 0; t <= until; ++t) {
        ikcp_update(a.get(), t);
        for (const auto& s : a.take())
            if (s.cmd == 81 && s.sn == 0) times.push_back(t);
    }
    return times;
}

TEST(KcpProtocol, RetransmissionBackOffByNoDelayMode) {
    struct Case {
        int nodelay;
        std::vector<uint32_t> times;
    };
    // RTO 200 ms before any sample. Normal mode waits rto + rto/8 and doubles; no-delay mode 1
    // adds half the segment's own RTO, mode 2 half the current RTO (flushes every 10 ms).
    const Case cases[] = {
        {0, {0, 230, 630, 1430}},
        {1, {0, 200, 500, 950}},
        {2, {0, 200, 500, 900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nodelay);
        Endpoint a(9);
        ikcp_nodelay(a.get(), c.nodelay, 10, 0, 1);
        a.send("x");
        EXPECT_EQ(transmissions(a, c.times.back()), c.times);
        EXPECT_EQ(a->retransmissions(), c.times.size() - 1);
    }

    // The link is declared dead after 20 transmissions of one segment.
    Endpoint a(9);
    ikcp_nodelay(a.get(), 2, 10, 0, 1);
    a.send("x");
    uint32_t t = 0;
    size_t sent = 0;
    while (a->state() == 0 && t < 100000) {
        ikcp_update(a.get(), t++);
        sent += a.take().size();
    }
    EXPECT_EQ(sent, 20u);
    EXPECT_EQ(a->state(), -1);
}

TEST(KcpProtocol, FastResendAfterLaterAcknowledgements) {
    for (int resend : {0, 2}) {
        SCOPED_TRACE(resend);
        Endpoint a(5), b(5);
        ikcp_nodelay(a.get(), 1, 10, resend, 1);
        for (int i = 0; i < 4; ++i) a.send("m" + std::to_string(i));
        ikcp_update(a.get(), 0);
        ikcp_update(b.get(), 0);
        const auto segs = a.take();
        // sn 0 is lost; sn 1 and sn 2 are acknowledged one datagram at a time.
        uint32_t resentAt = 0;
        for (uint32_t t = 0; t <= 300 && resentAt == 0; t += 10) {
            if (t == 0 || t == 10) {
                b.input(encode(segs[t == 0 ? 1 : 2]));
                ikcp_flush(b.get());
                for (const auto& s : b.take()) a.input(encode(s));
            }
            ikcp_update(a.get(), t);
            for (const auto& s : a.take())
                if (s.sn == 0) resentAt = t;
        }
        // Two later acks resend at once; without fast resend the RTO (200 ms) decides.
        EXPECT_EQ(resentAt, resend == 2 ? 10u : 200u);
    }
}

TEST(KcpProtocol, CongestionWindowIsOptional) {
    for (int nc : {0, 1}) {
        SCOPED_TRACE(nc);
        Endpoint a(2);
        ikcp_nodelay(a.get(), 1, 10, 0, nc);
        for (int i = 0; i < 10; ++i) a.send("m");
        ikcp_update(a.get(), 0);
        EXPECT_EQ(a.take().size(), nc == 1 ? 10u : 1u);
    }

    // With the window on: it grows with acknowledged progress and falls back to 1 on a timeout.
    Link link(2, 0, 10);
    ikcp_nodelay(link.a.get(), 1, 10, 0, 0);
    ikcp_nodelay(link.b.get(), 1, 10, 0, 1);
    ikcp_wndsize(link.a.get(), 128, 128);
    for (int i = 0; i < 400; ++i) link.a.send(pattern(1000, i));
    int got = 0;
    auto run = [&](uint32_t ms) {
        for (uint32_t t = 0; t < ms; ++t) {
            link.step();
            for (std::string m = link.b.recv(); !m.empty(); m = link.b.recv())
                ASSERT_EQ(m, pattern(1000, got++));
        }
    };
    run(300);
    EXPECT_GE(link.a->cwnd(), 4u);  // from 1
    ASSERT_LT(got, 400);
    link.drop = [](bool, const Bytes&) { return true; };
    run(300);
    EXPECT_EQ(link.a->cwnd(), 1u);
    EXPECT_GE(link.a->ssthresh(), 2u);
    link.drop = [](bool, const Bytes&) { return false; };
    run(5000);
    EXPECT_EQ(got, 400);
}

TEST(KcpProtocol, ClosedWindowIsProbedAndReopened) {
    Link link(4, 0, 5);
    ikcp_nodelay(link.a.get(), 1, 10, 0, 1);
    ikcp_wndsize(link.a.get(), 1000, 128);
    ikcp_wndsize(link.b.get(), 128, 128);
    uint32_t closedAt = 0;
    std::vector<uint32_t> probes, tells;
    std::vector<uint32_t> tellWindows;
    link.drop = [&](bool fromA, const Bytes& d) {
        for (const auto& s : parse(d)) {
            if (fromA && s.cmd == 83) probes.push_back(link.now);
            if (!fromA && s.cmd == 84) {
                tells.push_back(link.now);
                tellWindows.push_back(s.wnd);
            }
        }
        return false;
    };
    for (int i = 0; i < 300; ++i) link.a.send("msg" + std::to_string(i));
    // b's application reads nothing: its queue fills and the window it advertises closes.
    while (link.a->rmtWnd() != 0 && link.now < 1000) link.step();
    ASSERT_EQ(link.a->rmtWnd(), 0u);
    closedAt = link.now;
    const uint32_t sentBefore = link.a->sndNxt();
    link.run(7100);
    EXPECT_EQ(link.a->sndNxt(), sentBefore);  // nothing new while the window is closed
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_GE(probes[0] - closedAt, 7000u);
    EXPECT_LE(probes[0] - closedAt, 7020u);
    ASSERT_EQ(tells.size(), 1u);  // answered, still closed
    EXPECT_EQ(tellWindows[0], 0u);

    // Reading opens the window; b tells it unasked and the transfer completes without waiting for
    // the next probe.
    const uint32_t readAt = link.now;
    int got = 0;
    while (got < 300 && link.now < readAt + 2000) {
        while (!link.b.recv().empty()) ++got;
        link.step();
    }
    EXPECT_EQ(got, 300);
    EXPECT_LT(link.now - readAt, 1000u);
    ASSERT_GE(tells.size(), 2u);
    EXPECT_GT(tellWindows[1], 0u);
    EXPECT_EQ(probes.size(), 1u);
}

TEST(KcpProtocol, TimeWrapsAroundThe32BitCircle) {
    Link link(6, 0xFFFFFFFFu - 700, 20);  // the clock passes 2^32 in the middle of the transfer
    ikcp_nodelay(link.a.get(), 1, 10, 2, 1);
    ikcp_nodelay(link.b.get(), 1, 10, 2, 1);
    int n = 0;
    link.drop = [&](bool, const Bytes&) { return ++n % 7 == 0; };
    int got = 0;
    for (int i = 0; i < 100; ++i) {
        link.a.send(pattern(1500, i));
        link.run(15);
        for (std::string m = link.b.recv(); !m.empty(); m = link.b.recv()) ASSERT_EQ(m, pattern(1500, got++));
    }
    for (int t = 0; t < 3000 && got < 100; ++t) {
        link.step();
        for (std::string m = link.b.recv(); !m.empty(); m = link.b.recv()) ASSERT_EQ(m, pattern(1500, got++));
    }
    EXPECT_EQ(got, 100);
    EXPECT_GE(link.a->srtt(), 40);
    EXPECT_LE(link.a->srtt(), 80);
    EXPECT_LT(link.a->rto(), 300);
}

TEST(KcpProtocol, CheckTellsWhenToUpdateNext) {
    Endpoint a(8);
    ikcp_nodelay(a.get(), 1, 10, 0, 1);
    EXPECT_EQ(ikcp_check(a.get(), 500), 500u);  // never updated: now
    ikcp_update(a.get(), 1000);
    EXPECT_EQ(ikcp_check(a.get(), 1000), 1010u);  // the next interval
    EXPECT_EQ(ikcp_check(a.get(), 1010), 1010u);
    a.send("x");
    ikcp_update(a.get(), 1010);
    EXPECT_EQ(ikcp_check(a.get(), 1015), 1020u);
    ikcp_nodelay(a.get(), 1, 5000, 0, 1);
    ikcp_update(a.get(), 1020);
    EXPECT_EQ(ikcp_check(a.get(), 1020), 1210u);  // the resend of the segment comes first
}

}  // namespace

// Out-of-order segments held past a shared budget are dropped unacknowledged, as if lost: the
// sender sends them again, and every message still arrives whole and in order.
TEST(KcpProtocol, HeldOutOfOrderSegmentsStayWithinASharedBudget) {
    Link link(7, 0, 5);
    auto budget = std::make_shared<orvi::kcp::HeldBudget>(orvi::kcp::HeldBudget{.limit = 3 * (1000 + 96)});
    link.b->setHeldBudget(budget);
    bool droppedFirst = false;
    link.drop = [&](bool fromA, const Bytes& d) {
        if (!fromA || droppedFirst) return false;
        const auto segs = parse(d);
        droppedFirst = !segs.empty() && segs[0].cmd == 81 && segs[0].sn == 0;
        return droppedFirst;  // the first segment is lost once: the rest waits out of order
    };
    ikcp_nodelay(link.a.get(), 1, 10, 2, 1);  // no congestion window: all 20 go out at once
    for (int i = 0; i < 20; ++i) ASSERT_EQ(link.a.send(pattern(1000, i)), 0);
    std::vector<std::string> got;
    std::size_t most = 0;
    for (int ms = 0; ms < 20000 && got.size() < 20; ++ms) {
        link.step();
        most = std::max(most, budget->held);
        for (auto m = link.b.recv(); !m.empty(); m = link.b.recv()) got.push_back(m);
    }
    ASSERT_EQ(got.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(got[i], pattern(1000, i)) << i;
    EXPECT_LE(most, budget->limit);
    EXPECT_GT(budget->refused, 0u);
    EXPECT_EQ(budget->held, 0u);
    EXPECT_EQ(link.b->heldBytes(), 0u);
}
