/*
 * Runs queued functions on the global dispatch pool while holding the number in progress to a
 * limit. Operations wait in a deque under one mutex; adding, resuming, changing the limit and
 * finishing an operation lead to startReady, which hands the pool as many as the limit allows.
 * Each operation ends in finished, which frees its slot and calls startReady again, so the queue
 * needs no thread of its own.
 */
#include "platform/core/OperationQueue.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

namespace platform {

// Shared by the queue and the operations it started, so a running operation can finish after
// the queue is gone; once closed, nothing new starts.
struct OperationQueue::Impl : std::enable_shared_from_this<OperationQueue::Impl> {
    std::string name;
    mutable std::mutex mu;
    std::condition_variable idle;
    std::deque<std::function<void()>> pending;
    int running = 0;
    int maxConcurrent = 1;  // <= 0: no limit
    bool suspended = false;
    bool closed = false;

    // Picks under the lock and posts outside it. The count rises in the same locked step as the
    // pop, so concurrent callers cannot take the same slot. With maxConcurrent 3, running 2 and
    // four pending, one operation is taken and three stay.
    void startReady() {
        std::vector<std::function<void()>> ready;
        {
            std::lock_guard lock(mu);
            while (!closed && !suspended && !pending.empty() &&
                   (maxConcurrent <= 0 || running < maxConcurrent)) {
                ++running;
                ready.push_back(std::move(pending.front()));
                pending.pop_front();
            }
        }
        for (auto& op : ready) {
            DispatchQueue::global()->async([self = shared_from_this(), op = std::move(op)]() mutable {
                try {
                    op();
                } catch (const std::exception& e) {
                    logError("operations", "operation on {} threw: {}", self->name, e.what());
                } catch (...) {
                    logError("operations", "operation on {} threw an unknown exception", self->name);
                }
                // Releases what the operation captured before its slot is given back, so that this
                // cleanup is not still going on when a waiter is told the queue is idle.
                op = nullptr;
                self->finished();
            });
        }
    }

    void finished() {
        {
            std::lock_guard lock(mu);
            --running;
            // Both conditions are needed: on a serial queue with one more pending, running drops
            // to 0 here just before startReady takes the next.
            if (running == 0 && pending.empty()) idle.notify_all();
        }
        startReady();
    }
};

std::shared_ptr<OperationQueue> OperationQueue::create(std::string name, int maxConcurrent) {
    std::shared_ptr<OperationQueue> q(new OperationQueue);
    q->impl_ = std::make_shared<Impl>();
    q->impl_->name = std::move(name);
    q->impl_->maxConcurrent = maxConcurrent;
    return q;
}

OperationQueue::~OperationQueue() {
    std::deque<std::function<void()>> dropped;  // destroyed outside the lock
    {
        std::lock_guard lock(impl_->mu);
        impl_->closed = true;
        dropped.swap(impl_->pending);
    }
    impl_->idle.notify_all();
}

void OperationQueue::addOperation(std::function<void()> op) {
    {
        std::lock_guard lock(impl_->mu);
        if (impl_->closed) return;
        impl_->pending.push_back(std::move(op));
    }
    impl_->startReady();
}

void OperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard lock(impl_->mu);
        impl_->suspended = suspended;
    }
    if (!suspended) impl_->startReady();
}

bool OperationQueue::isSuspended() const {
    std::lock_guard lock(impl_->mu);
    return impl_->suspended;
}

void OperationQueue::cancelAllOperations() {
    // Declared ahead of the lock so that the operations are destroyed after it is released; a
    // captured object's destructor may then use this queue without deadlock.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(impl_->mu);
        dropped.swap(impl_->pending);
        if (impl_->running == 0) impl_->idle.notify_all();
    }
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(impl_->mu);
    // A suspended queue with pending operations keeps the caller blocked until it is resumed or
    // they are cancelled.
    impl_->idle.wait(lock, [&] { return impl_->running == 0 && impl_->pending.empty(); });
}

size_t OperationQueue::operationCount() const {
    std::lock_guard lock(impl_->mu);
    return impl_->pending.size() + static_cast<size_t>(impl_->running);
}

void OperationQueue::setMaxConcurrentOperationCount(int n) {
    {
        std::lock_guard lock(impl_->mu);
        // A lower limit interrupts nothing: with 3 running and a new limit of 1, the next
        // operation starts once running has fallen to 0.
        impl_->maxConcurrent = n;
    }
    impl_->startReady();
}

const std::string& OperationQueue::name() const {
    return impl_->name;
}

}  // namespace platform
