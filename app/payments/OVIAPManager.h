// The store-payment wrapper of the top-up: one payment of a coin pack's store product at a time,
// carrying the order number, with a success and a failure callback; and the app's store observer,
// installed at launch, which settles transactions nobody waits for (delivered again at a start
// after the app ended mid-payment): a purchased one is polled by its order number and finished
// once the order is paid; a failed one is finished. Main thread only.
#pragma once

#include "platform/device/Store.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class OVIAPManager : public platform::store::PaymentTransactionObserver,
                     public std::enable_shared_from_this<OVIAPManager> {
public:
    using Transaction = platform::store::Transaction;
    using Success = std::function<void(std::shared_ptr<Transaction>)>;
    // (the failed transaction or nothing, the error or nothing)
    using Failure =
        std::function<void(std::shared_ptr<Transaction>, std::optional<platform::store::StoreError>)>;

    static const std::shared_ptr<OVIAPManager>& shared();
    // Makes the shared wrapper the default queue's observer (once per process; the app's launch).
    static void installObserver();

    // The store product id of pack `index` (settings "payments"."productIds"); nothing out of range.
    static std::optional<std::string> productIdForPack(int64_t index);

    // Adds the payment. Failure(nothing, error) at once, on the main loop, when a payment is already
    // running, the product is unknown or the device cannot pay.
    void pay(const std::string& productId, const std::string& orderNo, Success success, Failure failure);
    bool isPaying() const { return bool(running_); }
    // Drops the running payment's callbacks without calling them (a test's clean start).
    void forgetPayment() { running_.reset(); }

    void updatedTransactions(platform::store::PaymentQueue& queue,
                             const std::vector<std::shared_ptr<Transaction>>& transactions) override;

private:
    void settleUnclaimed(const std::shared_ptr<Transaction>& transaction);

    struct Running {
        std::string orderNo;
        std::string transactionId;  // once the queue has answered
        Success success;
        Failure failure;
    };
    std::optional<Running> running_;
};
