// A manager that keeps pending completion objects: each one added gets exactly one result, the
// next success or error delivered to the manager, after which the list is empty. The list is
// guarded by the manager's lock (not recursive: a subclass that holds it calls the …Locked forms);
// delivering only posts to the main queue, so no application code runs under it.
#pragma once

#include "sdk/Manager.h"
#include "sdk/ReceiptDelegate.h"

#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BaseReceiptManager : public Manager {
public:
    // Appends the object unless it is null or listed already.
    void secretAddReceiptDelegate(std::shared_ptr<ReceiptDelegate> receipt);
    // Calls onSuccess (onError) with the value on every listed object in order, then empties the list.
    void onSecretExecuteReceiptDelegateOnSuccess(const std::any& value);
    void onSecretExecuteReceiptDelegateOnError(const std::string& value);

    std::size_t pendingReceiptCount() const;

protected:
    // The manager's own lock, also for subclasses that guard more state with it.
    std::mutex& receiptLock() const { return receiptLock_; }
    // secretAddReceiptDelegate with receiptLock() held by the caller.
    void secretAddReceiptDelegateLocked(std::shared_ptr<ReceiptDelegate> receipt);

private:
    mutable std::mutex receiptLock_;
    std::vector<std::shared_ptr<ReceiptDelegate>> connectReceiptDelegateArr_;
};
