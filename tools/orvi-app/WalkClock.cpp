#include "tools/orvi-app/WalkClock.h"

#include "platform/av/Player.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <chrono>
#include <curl/curl.h>
#include <mutex>
#include <unordered_set>

// ---- Transfers in flight --------------------------------------------------------------------
// Every transfer of the platform's URL sessions is added to a libcurl multi handle and removed
// from it when it ends; the host's link wraps the two calls (--wrap, CMakeLists.txt) to keep the
// set of handles in between.

namespace {

std::mutex& transfersMutex() {
    static std::mutex mu;
    return mu;
}

std::unordered_set<CURL*>& transfers() {
    static std::unordered_set<CURL*> handles;
    return handles;
}

}  // namespace

extern "C" {
CURLMcode __real_curl_multi_add_handle(CURLM* multi, CURL* easy);
CURLMcode __real_curl_multi_remove_handle(CURLM* multi, CURL* easy);

CURLMcode __wrap_curl_multi_add_handle(CURLM* multi, CURL* easy) {
    const CURLMcode rc = __real_curl_multi_add_handle(multi, easy);
    if (rc == CURLM_OK) {
        std::lock_guard lock(transfersMutex());
        transfers().insert(easy);
    }
    return rc;
}

CURLMcode __wrap_curl_multi_remove_handle(CURLM* multi, CURL* easy) {
    {
        std::lock_guard lock(transfersMutex());
        transfers().erase(easy);
    }
    return __real_curl_multi_remove_handle(multi, easy);
}
}

namespace orvi::app {

int transfersInFlight() {
    std::lock_guard lock(transfersMutex());
    return static_cast<int>(transfers().size());
}

namespace {

// Walk time a step moves when only timers are left: small enough that what a timer posts to the
// main loop runs close to when it would have.
constexpr double kStep = 0.05;
// Real time the main loop waits for work from other threads before such a step, and the slice it
// runs while something real is under way.
constexpr double kQuiet = 0.002;
constexpr double kBusySlice = 0.005;
// Real time a settle goes on past its walk time while transfers are in flight.
constexpr double kSettleTransfers = 5;
constexpr double kTolerance = 1e-9;

double realNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool layerPlays(const platform::Layer& layer) {
    if (auto* video = dynamic_cast<const platform::PlayerLayer*>(&layer)) {
        if (auto player = video->player(); player && player->rate() != 0) return true;
    }
    return std::ranges::any_of(layer.sublayers(), [](const auto& sub) { return layerPlays(*sub); });
}

bool viewPlays(const platform::View& view) {
    return layerPlays(view.layer()) ||
           std::ranges::any_of(view.subviews(), [](const auto& sub) { return viewPlays(*sub); });
}

// A player playing in a window: its picture and time run on the wall clock.
bool playerPlays() {
    return std::ranges::any_of(platform::Application::shared().windows(),
                               [](const auto& window) { return viewPlays(*window); });
}

}  // namespace

WalkClock::WalkClock() {
    auto& clock = platform::Clock::shared();
    if (!clock.isVirtual()) {
        clock.useVirtual();
        switched_ = true;
    }
}

WalkClock::~WalkClock() {
    if (switched_) platform::Clock::shared().useReal();
}

void WalkClock::turn(double most, const std::function<bool()>& done, bool skip) {
    auto& loop = platform::RunLoop::main();
    loop.drain();
    if (done && done()) return;
    const bool busy = !skip || transfersInFlight() > 0 || playerPlays();
    loop.runUntil([&] { return done && done(); }, busy ? kBusySlice : kQuiet);
    if (done && done()) return;
    const double now = realNow();
    double move = busy || transfersInFlight() > 0 ? now - lastReal_ : std::min(kStep, most);
    lastReal_ = now;
    if (move > 0) platform::Clock::shared().advance(move);
}

void WalkClock::settle(double seconds) {
    auto& clock = platform::Clock::shared();
    const double start = realNow();
    const double end = clock.monotonic() + seconds;
    lastReal_ = start;
    for (;;) {
        const double left = end - clock.monotonic();
        if (left <= kTolerance &&
            (transfersInFlight() == 0 || realNow() - start > seconds + kSettleTransfers))
            break;
        turn(left, nullptr, true);
    }
    // A transfer's completion reaches the main loop a hop after the transfer ends.
    platform::RunLoop::main().runUntil([] { return false; }, kBusySlice);
}

bool WalkClock::waitUntil(const std::function<bool()>& done, double seconds, bool skip) {
    auto& clock = platform::Clock::shared();
    const double start = realNow();
    const double end = clock.monotonic() + seconds;
    lastReal_ = start;
    while (!done()) {
        const double left = end - clock.monotonic();
        if (left <= kTolerance && realNow() - start >= seconds) return done();
        turn(left, done, skip);
    }
    return true;
}

}  // namespace orvi::app
