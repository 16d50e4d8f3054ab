#include "platform/core/Timer.h"

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"

#include <algorithm>
#include <mutex>

namespace platform {

namespace {
// The shortest interval a timer keeps (as the platform does), so a repeating timer of interval 0
// cannot stall advance() of the virtual clock.
constexpr double kMinInterval = 0.0001;
}  // namespace

struct Timer::State {
    std::mutex mu;
    bool valid = true;
    bool repeats = false;
    double interval = 0;
    double deadline = 0;  // on the Clock's monotonic scale
    uint64_t clockId = 0;
    std::shared_ptr<DispatchQueue> queue;
    Callback fn;
    std::shared_ptr<Timer> self;  // a scheduled timer keeps itself alive until invalidated
};

struct TimerAccess {
    static void arm(const std::shared_ptr<Timer::State>& st) {
        // Called with st->mu held.
        st->clockId = Clock::shared().scheduleAt(st->deadline, st->queue, [st] { due(st); });
    }

    static void due(const std::shared_ptr<Timer::State>& st) {
        std::shared_ptr<Timer> timer;
        Timer::Callback fn;
        {
            std::lock_guard lock(st->mu);
            if (!st->valid) return;
            timer = st->self;
            fn = st->fn;
        }
        if (!timer) return;
        fn(*timer);
        if (!timer->state_->repeats) {
            timer->invalidate();
            return;
        }
        std::lock_guard lock(st->mu);
        if (!st->valid) return;
        // The next deadline follows the previous one; a timer that fell behind by more than an
        // interval fires once now instead of in a burst.
        st->deadline = std::max(st->deadline + st->interval, Clock::shared().monotonic());
        arm(st);
    }
};

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Callback fn,
                                        std::shared_ptr<DispatchQueue> queue, double firstDelay) {
    std::shared_ptr<Timer> timer(new Timer);
    auto st = std::make_shared<State>();
    st->repeats = repeats;
    st->interval = repeats ? std::max(interval, kMinInterval) : std::max(interval, 0.0);
    st->queue = queue ? std::move(queue) : DispatchQueue::main();
    st->fn = std::move(fn);
    st->self = timer;
    timer->state_ = st;
    std::lock_guard lock(st->mu);
    st->deadline = Clock::shared().monotonic() + (firstDelay < 0 ? st->interval : firstDelay);
    TimerAccess::arm(st);
    return timer;
}

void Timer::invalidate() {
    auto st = state_;
    if (!st) return;
    std::shared_ptr<Timer> keep;  // released last: it may hold the final reference to this timer
    Callback released;            // as the platform's timers release their target when invalidated
    uint64_t id = 0;
    {
        std::lock_guard lock(st->mu);
        if (!st->valid) return;
        st->valid = false;
        keep = std::move(st->self);
        released = std::move(st->fn);
        id = st->clockId;
    }
    Clock::shared().cancel(id);
}

bool Timer::isValid() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mu);
    return state_->valid;
}

void Timer::fire() {
    auto st = state_;
    if (!st) return;
    Callback fn;
    {
        std::lock_guard lock(st->mu);
        if (!st->valid) return;
        fn = st->fn;
    }
    auto keep = shared_from_this();
    fn(*this);
    if (!st->repeats) invalidate();
}

double Timer::interval() const {
    return state_ ? state_->interval : 0;
}

Timer::~Timer() {
    invalidate();
}

}  // namespace platform
