// A manager that keeps pending completion objects: each one added gets exactly one result, the
// next success or error delivered to the manager, after which the list is empty. The list is
// guarded by the manager's lock (not recursive: a subclass that holds it calls the …Locked forms);
// delivering only posts to the main queue, so no application code runs under it.
//
// BaseReceiptManager lists the receipts by their shared part and delivers errors, which every
// receipt takes alike; ReceiptManager<T> is the typed face of a manager whose pending requests all
// answer a T, and the only way in, so that every listed receipt answers what is delivered.
#pragma once

#include "sdk/Manager.h"
#include "sdk/ReceiptDelegate.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BaseReceiptManager : public Manager {
public:
    // Calls onError with the value on every listed object in order, then empties the list.
    void onSecretExecuteReceiptDelegateOnError(const std::string& value);

    std::size_t pendingReceiptCount() const;

protected:
    BaseReceiptManager() = default;

    // The manager's own lock, also for subclasses that guard more state with it.
    std::mutex& receiptLock() const { return receiptLock_; }
    // Appends the object unless it is null or listed already; receiptLock() held by the caller.
    void addPendingLocked(std::shared_ptr<ReceiptDelegate> receipt);
    // Empties the list and hands over what it held, in order.
    std::vector<std::shared_ptr<ReceiptDelegate>> takePendingLocked();

private:
    mutable std::mutex receiptLock_;
    std::vector<std::shared_ptr<ReceiptDelegate>> connectReceiptDelegateArr_;
};

template <class T = void>
class ReceiptManager : public BaseReceiptManager {
public:
    // Appends the object unless it is null or listed already.
    void secretAddReceiptDelegate(std::shared_ptr<Receipt<T>> receipt) {
        std::lock_guard lock(receiptLock());
        addPendingLocked(std::move(receipt));
    }
    // Calls onSuccess with the value on every listed object in order, then empties the list.
    void onSecretExecuteReceiptDelegateOnSuccess(const typename Receipt<T>::Value& value) requires(
        !std::is_void_v<T>) {
        std::lock_guard lock(receiptLock());
        for (const auto& receipt : takePendingLocked()) typed(*receipt).onSuccess(value);
    }
    void onSecretExecuteReceiptDelegateOnSuccess() requires std::is_void_v<T> {
        std::lock_guard lock(receiptLock());
        for (const auto& receipt : takePendingLocked()) typed(*receipt).onSuccess();
    }

protected:
    // secretAddReceiptDelegate with receiptLock() held by the caller.
    void secretAddReceiptDelegateLocked(std::shared_ptr<Receipt<T>> receipt) {
        addPendingLocked(std::move(receipt));
    }

private:
    // Only secretAddReceiptDelegate… lists objects, and only a Receipt<T>.
    static Receipt<T>& typed(ReceiptDelegate& receipt) { return static_cast<Receipt<T>&>(receipt); }
};
