// A timer owned as a member: started, restarted and stopped by its owner, and stopped when it is
// destroyed, so no task id is kept and cancelled by hand and nothing fires into a dead owner.
// One-shot or repeating, on the shared Clock (virtual-aware), running its task on a dispatch
// queue (main by default).
//
//   platform::OwnedTimer bound_;
//   bound_.startOneShot(30.0, [this] { expired(); });   // restarts one in force
//   bound_.stop();                                       // or simply let the owner go
//
// Thread rules: start and stop may be called from any thread. Called on the queue the task runs
// on (the usual case), stop() guarantees that the task does not run afterwards; from another
// thread, a run that has already begun may still complete. A repeating timer's next deadline is
// its previous deadline plus the interval. The self-retaining platform::Timer is for code that
// wants the platform's scheduled-timer semantics instead.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class DispatchQueue;

class OwnedTimer {
public:
    OwnedTimer();
    ~OwnedTimer();
    OwnedTimer(const OwnedTimer&) = delete;
    OwnedTimer& operator=(const OwnedTimer&) = delete;

    // Runs `task` once, `delaySeconds` from now (a timer in force is stopped first).
    void startOneShot(double delaySeconds, std::function<void()> task,
                      std::shared_ptr<DispatchQueue> queue = nullptr);
    // Runs `task` every `intervalSeconds`, the first time one interval from now.
    void startRepeating(double intervalSeconds, std::function<void()> task,
                        std::shared_ptr<DispatchQueue> queue = nullptr);
    void stop();
    // True from a start until stop, or until a one-shot task has begun.
    bool isRunning() const;

private:
    struct State;
    void start(double seconds, bool repeats, std::function<void()> task,
               std::shared_ptr<DispatchQueue> queue);
    const std::shared_ptr<State> state_;
};

}  // namespace platform
