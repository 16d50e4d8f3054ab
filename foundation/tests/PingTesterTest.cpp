// The ping tester: cadence, time-outs and replies on the virtual clock with a scripted echo object;
// resolution failures through the real echo object with an injected resolver; real ICMP echo to
// 127.0.0.1 and ::1.
#include "foundation/device/OVPingTester.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/net/HostResolver.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::PingError;

// Tests the ping tester with a scripted echo object on a virtual clock, with the real echo object
// and chosen resolvers, and with real loopback echo. Once the echo object reports the host as
// resolved, a timer starts; each tick sends a request, and a reply, time-out or failure ends in
// the tester's block, which stores it here. Failures carry -1 as their time. The echo factory is
// shared by the whole process, so the tests that replace it set it back to nullptr.
struct Result {
    float ms;
    std::optional<PingError> error;
};

// An echo object the test drives: it reports sends at once and replies when told.
class ScriptedEcho : public platform::IcmpPing {
public:
    // Starting is only counted. The test calls resolved() itself, which lets it choose how long
    // resolution takes.
    void start() override { ++starts; }
    void stop() override { ++stops; }
    // A sequence number is used up and recorded even if the send fails. The delegate hears of the
    // result inside this call, before sendPing returns to the tester.
    void sendPing() override {
        const uint16_t seq = next++;
        sent.push_back(seq);
        auto d = delegate();
        if (!d) return;
        if (failSends) {
            d->simplePingDidFailToSendPacket(seq, {"NSPOSIXErrorDomain", 101, "Network is unreachable"});
        } else {
            d->simplePingDidSendPacket(seq);
        }
    }
    // Unlike sendPing, this and reply() use the delegate unchecked, so call them only while a
    // tester is attached.
    void resolved() { delegate()->simplePingDidStart("127.0.0.1"); }
    void reply(uint16_t seq) { delegate()->simplePingDidReceiveReply(seq); }

    int starts = 0, stops = 0;
    uint16_t next = 0;
    bool failSends = false;
    std::vector<uint16_t> sent;
};

class PingTesterScripted : public orvi::loopback::VirtualClockTest {
protected:
    void SetUp() override {
        // The base class goes first so that the tester is created with the virtual clock already
        // in place.
        VirtualClockTest::SetUp();
        // Has to be installed before the tester is created: a test sets failSends through echo
        // before startPing, so echo must exist by then.
        OVPingTester::setEchoFactory([this](const std::string&) {
            echo = std::make_shared<ScriptedEcho>();
            return echo;
        });
        tester = OVPingTester::initWithHostName("www.example.com");
        tester->pingTesterBlock = [this](float ms, const std::optional<PingError>& e) {
            results.push_back({ms, e});
        };
    }
    void TearDown() override {
        tester->stopPing();
        tester.reset();
        // The factory captures this fixture and must not outlive it.
        OVPingTester::setEchoFactory(nullptr);
        VirtualClockTest::TearDown();
    }
    // Counts only error code 111, the time-out; send failures carry 101 and are left out.
    size_t timeouts() const {
        size_t n = 0;
        for (const auto& r : results) n += r.error && r.error->code == 111 ? 1 : 0;
        return n;
    }

    std::shared_ptr<ScriptedEcho> echo;
    std::shared_ptr<OVPingTester> tester;
    std::vector<Result> results;
};

TEST_F(PingTesterScripted, OneRequestASecondEachMeasuredFromItsOwnSend) {
    tester->startPing();
    EXPECT_EQ(echo->starts, 1);
    advance(5);
    EXPECT_TRUE(echo->sent.empty()) << "nothing goes out before the host resolved";

    echo->resolved();
    // The first request leaves a full interval after resolution, not at once: nothing at 0.999 s,
    // one request at 1.000 s.
    advance(0.999);
    EXPECT_TRUE(echo->sent.empty());
    advance(0.001);
    ASSERT_EQ(echo->sent.size(), 1u);
    advance(0.25);
    echo->reply(0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NEAR(results[0].ms, 250.0, 0.5);
    EXPECT_FALSE(results[0].error);

    // Request 1 goes out 1 s after request 0, request 2 a second later; the reply to 1 arrives
    // 0.3 s after request 2 left and is measured from request 1's own send.
    advance(0.75);
    // Counted from resolution, request 1 left at 2 s and this step brings request 2 at 3 s. The
    // reply to 1 then comes at 3.3 s, hence 1300 ms; measured from the latest send it would be 300
    // ms.
    advance(1.0);
    ASSERT_EQ(echo->sent.size(), 3u);
    advance(0.3);
    echo->reply(1);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_NEAR(results[1].ms, 1300.0, 0.5);

    // Request 2 is never answered: one time-out report 1.5 s after its send, then its late reply
    // is ignored.
    advance(1.15);
    // The clock is at 4.45 s and request 2, sent at 3 s, is 1.45 s old. The next 0.05 s brings it
    // to exactly 1.5 s.
    EXPECT_EQ(timeouts(), 0u);
    advance(0.05);
    EXPECT_EQ(timeouts(), 1u);
    EXPECT_EQ(results.back().ms, -1.0f);
    EXPECT_EQ(results.back().error->domain, "NSURLErrorDomain");
    const size_t before = results.size();
    // The request was dropped when it timed out, so its number no longer matches anything pending.
    echo->reply(2);
    EXPECT_EQ(results.size(), before);
    EXPECT_LE(tester->pingItems().size(), 2u) << "with a 1.5 s time-out at most two requests are pending";
}

TEST_F(PingTesterScripted, StopIsIdempotentAndOneTimerAtMost) {
    tester->startPing();
    echo->resolved();
    auto timer = tester->timer();
    ASSERT_TRUE(timer && timer->isValid());
    tester->actionTimer();
    EXPECT_EQ(tester->timer(), timer) << "a running timer is left alone";
    advance(2.0);
    // Two seconds give two sends; a second timer started by actionTimer would have doubled that.
    EXPECT_EQ(echo->sent.size(), 2u);

    tester->stopPing();
    tester->stopPing();
    EXPECT_FALSE(tester->timer());
    // The copy taken earlier shows that the timer itself was cancelled, not merely let go by the
    // tester.
    EXPECT_FALSE(timer->isValid());
    EXPECT_GE(echo->stops, 1);
    advance(5.0);
    EXPECT_EQ(echo->sent.size(), 2u);
}

TEST_F(PingTesterScripted, SendFailuresReportEverySecond) {
    echo->failSends = true;
    tester->startPing();
    echo->resolved();
    advance(3.0);
    // Ticks at 1, 2 and 3 s each report at once, without waiting for the 1.5 s time-out.
    ASSERT_EQ(results.size(), 3u);
    for (const auto& r : results) {
        EXPECT_EQ(r.ms, -1.0f);
        EXPECT_EQ(r.error->code, 101);
    }
    // A failed request does not stay pending, so it cannot be reported a second time as a
    // time-out.
    EXPECT_TRUE(tester->pingItems().empty());
}

// Writes into the caller's list, which the block shares, so the entries show who was called first.
// The list must outlive this object.
class OrderDelegate : public OVPingTesterDelegate {
public:
    explicit OrderDelegate(std::vector<std::string>& order) : order_(order) {}
    void didPingSucccessWithTime(float, const std::optional<PingError>&) override {
        order_.push_back("delegate");
    }

private:
    std::vector<std::string>& order_;
};

TEST_F(PingTesterScripted, DelegateBeforeBlockAndNeitherNeeded) {
    std::vector<std::string> order;
    auto delegate = std::make_shared<OrderDelegate>(order);
    tester->delegate = delegate;
    tester->pingTesterBlock = [&order](float, const std::optional<PingError>&) { order.push_back("block"); };
    tester->startPing();
    echo->resolved();
    advance(1.0);
    echo->reply(0);
    EXPECT_EQ(order, (std::vector<std::string>{"delegate", "block"}));

    // With both listeners gone, replies and time-outs must still be handled, and the list stays at
    // two entries.
    tester->delegate.reset();
    tester->pingTesterBlock = nullptr;
    advance(1.0);
    echo->reply(1);
    advance(3.0);  // time-outs with nobody listening
    EXPECT_EQ(order.size(), 2u);
}

// Resolution failures: one report, no timer.
TEST(PingTesterResolution, UnresolvableHostFailsOnceWithoutTimer) {
    struct Case {
        const char* host;
        platform::PingResolver resolver;
    };
    // Three ways to end up without an address: the resolver returns an error, the system resolver
    // does not know the name, or the lookup succeeds with an empty list.
    Case cases[] = {
        {"host.invalid",
         [](const std::string&,
            platform::PingAddressStyle) -> platform::Result<std::vector<std::string>, PingError> {
             return platform::makeErr(PingError{"kCFErrorDomainCFNetwork", 2, "no such host"});
         }},
        {"nowhere.example",
         platform::systemPingResolver()},  // unknown in the test process's loopback-only mode
        {"empty.example",
         [](const std::string&, platform::PingAddressStyle)
             -> platform::Result<std::vector<std::string>, PingError> { return std::vector<std::string>{}; }},
    };
    for (auto& c : cases) {
        // The factory holds a reference to the current row, so it is replaced on each pass and
        // cleared after the loop.
        OVPingTester::setEchoFactory([&c](const std::string& host) {
            return platform::makeIcmpPing(host, platform::PingAddressStyle::Any, c.resolver);
        });
        auto tester = OVPingTester::initWithHostName(c.host);
        std::vector<Result> results;
        tester->pingTesterBlock = [&results](float ms, const std::optional<PingError>& e) {
            results.push_back({ms, e});
        };
        tester->startPing();
        ASSERT_TRUE(orvi::loopback::runUntil([&] { return !results.empty(); })) << c.host;
        // Running on for a moment gives a second, unwanted report time to show up.
        platform::RunLoop::main().runFor(0.1);
        EXPECT_EQ(results.size(), 1u) << c.host;
        EXPECT_EQ(results[0].ms, -1.0f);
        // The empty list is no resolver error, yet it must be reported in the same domain as one.
        EXPECT_EQ(results[0].error->domain, "kCFErrorDomainCFNetwork");
        EXPECT_FALSE(tester->timer()) << c.host;
        tester->stopPing();
    }
    OVPingTester::setEchoFactory(nullptr);
}

// Real ICMP echo over IPv4 and IPv6 (tests run as root: raw sockets).
class PingTesterLoopback : public ::testing::TestWithParam<const char*> {};

TEST_P(PingTesterLoopback, RepliesAreMeasured) {
    orvi::SamplerTimings fast;
    // At 0.05 s between requests, three replies need about 0.15 s instead of 3 s.
    fast.pingIntervalSeconds = 0.05;
    // The timings are read when the tester is created, so they are set just before that and put
    // back right after, leaving other tests with the defaults.
    orvi::SamplerTimings::set(fast);
    auto tester = OVPingTester::initWithHostName(GetParam());
    orvi::SamplerTimings::reset();  // the tester keeps its copy
    std::vector<Result> results;
    tester->pingTesterBlock = [&results](float ms, const std::optional<PingError>& e) {
        results.push_back({ms, e});
    };
    tester->startPing();
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return results.size() >= 3; }, 10.0));
    tester->stopPing();
    tester->stopPing();
    for (const auto& r : results) {
        // The streamed text is evaluated only when the check fails, which is when an error exists,
        // so the empty optional is not dereferenced.
        EXPECT_FALSE(r.error) << r.error->description;
        EXPECT_GE(r.ms, 0.0f);
        EXPECT_LT(r.ms, 1000.0f);
    }
    const size_t stoppedAt = results.size();
    // 0.2 s spans four intervals, enough for a timer that was still running to add results.
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(results.size(), stoppedAt) << "nothing is sent after stop";
}

// Each address becomes a test of its own, so an IPv6 failure shows separately from an IPv4 one.
INSTANTIATE_TEST_SUITE_P(Hosts, PingTesterLoopback, ::testing::Values("127.0.0.1", "::1"));

}  // namespace
