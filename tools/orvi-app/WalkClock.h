// The walk's own time: the shared skipping clock (platform/core/SkippingClock.h), which also
// keeps real time while a player plays in a window, and whose settle after a step waits for the
// transfers that step started.
#pragma once

#include "platform/core/SkippingClock.h"

#include <functional>

namespace orvi::app {

class WalkClock {
public:
    WalkClock();

    // Runs the main loop and moves time for `seconds` of walk time, and on while transfers are in
    // flight (at most `seconds` + 5 s of real time): what a step started settles.
    void settle(double seconds);
    // Runs the main loop and moves time until `done()` holds; false once `seconds` have passed
    // both in walk time and in real time. With `skip`, time moves on in steps while only timers
    // are left; without, it follows the wall clock throughout (the loopback's own timers, say).
    bool waitUntil(const std::function<bool()>& done, double seconds, bool skip);

private:
    platform::SkippingClock clock_;
};

}  // namespace orvi::app
