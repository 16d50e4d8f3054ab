#include "platform/core/OwnedTimer.h"

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>

namespace platform {

// Each start bumps the generation; a clock task runs the timer's task only while its generation
// is current, so stopping never depends on catching the clock task before it is posted. The clock
// is never called under the state's lock.
struct OwnedTimer::State : std::enable_shared_from_this<State> {
    std::mutex mu;
    uint64_t generation = 0;
    uint64_t clockTask = 0;
    bool running = false;
    bool repeats = false;
    double interval = 0;
    double deadline = 0;  // monotonic seconds of the next run
    std::function<void()> task;
    std::shared_ptr<DispatchQueue> queue;

    void schedule(uint64_t gen, double at, const std::shared_ptr<DispatchQueue>& on) {
        std::weak_ptr<State> weak = weak_from_this();
        const uint64_t id = Clock::shared().scheduleAt(at, on, [weak, gen] {
            if (auto self = weak.lock()) self->fire(gen);
        });
        std::lock_guard lock(mu);
        if (gen == generation && running) clockTask = id;
    }

    void fire(uint64_t gen) {
        const double now = Clock::shared().monotonic();
        std::function<void()> run;
        bool again = false;
        double next = 0;
        std::shared_ptr<DispatchQueue> on;
        {
            std::lock_guard lock(mu);
            if (!running || gen != generation) return;
            clockTask = 0;
            again = repeats;
            if (repeats) {
                // A timer that fell behind runs once at once, then keeps its cadence.
                deadline = std::max(deadline + interval, now);
                next = deadline;
                on = queue;
                run = task;
            } else {
                running = false;
                run = std::move(task);  // what the task holds goes with its one run
            }
        }
        if (again) schedule(gen, next, on);
        if (run) run();
    }
};

OwnedTimer::OwnedTimer() : state_(std::make_shared<State>()) {}

OwnedTimer::~OwnedTimer() {
    stop();
}

void OwnedTimer::startOneShot(double delaySeconds, std::function<void()> task,
                              std::shared_ptr<DispatchQueue> queue) {
    start(delaySeconds, false, std::move(task), std::move(queue));
}

void OwnedTimer::startRepeating(double intervalSeconds, std::function<void()> task,
                                std::shared_ptr<DispatchQueue> queue) {
    start(intervalSeconds, true, std::move(task), std::move(queue));
}

void OwnedTimer::start(double seconds, bool repeats, std::function<void()> task,
                       std::shared_ptr<DispatchQueue> queue) {
    if (!queue) queue = DispatchQueue::main();
    // A repeating interval is at least 0.1 ms, as for the platform's timers.
    const double interval = repeats ? std::max(seconds, 0.0001) : seconds;
    const double at = Clock::shared().monotonic() + interval;
    uint64_t previous = 0;
    uint64_t gen = 0;
    {
        std::lock_guard lock(state_->mu);
        previous = std::exchange(state_->clockTask, 0);
        gen = ++state_->generation;
        state_->running = true;
        state_->repeats = repeats;
        state_->interval = interval;
        state_->deadline = at;
        state_->task = std::move(task);
        state_->queue = queue;
    }
    if (previous) Clock::shared().cancel(previous);
    state_->schedule(gen, at, queue);
}

void OwnedTimer::stop() {
    uint64_t task = 0;
    {
        std::lock_guard lock(state_->mu);
        if (!state_->running) return;
        ++state_->generation;
        state_->running = false;
        task = std::exchange(state_->clockTask, 0);
        state_->task = nullptr;
    }
    if (task) Clock::shared().cancel(task);
}

bool OwnedTimer::isRunning() const {
    std::lock_guard lock(state_->mu);
    return state_->running;
}

}  // namespace platform
