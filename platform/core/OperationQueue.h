// An operation queue: operations run on threads of the global pool (never the main thread) with at
// most maxConcurrent at once (1 = serial, in order; <= 0 = no limit). Suspension holds pending
// operations; cancelAll drops those not started. Releasing the queue drops its pending operations
// and lets a running one finish; adding after the queue is released is a no-op (operations hold
// the queue weakly).
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform {

class OperationQueue : public std::enable_shared_from_this<OperationQueue> {
public:
    static std::shared_ptr<OperationQueue> create(std::string name, int maxConcurrent = 1);
    ~OperationQueue();

    void addOperation(std::function<void()> op);
    void setSuspended(bool suspended);
    bool isSuspended() const;
    void cancelAllOperations();
    // Blocks until nothing is pending or running (do not call from an operation of this queue).
    void waitUntilAllOperationsAreFinished();
    size_t operationCount() const;  // pending + running
    void setMaxConcurrentOperationCount(int n);
    const std::string& name() const;

private:
    OperationQueue() = default;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform
