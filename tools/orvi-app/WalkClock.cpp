#include "tools/orvi-app/WalkClock.h"

#include "platform/av/Player.h"
#include "platform/core/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace orvi::app {

namespace {

// Real time a settle goes on past its walk time while transfers are in flight.
constexpr double kSettleTransfers = 5;
double wallNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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

// The walk's default of 10 s: a message's two seconds on screen are not cut short by the pictures
// of a step or two, and the app's heartbeats (every 4 s of walk time) still reach a service that
// ends a link after 30 s of silence.
WalkClock::WalkClock(double mostBehind)
    : mostBehind_(mostBehind), wallMark_(wallNow()), walkMark_(platform::Clock::shared().monotonic()) {
    static const bool kProbed = (platform::RealWork::addProbe(playerPlays), true);
    (void)kProbed;
}

void WalkClock::keepUp() {
    const double wall = wallNow(), walk = platform::Clock::shared().monotonic();
    // Time skipped ahead makes up for time lost before it.
    behind_ = std::max(0.0, behind_ + (wall - wallMark_) - (walk - walkMark_));
    if (behind_ > mostBehind_) {
        clock_.settle(behind_ - mostBehind_);
        behind_ = mostBehind_;
    }
    wallMark_ = wallNow();
    walkMark_ = platform::Clock::shared().monotonic();
}

void WalkClock::settle(double seconds) {
    clock_.settle(seconds, kSettleTransfers);
}

bool WalkClock::waitUntil(const std::function<bool()>& done, double seconds, bool skip) {
    if (done()) return true;  // what shows already is found before time moves on
    keepUp();
    return clock_.waitUntil(done, seconds, skip);
}

double checkSlowdown() {
    static const double factor = [] {
        const char* text = std::getenv("ORVI_CHECK_SLOWDOWN");
        const double value = text != nullptr ? std::atof(text) : 1.0;
        return value >= 1.0 ? value : 1.0;
    }();
    return factor;
}

}  // namespace orvi::app
