// The UDP signalling client over KCP against the loopback signalling server.
#include "sdk/mm/signal/RtcUdpSignal.h"

#include "platform/json/Json.h"
#include "platform/net/HostResolver.h"
#include "sdk/SdkTimings.h"
#include "sdk/tests/SignalTestSupport.h"
#include "testing/Fixtures.h"
#include "testing/UdpSocket.h"
#include "testing/loopback/SignalServer.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using orvi::loopback::SignalFrame;
using orvi::loopback::SignalServer;
using orvi::loopback::SignalTransport;
using orvi::test::RecordingObserver;
using orvi::test::secondsBetween;

SignalServer::Options kcpOnly() {
    return orvi::test::serverOptions(SignalTransport::Kcp);
}

// A bound UDP port that never answers; a test may read what arrived.
class SilentUdpPort {
public:
    SilentUdpPort() {
        timeval wait{0, 100 * 1000};
        setsockopt(socket_.fd(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    int port() const { return socket_.port(); }
    // Reads (and drops) datagrams until `count` have come; false after `seconds`.
    bool awaitDatagrams(int count, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (int got = 0; got < count;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{socket_.fd(), POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char scratch[2048];
            if (recv(socket_.fd(), scratch, sizeof scratch, 0) >= 0) ++got;
        }
        return true;
    }
    // The datagrams that arrive within `seconds`.
    std::vector<std::string> collect(double seconds) {
        std::vector<std::string> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        char buffer[65536];
        while (std::chrono::steady_clock::now() < end) {
            ssize_t n = recv(socket_.fd(), buffer, sizeof buffer, 0);
            if (n > 0) out.emplace_back(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    orvi::test::BoundUdpSocket socket_;
};

class RtcUdpSignalTest : public ::testing::Test {
protected:
    void TearDown() override {
        client.reset();
        orvi::SdkTimings::reset();
        platform::HostResolver::reset();
        platform::HostResolver::setLoopbackOnly(true);
    }

    void start(std::vector<CServer> servers) {
        client = std::make_unique<RtcUdpSignal>(&observer, std::move(servers));
        ASSERT_EQ(client->Start(), 0);
    }

    void send(uint8_t type, const std::string& body) {
        std::string bytes = SignalServer::frame(type, body);
        ASSERT_EQ(client->SendMsg(bytes.data(), static_cast<int32_t>(bytes.size()), 1), 0);
    }

    // Subscribes as the connection manager does and waits for the server's session package.
    SignalServer::ConnectionId subscribe(SignalServer& server) {
        std::size_t before = observer.packagesOfType(82).size();
        send(81, R"({"client_id":"1700000000000000000","sdk":4})");
        EXPECT_TRUE(observer.waitUntil([&] { return observer.packagesOfType(82).size() > before; }));
        return server.latest(SignalTransport::Kcp)->id;
    }

    RecordingObserver observer;
    std::unique_ptr<RtcUdpSignal> client;
};

TEST_F(RtcUdpSignalTest, SubscribeIsAnsweredWithTheSessionPackage) {
    SignalServer server(kcpOnly());
    start({{"127.0.0.1", server.kcpPort()}});
    ASSERT_TRUE(observer.waitForStatuses(1));
    EXPECT_EQ(observer.statuses()[0].status, 0);
    subscribe(server);
    auto session = observer.packagesOfType(82).at(0);
    auto body = platform::parseJson(session.substr(5));
    ASSERT_TRUE(body.ok());
    EXPECT_EQ((*body)["client_id"], "1700000000000000000");
    ASSERT_TRUE(observer.waitUntil([&] { return !observer.sent().empty(); }));
    EXPECT_EQ(observer.sent()[0], 1u);
}

TEST_F(RtcUdpSignalTest, SplitCoalescedAndLargestPackagesArriveWholeBothWays) {
    SignalServer server(kcpOnly());
    start({{"127.0.0.1", server.kcpPort()}});
    auto id = subscribe(server);

    const orvi::test::PushCase cases[] = {
        {"backToBack", 0, false, {{104, R"({"type":1004})"}, {104, R"({"type":1005})"}}},
        {"headerSplitThreeAndTwo", 3, false, {{99, R"({"num":7})"}}},
        {"piecesOfSeven", 7, false, {{97, R"({"session_id":"a","user_extend":"{}"})"}, {252, ""}}},
        {"coalesced", 0, true, {{105, "{}"}, {112, "{}"}, {113, "{}"}, {114, "{}"}}},
        {"largest", 0, false, {{114, std::string(100000 - 5, 'k')}}},
    };
    for (const auto& c : cases) orvi::test::expectDeliveredWhole(server, id, observer, c);

    send(85, std::string(100000 - 5, 'u'));
    ASSERT_TRUE(server.waitUntil([&] { return server.receivedCount(85) == 1; }));
    EXPECT_EQ(server.received(id).back().body.size(), 100000u - 5);
    EXPECT_EQ(observer.statusCodes(), std::vector<int32_t>{0});
}

TEST_F(RtcUdpSignalTest, HeartbeatAfterTheIntervalIsAnswered) {
    orvi::loopback::VirtualClockScope clock;
    SignalServer server(kcpOnly());
    start({{"127.0.0.1", server.kcpPort()}});
    subscribe(server);
    clock.advance(3.9);
    ASSERT_TRUE(client->awaitFullPass());
    const auto sent = observer.sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 0xFFFFFFFFu), 0);  // no heartbeat handed out
    EXPECT_EQ(server.receivedCount(252), 0u);
    clock.advance(0.1);
    ASSERT_TRUE(observer.waitUntil([&] { return observer.packagesOfType(252).size() == 1; }));
    EXPECT_EQ(observer.packagesOfType(252)[0], std::string("\xFC\0\0\0\0", 5));
    EXPECT_EQ(server.receivedCount(252), 1u);
}

TEST_F(RtcUdpSignalTest, AServerThatNeverAnswersLeavesTheSessionUp) {
    SilentUdpPort silent;
    start({{"127.0.0.1", silent.port()}});
    send(81, "{}");
    // The request and at least one retransmission go unanswered, and the session stays up.
    ASSERT_TRUE(silent.awaitDatagrams(2, 5.0));
    ASSERT_TRUE(client->awaitFullPass());
    EXPECT_EQ(observer.statusCodes(), std::vector<int32_t>{0});
    EXPECT_TRUE(observer.packages().empty());
}

// -2 once as many attempts as there are servers have ended since the last success, else -1;
// each after the reconnect pause.
TEST_F(RtcUdpSignalTest, FailedAttemptsReportMinusTwoThenMinusOne) {
    platform::HostResolver::markUnknown("udp.unknown.example");
    struct Case {
        const char* name;
        std::vector<CServer> servers;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"oneServer", {{"udp.unknown.example", 9000}}, {-2, -1, -1}},
        {"oneServerBadLiteral", {{"300.1.1.1", 9000}}, {-2, -1, -1}},
        {"oneServerBadPort", {{"127.0.0.1", 0}}, {-2, -1, -1}},
        {"twoServers", {{"udp.unknown.example", 9000}, {"10.9.8.7", 9000}}, {-1, -2, -1, -1}},
    };
    for (const auto& c : cases) {
        RecordingObserver watcher;
        RtcUdpSignal probe(&watcher, c.servers);
        ASSERT_EQ(probe.Start(), 0);
        ASSERT_TRUE(watcher.waitForStatuses(c.expected.size())) << c.name;
        probe.Stop();
        auto statuses = watcher.statuses();
        std::vector<int32_t> codes(statuses.size());
        for (std::size_t i = 0; i < statuses.size(); ++i) codes[i] = statuses[i].status;
        codes.resize(c.expected.size());
        EXPECT_EQ(codes, c.expected) << c.name;
        EXPECT_GE(secondsBetween(statuses[0].at, statuses[1].at), 0.09) << c.name;
    }
}

// A package over the limit is skipped and the session stays; lost framing (a header no sender
// could mean) ends it and a new one follows.
TEST_F(RtcUdpSignalTest, OversizedPackageIsSkippedAndLostFramingEndsTheSession) {
    SignalServer server(kcpOnly());
    start({{"127.0.0.1", server.kcpPort()}});
    auto id = subscribe(server);
    ASSERT_TRUE(server.sendRaw(id, SignalServer::frameHeader(104, 120000) + std::string(120000, '"') +
                                       SignalServer::frame(104, R"({"type":1004})")));
    ASSERT_TRUE(observer.waitUntil([&] { return observer.packagesOfType(104).size() == 1; }));
    EXPECT_EQ(observer.statusCodes(), (std::vector<int32_t>{0}));
    ASSERT_TRUE(server.sendRaw(id, SignalServer::frameHeader(104, 0xFFFFFFFF)));
    ASSERT_TRUE(observer.waitForStatuses(3));
    EXPECT_EQ(observer.statusCodes(), (std::vector<int32_t>{0, -2, 0}));
    EXPECT_EQ(observer.packagesOfType(104).size(), 1u);
    subscribe(server);  // the new session works
    EXPECT_EQ(server.connections().size(), 2u);
}

// With a pass of 10 s, only the session's own wake-ups can make the link prompt: a burst of
// queued packages leaves together (not one per pass), and a package the server pushes is
// delivered when its datagram arrives (not at the next pass, nor the one after it).
TEST_F(RtcUdpSignalTest, BacklogLeavesAtOnceAndPushesArriveWithoutWaitingForThePass) {
    orvi::SdkTimings timings;
    timings.udpPassSeconds = 10;
    orvi::SdkTimings::set(timings);
    SignalServer server(kcpOnly());
    start({{"127.0.0.1", server.kcpPort()}});
    auto id = subscribe(server);

    for (int i = 0; i < 500; ++i) send(85, fmt::format(R"({{"n":{}}})", i));
    ASSERT_TRUE(server.waitUntil([&] { return server.receivedCount(85) == 500; }, 2.0));
    EXPECT_EQ(server.received(id).back().body, R"({"n":499})");

    for (int i = 0; i < 3; ++i) {
        const auto before = observer.packagesOfType(104).size();
        ASSERT_TRUE(server.push(id, 104, std::string_view(R"({"type":1004})")));
        EXPECT_TRUE(observer.waitUntil([&] { return observer.packagesOfType(104).size() > before; }, 1.0))
            << i;
    }
    EXPECT_EQ(observer.statusCodes(), std::vector<int32_t>{0});
}

// Against a server that acknowledges nothing, KCP is handed queued packages up to two send windows
// of segments; the rest wait in the client's queue and are not reported sent.
TEST_F(RtcUdpSignalTest, UnacknowledgedSegmentsAreBoundedAndTheRestWaitQueued) {
    SilentUdpPort silent;
    start({{"127.0.0.1", silent.port()}});
    ASSERT_TRUE(observer.waitForStatuses(1));
    for (int i = 0; i < 2100; ++i) send(85, "{}");
    ASSERT_TRUE(observer.waitUntil([&] { return observer.sent().size() >= 2000; }));
    ASSERT_TRUE(client->awaitFullPass());
    EXPECT_EQ(observer.sent().size(), 2000u);
}

TEST_F(RtcUdpSignalTest, StopIsPromptAndReportsNothing) {
    orvi::SdkTimings timings;
    timings.reconnectPauseSeconds = 30;
    orvi::SdkTimings::set(timings);
    SignalServer server(kcpOnly());
    struct Case {
        const char* name;
        CServer server;
    };
    const Case cases[] = {
        {"sessionUp", {"127.0.0.1", server.kcpPort()}},
        {"pausingAfterAFailedDial", {"300.1.1.1", 9000}},
    };
    for (const auto& c : cases) {
        RecordingObserver watcher;
        RtcUdpSignal probe(&watcher, {c.server});
        ASSERT_EQ(probe.Start(), 0);
        ASSERT_TRUE(watcher.waitForStatuses(1)) << c.name;
        orvi::test::expectPromptSilentStop(probe, watcher, 0.25, c.name);
    }
    RecordingObserver idle;
    RtcUdpSignal neverStarted(&idle, {{"127.0.0.1", server.kcpPort()}});
    orvi::test::expectPromptSilentStop(neverStarted, idle, 0.05, "neverStarted");
}

}  // namespace

namespace {

uint32_t le(const std::string& d, std::size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(d[at + static_cast<std::size_t>(i)]);
    return v;
}

TEST_F(RtcUdpSignalTest, SessionSendsWholeMessagesInMtuSizedSegmentsWithoutWaitingForAcks) {
    SilentUdpPort server;  // acknowledges nothing
    start({{"127.0.0.1", server.port()}});
    ASSERT_TRUE(observer.waitForStatuses(1));
    // 60,005 bytes: 52 segments of at most 1176 bytes of payload each.
    send(83, std::string(60000, 'm'));
    std::map<uint32_t, uint8_t> fragments;  // sn → frg of the first copy
    for (const auto& d : server.collect(0.5)) {
        ASSERT_GE(d.size(), 24u);
        ASSERT_LE(d.size(), 1200u);  // MTU 1200
        if (static_cast<uint8_t>(d[4]) != orvi::kcp::kCmdPush) continue;
        EXPECT_EQ(le(d, 6, 2), 1000u);  // the receive window advertised
        fragments.emplace(le(d, 12, 4), static_cast<uint8_t>(d[5]));
    }
    // Congestion control off: every segment leaves before any acknowledgement (a congestion
    // window would start at one). Message mode: fragments count down to 0 (a stream has none).
    ASSERT_EQ(fragments.size(), 52u);
    EXPECT_EQ(fragments.begin()->second, 51);
    EXPECT_EQ(fragments.rbegin()->second, 0);
}

}  // namespace
