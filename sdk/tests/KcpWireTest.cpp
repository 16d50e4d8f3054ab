// KCP on the wire: golden bytes of every segment command and of a datagram carrying several
// segments, MTU packing, and datagrams that must be refused whole without any state change.
#include "sdk/tests/KcpTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

using namespace orvi::test;

namespace {

constexpr uint32_t kConv = 0x04030201;

struct GoldenCase {
    const char* name;
    std::function<void(Endpoint&)> drive;
    const char* datagram;  // conv | cmd | frg | wnd | ts | sn | una | len | payload
};

TEST(KcpWire, GoldenSegmentOfEveryCommand) {
    const GoldenCase cases[] = {
        {"push: 81, window 300, time and length little-endian",
         [](Endpoint& e) {
             ikcp_wndsize(e.get(), 32, 300);
             e.send("hi!");
             ikcp_update(e.get(), 0x0A0B0C0D);
         },
         "01020304 51 00 2c01 0d0c0b0a 00000000 00000000 03000000 686921"},
        {"ack: 82 echoes the pushed segment's sn and ts",
         [](Endpoint& e) {
             ASSERT_EQ(e.input(segment(kConv, 81, 0, 32, 0x11223344, 5, 0, "z")), 0);
             ikcp_update(e.get(), 1000);
         },
         "01020304 52 00 8000 44332211 05000000 00000000 00000000"},
        {"window probe: 83 once the remote window stayed closed for 7 s",
         [](Endpoint& e) {
             ASSERT_EQ(e.input(segment(kConv, 84, 0, 0, 0, 0, 0)), 0);
             ikcp_update(e.get(), 100);
             ASSERT_TRUE(e.out.empty());
             ikcp_update(e.get(), 7000);
             ASSERT_TRUE(e.out.empty());
             ikcp_update(e.get(), 7100);
         },
         "01020304 53 00 8000 00000000 00000000 00000000 00000000"},
        {"window tell: 84 answers a probe",
         [](Endpoint& e) {
             ASSERT_EQ(e.input(segment(kConv, 83, 0, 32, 0, 0, 0)), 0);
             ikcp_update(e.get(), 1);
         },
         "01020304 54 00 8000 00000000 00000000 00000000 00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Endpoint e(kConv);
        c.drive(e);
        ASSERT_EQ(e.out.size(), 1u);
        EXPECT_EQ(toHex(e.out[0]), toHex(hex(c.datagram)));
    }
}

TEST(KcpWire, GoldenDatagramWithSeveralSegments) {
    Endpoint e(kConv);
    // Two pushes arrive in one datagram; then a message is queued and the next flush carries both
    // acknowledgements and the new push, each telling the window (128 - 2 queued) and una 2.
    ASSERT_EQ(e.input(concat({segment(kConv, 81, 0, 32, 0x100, 0, 0, "ab"),
                              segment(kConv, 81, 0, 32, 0x101, 1, 0, "c")})),
              0);
    e.send("hey");
    ikcp_update(e.get(), 0x2000);
    ASSERT_EQ(e.out.size(), 1u);
    EXPECT_EQ(toHex(e.out[0]), toHex(hex("01020304 52 00 7e00 00010000 00000000 02000000 00000000"
                                         "01020304 52 00 7e00 01010000 01000000 02000000 00000000"
                                         "01020304 51 00 7e00 00200000 00000000 02000000 03000000 686579")));
    EXPECT_EQ(e.recv(), "ab");
    EXPECT_EQ(e.recv(), "c");
}

TEST(KcpWire, SegmentsArePackedUpToTheMtu) {
    Endpoint e(kConv);
    ASSERT_EQ(ikcp_setmtu(e.get(), 50), 0);  // two 24-byte segments per datagram at most
    for (uint32_t sn = 0; sn < 5; ++sn) ASSERT_EQ(e.input(segment(kConv, 81, 0, 32, sn, sn, 0, "")), 0);
    e.send(std::string(20, 'x'));  // 44 bytes: travels alone
    ikcp_update(e.get(), 1);
    std::vector<size_t> sizes;
    for (const auto& d : e.out) sizes.push_back(d.size());
    EXPECT_EQ(sizes, (std::vector<size_t>{48, 48, 24, 44}));
    EXPECT_EQ(ikcp_setmtu(e.get(), 49), -1);
    EXPECT_EQ(ikcp_getconv(e.out[0].data()), kConv);
}

// An endpoint with data in flight (sn 0 and 1) and a gap in what it received (sn 0 and 2).
void prime(Endpoint& e) {
    ikcp_nodelay(e.get(), 1, 10, 2, 1);
    e.send("one");
    e.send("two");
    ikcp_update(e.get(), 1000);
    ASSERT_EQ(e.input(concat(
                  {segment(kConv, 81, 0, 64, 900, 0, 0, "p0"), segment(kConv, 81, 0, 64, 901, 2, 0, "p2")})),
              0);
    e.out.clear();
}

TEST(KcpWire, BadDatagramsAreRefusedWholeWithoutStateChange) {
    // Each first segment below is valid and would change the state: it acknowledges data in flight,
    // fills the receive gap or closes the remote window.
    const Bytes ackAll = segment(kConv, 82, 0, 0, 1000, 0, 2);
    const Bytes fillGap = segment(kConv, 81, 0, 0, 902, 1, 2, "p1");
    struct Case {
        const char* name;
        Bytes datagram;
        int rc;
    };
    const Case cases[] = {
        {"empty", {}, -1},
        {"shorter than a header", Bytes(ackAll.begin(), ackAll.begin() + 23), -1},
        {"foreign conversation", segment(kConv + 1, 82, 0, 0, 1000, 0, 2), -1},
        {"foreign second segment", concat({ackAll, segment(0x01020304, 81, 0, 0, 1, 1, 0, "x")}), -1},
        {"length past the end", withLength(segment(kConv, 81, 0, 0, 902, 1, 2, "12345"), 10), -2},
        {"length 2^32-1", withLength(fillGap, 0xffffffff), -2},
        {"truncated header after a good segment", concat({ackAll, Bytes(10, '\0')}), -2},
        {"truncated payload after a good segment",
         concat({fillGap, Bytes(fillGap.begin(), fillGap.end() - 1)}), -2},
        {"unknown command 80", segment(kConv, 80, 0, 0, 1000, 0, 2), -3},
        {"unknown command after a good segment", concat({fillGap, segment(kConv, 85, 0, 0, 0, 0, 0)}), -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Endpoint hit(kConv), twin(kConv);
        prime(hit);
        prime(twin);
        EXPECT_EQ(hit.input(c.datagram), c.rc);
        // Same behaviour afterwards as an endpoint that never saw the datagram.
        EXPECT_EQ(ikcp_waitsnd(hit.get()), ikcp_waitsnd(twin.get()));
        EXPECT_EQ(hit->rmtWnd(), twin->rmtWnd());
        EXPECT_EQ(hit->srtt(), twin->srtt());
        ikcp_update(hit.get(), 1100);
        ikcp_update(twin.get(), 1100);
        ASSERT_EQ(hit.out.size(), twin.out.size());
        for (size_t i = 0; i < hit.out.size(); ++i) EXPECT_EQ(toHex(hit.out[i]), toHex(twin.out[i]));
        EXPECT_EQ(hit.recv(), twin.recv());
        EXPECT_EQ(hit.recv(), twin.recv());
    }
    EXPECT_EQ(ikcp_input(Endpoint(kConv).get(), nullptr, 24), -1);

    // The comparison notices a change: the good segments alone do change the state.
    Endpoint hit(kConv), twin(kConv);
    prime(hit);
    prime(twin);
    ASSERT_EQ(hit.input(concat({ackAll, fillGap})), 0);
    EXPECT_NE(ikcp_waitsnd(hit.get()), ikcp_waitsnd(twin.get()));
    EXPECT_EQ(hit.recv(), "p0");
    EXPECT_EQ(hit.recv(), "p1");
    EXPECT_EQ(hit.recv(), "p2");
}

}  // namespace
