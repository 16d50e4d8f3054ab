// Timers on the shared Clock, firing on a dispatch queue (main by default). One-shot or
// repeating; invalidate() guarantees no later firing (when called on the timer's queue, also none
// already due). A repeating timer's next deadline is its previous deadline plus the interval
// (armed when its callback returns; a timer that fell more than an interval behind fires once at
// once, not in a burst). A one-shot timer is invalid once its callback has returned. Invalidating
// releases the callback and what it holds, so an owner held by its own timer's block goes once the
// timer is invalidated.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class DispatchQueue;

class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Callback = std::function<void(Timer&)>;

    // Schedules and returns a running timer. The queue defaults to main. The caller may drop the
    // returned pointer: a scheduled timer keeps itself alive until invalidated or, when one-shot,
    // fired (as the platform's run loop retains scheduled timers). `firstDelay` sets when the first
    // firing falls due (default, negative: after one interval; 0: at once, through the queue — the
    // shape of a dispatch timer whose first tick comes immediately).
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Callback fn,
                                            std::shared_ptr<DispatchQueue> queue = nullptr,
                                            double firstDelay = -1);

    // Timer with a target: held strongly (as the platform does) or weakly (the timer invalidates
    // itself on the first firing after the target is gone).
    enum class Hold { Strong, Weak };
    template <class T>
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, const std::shared_ptr<T>& target,
                                            Hold hold, std::function<void(T&, Timer&)> fn,
                                            std::shared_ptr<DispatchQueue> queue = nullptr) {
        if (hold == Hold::Strong) {
            return scheduled(
                interval, repeats, [target, fn](Timer& t) { fn(*target, t); }, queue);
        }
        std::weak_ptr<T> weak = target;
        return scheduled(
            interval, repeats,
            [weak, fn](Timer& t) {
                if (auto strong = weak.lock()) {
                    fn(*strong, t);
                } else {
                    t.invalidate();
                }
            },
            queue);
    }

    void invalidate();
    bool isValid() const;
    // Fires now on the calling thread (does not change the schedule; a one-shot timer is then invalid).
    void fire();
    double interval() const;

    ~Timer();

private:
    Timer() = default;
    struct State;
    std::shared_ptr<State> state_;
    friend struct TimerAccess;
};

}  // namespace platform
