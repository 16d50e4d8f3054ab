#include "platform/core/Clock.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Thread.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int64_t systemWallMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

enum : int { kPending = 0, kStarted = 1, kCancelled = 2 };

// Virtual deadlines fall on whole microseconds. They are sums of decimal steps in binary, and
// (t + 0.1) + 0.02 and t + 0.12 differ in the last bit or not depending on t: two timers meant for
// one instant (a datagram 20 ms after a tick, a picture scheduled for that moment) would fall due
// in either order from run to run, and a seeded simulation would not replay. On the grid they fall
// due together, in the order they were scheduled.
double onVirtualGrid(double deadline) {
    return std::round(deadline * 1e6) / 1e6;
}

}  // namespace

struct Clock::Impl {
    struct Item {
        uint64_t id;
        std::shared_ptr<DispatchQueue> queue;
        std::function<void()> task;
    };
    using Key = std::pair<double, uint64_t>;  // (deadline, order of scheduling)

    mutable std::mutex mu;
    std::condition_variable timerCv;       // wakes the real-time timer thread
    std::condition_variable sleepCv;       // wakes threads sleeping in virtual time
    std::multiset<double> sleepDeadlines;  // of the threads waiting on sleepCv
    bool virt = false;
    double virtMono = 0;       // virtual monotonic now
    double virtMonoBase = 0;   // virtual monotonic time at which...
    int64_t virtWallBase = 0;  // ...the virtual wall clock showed this
    double realOffset = 0;     // real monotonic = steady clock + offset (keeps it rising after useReal)
    uint64_t nextId = 1;
    std::map<Key, Item> waiting;                      // not yet due
    std::unordered_map<uint64_t, double> deadlineOf;  // id -> deadline of waiting items
    std::unordered_map<uint64_t, std::shared_ptr<std::atomic<int>>> states;  // id -> state, until started
    bool timerThreadStarted = false;
    uint64_t switches = 0;

    double monoLocked() const { return virt ? virtMono : steadySeconds() + realOffset; }

    // Wraps a task so that it runs at most once and not after cancel().
    std::function<void()> guarded(uint64_t id, std::function<void()> task) {
        auto state = states.at(id);
        return [this, id, state, task = std::move(task)] {
            int expected = kPending;
            if (!state->compare_exchange_strong(expected, kStarted)) return;
            {
                std::lock_guard lock(mu);
                states.erase(id);
            }
            task();
        };
    }

    void startTimerThreadLocked() {
        if (timerThreadStarted) return;
        timerThreadStarted = true;
        std::thread([this] {
            setCurrentThreadName("orvi-clock");
            timerLoop();
        }).detach();
    }

    // Real time: posts every item that falls due to its queue.
    void timerLoop() {
        std::unique_lock lock(mu);
        for (;;) {
            if (virt || waiting.empty()) {
                timerCv.wait(lock);
                continue;
            }
            double now = monoLocked();
            double first = waiting.begin()->first.first;
            if (first > now) {
                auto wait = std::chrono::duration<double>(first - now);
                timerCv.wait_for(lock, wait);
                continue;
            }
            std::vector<std::pair<std::shared_ptr<DispatchQueue>, std::function<void()>>> due;
            while (!waiting.empty() && waiting.begin()->first.first <= now) {
                auto node = waiting.extract(waiting.begin());
                Item& item = node.mapped();
                deadlineOf.erase(item.id);
                due.emplace_back(std::move(item.queue), guarded(item.id, std::move(item.task)));
            }
            lock.unlock();
            for (auto& [queue, task] : due) queue->async(std::move(task));
            due.clear();
            lock.lock();
        }
    }
};

Clock::Clock() : impl_(std::make_unique<Impl>()) {}
Clock::~Clock() = default;

Clock& Clock::shared() {
    static Clock* clock = new Clock;  // never destroyed: the timer thread uses it until exit
    return *clock;
}

int64_t Clock::wallMs() const {
    std::lock_guard lock(impl_->mu);
    if (!impl_->virt) return systemWallMs();
    return impl_->virtWallBase + std::llround((impl_->virtMono - impl_->virtMonoBase) * 1000.0);
}

double Clock::monotonic() const {
    std::lock_guard lock(impl_->mu);
    return impl_->monoLocked();
}

void Clock::useVirtual(int64_t startWallMs) {
    {
        std::lock_guard lock(impl_->mu);
        int64_t wall = startWallMs >= 0 ? startWallMs
                       : impl_->virt    ? impl_->virtWallBase +
                                           std::llround((impl_->virtMono - impl_->virtMonoBase) * 1000.0)
                                     : systemWallMs();
        if (!impl_->virt) {
            // From a whole millisecond (at most one ahead), so that every run rounds alike.
            const double now = impl_->monoLocked();
            impl_->virtMono = std::ceil(now * 1000) / 1000;
            if (impl_->virtMono < now) impl_->virtMono += 0.001;
        }
        impl_->virt = true;
        ++impl_->switches;
        impl_->virtMonoBase = impl_->virtMono;
        impl_->virtWallBase = wall;
    }
    impl_->timerCv.notify_all();
}

void Clock::useReal() {
    {
        std::lock_guard lock(impl_->mu);
        ++impl_->switches;
        if (!impl_->virt) return;
        impl_->realOffset = std::max(impl_->realOffset, impl_->virtMono - steadySeconds());
        impl_->virt = false;
        if (!impl_->waiting.empty()) impl_->startTimerThreadLocked();
    }
    impl_->timerCv.notify_all();
    impl_->sleepCv.notify_all();
}

bool Clock::isVirtual() const {
    std::lock_guard lock(impl_->mu);
    return impl_->virt;
}

uint64_t Clock::switches() const {
    std::lock_guard lock(impl_->mu);
    return impl_->switches;
}

uint64_t Clock::schedule(double delaySeconds, std::shared_ptr<DispatchQueue> queue,
                         std::function<void()> task) {
    double deadline;
    {
        std::lock_guard lock(impl_->mu);
        deadline = impl_->monoLocked() + std::max(0.0, delaySeconds);
    }
    return scheduleAt(delaySeconds > 0 ? deadline : -INFINITY, std::move(queue), std::move(task));
}

uint64_t Clock::scheduleAt(double deadline, std::shared_ptr<DispatchQueue> queue,
                           std::function<void()> task) {
    if (!queue) queue = DispatchQueue::main();
    std::function<void()> now;
    uint64_t id;
    {
        std::lock_guard lock(impl_->mu);
        id = impl_->nextId++;
        impl_->states.emplace(id, std::make_shared<std::atomic<int>>(kPending));
        if (impl_->virt && std::isfinite(deadline)) deadline = onVirtualGrid(deadline);
        if (deadline <= impl_->monoLocked()) {
            // Already due: no time has to pass, in real or virtual time.
            now = impl_->guarded(id, std::move(task));
        } else {
            impl_->waiting.emplace(Impl::Key{deadline, id}, Impl::Item{id, queue, std::move(task)});
            impl_->deadlineOf.emplace(id, deadline);
            if (!impl_->virt) impl_->startTimerThreadLocked();
        }
    }
    if (now) {
        queue->async(std::move(now));
    } else {
        impl_->timerCv.notify_all();
    }
    return id;
}

bool Clock::cancel(uint64_t id) {
    std::shared_ptr<DispatchQueue> queue;
    std::function<void()> task;  // destroyed outside the lock
    std::lock_guard lock(impl_->mu);
    auto st = impl_->states.find(id);
    if (st == impl_->states.end()) return false;
    int expected = kPending;
    bool cancelled = st->second->compare_exchange_strong(expected, kCancelled);
    impl_->states.erase(st);
    auto d = impl_->deadlineOf.find(id);
    if (d != impl_->deadlineOf.end()) {
        auto node = impl_->waiting.extract(Impl::Key{d->second, id});
        impl_->deadlineOf.erase(d);
        if (!node.empty()) {
            queue = std::move(node.mapped().queue);
            task = std::move(node.mapped().task);
        }
    }
    return cancelled;
}

namespace {
// Virtual time is summed from decimal steps ((t + 0.1) + 0.2 can fall a hair short of t + 0.3 in
// binary), so a deadline within a nanosecond of the target counts as reached.
constexpr double kDueTolerance = 1e-9;
}  // namespace

void Clock::advance(double seconds) {
    double target;
    {
        std::lock_guard lock(impl_->mu);
        if (!impl_->virt) {
            logWarn("clock", "advance() on a real clock does nothing");
            return;
        }
        target = impl_->virtMono + std::max(0.0, seconds);
    }
    for (;;) {
        std::shared_ptr<DispatchQueue> queue;
        std::function<void()> task;
        {
            std::lock_guard lock(impl_->mu);
            if (!impl_->virt || impl_->waiting.empty() ||
                impl_->waiting.begin()->first.first > target + kDueTolerance)
                break;
            auto node = impl_->waiting.extract(impl_->waiting.begin());
            impl_->virtMono = std::max(impl_->virtMono, node.key().first);
            Impl::Item& item = node.mapped();
            impl_->deadlineOf.erase(item.id);
            queue = std::move(item.queue);
            task = impl_->guarded(item.id, std::move(item.task));
        }
        impl_->sleepCv.notify_all();
        runAndWait(queue, task);
    }
    {
        std::lock_guard lock(impl_->mu);
        if (impl_->virt) impl_->virtMono = std::max(impl_->virtMono, target);
    }
    impl_->sleepCv.notify_all();
}

void Clock::runAndWait(const std::shared_ptr<DispatchQueue>& queue, const std::function<void()>& task) {
    if (queue->kind() == DispatchQueue::Kind::Main && RunLoop::isMainThread()) {
        task();
        return;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    queue->async([task, done] {
        task();
        done->store(true);
        RunLoop::main().post([] {});  // wakes the main loop waiting below
    });
    // The main loop keeps running meanwhile: the task may itself wait for the main thread.
    auto finished = [&] { return done->load() || queue->isSuspended(); };
    if (RunLoop::isMainThread()) {
        while (!RunLoop::main().runUntil(finished, 5.0)) {
            logWarn("clock", "advance() still waits for a task on {}", queue->label());
        }
    } else {
        while (!finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Clock::sleepFor(double seconds) {
    std::unique_lock lock(impl_->mu);
    if (!impl_->virt) {
        lock.unlock();
        if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return;
    }
    if (RunLoop::isMainThread()) {
        // Nobody else moves virtual time forward, so the main thread's sleep does.
        lock.unlock();
        advance(seconds);
        return;
    }
    double deadline = impl_->virtMono + seconds;
    const auto entry = impl_->sleepDeadlines.insert(deadline);
    detail::poolThreadWaitsForClock(true);
    impl_->sleepCv.wait(lock, [&] { return !impl_->virt || impl_->virtMono + kDueTolerance >= deadline; });
    detail::poolThreadWaitsForClock(false);
    impl_->sleepDeadlines.erase(entry);
}

int Clock::sleepingThreads() const {
    std::lock_guard lock(impl_->mu);
    // A thread whose deadline has passed counts as awake even before it has run again.
    return int(std::ranges::count_if(
        impl_->sleepDeadlines, [&](double deadline) { return impl_->virtMono + kDueTolerance < deadline; }));
}

}  // namespace platform
