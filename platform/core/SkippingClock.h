// A clock that skips the waiting. The shared Clock runs in virtual time and the one who waits
// moves it: at the pace of real time while something real is under way (an HTTP transfer in
// flight, a job on the global pool, whatever a probe reports: a player playing, say), and in steps
// straight on while only timers are left, so a HUD or a toast that stays two seconds goes in a few
// milliseconds. What the program does stays the same: every timer still fires in order, on the
// main loop, with the main loop's tasks run between the steps. The app host's walks and the app's
// tests run on it.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

// Work of the process that runs in real time: a transfer counts itself from its start until its
// completion has run (UrlSession). Thread-safe.
class RealWork {
public:
    static void begin();
    static void end();
    // Counted work, plus the global pool's jobs that are not asleep in virtual time, plus one for
    // each probe that reports work.
    static bool underWay();
    static int transfers();
    // A probe for real work that counts nothing itself (a player playing in a window); main thread.
    static void addProbe(std::function<bool()> probe);
};

class SkippingClock {
public:
    // Switches the shared clock to virtual time unless it is already; the destructor switches it
    // back to real time when this switched it. With `paceRunLoop`, the main loop's own waits
    // (RunLoop::runUntil and runFor) go through this clock while it has the shared clock.
    explicit SkippingClock(bool paceRunLoop = false);
    ~SkippingClock();
    SkippingClock(const SkippingClock&) = delete;
    SkippingClock& operator=(const SkippingClock&) = delete;

    // True while nobody else has switched the shared clock since this one took it: a test that
    // calls useVirtual or useReal itself drives the clock from then on.
    bool hasClock() const;

    // Runs the main loop and moves the clock by `seconds`. While transfers are in flight after
    // that (at most `graceSeconds` more of real time), it goes on at the pace of real time.
    void settle(double seconds, double graceSeconds = 0);
    // Runs the main loop and moves the clock until `done()` holds; false once `seconds` have passed
    // both on this clock and in real time (a wait never fails sooner than on the wall clock).
    // Without `skip` the clock follows real time throughout (what comes from outside).
    bool waitUntil(const std::function<bool()>& done, double seconds, bool skip = true);

    // The clock that paces the main loop's waits now, or null (none, someone else has the shared
    // clock, or the pacer itself is running the loop). Main thread.
    static SkippingClock* pacing();

private:
    // Runs what the main loop has, then moves the clock: by a step of at most `most` seconds when
    // `skip` and nothing real is under way, else by the real time since the last move.
    void turn(double most, const std::function<bool()>& done, bool skip);
    bool switched_ = false;
    bool paceRunLoop_ = false;
    uint64_t switches_ = 0;
    double lastReal_ = 0;
};

}  // namespace platform
