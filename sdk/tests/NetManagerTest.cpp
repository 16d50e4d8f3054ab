// Signalling server selection: the private/public split, probes with an injected prober (no
// traffic beyond loopback), and the whole selection against the loopback signalling service whose
// candidates are 127.0.0.2, 127.0.0.3 … on one port.
#include "platform/core/Clock.h"
#include "sdk/OrviSDK.h"
#include "sdk/SdkTimings.h"
#include "sdk/v3/manager/V3_NetManager.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"
#include "testing/loopback/SignalService.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using orvi::loopback::HttpServer;
using orvi::loopback::Reply;
using orvi::loopback::runUntil;
using orvi::loopback::SignalService;

TEST(ServerSplit, PrivateAndPublicCandidates) {
    const platform::Json servers = {"10.0.0.5",    "203.0.113.7", "172.32.0.1",  nullptr,
                                    "192.169.0.1", "172.16.0.1",  "192.168.1.1", 7};
    EXPECT_EQ(V3_NetManager::getCurrentIntranetIpArr(servers),
              (std::vector<std::string>{"10.0.0.5", "172.16.0.1", "192.168.1.1"}));
    EXPECT_EQ(V3_NetManager::getCurrentInternetIpArr(servers),
              (std::vector<std::string>{"203.0.113.7", "172.32.0.1", "192.169.0.1"}));
    EXPECT_TRUE(V3_NetManager::getCurrentIntranetIpArr(platform::Json::object()).empty());
}

class NetManagerTest : public ::testing::Test {
protected:
    void TearDown() override {
        net.resetForTesting();
        OrviSDK::resetForTesting();
        orvi::SdkTimings::reset();
    }

    // A delegate that counts its calls.
    std::shared_ptr<V3_LoadServerDelegate> counter(std::atomic<int>& calls) {
        return V3_LoadServerDelegate::init([&calls] { ++calls; });
    }

    V3_NetManager& net = V3_NetManager::sharedInstance();
};

// Probes answered by a script: no probe leaves the machine.
struct ScriptedProber {
    struct Probe {
        std::string url;
        double timeout;
    };
    std::mutex mu;
    std::vector<Probe> probes;
    std::map<std::string, bool> answers;  // host → answers

    V3_NetManager::Prober prober() {
        return [this](const std::string& url, double timeout, std::function<void(bool)> done) {
            bool ok = false;
            {
                std::lock_guard lock(mu);
                probes.push_back({url, timeout});
                for (auto& [host, answer] : answers) {
                    if (url.find("//" + host + ":") != std::string::npos) ok = answer;
                }
            }
            done(ok);
        };
    }
    std::vector<Probe> all() {
        std::lock_guard lock(mu);
        return probes;
    }
};

// Probes held until the test answers them, so the order of the answers is the test's, not the
// scheduler's. Once `answerAll` is set, later probes answer at once.
struct GatedProber {
    std::mutex mu;
    std::vector<std::pair<std::string, std::function<void(bool)>>> pending;
    bool answerAll = false;

    V3_NetManager::Prober prober() {
        return [this](const std::string& url, double, std::function<void(bool)> done) {
            {
                std::lock_guard lock(mu);
                if (!answerAll) {
                    pending.emplace_back(url, std::move(done));
                    return;
                }
            }
            done(true);
        };
    }
    std::size_t waiting() {
        std::lock_guard lock(mu);
        return pending.size();
    }
    // Answers the held probe of `host`; false when none is held.
    bool answer(const std::string& host) {
        std::function<void(bool)> done;
        {
            std::lock_guard lock(mu);
            auto it = std::ranges::find_if(
                pending, [&](const auto& p) { return p.first.find("//" + host + ":") != std::string::npos; });
            if (it == pending.end()) return false;
            done = std::move(it->second);
            pending.erase(it);
        }
        done(true);
        return true;
    }
    void answerTheRest() {
        std::vector<std::function<void(bool)>> rest;
        {
            std::lock_guard lock(mu);
            answerAll = true;
            for (auto& p : pending) rest.push_back(std::move(p.second));
            pending.clear();
        }
        for (auto& done : rest) done(true);
    }
};

TEST_F(NetManagerTest, PrivateProbesUseTheShortTimeOutAndPortsFollowTheReply) {
    HttpServer group;
    group.on("GET", "/g",
             Reply::json({{"http_port", 8080},
                          {"tcp_socket_port", 0},
                          {"socket_port", 7000},
                          {"udp_socket_port", 7001},
                          {"server", {"10.0.0.5", "203.0.113.7"}}}));
    OrviSDK::setSingalServerGroupUrl(group.url("/g"));
    ScriptedProber script;
    script.answers = {{"10.0.0.5", true}, {"203.0.113.7", false}};
    net.setProberForTesting(script.prober());

    std::atomic<int> calls{0};
    net.loadServer(counter(calls));
    ASSERT_TRUE(runUntil([&] { return calls == 1 && script.all().size() == 2; }));
    EXPECT_EQ(net.socketIp(), "10.0.0.5");
    EXPECT_EQ(net.httpIp(), "10.0.0.5");
    EXPECT_EQ(net.httpPort(), 8080);
    EXPECT_EQ(net.tcpSocketPort(), 7000);
    EXPECT_EQ(net.udpSocketPort(), 7001);
    std::map<std::string, double> timeouts;
    for (auto& p : script.all()) timeouts[p.url] = p.timeout;
    EXPECT_EQ(timeouts.at("http://10.0.0.5:8080/assist/ok.do"), 0.5);
    EXPECT_EQ(timeouts.at("http://203.0.113.7:8080/assist/ok.do"), 1.0);
    runUntil([] { return false; }, 0.05);
    EXPECT_EQ(net.getIpArr(), std::vector<std::string>{"10.0.0.5"});  // the refused one is not listed
}

TEST_F(NetManagerTest, AnswersOrderTheListAndTheFirstChooses) {
    SignalService service({.candidates = 3});
    OrviSDK::setSingalServerGroupUrl(service.groupUrl());
    auto timings = orvi::SdkTimings::current();
    timings.publicProbeSeconds = timings.privateProbeSeconds = 4.0;  // room for wide gaps on a loaded machine
    orvi::SdkTimings::set(timings);
    service.delayProbe(0, 1.2);
    service.delayProbe(2, 0.6);  // answers: .3 first, then .4, then .2

    std::atomic<int> calls{0};
    net.loadServer(counter(calls));
    ASSERT_TRUE(runUntil([&] { return net.getIpArr().size() == 3; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(net.socketIp(), service.address(1));
    EXPECT_EQ(net.getIpArr(),
              (std::vector<std::string>{service.address(0), service.address(2), service.address(1)}));
    EXPECT_EQ(net.httpPort(), service.httpPort());
    EXPECT_EQ(net.tcpSocketPort(), service.tcpPort());
}

TEST_F(NetManagerTest, RefusedAndSilentCandidates) {
    SignalService service({.candidates = 2});
    OrviSDK::setSingalServerGroupUrl(service.groupUrl());
    service.refuseProbe(0);
    std::atomic<int> calls{0};
    net.loadServer(counter(calls));
    ASSERT_TRUE(runUntil([&] { return calls == 1; }));
    EXPECT_EQ(net.socketIp(), service.address(1));

    // Every candidate refuses: nothing is chosen; the list is fetched again a second later.
    net.resetForTesting();
    service.refuseProbe(1);
    orvi::loopback::VirtualClockScope clock;
    std::atomic<int> waiting{0};
    net.loadServer(counter(waiting));
    // The failure goes on record, and the repetition on the clock, when the last probe is refused.
    ASSERT_TRUE(runUntil([&] { return !net.lastFetchFailure().empty(); }));
    EXPECT_EQ(waiting, 0);
    EXPECT_FALSE(net.socketIp());
    EXPECT_EQ(net.waitingCount(), 1u);
    EXPECT_EQ(service.group().requestCount(), 2u);
    clock.advance(1.0);
    ASSERT_TRUE(runUntil([&] { return service.group().requestCount() == 3; }));
}

TEST_F(NetManagerTest, BadGroupRepliesAreFetchedAgainAfterOneSecondAndTheDelegateIsToldOnce) {
    SignalService service({.candidates = 1});
    OrviSDK::setSingalServerGroupUrl(service.groupUrl());
    orvi::loopback::VirtualClockScope clock;
    const Reply bad[] = {Reply::text("<html>502</html>", "text/html", 502), Reply::text(""),
                         Reply::json(platform::Json::array()), Reply::json({{"errorcode", 5}})};
    std::atomic<int> calls{0};
    auto delegate = counter(calls);
    std::size_t expected = 0;
    for (const auto& reply : bad) {
        service.setGroupReply(reply);
        if (expected == 0) {
            net.loadServer(delegate);
            net.loadServer(delegate);  // a second call during the fetch queues nothing more
        } else {
            // Just to the repetition's due time: its reply may be handled before this advance
            // returns (it comes on the transfer's thread), and the next repetition counts from then.
            clock.advance(0.1);
        }
        ++expected;
        ASSERT_TRUE(runUntil([&] { return service.group().requestCount() == expected && !net.isLoading(); }));
        clock.advance(0.9);
        EXPECT_EQ(service.group().requestCount(), expected);  // not before the second is over
    }
    service.setGroupReply(Reply::json(service.groupReply()));
    clock.advance(1.0);
    ASSERT_TRUE(runUntil([&] { return calls > 0; }));
    runUntil([] { return false; }, 0.1);
    EXPECT_EQ(calls, 1);  // once, not once per failed fetch
    EXPECT_EQ(service.group().requestCount(), expected + 1);
}

TEST_F(NetManagerTest, RemoveIpAndSetIp) {
    SignalService service({.candidates = 3});
    OrviSDK::setSingalServerGroupUrl(service.groupUrl());
    GatedProber gate;
    net.setProberForTesting(gate.prober());
    std::atomic<int> calls{0};
    auto delegate = counter(calls);
    net.loadServer(delegate);
    const auto a = service.address(0), b = service.address(1), c = service.address(2);
    ASSERT_TRUE(runUntil([&] { return gate.waiting() == 3; }));
    // Answers in the order a, b, c: each is listed before the next answers.
    for (const auto& host : {a, b, c}) {
        const auto listed = net.getIpArr().size();
        ASSERT_TRUE(gate.answer(host)) << host;
        ASSERT_TRUE(runUntil([&] { return net.getIpArr().size() == listed + 1; }));
    }
    gate.answerTheRest();
    ASSERT_EQ(net.socketIp(), a);
    ASSERT_EQ(net.getIpArr(), (std::vector<std::string>{c, b, a}));

    net.setIp("127.0.0.99");  // not answered: no change
    EXPECT_EQ(net.socketIp(), a);
    net.removeIp(b, delegate);  // not the chosen one
    EXPECT_EQ(net.socketIp(), a);
    EXPECT_EQ(calls, 2);
    net.removeIp(a, delegate);  // the chosen one: the first entry left
    EXPECT_EQ(net.socketIp(), c);
    EXPECT_EQ(calls, 3);
    net.setIp(c);
    net.removeIp(c, delegate);  // the last one: a new fetch
    EXPECT_FALSE(net.socketIp());
    ASSERT_TRUE(runUntil([&] { return calls == 4; }));
    EXPECT_EQ(service.group().requestCount(), 2u);
}

TEST_F(NetManagerTest, SocketPortStandsInForTcpAndAKnownAddressAnswersAtOnce) {
    SignalService service({.candidates = 1, .kcp = false, .tcpPortInReply = false});
    OrviSDK::setSingalServerGroupUrl(service.groupUrl());
    std::atomic<int> calls{0};
    net.loadServer(counter(calls));
    ASSERT_TRUE(runUntil([&] { return calls == 1; }));
    EXPECT_EQ(net.tcpSocketPort(), service.tcpPort());  // from socket_port
    EXPECT_EQ(net.udpSocketPort(), 0);
    net.loadServer(counter(calls));  // known: at once, on this thread
    EXPECT_EQ(calls, 2);
}

}  // namespace
