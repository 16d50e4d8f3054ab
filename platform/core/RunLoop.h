// The main run loop: runs on the thread that first calls RunLoop::main(). That is the process's
// initial thread, since a static initialiser binds it before main() starts. Screens, views and
// listener callbacks run here. The app host runs it forever; tests pump it. A task that throws is
// logged and the loop goes on.
#pragma once

#include <functional>

namespace platform {

class RunLoop {
public:
    static RunLoop& main();
    static bool isMainThread();

    // Queues a task (thread-safe). Tasks run in posting order.
    void post(std::function<void()> task);

    // Main thread only. Runs tasks until `done()` holds or `timeoutSeconds` of real time pass;
    // returns done(). Also advances nothing on a virtual clock. While a SkippingClock paces the
    // main loop, it waits through that clock instead (SkippingClock::waitUntil).
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 5.0);
    // Runs tasks for the given real time (virtual clock: runs what is queued, then advances the
    // clock by `seconds`; a pacing SkippingClock: SkippingClock::settle).
    void runFor(double seconds);
    // Runs what is queued now (and what those tasks queue) until the queue is empty.
    void drain();
    // Runs until stop() (the app host's loop).
    void run();
    void stop();

private:
    RunLoop();
    struct Impl;
    Impl* impl_;
};

// Runs `task` on the main thread and waits for it; inline when already on the main thread.
void runOnMainAndWait(const std::function<void()>& task);

}  // namespace platform
