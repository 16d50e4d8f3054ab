// The TCP signalling client against the loopback signalling server.
#include "sdk/mm/signal/RtcSignal.h"

#include "platform/core/Log.h"
#include "platform/json/Json.h"
#include "platform/net/HostResolver.h"
#include "sdk/SdkTimings.h"
#include "sdk/tests/SignalTestSupport.h"
#include "testing/Fixtures.h"
#include "testing/loopback/SignalServer.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace {

using orvi::loopback::SignalFrame;
using orvi::loopback::SignalServer;
using orvi::loopback::SignalTransport;
using orvi::test::RecordingObserver;
using orvi::test::secondsBetween;

// Drives RtcSignal over loopback TCP connections to a SignalServer and judges it from both ends: a
// RecordingObserver collects the statuses, packages and sent message ids the client reports, and
// the server keeps the frames it received. The client works on its own thread, so a test waits for
// a condition before it reads either record. A package is a type byte, four length bytes and a
// body; status 0 reports a connection, -1 a failed or lost one. Timings and resolver settings are
// process-wide, so they are set before a client starts and reset after each test.
const std::string kHeartbeat("\xFC\0\0\0\0", 5);

SignalServer::Options tcpOnly() {
    return orvi::test::serverOptions(SignalTransport::Tcp);
}

class RtcSignalTest : public ::testing::Test {
protected:
    // The client goes first, so its worker is gone before the settings it may read are reset.
    // Loopback-only mode is switched on after the resolver's reset, so it holds for the next test
    // whatever the reset leaves behind. A server local to a test body is already destroyed by now,
    // so the client has to cope with outliving it.
    void TearDown() override {
        client.reset();
        orvi::SdkTimings::reset();
        platform::HostResolver::reset();
        platform::HostResolver::setLoopbackOnly(true);
    }

    // A failed ASSERT here leaves only this helper, not the calling test, which then runs into its
    // own waits.
    void start(const std::string& address, int port) {
        client = std::make_unique<RtcSignal>(&observer, std::vector<CServer>{{address, port}});
        ASSERT_EQ(client->Start(), 0);
    }
    void startOn(SignalServer& s) { start("127.0.0.1", s.tcpPort()); }

    // The count is also the position of the wanted connection, starting at 1: a count of 2 returns
    // the id of connections()[1]. ASSERT cannot be used in a function that returns a value, so
    // after a timed-out wait it is at() that throws if the list is too short.
    SignalServer::ConnectionId connected(SignalServer& s, std::size_t count = 1) {
        EXPECT_TRUE(s.waitForConnections(count));
        return s.connections().at(count - 1).id;
    }

    // Declared before the client, which holds its address, so that it is destroyed after it.
    RecordingObserver observer;
    std::unique_ptr<RtcSignal> client;
};

TEST_F(RtcSignalTest, ConnectsAndDeliversTheSessionPackageWhole) {
    SignalServer server(tcpOnly());
    startOn(server);
    ASSERT_TRUE(observer.waitForPackages(1));
    auto statuses = observer.statuses();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses[0].status, 0);
    EXPECT_EQ(statuses[0].address, "127.0.0.1");
    EXPECT_EQ(statuses[0].port, server.tcpPort());
    std::string session = observer.packages().at(0);
    ASSERT_EQ(static_cast<uint8_t>(session[0]), 82);
    auto body = platform::parseJson(session.substr(5));
    ASSERT_TRUE(body.ok());
    auto conn = server.connections().at(0);
    EXPECT_EQ((*body)["session_id"], conn.sessionId);
    // Framing the body again and comparing the whole text proves that the length bytes match the
    // body and that nothing was lost or added.
    EXPECT_EQ(session, SignalServer::frame(82, session.substr(5)));
}

TEST_F(RtcSignalTest, SplitAndCoalescedWritesArriveAsWholePackagesInOrder) {
    SignalServer server(tcpOnly());
    startOn(server);
    auto id = connected(server);
    ASSERT_TRUE(observer.waitForPackages(1));  // the session package

    std::vector<SignalFrame> many;
    // The numbers in the bodies make a swapped or missing package visible.
    for (int i = 0; i < 200; ++i) many.push_back({99, "{\"num\":" + std::to_string(i) + "}"});
    // TCP keeps no package boundaries, so the client must cope with a 5-byte header cut after its
    // third byte as well as with many packages in one read.
    const orvi::test::PushCase cases[] = {
        {"bytewise", 1, false, {{104, R"({"type":1004})"}, {252, ""}}},
        {"headerCutAtThree", 3, false, {{97, R"({"session_id":"a"})"}, {101, R"({"session_id":"a"})"}}},
        {"bodyInPieces", 700, false, {{114, std::string(5000, 'x')}}},
        {"coalesced", 0, true, many},
        {"coalescedAndSplit", 11, true, {{105, "{}"}, {252, ""}, {112, R"({"status_id":"s"})"}}},
    };
    for (const auto& c : cases) orvi::test::expectDeliveredWhole(server, id, observer, c);
    // A single 0 after all the cases shows that they ran over one connection, with no loss and
    // reconnect in between.
    EXPECT_EQ(observer.statusCodes(), std::vector<int32_t>{0});
}

TEST_F(RtcSignalTest, QueuedPackagesReachTheServerWithinTheSizeLimit) {
    SignalServer server(tcpOnly());
    startOn(server);
    auto id = connected(server);
    const std::string small = SignalServer::frame(83, R"({"type":1004})");
    // The limit counts the header: 5 + 99995 bytes make exactly 100000, which is accepted, while
    // 100001 is refused below.
    const std::string largest = SignalServer::frame(85, std::string(100000 - 5, 'p'));
    EXPECT_EQ(client->SendMsg(small.data(), static_cast<int32_t>(small.size()), 1), 0);
    EXPECT_EQ(client->SendMsg(largest.data(), 100000, 1), 0);
    const std::string tooLarge(100001, 'x');
    EXPECT_EQ(client->SendMsg(tooLarge.data(), 100001, 1), -1);
    EXPECT_EQ(client->SendMsg(small.data(), 0, 1), -1);
    EXPECT_EQ(client->SendMsg(nullptr, 5, 1), -1);
    ASSERT_TRUE(server.waitUntil([&] { return server.received(id).size() >= 2; }));
    auto received = server.received(id);
    // The wait above is for at least two; exactly two shows that the three refused calls put
    // nothing in the queue.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].type, 83);
    EXPECT_EQ(received[1].body.size(), 100000u - 5);
    ASSERT_TRUE(observer.waitUntil([&] { return observer.sent().size() >= 2; }));
    // The observer gets back the id given as the last argument of SendMsg, once for each accepted
    // package.
    EXPECT_EQ(observer.sent(), (std::vector<uint32_t>{1, 1}));
}

TEST_F(RtcSignalTest, PackagesQueuedBeforeAConnectionGoOutOnIt) {
    SignalServer server(tcpOnly());
    // Built by hand because start() would also start the worker, and here the queue has to be
    // filled before that.
    client = std::make_unique<RtcSignal>(&observer, std::vector<CServer>{{"127.0.0.1", server.tcpPort()}});
    const std::string first = SignalServer::frame(84, "1"), second = SignalServer::frame(86, "2");
    client->SendMsg(first.data(), static_cast<int32_t>(first.size()), 1);
    client->SendMsg(second.data(), static_cast<int32_t>(second.size()), 1);
    ASSERT_EQ(client->Start(), 0);
    auto id = connected(server);
    ASSERT_TRUE(server.waitUntil([&] { return server.received(id).size() >= 2; }));
    EXPECT_EQ(server.received(id)[0].body, "1");
    EXPECT_EQ(server.received(id)[1].body, "2");
}

// The heartbeat rule on the virtual clock: nothing before 4 s, one heartbeat per 4 s, none while
// packages wait in the queue.
TEST_F(RtcSignalTest, HeartbeatFollowsTheIntervalAndOnlyGoesOutWithAnEmptyQueue) {
    // Installed before the client starts, so that the heartbeat interval is counted on this clock
    // from the beginning.
    orvi::loopback::VirtualClockScope clock;
    SignalServer server(tcpOnly());
    startOn(server);
    auto id = connected(server);
    ASSERT_TRUE(observer.waitForPackages(1));
    auto heartbeats = [&] { return server.receivedCount(252); };

    clock.advance(3.9);
    // Without a full pass of the worker after the clock moved, the absence of a heartbeat would
    // prove nothing.
    ASSERT_TRUE(client->awaitFullPass());
    // One local copy, so that begin and end belong to the same container.
    const auto sentBefore = observer.sent();
    EXPECT_EQ(std::count(sentBefore.begin(), sentBefore.end(), 0xFFFFFFFFu), 0);  // no heartbeat handed out
    EXPECT_EQ(heartbeats(), 0u);

    // 3.9 + 0.1 reaches the 4 s interval, so the first heartbeat is due.
    clock.advance(0.1);
    ASSERT_TRUE(server.waitUntil([&] { return heartbeats() == 1; }));
    EXPECT_EQ(server.received(id).back().body, "");
    // The server's answer is a package of length 0, delivered as its 5 bytes.
    ASSERT_TRUE(observer.waitUntil([&] { return observer.packagesOfType(252).size() == 1; }));
    // The expected text is built with an explicit length of 5, because a plain C string would end
    // at its first zero byte and leave only the type, 0xFC or 252.
    EXPECT_EQ(observer.packagesOfType(252)[0], kHeartbeat);
    ASSERT_TRUE(observer.waitUntil([&] { return !observer.sent().empty(); }));
    EXPECT_EQ(observer.sent().back(), 0xFFFFFFFFu);  // message id -1

    // Keep the queue full across the next check: the server stops reading, so 20 MB back up.
    server.pauseReading(true);
    const std::string big = SignalServer::frame(85, std::string(100000 - 5, 'b'));
    for (int i = 0; i < 200; ++i) client->SendMsg(big.data(), 100000, 1);
    clock.advance(4.0);
    // Reading may resume only after this pass; otherwise the queue could drain before the check at
    // 8 s and a heartbeat would rightly go out.
    ASSERT_TRUE(client->awaitFullPass());  // its heartbeat check saw the queue full
    server.pauseReading(false);
    ASSERT_TRUE(server.waitUntil([&] { return server.receivedCount(85) == 200; }, 20.0));
    // Still one once all 200 packages have arrived: the heartbeat skipped at 8 s was not sent
    // behind them.
    EXPECT_EQ(heartbeats(), 1u);

    // The clock now stands at 12 s, and with the queue empty the next interval brings the second
    // heartbeat.
    clock.advance(4.0);
    ASSERT_TRUE(server.waitUntil([&] { return heartbeats() == 2; }));
}

TEST_F(RtcSignalTest, ServerCloseReportsMinusOneThenReconnectsAfterThePause) {
    SignalServer server(tcpOnly());
    // Set before the client starts, so that the first connection cannot be missed. Only that one
    // is closed; the second stays open, which gives the sequence 0, -1, 0.
    server.onOpen([](SignalServer& s, const SignalServer::Connection& c) {
        if (c.id == 1) s.closeConnection(c.id);
    });
    startOn(server);
    ASSERT_TRUE(observer.waitForStatuses(3));
    auto statuses = observer.statuses();
    EXPECT_EQ(statuses[0].status, 0);
    EXPECT_EQ(statuses[1].status, -1);
    EXPECT_EQ(statuses[2].status, 0);
    // Only a lower bound, so a slow machine does not fail the test while an immediate reconnect
    // does.
    EXPECT_GE(secondsBetween(statuses[1].at, statuses[2].at), 0.09);
    EXPECT_TRUE(server.waitForConnections(2));
}

// A package over the limit is skipped and the link stays (the next package arrives); a header no
// sender could mean is lost framing and ends the connection.
TEST_F(RtcSignalTest, OversizedPackageIsSkippedAndLostFramingEndsTheConnection) {
    enum class Outcome { Delivered, Skipped, Ends };
    struct Case {
        const char* name;
        uint32_t bodyLength;
        Outcome outcome;
    };
    // With the 5-byte header, 99995 gives the allowed 100000 and 99996 gives 100001. The last two
    // lengths would wrap in a 32-bit sum: 0xFFFFFFFB + 5 is 0 and 0xFFFFFFFF + 5 is 4, both of
    // which would look like tiny packages.
    const Case cases[] = {
        {"largestPackage", 99995, Outcome::Delivered}, {"oneByteMore", 99996, Outcome::Skipped},
        {"a120kPush", 120000, Outcome::Skipped},       {"lengthNearFourGigabytes", 0xFFFFFFFB, Outcome::Ends},
        {"allOnes", 0xFFFFFFFF, Outcome::Ends},
    };
    SignalServer server(tcpOnly());
    startOn(server);
    std::size_t connectionsSoFar = 1;
    auto id = connected(server, connectionsSoFar);
    for (const auto& c : cases) {
        // Each connection brings one session package of type 82. It must be in before the counts
        // below are taken, or it would be mistaken for a result of the case.
        ASSERT_TRUE(observer.waitUntil([&] {
            return observer.packagesOfType(82).size() == connectionsSoFar;
        })) << c.name;
        std::size_t statusesBefore = observer.statuses().size();
        std::size_t packagesBefore = observer.packages().size();
        std::size_t rpcsBefore = observer.packagesOfType(104).size();
        std::string bytes = SignalServer::frameHeader(104, c.bodyLength);
        // For the framing cases the header goes out alone, so the client has to end the connection
        // on the length itself, without waiting for a body.
        if (c.outcome != Outcome::Ends) bytes += std::string(c.bodyLength, 'z');
        ASSERT_TRUE(server.sendRaw(id, bytes)) << c.name;
        switch (c.outcome) {
            case Outcome::Delivered:
                ASSERT_TRUE(observer.waitForPackages(packagesBefore + 1)) << c.name;
                EXPECT_EQ(observer.packages().back().size(), 100000u) << c.name;
                EXPECT_EQ(observer.statuses().size(), statusesBefore) << c.name;
                break;
            case Outcome::Skipped:
                // The small package that follows is readable only if the client dropped exactly
                // the announced number of body bytes and found the next header.
                ASSERT_TRUE(server.sendRaw(id, SignalServer::frame(99, R"({"value":2})"))) << c.name;
                ASSERT_TRUE(observer.waitUntil([&] {
                    return observer.packagesOfType(99).size() > 0 &&
                           observer.packages().size() == packagesBefore + 1;
                })) << c.name;
                EXPECT_EQ(observer.packagesOfType(104).size(), rpcsBefore) << c.name;
                EXPECT_EQ(observer.statuses().size(), statusesBefore) << c.name << ": the link stayed";
                break;
            case Outcome::Ends:
                ASSERT_TRUE(observer.waitForStatuses(statusesBefore + 2)) << c.name;  // -1, then the next 0
                EXPECT_EQ(observer.statuses()[statusesBefore].status, -1) << c.name;
                EXPECT_EQ(observer.packagesOfType(104).size(), rpcsBefore) << c.name;
                // The old id is dead after the reconnect. The count is raised first, so that the
                // newest connection is returned and the next case waits for one more session
                // package.
                id = connected(server, ++connectionsSoFar);
                break;
        }
    }
}

// Every failed attempt is reported (-1) and paced by the reconnect pause; none sends anything off
// the machine: names go through the loopback-only resolver.
TEST_F(RtcSignalTest, UnusableServersReportMinusOneAtAPacedRate) {
    // The port of a server that has just been destroyed, so nothing listens there and the
    // connection is refused.
    int closedPort;
    {
        SignalServer gone(tcpOnly());
        closedPort = gone.tcpPort();
    }
    platform::HostResolver::markUnknown("signal.unknown.example");
    struct Case {
        const char* name;
        std::string address;
        int port;
        const char* logText;
    };
    // A log text tells apart causes that all report -1: malformed addresses and those outside
    // loopback fail at resolving, while ports 0 and 70000 fail the port check. The refused case
    // expects no particular text.
    const Case cases[] = {
        {"refused", "127.0.0.1", closedPort, nullptr},
        {"unknownName", "signal.unknown.example", 443, "域名解析失败，直接返回"},
        {"unmappedNameInLoopbackMode", "signal.orvi.example", 443, "域名解析失败，直接返回"},
        {"outsideLoopback", "10.1.2.3", 443, "域名解析失败，直接返回"},
        {"badOctet", "999.1.1.1", 443, "域名解析失败，直接返回"},
        {"tooManyParts", "1.2.3.4.5", 443, "域名解析失败，直接返回"},
        {"badIpv6", "::g", 443, "域名解析失败，直接返回"},
        {"empty", "", 443, "域名解析失败，直接返回"},
        {"portZero", "127.0.0.1", 0, "bad server port"},
        {"portTooLarge", "127.0.0.1", 70000, "bad server port"},
    };
    for (const auto& c : cases) {
        platform::ScopedLogCapture log;
        RecordingObserver watcher;
        RtcSignal probe(&watcher, {{c.address, c.port}});
        ASSERT_EQ(probe.Start(), 0);
        ASSERT_TRUE(watcher.waitForStatuses(3)) << c.name;
        // Stopped before the statuses are read, so the list checked below is final. Three reports
        // give at least two gaps to measure.
        probe.Stop();
        auto statuses = watcher.statuses();
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            EXPECT_EQ(statuses[i].status, -1) << c.name;
            if (i > 0) {
                EXPECT_GE(secondsBetween(statuses[i - 1].at, statuses[i].at), 0.09) << c.name;
            }
        }
        if (c.logText != nullptr) {
            EXPECT_TRUE(log.contains(c.logText)) << c.name;
        }
    }
}

TEST_F(RtcSignalTest, NamesResolveThroughTheProcessResolver) {
    SignalServer server(tcpOnly());
    platform::HostResolver::map("signal.test.example", "127.0.0.1");
    start("signal.test.example", server.tcpPort());
    ASSERT_TRUE(observer.waitForPackages(1));
    EXPECT_EQ(observer.statuses().at(0).status, 0);
    // The status carries the name as configured, not the address it resolved to.
    EXPECT_EQ(observer.statuses().at(0).address, "signal.test.example");
}

TEST_F(RtcSignalTest, ConnectsOverIpv6) {
    SignalServer::Options options = tcpOnly();
    options.host = "::1";
    std::unique_ptr<SignalServer> server;
    // The server's constructor throws when it cannot use ::1; a machine without IPv6 then skips
    // the test instead of failing it.
    try {
        server = std::make_unique<SignalServer>(options);
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    start("::1", server->tcpPort());
    ASSERT_TRUE(observer.waitForPackages(1));
    EXPECT_EQ(observer.statuses().at(0).status, 0);
    EXPECT_EQ(static_cast<uint8_t>(observer.packages()[0][0]), 82);
}

TEST_F(RtcSignalTest, ConnectTimeOutEndsTheAttempt) {
    orvi::SdkTimings timings;
    timings.connectTimeoutSeconds = 0.2;
    orvi::SdkTimings::set(timings);
    orvi::test::StalledTcpPort stalled;
    auto started = std::chrono::steady_clock::now();
    start("127.0.0.1", stalled.port());
    ASSERT_TRUE(observer.waitForStatuses(1));
    EXPECT_EQ(observer.statuses()[0].status, -1);
    // The lower bound, just under the 0.2 s limit, rules out an attempt that failed at once for
    // another reason.
    EXPECT_GE(secondsBetween(started, observer.statuses()[0].at), 0.19);
}

// Stop returns promptly from every wait of the worker and reports nothing.
TEST_F(RtcSignalTest, StopIsPromptFromEveryWaitAndReportsNothing) {
    orvi::SdkTimings timings;
    timings.reconnectPauseSeconds = 30;  // a pause Stop must cut short
    orvi::SdkTimings::set(timings);
    orvi::test::StalledTcpPort stalled;
    SignalServer server(tcpOnly());
    SignalServer closing(tcpOnly());
    closing.onOpen([](SignalServer& s, const SignalServer::Connection& c) { s.closeConnection(c.id); });

    struct Case {
        const char* name;
        int port;
        std::size_t statusesBeforeStop;  // what to wait for before stopping
    };
    // The count tells when the wanted state is reached: one status (0) means connected, and two
    // (0, then -1) mean that the worker is in its 30 s pause. While it is still connecting there
    // is no status to wait for.
    const Case cases[] = {
        {"connected", server.tcpPort(), 1},
        {"connecting", stalled.port(), 0},
        {"pausingAfterALoss", closing.tcpPort(), 2},
    };
    for (const auto& c : cases) {
        RecordingObserver watcher;
        RtcSignal probe(&watcher, {{"127.0.0.1", c.port}});
        ASSERT_EQ(probe.Start(), 0);
        if (c.statusesBeforeStop > 0) {
            ASSERT_TRUE(watcher.waitForStatuses(c.statusesBeforeStop)) << c.name;
        } else {
            // Nothing is reported while connecting, so a fixed wait gives the worker time to get
            // there.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        orvi::test::expectPromptSilentStop(probe, watcher, 0.25, c.name);
    }
    // Stop must also return when Start was never called and there is no worker to end.
    RecordingObserver idle;
    RtcSignal neverStarted(&idle, {{"127.0.0.1", server.tcpPort()}});
    orvi::test::expectPromptSilentStop(neverStarted, idle, 0.05, "neverStarted");
}

}  // namespace
