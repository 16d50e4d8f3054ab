// The session connection manager and the link owner against the loopback signalling service, over
// TCP and over KCP: session flow, duplicates, foreign client ids, subscribe errors, watchdog,
// protocol switching, session off, reachability restarts, the connect bound and a server restart.
#include "platform/core/Log.h"
#include "platform/json/Json.h"
#include "platform/net/Reachability.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/SdkTimings.h"
#include "sdk/mm/signal/OrviSDkPluginSignal.h"
#include "sdk/v3/manager/V3_ConnectManager.h"
#include "sdk/v3/manager/V3_NetManager.h"
#include "testing/Fixtures.h"
#include "testing/UdpSocket.h"
#include "testing/loopback/SignalService.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <regex>
#include <string>

namespace {

using orvi::loopback::Reply;
using orvi::loopback::runUntil;
using orvi::loopback::SignalFrame;
using orvi::loopback::SignalServer;
using orvi::loopback::SignalService;
using orvi::loopback::SignalTransport;

constexpr const char* kAppKey = "0123456789abcdef0123456789abcdef";

struct Listener : ConnectDelegate {
    std::atomic<int> connected{0}, disconnected{0}, off{0};
    void onSessionConnected() override { ++connected; }
    void onSessionDisconnected() override { ++disconnected; }
    void onSessionOff() override { ++off; }
};

struct ConnectOutcome {
    std::atomic<int> successes{0};
    std::atomic<int> errors{0};
    std::string error;
    std::shared_ptr<Receipt<>> receipt() {
        return Receipt<>::init([this] { ++successes; },
                               [this](const std::string& e) {
                                   error = e;
                                   ++errors;
                               });
    }
};

class ConnectManagerTest : public ::testing::TestWithParam<SignalTransport> {
protected:
    void SetUp() override {
        orvi::SdkTimings timings;
        timings.watchdogSeconds = 0.6;
        timings.watchdogTickSeconds = 0.05;
        timings.switchProtocolSeconds = 0.3;
        timings.connectBoundSeconds = 5.0;
        orvi::SdkTimings::set(timings);
        OrviSDK::udp(GetParam() == SignalTransport::Kcp);
        OrviSDK::init(kAppKey, 3);
        manager = std::dynamic_pointer_cast<V3_ConnectManager>(OrviSDKManager::getConnectManager());
        manager->addDelegate(listener);
    }
    void TearDown() override {
        manager->disconnect();
        OrviSDkPluginSignal::sharedInstance().resetForTesting();
        V3_NetManager::sharedInstance().resetForTesting();
        platform::Reachability::shared().clearInjection();
        OrviSDK::resetForTesting();
        orvi::SdkTimings::reset();
    }

    void use(SignalService& service) { OrviSDK::setSingalServerGroupUrl(service.groupUrl()); }
    bool udp() const { return GetParam() == SignalTransport::Kcp; }
    bool connectAndWait(ConnectOutcome& out) {
        manager->connect("user-1", "", out.receipt());
        return runUntil([&] { return out.successes + out.errors > 0; }, 10.0) && out.successes == 1;
    }

    platform::ScopedLogCapture logs;
    std::shared_ptr<V3_ConnectManager> manager;
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_P(ConnectManagerTest, OpensTheSessionAndSubscribes) {
    SignalService service({.candidates = 1});
    use(service);
    ConnectOutcome out;
    ASSERT_TRUE(connectAndWait(out)) << out.error;
    ASSERT_TRUE(runUntil([&] { return listener->connected == 1; }));
    ASSERT_TRUE(manager->isConnect());
    EXPECT_FALSE(manager->isConnecting());
    auto session = manager->getSession();
    auto* server = service.signal(0);
    auto connection = server->latest(GetParam());
    ASSERT_TRUE(connection);
    EXPECT_EQ(session->session_id, connection->sessionId);
    EXPECT_EQ(session->session_token, connection->sessionToken);
    auto subscribes = service.http(0)->requestsTo("/session/subscribe.do");
    if (udp()) {
        EXPECT_TRUE(subscribes.empty());
        auto sent = server->received(connection->id);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0].type, 81);
        auto body = JsonUtils::getDictionaryByJsonString(sent[0].body).value();
        EXPECT_TRUE(std::regex_match(body.at("client_id").get<std::string>(), std::regex("[0-9]{19}")));
        EXPECT_EQ(body.at("organization_cipher"), kAppKey);
        EXPECT_EQ(body.at("use_id"), "user-1");
        EXPECT_EQ(session->client_id, body.at("client_id"));
    } else {
        ASSERT_EQ(subscribes.size(), 1u);
        auto body = subscribes[0].json().value();
        EXPECT_EQ(body.at("session_id"), connection->sessionId);
        EXPECT_EQ(body.at("sdk"), 4);
        EXPECT_EQ(body.at("version_code"), 3);
        EXPECT_FALSE(body.contains("session_token"));
        EXPECT_EQ(subscribes[0].header("content-type"), "application/json");
    }

    // Connected: a second connect is refused and changes nothing, not even the protocol flags
    // when it would have asked for the other protocol.
    ConnectOutcome again;
    OrviSDK::udp(!udp());
    manager->connect("user-1", "", again.receipt());
    ASSERT_TRUE(runUntil([&] { return again.errors == 1; }));
    auto error = JsonUtils::getDictionaryByJsonString(again.error).value();
    EXPECT_EQ(error.at("errorcode"), -51);
    EXPECT_NE(error.at("errormsg").get<std::string>().find("不能重复连接"), std::string::npos);
    EXPECT_TRUE(manager->isConnect());
    EXPECT_EQ(manager->isUDP(), udp());

    // D1: the session token never reaches a log line.
    for (const auto& line : logs.sink().lines())
        EXPECT_EQ(line.text.find(session->session_token), std::string::npos) << line.text;
}

TEST_P(ConnectManagerTest, TwoConnectsBeforeAServerIsChosenBothSucceed) {
    // Only the choice of a server is looked at. With the suite's watchdog (0.6 s without a package
    // ends a link) a loaded machine ended the idle link now and then, and its reconnection was a
    // second connection; here the link has a real client's watchdog.
    auto timings = orvi::SdkTimings::current();
    timings.watchdogSeconds = orvi::SdkTimings{}.watchdogSeconds;
    orvi::SdkTimings::set(timings);
    SignalService service({.candidates = 2});
    use(service);
    ConnectOutcome a, b;
    manager->connect("u", "", a.receipt());
    manager->connect("u", "", b.receipt());
    ASSERT_TRUE(runUntil([&] { return a.successes == 1 && b.successes == 1; }, 10.0));
    EXPECT_EQ(service.group().requestCount(), 1u);
    runUntil([] { return false; }, 0.2);
    std::size_t connections =
        service.signal(0)->connections().size() + service.signal(1)->connections().size();
    EXPECT_EQ(connections, 1u);  // the server-ready step ran once
}

TEST_P(ConnectManagerTest, ChangeServerMovesTheSessionToTheNamedServerOnly) {
    SignalService service({.candidates = 2});
    use(service);
    ConnectOutcome out;
    ASSERT_TRUE(connectAndWait(out));
    const auto first = manager->getSession();
    const std::string other =
        first->server_ip == service.address(0) ? service.address(1) : service.address(0);

    manager->changeServer("");                // no address: ignored
    manager->changeServer(first->server_ip);  // the server in use: nothing to do
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(manager->getSession()->session_id, first->session_id);

    manager->changeServer(other);
    ASSERT_TRUE(runUntil([&] {
        auto session = manager->getSession();
        return session && session->server_ip == other;
    }));
    EXPECT_EQ(V3_NetManager::sharedInstance().socketIp(), other);
    EXPECT_EQ(manager->isUDP(), udp());
}

TEST_P(ConnectManagerTest, NoUdpPortInTheServerListMeansTcpOnly) {
    SignalService service({.candidates = 1, .kcp = false});
    use(service);
    ConnectOutcome out;
    ASSERT_TRUE(connectAndWait(out)) << out.error;
    EXPECT_FALSE(manager->isUDP());
    auto connection = service.signal(0)->latest(SignalTransport::Tcp);
    ASSERT_TRUE(connection);
    EXPECT_EQ(manager->getSession()->session_id, connection->sessionId);
    // A link lost after living past the switching time does not move to UDP either.
    runUntil([] { return false; }, 0.4);
    manager->onSecretConnectStatusChanged(-1);
    ASSERT_TRUE(runUntil([&] { return manager->isConnect(); }, 10.0));
    EXPECT_FALSE(manager->isUDP());
}

TEST_P(ConnectManagerTest, SessionOffDisconnects) {
    SignalService service({.candidates = 1});
    use(service);
    ConnectOutcome out;
    ASSERT_TRUE(connectAndWait(out));
    auto id = service.signal(0)->latest(GetParam())->id;
    service.signal(0)->push(id, 98, std::string_view("{}"));
    ASSERT_TRUE(runUntil([&] { return listener->off == 1; }));
    EXPECT_FALSE(manager->isConnect());
    EXPECT_FALSE(manager->isConnecting());
    EXPECT_FALSE(OrviSDkPluginSignal::sharedInstance().hasClient());
}

TEST_P(ConnectManagerTest, WatchdogEndsASilentSessionAndTheNextServerTakesOver) {
    SignalService service({.candidates = 2});
    use(service);
    ConnectOutcome out;
    ASSERT_TRUE(connectAndWait(out));
    const auto first = manager->getSession()->server_ip;
    const std::size_t i = first == service.address(0) ? 0 : 1;
    service.signal(i)->setSilent(true);
    ASSERT_TRUE(runUntil([&] { return listener->disconnected == 1; }, 5.0));
    ASSERT_TRUE(runUntil([&] { return manager->isConnect(); }, 10.0));
    EXPECT_EQ(manager->getSession()->server_ip, service.address(1 - i));
    EXPECT_EQ(listener->disconnected, 1);  // one outage, one callback
}

TEST_P(ConnectManagerTest, SubscribeReplyAfterDisconnectIsDropped) {
    if (udp()) GTEST_SKIP() << "the subscribe POST is the TCP path";
    SignalService service({.candidates = 1});
    use(service);
    service.http(0)->on("POST", "/session/subscribe.do", [](const orvi::loopback::RecordedRequest&) {
        Reply reply = Reply::json({{"errorcode", 0}});
        reply.delaySeconds = 0.3;
        return reply;
    });
    ConnectOutcome out;
    manager->connect("u", "", out.receipt());
    ASSERT_TRUE(runUntil([&] { return service.http(0)->requestCount() >= 2; }));  // probe and subscribe
    manager->disconnect();
    runUntil([] { return false; }, 0.6);
    EXPECT_FALSE(manager->isConnect());
    EXPECT_EQ(listener->connected, 0);
    EXPECT_EQ(out.successes + out.errors, 0);
}

TEST_P(ConnectManagerTest, RefusedSubscribeReportsTheReplyAndTriesAgain) {
    if (udp()) GTEST_SKIP() << "the subscribe POST is the TCP path";
    auto timings = orvi::SdkTimings::current();
    timings.serverRefetchSeconds = 0.05;
    timings.heartbeatSeconds = 0.1;  // the link stays alive for the watchdog: only the manager may end it
    orvi::SdkTimings::set(timings);
    SignalService service({.candidates = 1});
    use(service);
    service.refuseSubscribes(0, 1);  // its connection stays open: no further session package comes
    ConnectOutcome out;
    manager->connect("u", "", out.receipt());
    ASSERT_TRUE(runUntil([&] { return out.errors == 1; }));
    EXPECT_EQ(out.error, R"({"errorcode":1,"errormsg":"unknown session"})");
    // The attempt ends a moment later and the next one opens a session; the listener hears of it
    // just after the manager counts itself connected.
    ASSERT_TRUE(runUntil([&] { return manager->isConnect() && listener->connected >= 1; }, 5.0));
    EXPECT_FALSE(manager->isConnecting());
    EXPECT_EQ(listener->connected, 1);
    EXPECT_EQ(listener->disconnected, 0);  // no session was lost
    EXPECT_EQ(out.successes, 0);
    EXPECT_EQ(service.http(0)->requestsTo("/session/subscribe.do").size(), 2u);
    EXPECT_EQ(manager->getSession()->session_id, service.signal(0)->latest(GetParam())->sessionId);
}

TEST_P(ConnectManagerTest, ForeignClientIdIsIgnored) {
    if (!udp()) GTEST_SKIP() << "client ids are echoed over UDP";
    SignalService service({.candidates = 1, .sessionOnSubscribe = false});
    use(service);
    auto* server = service.signal(0);
    std::atomic<bool> subscribed{false};
    server->onPackage([&](SignalServer& s, const SignalServer::Connection& c, const SignalFrame& f) {
        if (f.type != 81) return;
        s.push(c.id, 82, s.sessionRecord(c, "1111111111111111111"));  // someone else's
        subscribed = true;
    });
    ConnectOutcome out;
    manager->connect("u", "", out.receipt());
    ASSERT_TRUE(runUntil([&] { return subscribed.load(); }));
    runUntil([] { return false; }, 0.2);
    EXPECT_FALSE(manager->isConnect());
    EXPECT_TRUE(manager->isConnecting());
}

// A server named while the session is still being opened is kept for the session package: the
// session moves there when the server selection holds the address (it answered its probe), and
// stays where it arrived when it does not (a restart would land there again, without end).
TEST_P(ConnectManagerTest, ServerNamedWhileConnectingIsTakenOnceSelectable) {
    if (!udp()) GTEST_SKIP() << "the session package is held back on the UDP path";
    for (const bool namedAnswers : {true, false}) {
        SCOPED_TRACE(namedAnswers ? "the named server answered its probe" : "the named server never answers");
        SignalService service({.candidates = 2, .sessionOnSubscribe = false});
        use(service);
        if (!namedAnswers) service.refuseProbe(1);
        std::mutex mu;
        std::optional<std::pair<std::size_t, SignalServer::Connection>> held;
        std::optional<std::string> heldClientId;
        bool answer = false;
        for (std::size_t i = 0; i < service.count(); ++i) {
            service.signal(i)->onPackage(
                [&, i](SignalServer& s, const SignalServer::Connection& c, const SignalFrame& f) {
                    if (f.type != 81) return;
                    const auto clientId = platform::parseJson(f.body)->at("client_id").get<std::string>();
                    std::lock_guard lock(mu);
                    if (answer) {
                        s.push(c.id, 82, s.sessionRecord(c, clientId));
                    } else {
                        held.emplace(i, c);
                        heldClientId = clientId;
                    }
                });
        }
        ConnectOutcome out;
        manager->connect("u", "", out.receipt());
        ASSERT_TRUE(runUntil([&] {
            std::lock_guard lock(mu);
            return held.has_value();
        }));
        if (namedAnswers) {
            ASSERT_TRUE(runUntil([] { return V3_NetManager::sharedInstance().getIpArr().size() == 2; }));
        }
        const std::size_t first = held->first;
        const std::size_t named = 1 - first;
        manager->changeServer(service.address(named));
        EXPECT_TRUE(manager->isConnecting());
        {
            std::lock_guard lock(mu);
            answer = true;
            service.signal(first)->push(held->second.id, 82,
                                        service.signal(first)->sessionRecord(held->second, *heldClientId));
        }
        const std::size_t expected = namedAnswers ? named : first;
        ASSERT_TRUE(runUntil([&] {
            auto session = manager->getSession();
            return session && session->server_ip == service.address(expected);
        }));
        runUntil([] { return false; }, 0.3);
        EXPECT_EQ(manager->getSession()->server_ip, service.address(expected));
        EXPECT_EQ(service.signal(first)->connections().size(), 1u);
        EXPECT_EQ(service.signal(named)->connections().size(), namedAnswers ? 1u : 0u);

        manager->disconnect();
        OrviSDkPluginSignal::sharedInstance().resetForTesting();
        V3_NetManager::sharedInstance().resetForTesting();
    }
}

TEST_P(ConnectManagerTest, ConnectThatNoCandidateAnswersFailsAfterTheBound) {
    auto timings = orvi::SdkTimings::current();
    timings.connectBoundSeconds = 0.5;
    orvi::SdkTimings::set(timings);
    SignalService service({.candidates = 2});
    use(service);
    service.refuseProbe(0);
    service.refuseProbe(1);
    ConnectOutcome out;
    manager->connect("u", "", out.receipt());
    ASSERT_TRUE(runUntil([&] { return out.errors == 1; }, 5.0));
    EXPECT_EQ(JsonUtils::getDictionaryByJsonString(out.error)->at("errorcode"), -40);
    EXPECT_FALSE(manager->isConnecting());
    EXPECT_EQ(V3_NetManager::sharedInstance().waitingCount(), 0u);
}

// The bound's warning says where the connect tried and why it failed: a server group where nothing
// listens, and candidates that do not answer. The bound runs on the virtual clock and ends only once
// the failure is on record, so a slow fetch or probe under load cannot meet a bound that already ran
// out.
TEST_P(ConnectManagerTest, ConnectBoundNamesTheServerGroupAndTheCause) {
    auto timings = orvi::SdkTimings::current();
    timings.connectBoundSeconds = 0.5;
    orvi::SdkTimings::set(timings);
    orvi::loopback::VirtualClockScope clock;
    const auto failureOnRecord = [] {
        return runUntil([] { return !V3_NetManager::sharedInstance().lastFetchFailure().empty(); }, 5.0);
    };

    const std::string closed = "http://127.0.0.1:9/orvi/signaling/server/select.do";
    OrviSDK::setSingalServerGroupUrl(closed);
    ConnectOutcome out;
    manager->connect("u", "", out.receipt());
    ASSERT_TRUE(failureOnRecord());
    clock.advance(0.5);
    ASSERT_TRUE(runUntil([&] { return out.errors == 1; }, 5.0));
    EXPECT_TRUE(logs.contains("connect fails; the server group " + closed +
                              ": error：Could not connect to the server."));
    // The failed fetch's repetition comes due while nobody waits, and fetches nothing; left pending
    // it would come due together with the next connect's bound.
    clock.advance(timings.serverRefetchSeconds);

    V3_NetManager::sharedInstance().resetForTesting();
    SignalService service({.candidates = 1});
    use(service);
    service.refuseProbe(0);
    ConnectOutcome silent;
    manager->connect("u", "", silent.receipt());
    ASSERT_TRUE(failureOnRecord());
    clock.advance(0.5);
    ASSERT_TRUE(runUntil([&] { return silent.errors == 1; }, 5.0));
    EXPECT_TRUE(logs.contains("the server group " + service.groupUrl() + ": no signalling server answered"));
}

TEST_P(ConnectManagerTest, ReachabilityLossRestartsTheLink) {
    SignalService service({.candidates = 1});
    use(service);
    ConnectOutcome out;
    ASSERT_TRUE(connectAndWait(out));
    const auto firstId = manager->getSession()->session_id;

    // Reachable but a connection required: nothing happens.
    platform::Reachability::shared().inject({.reachable = true, .connectionRequired = true});
    runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(manager->isConnect());
    EXPECT_EQ(listener->disconnected, 0);

    platform::Reachability::shared().inject(platform::ReachabilityFlags::wifi());
    ASSERT_TRUE(runUntil([&] { return listener->disconnected == 1; }));
    ASSERT_TRUE(
        runUntil([&] { return manager->isConnect() && manager->getSession()->session_id != firstId; }, 10.0));
    EXPECT_EQ(listener->disconnected, 1);
}

TEST_P(ConnectManagerTest, KilledServerIsReconnectedByItself) {
    SignalService service({.candidates = 1});
    use(service);
    ConnectOutcome out;
    ASSERT_TRUE(connectAndWait(out));
    const auto start = std::chrono::steady_clock::now();
    service.killSignal(0);
    ASSERT_TRUE(runUntil([&] { return listener->disconnected == 1; }, 5.0));
    service.restartSignal(0);
    ASSERT_TRUE(runUntil([&] { return manager->isConnect(); }, 15.0));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ reconnect ] %s: session back %.3f s after the server was killed\n", udp() ? "KCP" : "TCP",
                seconds);
    EXPECT_EQ(listener->disconnected, 1);
}

// While the socket side is down and the group look-up still answers, attempts back off from the
// floor to the ceiling instead of following each other as fast as the look-up answers, and the
// outage is told in a line when it begins and one when it ends, not in lines per attempt.
TEST_P(ConnectManagerTest, OutageIsRetriedWithBackOffAndFewLogLines) {
    auto timings = orvi::SdkTimings::current();
    timings.reconnectPauseSeconds = 0.05;
    timings.reconnectCeilingSeconds = 0.2;
    orvi::SdkTimings::set(timings);
    SignalService service({.candidates = 1});
    use(service);
    ConnectOutcome out;
    ASSERT_TRUE(connectAndWait(out));
    const std::string lookup = "/orvi/signaling/server/select.do";
    const auto lookupsBefore = service.group().requestsTo(lookup).size();
    logs.sink().clear();

    service.killSignal(0);
    runUntil([] { return false; }, 1.0);  // one second of outage
    const auto attempts = service.group().requestsTo(lookup).size() - lookupsBefore;
    std::size_t lines = 0;
    for (const auto& line : logs.sink().lines()) lines += line.level >= platform::LogLevel::Info ? 1 : 0;
    service.restartSignal(0);
    ASSERT_TRUE(runUntil([&] { return manager->isConnect(); }, 10.0));
    std::printf("[ back-off ] %s: %zu attempts and %zu log lines (info and above) in 1 s of outage\n",
                udp() ? "KCP" : "TCP", attempts, lines);
    // Pauses of 0.05, 0.1, then 0.1–0.2 s: at most about ten attempts (unbounded, hundreds). A UDP
    // client learns of the loss from the watchdog only, so it makes fewer.
    if (!udp()) {
        EXPECT_GE(attempts, 3u);
    }
    EXPECT_LE(attempts, 14u);
    EXPECT_LE(lines, 6u);  // the loss, the look-up's first answer; over UDP the watchdog and the switch
    EXPECT_TRUE(logs.contains("reconnecting every"));
    EXPECT_EQ(listener->disconnected, 1);
}

INSTANTIATE_TEST_SUITE_P(Transports, ConnectManagerTest,
                         ::testing::Values(SignalTransport::Tcp, SignalTransport::Kcp),
                         [](const auto& info) { return info.param == SignalTransport::Tcp ? "Tcp" : "Kcp"; });

// The switching rule, driven through the link owner's status reports.
class SwitchingTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvi::SdkTimings timings;
        timings.switchProtocolSeconds = 3.0;
        orvi::SdkTimings::set(timings);
        OrviSDK::udp(true);
        OrviSDK::init(kAppKey, 3);
        manager = std::dynamic_pointer_cast<V3_ConnectManager>(OrviSDKManager::getConnectManager());
    }
    void TearDown() override {
        manager->disconnect();
        OrviSDkPluginSignal::sharedInstance().resetForTesting();
        V3_NetManager::sharedInstance().resetForTesting();
        OrviSDK::resetForTesting();
        orvi::SdkTimings::reset();
    }
    std::shared_ptr<V3_ConnectManager> manager;
};

TEST_F(SwitchingTest, LongLivedLinksSwitchProtocolShortOnesKeepIt) {
    SignalService service({.candidates = 3});
    OrviSDK::setSingalServerGroupUrl(service.groupUrl());
    orvi::loopback::VirtualClockScope clock;
    manager->connect("u", "", nullptr);
    ASSERT_TRUE(runUntil([&] { return manager->isConnect(); }, 10.0));
    EXPECT_TRUE(manager->isUDP());
    clock.advance(10.0);  // lived 10 s: the other protocol
    manager->onSecretConnectStatusChanged(-1);
    EXPECT_FALSE(manager->isUDP());
    // The next attempt waits out the back-off, on the virtual clock.
    ASSERT_TRUE(runUntil(
        [&] {
            clock.advance(0.05);
            return manager->isConnect();
        },
        10.0));
    EXPECT_EQ(service.http(0)->requestsTo("/session/subscribe.do").size() +
                  service.http(1)->requestsTo("/session/subscribe.do").size() +
                  service.http(2)->requestsTo("/session/subscribe.do").size(),
              1u);       // the TCP session subscribed over HTTP
    clock.advance(2.0);  // lived 2 s: the same protocol
    manager->onSecretConnectStatusChanged(-1);
    EXPECT_FALSE(manager->isUDP());
}

// A UDP socket on every loopback address that takes datagrams and never answers.
struct MuteUdpPort : orvi::test::BoundUdpSocket {
    MuteUdpPort() : BoundUdpSocket(INADDR_ANY) {}
};

// A UDP link that fails before any session has come up moves the next attempt to TCP, whether
// the UDP client cannot dial at all (statuses -2, then -1, and never 0) or dials a KCP endpoint
// that never answers (0 at once, then the watchdog's -1 after 14 s of silence).
struct UdpFailure {
    const char* name;
    bool dialable;  // false: the announced UDP port cannot be dialled
};

class UdpFallbackTest : public SwitchingTest, public ::testing::WithParamInterface<UdpFailure> {};

TEST_P(UdpFallbackTest, UdpLinkThatNeverComesUpMovesToTcp) {
    auto timings = orvi::SdkTimings::current();
    timings.serverRefetchSeconds = 0.05;
    orvi::SdkTimings::set(timings);
    MuteUdpPort mute;
    ASSERT_GT(mute.port(), 0);
    SignalService service({.candidates = 2});
    auto reply = service.groupReply();
    reply["udp_socket_port"] = GetParam().dialable ? mute.port() : 70000;
    service.setGroupReply(Reply::json(reply));
    OrviSDK::setSingalServerGroupUrl(service.groupUrl());
    orvi::loopback::VirtualClockScope clock;

    manager->connect("u", "", nullptr);
    if (GetParam().dialable) {
        auto& link = OrviSDkPluginSignal::sharedInstance();
        ASSERT_TRUE(runUntil([&] { return link.hasWatchdog(); }));  // the UDP client reported 0
        clock.advance(13.0);
        runUntil([] { return false; }, 0.2);
        EXPECT_TRUE(manager->isUDP());  // not lost yet
        EXPECT_FALSE(manager->isConnect());
        clock.advance(1.5);
    }
    ASSERT_TRUE(runUntil([&] { return !manager->isUDP(); }));
    ASSERT_TRUE(runUntil(
        [&] {
            clock.advance(0.05);  // the back-off between attempts
            return manager->isConnect();
        },
        10.0));
    const std::size_t i = manager->getSession()->server_ip == service.address(0) ? 0 : 1;
    EXPECT_TRUE(service.signal(i)->latest(SignalTransport::Tcp));
    EXPECT_EQ(service.http(i)->requestsTo("/session/subscribe.do").size(), 1u);  // subscribed over TCP
}

INSTANTIATE_TEST_SUITE_P(Failures, UdpFallbackTest,
                         ::testing::Values(UdpFailure{"PortThatCannotBeDialled", false},
                                           UdpFailure{"EndpointThatNeverAnswers", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(OVReachability, FlagsMapToStatuses) {
    struct Case {
        platform::ReachabilityFlags flags;
        int status;
    };
    const Case cases[] = {
        {platform::ReachabilityFlags::none(), 0},    {platform::ReachabilityFlags::wifi(), 1},
        {platform::ReachabilityFlags::wwan(), 2},    {{.reachable = true, .connectionRequired = true}, 0},
        {{.reachable = false, .cellular = true}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(OVReachability::networkStatusForFlags(c.flags), c.status);
    auto watcher = OVReachability::reachabilityForInternetConnection();
    platform::Reachability::shared().inject({.reachable = true, .connectionRequired = true});
    EXPECT_EQ(watcher->currentReachabilityStatus(), 0);
    EXPECT_TRUE(watcher->connectionRequired());
    EXPECT_TRUE(watcher->isReachable());
    platform::Reachability::shared().clearInjection();
}

}  // namespace
