// The platform store: products by id, whether the device can pay, and the default payment queue
// with its observers. A payment names one product and carries the app's order number
// (`applicationUsername`); the queue answers it with a transaction that a test (or the walk)
// completes or fails with one of the store's error codes. Transactions stay in the queue, and in
// the sandbox (Library/StoreTransactions.json), until the app finishes them: a transaction left
// unfinished when the process ends is delivered again to the observers at the next start, when
// the first observer is added. Observers are told on the main thread.
//
//   auto& queue = platform::store::PaymentQueue::defaultQueue();
//   queue.addTransactionObserver(observer);            // at launch
//   if (platform::store::PaymentQueue::canMakePayments())
//       queue.addPayment({.productIdentifier = id, .applicationUsername = orderNo});
//   ... observer->updatedTransactions(queue, {purchased}) ... queue.finishTransaction(*purchased);
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::store {

// The store's error codes (a failed transaction's error).
namespace storeerror {
inline constexpr int64_t Unknown = 0;
inline constexpr int64_t ClientInvalid = 1;
inline constexpr int64_t PaymentCancelled = 2;
inline constexpr int64_t PaymentInvalid = 3;
inline constexpr int64_t PaymentNotAllowed = 4;
inline constexpr int64_t StoreProductNotAvailable = 5;
inline constexpr int64_t CloudServicePermissionDenied = 6;
inline constexpr int64_t CloudServiceNetworkConnectionFailed = 7;
inline constexpr int64_t CloudServiceRevoked = 8;
}  // namespace storeerror

struct StoreError {
    int64_t code = storeerror::Unknown;
    std::string localizedDescription;
};

struct Product {
    std::string productIdentifier;
};

// The products the store sells this app: the ids of settings "payments"."productIds", in order.
std::vector<Product> products();
std::optional<Product> productWithIdentifier(const std::string& identifier);

struct Payment {
    std::string productIdentifier;
    std::string applicationUsername;  // the app's order number
};

enum class TransactionState { Purchasing, Purchased, Failed };

struct Transaction {
    std::string transactionIdentifier;
    Payment payment;
    TransactionState state = TransactionState::Purchasing;
    std::optional<StoreError> error;  // a failed transaction's
};

class PaymentQueue;

class PaymentTransactionObserver {
public:
    virtual ~PaymentTransactionObserver() = default;
    virtual void updatedTransactions(PaymentQueue& queue,
                                     const std::vector<std::shared_ptr<Transaction>>& transactions) = 0;
};

class PaymentQueue {
public:
    static PaymentQueue& defaultQueue();
    // Whether the device may pay (a test switches it off).
    static bool canMakePayments();
    static void setCanMakePayments(bool on);

    // Held weakly. The first observer of a process also gets the unfinished transactions of the
    // last run (on the main thread, after this returns).
    void addTransactionObserver(const std::shared_ptr<PaymentTransactionObserver>& observer);
    void removeTransactionObserver(const PaymentTransactionObserver* observer);
    // Queues the payment: a new transaction, Purchasing, told to the observers. False (nothing
    // queued) for an unknown product or when the device cannot pay.
    bool addPayment(const Payment& payment);
    // Removes a purchased or failed transaction from the queue; a purchasing one stays. False when
    // the queue does not hold it.
    bool finishTransaction(const Transaction& transaction);
    // The unfinished transactions, oldest first.
    std::vector<std::shared_ptr<Transaction>> transactions() const;

    // ---- Test and walk hooks ------------------------------------------------------------------
    // The oldest Purchasing transaction, or nothing.
    std::shared_ptr<Transaction> pendingTransaction() const;
    // The store's answer to the oldest pending payment: purchased, or failed with `code`. False
    // when no payment is pending.
    bool completePending();
    bool failPending(int64_t code);
    // Identifiers of the finished transactions, in order.
    std::vector<std::string> finishedTransactionIdentifiers() const;
    // Every payment added, in order.
    std::vector<Payment> addedPayments() const;
    // A new process: forgets observers, records and the queue, then reads the sandbox again.
    void simulateRelaunch();
    // Forgets everything, the sandbox file too, and lets the device pay.
    void reset();

private:
    PaymentQueue();
    void load();
    void save() const;
    void deliver(std::vector<std::shared_ptr<Transaction>> transactions);
    bool answerPending(std::optional<StoreError> error);

    mutable std::mutex mu_;
    std::vector<std::weak_ptr<PaymentTransactionObserver>> observers_;
    std::vector<std::shared_ptr<Transaction>> queue_;
    std::vector<std::shared_ptr<Transaction>> redeliver_;  // read from the sandbox, not yet told
    std::vector<std::string> finished_;
    std::vector<Payment> added_;
    uint64_t nextId_ = 1;
};

}  // namespace platform::store
