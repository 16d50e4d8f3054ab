/*
 * Runs one store payment at a time and settles store transactions that belong to no running
 * payment. Starting a payment records the order number and both callbacks in running_; the queue's
 * updates are then matched against that record and end in one of the callbacks. Updates that do
 * not match are finished when failed, or checked with the service by order number otherwise. The
 * shared instance is the registered observer, so payments have to go through it to get their
 * answers.
 */
#include "app/payments/OVIAPManager.h"

#include "app/payments/OVQueuePayCheckTool.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"

namespace {
constexpr const char* kIAPTag = "payments";
}

using platform::store::PaymentQueue;
using platform::store::TransactionState;

const std::shared_ptr<OVIAPManager>& OVIAPManager::shared() {
    // The pointer is allocated once and not freed, so the observer is still there while other
    // static objects are destroyed at exit.
    static auto* manager = new std::shared_ptr<OVIAPManager>(std::make_shared<OVIAPManager>());
    return *manager;
}

void OVIAPManager::installObserver() {
    PaymentQueue::defaultQueue().addTransactionObserver(shared());
}

std::optional<std::string> OVIAPManager::productIdForPack(int64_t index) {
    const auto products = platform::store::products();
    // The range is tested while the index is signed; cast first, -1 would turn into a huge size_t.
    if (index < 0 || index >= int64_t(products.size())) return std::nullopt;
    return products[size_t(index)].productIdentifier;
}

void OVIAPManager::pay(const std::string& productId, const std::string& orderNo, Success success,
                       Failure failure) {
    auto refuse = [failure](std::string why) {
        platform::logWarn(kIAPTag, "store payment not started: {}", why);
        platform::dispatchMain([failure, why] {
            if (failure) failure(nullptr, platform::store::StoreError{-1, why});
        });
    };
    if (running_) return refuse("a payment is already running");
    installObserver();  // the launch installs it; a wrapper used without the app shell needs it too
    // Recorded before the payment is added, so that an update arriving during addPayment already
    // finds its order.
    running_ = Running{orderNo, {}, std::move(success), std::move(failure)};
    if (!PaymentQueue::defaultQueue().addPayment(
            {.productIdentifier = productId, .applicationUsername = orderNo})) {
        // Taken out first, because the reset destroys the record that holds the callback. With
        // running_ empty again, the callback may start another payment.
        auto f = std::move(running_->failure);
        running_.reset();
        platform::dispatchMain([f] {
            if (f) f(nullptr, platform::store::StoreError{-1, "the store cannot take this payment"});
        });
    }
}

void OVIAPManager::updatedTransactions(PaymentQueue&,
                                       const std::vector<std::shared_ptr<Transaction>>& transactions) {
    for (const auto& t : transactions) {
        // Until a Purchasing update supplies the transaction id, the order number alone decides;
        // after that the id must match too, so another transaction carrying the same order number
        // goes to settleUnclaimed.
        const bool ours =
            running_ && t->payment.applicationUsername == running_->orderNo &&
            (running_->transactionId.empty() || running_->transactionId == t->transactionIdentifier);
        if (t->state == TransactionState::Purchasing) {
            if (ours) running_->transactionId = t->transactionIdentifier;
            continue;
        }
        if (!ours) {
            settleUnclaimed(t);
            continue;
        }
        // Cleared before the callback runs, so the callback can call pay without being refused as
        // already running. The transaction is handed over unfinished.
        Running done = std::move(*running_);
        running_.reset();
        if (t->state == TransactionState::Purchased) {
            if (done.success) done.success(t);
        } else if (done.failure) {
            done.failure(t, t->error);
        }
    }
}

void OVIAPManager::settleUnclaimed(const std::shared_ptr<Transaction>& t) {
    if (t->state == TransactionState::Failed) {
        PaymentQueue::defaultQueue().finishTransaction(*t);
        return;
    }
    // Paid at the store but not yet confirmed: finished only once the service reports it paid, so
    // an order still unpaid after the polls is delivered again at the next start.
    if (t->payment.applicationUsername.empty()) {
        platform::logWarn(kIAPTag, "a purchased transaction without an order number; kept");
        return;
    }
    // The callback's copy of t keeps the transaction alive until the check answers. An answer
    // without a reply leaves it unfinished in the queue.
    OVQueuePayCheckTool::sharedInstance().checkOrder(
        t->payment.applicationUsername,
        [t](const std::optional<platform::Json>& reply, const std::optional<OVOrderCheckError>&) {
            if (reply) PaymentQueue::defaultQueue().finishTransaction(*t);
        });
}
