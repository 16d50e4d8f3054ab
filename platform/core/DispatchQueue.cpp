#include "platform/core/DispatchQueue.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <optional>
#include <thread>

namespace platform {

namespace {

using Task = std::function<void()>;

// The queue whose task the calling thread runs (null on the main thread outside any private
// queue, and on threads that belong to no queue).
thread_local DispatchQueue* tlsCurrent = nullptr;
// True on threads of the global pool.
thread_local bool tlsPoolThread = false;
// Pool threads asleep in virtual time (Clock::sleepFor).
std::atomic<int> gPoolThreadsWaitingForClock{0};

class CurrentScope {
public:
    explicit CurrentScope(DispatchQueue* q) : saved_(tlsCurrent) { tlsCurrent = q; }
    ~CurrentScope() { tlsCurrent = saved_; }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

private:
    DispatchQueue* saved_;
};

void runGuarded(const Task& task, const std::string& label) {
    try {
        task();
    } catch (const std::exception& e) {
        logError("dispatch", "task on {} threw: {}", label, e.what());
    } catch (...) {
        logError("dispatch", "task on {} threw an unknown exception", label);
    }
}

// A one-shot signal for the sync variants.
struct Latch {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    void open() {
        std::lock_guard lock(mu);
        done = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return done; });
    }
};

// The elastic thread pool behind every non-main queue. It starts up to `base` threads on demand;
// a supervisor adds one more whenever work has waited 50 ms without any thread taking a job (all
// are busy or blocked), up to `cap`. Threads above `base` leave after a while without work.
class Pool {
public:
    static Pool& shared() {
        static Pool* pool = new Pool;  // never destroyed: its threads outlive static destruction
        return *pool;
    }

    int jobsUnderWay() {
        std::lock_guard lock(mu_);
        return static_cast<int>(jobs_.size()) + running_;
    }

    void submit(Task job) {
        std::unique_lock lock(mu_);
        bool wasEmpty = jobs_.empty();
        jobs_.push_back(std::move(job));
        if (idle_ > 0) {
            work_.notify_one();
        } else if (threads_ < base_) {
            spawnLocked();
        }
        // A supervisor inside its window looks at the queue when the window ends; waking it now
        // would only cost a context switch per job.
        if (wasEmpty && !watching_) supervise_.notify_one();
    }

private:
    static constexpr auto kGrowAfter = std::chrono::milliseconds(50);
    static constexpr auto kRetireAfter = std::chrono::seconds(5);
    static constexpr auto kExitWait = std::chrono::seconds(2);

    Pool() {
        int n = static_cast<int>(std::thread::hardware_concurrency());
        base_ = std::clamp(n, 2, 8);
        cap_ = std::max(64, 4 * n);
        std::thread(&Pool::superviseLoop, this).detach();
        // Registered after the libraries loaded with the program (OpenSSL's own clean-up, say), so
        // it runs before they tear themselves down.
        std::atexit([] { Pool::shared().quiesceAtExit(); });
    }

    // At exit: no queued job starts any more, and the exit waits (at most kExitWait) for the jobs
    // running on pool threads, so that none is still using a library or a static object as it is
    // torn down (an HTTP completion hashing its image's key under OpenSSL's freed locks, say). A
    // job that calls exit itself is not waited for.
    void quiesceAtExit() {
        std::unique_lock lock(mu_);
        exiting_ = true;
        const int self = tlsPoolThread ? 1 : 0;
        drained_.wait_for(lock, kExitWait, [&] { return running_ <= self; });
    }

    void spawnLocked() {
        ++threads_;
        int index = ++spawned_;
        std::thread([this, index] {
            setCurrentThreadName("orvi-global-" + std::to_string(index));
            tlsPoolThread = true;
            workLoop();
        }).detach();
    }

    void workLoop() {
        std::unique_lock lock(mu_);
        for (;;) {
            while (jobs_.empty() || exiting_) {
                ++idle_;
                bool woke = work_.wait_for(lock, kRetireAfter, [&] { return !jobs_.empty() && !exiting_; });
                --idle_;
                if (!woke && threads_ > base_) {
                    --threads_;
                    return;
                }
            }
            Task job = std::move(jobs_.front());
            jobs_.pop_front();
            ++pickups_;
            ++running_;
            lock.unlock();
            job();
            job = nullptr;  // destroy captures outside the lock
            lock.lock();
            if (--running_ == 0 && exiting_) drained_.notify_all();
        }
    }

    void superviseLoop() {
        setCurrentThreadName("orvi-pool-grow");
        std::unique_lock lock(mu_);
        uint64_t grace = 0;  // the first job a thread added in the last round takes
        for (;;) {
            supervise_.wait(lock, [&] { return !jobs_.empty(); });
            uint64_t seen = pickups_;
            auto until = std::chrono::steady_clock::now() + kGrowAfter;
            watching_ = true;
            while (supervise_.wait_until(lock, until) != std::cv_status::timeout) {
            }
            watching_ = false;
            bool stuck = !exiting_ && !jobs_.empty() && idle_ == 0 && pickups_ <= seen + grace;
            grace = 0;
            if (stuck && threads_ < cap_) {
                spawnLocked();
                grace = 1;
                int count = threads_;
                lock.unlock();  // a sink may post to a queue, which takes this lock
                logDebug("dispatch", "global pool grew to {} threads", count);
                lock.lock();
            }
        }
    }

    std::mutex mu_;
    std::condition_variable work_;
    std::condition_variable supervise_;
    std::condition_variable drained_;  // running_ fell to 0 while exiting
    std::deque<Task> jobs_;
    int threads_ = 0;
    int idle_ = 0;
    int spawned_ = 0;
    uint64_t pickups_ = 0;
    bool watching_ = false;  // the supervisor is inside its 50 ms window
    int running_ = 0;        // jobs being run
    bool exiting_ = false;   // the process is exiting: queued jobs stay queued
    int base_ = 2;
    int cap_ = 64;
};

// The main queue: tasks go to the main run loop, one pump per task, so that they keep their order
// with everything else posted there; a suspended main queue holds its tasks back.
class MainQueue final : public DispatchQueue {
public:
    void async(Task task) override {
        {
            std::lock_guard lock(mu_);
            tasks_.push_back(std::move(task));
            if (suspended_ > 0) {
                ++owed_;
                return;
            }
        }
        postPump();
    }

    void sync(const Task& task) override {
        if (isCurrent()) {
            task();
            return;
        }
        auto latch = std::make_shared<Latch>();
        async([&task, latch] {
            runGuarded(task, "main");
            latch->open();
        });
        latch->wait();
    }

    void barrierAsync(Task task) override { async(std::move(task)); }
    void barrierSync(const Task& task) override { sync(task); }

    void suspend() override {
        std::lock_guard lock(mu_);
        ++suspended_;
    }
    void resume() override {
        int owed = 0;
        {
            std::lock_guard lock(mu_);
            if (suspended_ == 0) {
                logError("dispatch", "resume of main queue without suspend");
                return;
            }
            if (--suspended_ > 0) return;
            owed = std::exchange(owed_, 0);
        }
        for (int i = 0; i < owed; ++i) postPump();
    }
    bool isSuspended() const override {
        std::lock_guard lock(mu_);
        return suspended_ > 0;
    }

    Kind kind() const override { return Kind::Main; }
    const std::string& label() const override { return label_; }
    bool isCurrent() const override {
        return RunLoop::isMainThread() && (tlsCurrent == nullptr || tlsCurrent == this);
    }

private:
    void postPump() {
        RunLoop::main().post([this] {
            Task task;
            {
                std::lock_guard lock(mu_);
                if (suspended_ > 0) {
                    ++owed_;
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            CurrentScope scope(this);
            runGuarded(task, label_);
        });
    }

    mutable std::mutex mu_;
    std::deque<Task> tasks_;
    int suspended_ = 0;
    int owed_ = 0;  // pumps that found the queue suspended
    std::string label_ = "main";
};

// Global, serial and concurrent queues: an ordered list of items run on the pool. `width` bounds
// how many run at once (1 = serial). A barrier item of a concurrent queue starts only when nothing
// runs, and nothing starts while it runs.
class PoolQueue final : public DispatchQueue {
public:
    PoolQueue(Kind kind, std::string label) : kind_(kind), label_(std::move(label)) {}

    void async(Task task) override { enqueue(std::move(task), false); }
    void barrierAsync(Task task) override { enqueue(std::move(task), kind_ == Kind::Concurrent); }

    void sync(const Task& task) override { syncImpl(task, false); }
    void barrierSync(const Task& task) override { syncImpl(task, kind_ == Kind::Concurrent); }

    void suspend() override {
        std::lock_guard lock(mu_);
        ++suspended_;
    }
    void resume() override {
        {
            std::lock_guard lock(mu_);
            if (suspended_ == 0) {
                logError("dispatch", "resume of {} without suspend", label_);
                return;
            }
            --suspended_;
        }
        startReady();
    }
    bool isSuspended() const override {
        std::lock_guard lock(mu_);
        return suspended_ > 0;
    }

    Kind kind() const override { return kind_; }
    const std::string& label() const override { return label_; }
    bool isCurrent() const override { return tlsCurrent == this; }

private:
    struct Item {
        Task task;
        bool barrier;
    };

    void enqueue(Task task, bool barrier) {
        {
            std::lock_guard lock(mu_);
            items_.push_back({std::move(task), barrier});
        }
        startReady();
    }

    void syncImpl(const Task& task, bool barrier) {
        if (isCurrent()) {
            // Waiting here for ourselves would never end: a serial queue (or a barrier) cannot
            // start the task while this one runs. A plain task on a concurrent queue may run
            // alongside, so it runs here as well.
            if (kind_ == Kind::Serial || barrier) {
                logError("dispatch", "sync on {} from inside itself; running the task inline", label_);
            }
            task();
            return;
        }
        if (kind_ == Kind::Global && tlsPoolThread && !isSuspended()) {
            // Already on a pool thread: the global queue has no order to keep, so save a thread.
            CurrentScope scope(this);
            task();
            return;
        }
        auto latch = std::make_shared<Latch>();
        enqueue(
            [&task, latch, this] {
                runGuarded(task, label_);
                latch->open();
            },
            barrier);
        latch->wait();
    }

    // Starts every item allowed to run now.
    void startReady() {
        std::vector<Item> ready;
        {
            std::lock_guard lock(mu_);
            while (suspended_ == 0 && !items_.empty() && !barrierRunning_) {
                Item& front = items_.front();
                bool isBarrier = front.barrier;
                if (isBarrier && running_ > 0) break;
                if (!isBarrier && kind_ == Kind::Serial && running_ > 0) break;
                ++running_;
                barrierRunning_ = isBarrier;
                ready.push_back(std::move(front));
                items_.pop_front();
            }
        }
        if (ready.empty()) return;
        auto self = std::static_pointer_cast<PoolQueue>(shared_from_this());
        for (auto& item : ready) {
            Pool::shared().submit([self, item = std::move(item)]() mutable {
                // A serial queue keeps its pool thread for the next items (up to a budget, so
                // other queues get their turn): a hand-off per item would cost a thread wake-up.
                for (int budget = kDrainBudget;; --budget) {
                    {
                        CurrentScope scope(self.get());
                        runGuarded(item.task, self->label_);
                    }
                    item.task = nullptr;
                    std::optional<Item> next = self->finished(item.barrier, budget > 1);
                    if (!next) break;
                    item = std::move(*next);
                }
            });
        }
    }

    // Marks one item done. When `takeNext` and this serial queue may run its next item now, hands
    // that item back to the caller's thread; otherwise starts whatever may run on the pool.
    std::optional<Item> finished(bool barrier, bool takeNext) {
        {
            std::lock_guard lock(mu_);
            --running_;
            if (barrier) barrierRunning_ = false;
            if (takeNext && kind_ == Kind::Serial && suspended_ == 0 && !items_.empty()) {
                ++running_;
                Item next = std::move(items_.front());
                items_.pop_front();
                return next;
            }
        }
        startReady();
        return std::nullopt;
    }

    static constexpr int kDrainBudget = 64;

    Kind kind_;
    std::string label_;
    mutable std::mutex mu_;
    std::deque<Item> items_;
    int running_ = 0;
    bool barrierRunning_ = false;
    int suspended_ = 0;
};

}  // namespace

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    static auto* q = new std::shared_ptr<DispatchQueue>(std::make_shared<MainQueue>());
    return *q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global() {
    static auto* q = new std::shared_ptr<DispatchQueue>(std::make_shared<PoolQueue>(Kind::Global, "global"));
    return *q;
}

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(std::string label) {
    return std::make_shared<PoolQueue>(Kind::Serial, std::move(label));
}

std::shared_ptr<DispatchQueue> DispatchQueue::createConcurrent(std::string label) {
    return std::make_shared<PoolQueue>(Kind::Concurrent, std::move(label));
}

std::shared_ptr<DispatchQueue> DispatchQueue::current() {
    if (tlsCurrent != nullptr) return tlsCurrent->shared_from_this();
    if (RunLoop::isMainThread()) return main();
    return nullptr;
}

int DispatchQueue::poolJobsUnderWay() {
    return std::max(0, Pool::shared().jobsUnderWay() - gPoolThreadsWaitingForClock.load());
}

namespace detail {
void poolThreadWaitsForClock(bool waits) {
    if (tlsPoolThread) gPoolThreadsWaitingForClock.fetch_add(waits ? 1 : -1);
}
}  // namespace detail

void DispatchQueue::after(double seconds, std::function<void()> task) {
    Clock::shared().schedule(seconds, shared_from_this(), std::move(task));
}

void releaseOnMain(std::shared_ptr<void> object) {
    if (!object || RunLoop::isMainThread()) return;
    dispatchMain([held = std::move(object)] {});
}

}  // namespace platform
