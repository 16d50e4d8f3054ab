#include "platform/core/SkippingClock.h"

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/net/UrlSession.h"
#include "testing/loopback/HttpServer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace platform;

namespace {

double skipRealNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

UrlRequest skipGet(std::string url) {
    UrlRequest request;
    request.url = std::move(url);
    return request;
}

// Clock time and real time that pass during `wait`.
template <class F>
std::pair<double, double> skipElapsed(F&& wait) {
    const double clockStart = Clock::shared().monotonic();
    const double realStart = skipRealNow();
    wait();
    return {Clock::shared().monotonic() - clockStart, skipRealNow() - realStart};
}

}  // namespace

TEST(SkippingClock, TimersFireInOrderAtTheirTimesWhileTheWaitIsSkipped) {
    SkippingClock clock(true);
    const double start = Clock::shared().monotonic();
    std::vector<std::pair<int, double>> fired;
    for (auto [delay, name] : {std::pair{1.7, 3}, {0.3, 1}, {1.2, 2}, {9.0, 4}}) {
        Clock::shared().schedule(delay, nullptr,
                                 [&fired, name] { fired.emplace_back(name, Clock::shared().monotonic()); });
    }
    // The main loop's own wait goes through the clock (what a test's settle does).
    auto [moved, real] = skipElapsed([] { RunLoop::main().runFor(10); });
    EXPECT_NEAR(moved, 10, 1e-6);
    EXPECT_LT(real, 5) << "only timers were left: the wait is skipped";
    ASSERT_EQ(fired.size(), 4u);
    const double at[] = {0.3, 1.2, 1.7, 9.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fired[i].first, i + 1);
        EXPECT_NEAR(fired[i].second - start, at[i], 1e-6);
    }
}

TEST(SkippingClock, RealWorkKeepsRealTime) {
    orvi::loopback::HttpServer server;
    orvi::loopback::Reply slow = orvi::loopback::Reply::text("late");
    slow.delaySeconds = 0.6;
    server.on("GET", "/slow", slow);
    auto session = UrlSession::create();
    SkippingClock clock(true);

    // A wait for a reply lasts as long as the transfer, and the clock moves no faster meanwhile.
    std::optional<std::string> body;
    session->start(skipGet(server.url("/slow")), DispatchQueue::main(),
                   [&](UrlResult r) { body = r ? r.value().body : "failed"; });
    EXPECT_EQ(RealWork::transfers(), 1);
    auto [moved, real] =
        skipElapsed([&] { EXPECT_TRUE(RunLoop::main().runUntil([&] { return body.has_value(); }, 5)); });
    EXPECT_EQ(body, "late");
    EXPECT_GE(real, 0.55);
    EXPECT_LE(moved, real + 0.1) << "the clock ran ahead of a transfer in flight";
    EXPECT_EQ(RealWork::transfers(), 0);

    // A settle spanning a transfer in flight takes its time in real time too.
    session->start(skipGet(server.url("/slow")), DispatchQueue::main(), [](UrlResult) {});
    std::tie(moved, real) = skipElapsed([] { RunLoop::main().runFor(0.3); });
    EXPECT_NEAR(moved, 0.3, 1e-6);
    EXPECT_GE(real, 0.28);

    // So does a job on the pool, and what it posts to the main loop comes at the clock time it
    // would have without the clock.
    ASSERT_TRUE(RunLoop::main().runUntil([] { return RealWork::transfers() == 0; }, 5));
    std::optional<double> postedAt;
    const double start = Clock::shared().monotonic();
    DispatchQueue::global()->async([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        dispatchMain([&] { postedAt = Clock::shared().monotonic() - start; });
    });
    RunLoop::main().runFor(2);
    ASSERT_TRUE(postedAt);
    EXPECT_LT(*postedAt, 0.3 + 0.2);
}

TEST(SkippingClock, ATestThatSwitchesTheClockDrivesItFromThenOn) {
    SkippingClock clock(true);
    EXPECT_TRUE(SkippingClock::pacing() == &clock);
    Clock::shared().useVirtual(1'000'000);
    EXPECT_FALSE(clock.hasClock());
    EXPECT_EQ(SkippingClock::pacing(), nullptr);
    // The main loop's waits are as without the clock: runUntil moves no virtual time, runFor
    // advances it at once.
    bool fired = false;
    Clock::shared().schedule(0.05, nullptr, [&] { fired = true; });
    auto [moved, real] = skipElapsed([] { RunLoop::main().runUntil([] { return false; }, 0.1); });
    EXPECT_EQ(moved, 0);
    EXPECT_GE(real, 0.1);
    EXPECT_FALSE(fired);
    Clock::shared().advance(0.05);
    EXPECT_TRUE(fired);
    Clock::shared().useReal();
}
