#include "tools/orvi-app/WalkClock.h"

#include "platform/av/Player.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace orvi::app {

namespace {

// Real time a settle goes on past its walk time while transfers are in flight.
constexpr double kSettleTransfers = 5;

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
    static const bool kProbed = (platform::RealWork::addProbe(playerPlays), true);
    (void)kProbed;
}

void WalkClock::settle(double seconds) {
    clock_.settle(seconds, kSettleTransfers);
}

bool WalkClock::waitUntil(const std::function<bool()>& done, double seconds, bool skip) {
    return clock_.waitUntil(done, seconds, skip);
}

}  // namespace orvi::app
