// The UDP signalling session's timing settings, seen on the wire by a peer driven by hand: prompt
// acknowledgements, a fast resend after two later acknowledgements, and a 30 ms retransmission
// time (no-delay minimum, 10 ms interval). Real time, so the suite runs alone; each bound sits
// between the configured value and what a changed setting would give.
#include "sdk/mm/signal/RtcUdpSignal.h"
#include "sdk/mm/signal/kcp/ikcp.h"
#include "testing/UdpSocket.h"
#include "testing/loopback/SignalServer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using orvi::loopback::SignalServer;

double millisSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Segment {
    uint32_t conv = 0;
    uint8_t cmd = 0;
    uint8_t frg = 0;
    uint16_t wnd = 0;
    uint32_t ts = 0;
    uint32_t sn = 0;
    uint32_t una = 0;
    std::string data;
};

void put(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

uint32_t get(const std::string& in, std::size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(in[at + static_cast<std::size_t>(i)]);
    return v;
}

// A KCP endpoint on a UDP socket whose every segment the test writes itself.
class HandPeer {
public:
    int port() const { return socket_.port(); }

    // The next segment that `match` accepts, within `seconds`; the others are dropped.
    template <typename Match>
    std::optional<Segment> await(Match match, double seconds = 2.0) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (true) {
            for (; next_ < pending_.size(); ++next_)
                if (match(pending_[next_])) return pending_[next_++];
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd p{socket_.fd(), POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buffer[2048];
            socklen_t len = sizeof client_;
            ssize_t n =
                recvfrom(socket_.fd(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&client_), &len);
            if (n > 0) split(std::string(buffer, static_cast<std::size_t>(n)));
        }
    }
    std::optional<Segment> awaitPush(uint32_t sn, double seconds = 2.0) {
        return await([sn](const Segment& s) { return s.cmd == orvi::kcp::kCmdPush && s.sn == sn; }, seconds);
    }

    void send(const Segment& s) {
        std::string out;
        put(out, s.conv, 4);
        out.push_back(static_cast<char>(s.cmd));
        out.push_back(static_cast<char>(s.frg));
        put(out, s.wnd, 2);
        put(out, s.ts, 4);
        put(out, s.sn, 4);
        put(out, s.una, 4);
        put(out, static_cast<uint32_t>(s.data.size()), 4);
        out += s.data;
        sendto(socket_.fd(), out.data(), out.size(), 0, reinterpret_cast<const sockaddr*>(&client_),
               sizeof client_);
    }
    // Acknowledges one of the client's segments while still missing every one from `una` on.
    void ack(const Segment& of, uint32_t una) {
        send({.conv = of.conv,
              .cmd = orvi::kcp::kCmdAck,
              .wnd = 1000,
              .ts = of.ts,
              .sn = of.sn,
              .una = una,
              .data = {}});
    }

private:
    void split(const std::string& d) {
        for (std::size_t at = 0; at + 24 <= d.size();) {
            Segment s{get(d, at, 4),
                      static_cast<uint8_t>(d[at + 4]),
                      static_cast<uint8_t>(d[at + 5]),
                      static_cast<uint16_t>(get(d, at + 6, 2)),
                      get(d, at + 8, 4),
                      get(d, at + 12, 4),
                      get(d, at + 16, 4),
                      {}};
            const uint32_t len = get(d, at + 20, 4);
            if (at + 24 + len > d.size()) return;
            s.data = d.substr(at + 24, len);
            pending_.push_back(std::move(s));
            at += 24 + len;
        }
    }

    orvi::test::BoundUdpSocket socket_;
    sockaddr_in client_{};
    std::vector<Segment> pending_;
    std::size_t next_ = 0;
};

struct SilentObserver : RtcSignalObserve {
    void OnReceive(const char*, int32_t, int32_t) override {}
    void OnStatus(int32_t, std::string, int32_t) override {}
    void OnSent(uint32_t, int32_t) override {}
};

class KcpSessionTiming : public ::testing::Test {
protected:
    void SetUp() override {
        client = std::make_unique<RtcUdpSignal>(&observer, std::vector<CServer>{{"127.0.0.1", peer.port()}});
        ASSERT_EQ(client->Start(), 0);
    }
    void sendPackage(std::size_t bodyBytes) {
        const std::string bytes = SignalServer::frame(83, std::string(bodyBytes, 'k'));
        ASSERT_EQ(client->SendMsg(bytes.data(), static_cast<int32_t>(bytes.size()), 1), 0);
    }

    HandPeer peer;
    SilentObserver observer;
    std::unique_ptr<RtcUdpSignal> client;
};

TEST_F(KcpSessionTiming, LaterAcknowledgementsResendAMissingSegmentBeforeItsTimeout) {
    // Three segments; the peer acknowledges the second and the third, one datagram each. Two
    // duplicate acknowledgements resend the first at the next flush; without fast resend it
    // would wait for its first timeout, 200 ms after it left.
    sendPackage(3000);
    auto first = peer.awaitPush(0);
    ASSERT_TRUE(first);
    const auto sentAt = Clock::now();
    auto second = peer.awaitPush(1), third = peer.awaitPush(2);
    ASSERT_TRUE(second && third);
    EXPECT_EQ(first->frg, 2);
    peer.ack(*second, 0);
    peer.ack(*third, 0);
    ASSERT_TRUE(peer.awaitPush(0));
    EXPECT_LT(millisSince(sentAt), 120.0);
}

TEST_F(KcpSessionTiming, AcknowledgesWithinOneShortIntervalAndRetransmitsAfterTheNoDelayMinimum) {
    sendPackage(10);
    auto opening = peer.awaitPush(0);
    ASSERT_TRUE(opening);
    const uint32_t conv = opening->conv;
    peer.ack(*opening, 1);

    // The peer's packages are acknowledged at the client's next pass, a few milliseconds later.
    std::vector<double> ackDelays;
    for (uint32_t sn = 0; sn < 9; ++sn) {
        const auto sent = Clock::now();
        peer.send({.conv = conv,
                   .cmd = orvi::kcp::kCmdPush,
                   .wnd = 1000,
                   .sn = sn,
                   .una = 1,
                   .data = SignalServer::frame(252, "")});
        ASSERT_TRUE(peer.await([sn](const Segment& s) { return s.cmd == orvi::kcp::kCmdAck && s.sn == sn; }));
        ackDelays.push_back(millisSince(sent));
    }
    EXPECT_LT(median(ackDelays), 30.0);

    // With the round trip measured near zero, the retransmission time is the larger of the
    // no-delay minimum (30 ms) and the round trip plus one interval (10 ms): an unacknowledged
    // segment is resent about 30 ms after it left. Without no-delay the minimum is 100 ms; a
    // 100 ms interval gives 101 ms.
    std::vector<double> resendDelays;
    for (uint32_t sn = 1; sn <= 5; ++sn) {
        sendPackage(10);
        ASSERT_TRUE(peer.awaitPush(sn));
        const auto firstSeen = Clock::now();
        auto again = peer.awaitPush(sn);
        ASSERT_TRUE(again);
        resendDelays.push_back(millisSince(firstSeen));
        peer.ack(*again, sn + 1);
    }
    EXPECT_LT(median(resendDelays), 75.0);
}

}  // namespace
