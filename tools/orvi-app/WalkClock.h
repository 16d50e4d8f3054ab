// The walk's own time. A walk runs on the shared clock switched to virtual time, and the walk
// moves it: at the pace of real time while something real is under way (an HTTP transfer in
// flight, a player playing), and in steps straight on while only timers are left, so a HUD or a
// toast that stays two seconds goes in a few milliseconds, as it would for a user who waited.
// What the app does and what a walk checks stay the same: every timer still fires in order, on
// the main loop, with the main loop's tasks run between the steps.
#pragma once

#include <functional>

namespace orvi::app {

// HTTP transfers of the process in flight (libcurl handles added to a multi handle and not yet
// removed; counted by the host's link, see CMakeLists.txt).
int transfersInFlight();

class WalkClock {
public:
    // Switches the shared clock to virtual time unless it is already; the destructor switches it
    // back to real time when this switched it.
    WalkClock();
    ~WalkClock();
    WalkClock(const WalkClock&) = delete;
    WalkClock& operator=(const WalkClock&) = delete;

    // Runs the main loop and moves time for `seconds` of walk time, and on until no transfer is
    // in flight (at most `seconds` + 5 s of real time): what a step started settles.
    void settle(double seconds);
    // Runs the main loop and moves time until `done()` holds; false once `seconds` have passed
    // both in walk time and in real time (a wait never fails sooner than on the wall clock).
    // With `skip`, time moves on in steps while only timers are left; without, it follows the
    // wall clock throughout (for what comes from outside: the loopback's own timers, say).
    bool waitUntil(const std::function<bool()>& done, double seconds, bool skip);

private:
    // Runs what the main loop has, then moves the clock: by a step of at most `most` seconds
    // when `skip` and nothing real is under way, else by the real time since the last move.
    void turn(double most, const std::function<bool()>& done, bool skip);
    bool switched_ = false;
    double lastReal_ = 0;
};

}  // namespace orvi::app
