// The walk's own time: the shared skipping clock (platform/core/SkippingClock.h), which also
// keeps real time while a player plays in a window, and whose settle after a step waits for the
// transfers that step started. It stands still while a step holds the main loop (a picture waits
// for the pages' fresh frames, a second or more each on a loaded machine), and the services the
// app talks to count silence on the wall clock: a room's link ends after 30 s without a heartbeat,
// which the app sends every 4 s of this time. So the walk's time never falls further behind the
// wall clock than `mostBehind` over a stretch of steps: past that, it moves on by what it lost
// before the walk's next action (keepUp) and once a wait has found its text not there yet.
#pragma once

#include "platform/core/SkippingClock.h"

#include <functional>

namespace orvi::app {

class WalkClock {
public:
    // `mostBehind`: how far the walk's time may fall behind the wall clock.
    explicit WalkClock(double mostBehind = 10);

    // Runs the main loop and moves time for `seconds` of walk time, and on while transfers are in
    // flight (at most `seconds` + 5 s of real time): what a step started settles.
    void settle(double seconds);
    // Runs the main loop and moves time until `done()` holds; false once `seconds` have passed
    // both in walk time and in real time. With `skip`, time moves on in steps while only timers
    // are left; without, it follows the wall clock throughout (the loopback's own timers, say).
    bool waitUntil(const std::function<bool()>& done, double seconds, bool skip);
    // Moves the clock on by what it lost to the wall clock past `mostBehind` since it last kept up
    // (time it skipped ahead makes up for time lost before).
    void keepUp();

private:
    platform::SkippingClock clock_;
    double mostBehind_;
    double wallMark_ = 0, walkMark_ = 0;  // the wall and walk times when it last kept up
    double behind_ = 0;                   // how far the walk's time has fallen behind since it was even
};

// How many times slower than usual the app runs here: ORVI_CHECK_SLOWDOWN (the tests set it under
// a sanitizer), else 1. A wait's limit grows with it; what the walk checks does not change.
double checkSlowdown();

}  // namespace orvi::app
