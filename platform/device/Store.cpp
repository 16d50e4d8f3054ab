/*
 * Keeps a queue of payments that survives restarts by writing it to a JSON file after each change.
 * A payment enters as Purchasing, is later answered as purchased or failed, and leaves when the
 * app finishes it; observers are told of the first two steps through the main queue. One mutex
 * guards the lists, and load and save rely on the caller for it, while deliver takes it itself and
 * so must be called after it is released. Answered transactions read back from the file wait for
 * the first observer to be added.
 */
#include "platform/device/Store.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/json/Json.h"
#include "platform/net/Settings.h"
#include "platform/storage/FileManager.h"
#include "platform/storage/Sandbox.h"

#include <algorithm>
#include <atomic>

namespace platform::store {

namespace {

constexpr std::string_view kStoreTag = "store";
// Atomic because it is read and set without the queue's mutex.
std::atomic<bool> gCanPay{true};

std::string sandboxFile() {
    return libraryDirectory() + "/StoreTransactions.json";
}

// These words are the file format: load compares against the same strings, so changing one here
// makes saved transactions read back as Purchasing.
const char* stateName(TransactionState s) {
    switch (s) {
        case TransactionState::Purchased:
            return "purchased";
        case TransactionState::Failed:
            return "failed";
        case TransactionState::Purchasing:
            break;
    }
    return "purchasing";
}

// Only the code is saved, so load calls this again to rebuild the description.
std::string errorText(int64_t code) {
    return code == storeerror::PaymentCancelled ? "Cannot connect to the store: the payment was cancelled."
                                                : "The store could not complete the payment.";
}

}  // namespace

// Settings are read on each call. Entries that are not strings, or are empty, are skipped, and a
// missing or non-array value sells nothing.
std::vector<Product> products() {
    std::vector<Product> out;
    auto ids = Settings::shared().value("payments", "productIds");
    if (!ids || !ids->is_array()) return out;
    for (const auto& id : *ids)
        if (id.is_string() && !id.get<std::string>().empty()) out.push_back({id.get<std::string>()});
    return out;
}

std::optional<Product> productWithIdentifier(const std::string& identifier) {
    for (auto& p : products())
        if (p.productIdentifier == identifier) return p;
    return std::nullopt;
}

PaymentQueue& PaymentQueue::defaultQueue() {
    // Never destroyed, so the blocks sent to the main queue can hold a plain pointer to it.
    static auto* queue = new PaymentQueue();
    return *queue;
}

PaymentQueue::PaymentQueue() {
    load();
}

bool PaymentQueue::canMakePayments() {
    return gCanPay.load();
}

void PaymentQueue::setCanMakePayments(bool on) {
    gCanPay.store(on);
}

// Takes no lock: simulateRelaunch calls it with mu_ held, and locking again would deadlock. A file
// that cannot be read leaves the queue empty.
void PaymentQueue::load() {
    auto text = FileManager::readFile(sandboxFile(), 1u << 20);
    if (!text.ok()) return;
    auto parsed = parseJson(text.value());
    if (!parsed.ok() || !parsed.value().is_array()) {
        logWarn(kStoreTag, "unreadable store transaction file; ignored");
        return;
    }
    for (const auto& item : parsed.value()) {
        if (!item.is_object()) continue;
        auto t = std::make_shared<Transaction>();
        t->transactionIdentifier = item.value("id", std::string());
        t->payment.productIdentifier = item.value("product", std::string());
        t->payment.applicationUsername = item.value("order", std::string());
        const std::string state = item.value("state", std::string());
        t->state = state == "purchased" ? TransactionState::Purchased
                   : state == "failed"  ? TransactionState::Failed
                                        : TransactionState::Purchasing;
        if (t->state == TransactionState::Failed) {
            const int64_t code = item.value("code", int64_t(0));
            t->error = StoreError{code, errorText(code)};
        }
        // finishTransaction finds entries by identifier, so one without it could not be told apart
        // and is dropped.
        if (t->transactionIdentifier.empty()) continue;
        queue_.push_back(t);
        // Both lists share the same object. A Purchasing transaction is not redelivered; it stays
        // in the queue for answerPending.
        if (t->state != TransactionState::Purchasing) redeliver_.push_back(t);
    }
    for (const auto& t : queue_) {
        // Moves the counter past the identifiers in use: "txn-7" parses as 7 and makes nextId_ at
        // least 8. Without a dash, find returns npos, npos + 1 wraps to 0, and parsing starts at
        // the first character.
        const auto n = std::strtoull(
            t->transactionIdentifier.c_str() + (t->transactionIdentifier.find('-') + 1), nullptr, 10);
        nextId_ = std::max<uint64_t>(nextId_, n + 1);
    }
}

// Rewrites the whole list, so callers change queue_ first and call this while still holding mu_. A
// failed write is only logged, and the change stays in memory.
void PaymentQueue::save() const {
    Json list = Json::array();
    for (const auto& t : queue_) {
        Json item = {{"id", t->transactionIdentifier},
                     {"product", t->payment.productIdentifier},
                     {"order", t->payment.applicationUsername},
                     {"state", stateName(t->state)}};
        if (t->error) item["code"] = t->error->code;
        list.push_back(std::move(item));
    }
    auto written = FileManager::writeFileAtomically(sandboxFile(), list.dump(), 0600);
    if (!written.ok()) logWarn(kStoreTag, "store transactions not saved");
}

void PaymentQueue::deliver(std::vector<std::shared_ptr<Transaction>> transactions) {
    std::vector<std::shared_ptr<PaymentTransactionObserver>> observers;
    {
        std::lock_guard lock(mu_);
        for (auto& w : observers_)
            if (auto o = w.lock()) observers.push_back(o);
    }
    // The block holds the observers strongly, so those collected here are still told if they are
    // removed or released before it runs. Calling them outside mu_ lets them call
    // finishTransaction without deadlock.
    dispatchMain([this, observers, transactions] {
        for (auto& o : observers) o->updatedTransactions(*this, transactions);
    });
}

void PaymentQueue::addTransactionObserver(const std::shared_ptr<PaymentTransactionObserver>& observer) {
    std::vector<std::shared_ptr<Transaction>> again;
    {
        std::lock_guard lock(mu_);
        std::erase_if(observers_, [](auto& w) { return w.expired(); });
        for (auto& w : observers_)
            if (w.lock() == observer) return;
        observers_.push_back(observer);
        // The swap empties redeliver_ under the lock, so a second observer gets none of these
        // transactions.
        again.swap(redeliver_);
    }
    if (again.empty()) return;
    std::weak_ptr<PaymentTransactionObserver> weak = observer;
    dispatchMain([this, weak, again] {
        if (auto o = weak.lock()) o->updatedTransactions(*this, again);
    });
}

void PaymentQueue::removeTransactionObserver(const PaymentTransactionObserver* observer) {
    std::lock_guard lock(mu_);
    std::erase_if(observers_, [observer](auto& w) {
        auto o = w.lock();
        return !o || o.get() == observer;
    });
}

bool PaymentQueue::addPayment(const Payment& payment) {
    // Checked before an identifier is taken, so a refused payment leaves no trace in the queue,
    // the records or the file.
    if (!canMakePayments() || !productWithIdentifier(payment.productIdentifier)) {
        logWarn(kStoreTag, "payment refused: unknown product or the device cannot pay");
        return false;
    }
    auto t = std::make_shared<Transaction>();
    t->payment = payment;
    {
        std::lock_guard lock(mu_);
        t->transactionIdentifier = "txn-" + std::to_string(nextId_++);
        queue_.push_back(t);
        added_.push_back(payment);
        save();
    }
    deliver({t});
    return true;
}

bool PaymentQueue::finishTransaction(const Transaction& transaction) {
    std::lock_guard lock(mu_);
    // Matched by identifier rather than address, so a copy of the transaction works too.
    auto it = std::find_if(queue_.begin(), queue_.end(), [&](auto& t) {
        return t->transactionIdentifier == transaction.transactionIdentifier;
    });
    if (it == queue_.end() || (*it)->state == TransactionState::Purchasing) return false;
    finished_.push_back((*it)->transactionIdentifier);
    // Stops a finished transaction from being redelivered to a later observer. This must come
    // before the erase below, which invalidates the iterator it reads.
    std::erase_if(redeliver_, [&](auto& t) { return t == *it; });
    queue_.erase(it);
    save();
    return true;
}

std::vector<std::shared_ptr<Transaction>> PaymentQueue::transactions() const {
    std::lock_guard lock(mu_);
    return queue_;
}

std::shared_ptr<Transaction> PaymentQueue::pendingTransaction() const {
    std::lock_guard lock(mu_);
    for (auto& t : queue_)
        if (t->state == TransactionState::Purchasing) return t;
    return nullptr;
}

// Answers the first Purchasing entry, which is the oldest because payments are appended. The
// object is changed in place, so holders of its pointer see the new state, and it is saved before
// observers hear of it.
bool PaymentQueue::answerPending(std::optional<StoreError> error) {
    std::shared_ptr<Transaction> t;
    {
        std::lock_guard lock(mu_);
        for (auto& q : queue_)
            if (q->state == TransactionState::Purchasing) {
                t = q;
                break;
            }
        if (!t) return false;
        t->state = error ? TransactionState::Failed : TransactionState::Purchased;
        t->error = std::move(error);
        save();
    }
    deliver({t});
    return true;
}

bool PaymentQueue::completePending() {
    return answerPending(std::nullopt);
}

bool PaymentQueue::failPending(int64_t code) {
    return answerPending(StoreError{code, errorText(code)});
}

std::vector<std::string> PaymentQueue::finishedTransactionIdentifiers() const {
    std::lock_guard lock(mu_);
    return finished_;
}

std::vector<Payment> PaymentQueue::addedPayments() const {
    std::lock_guard lock(mu_);
    return added_;
}

// nextId_ is not set back, so identifiers given out before the relaunch are not reused. Whether
// the device can pay also stays as it was.
void PaymentQueue::simulateRelaunch() {
    std::lock_guard lock(mu_);
    observers_.clear();
    queue_.clear();
    redeliver_.clear();
    finished_.clear();
    added_.clear();
    load();
}

// The counter runs on here too: if the last payment was "txn-3", the next one is "txn-4".
void PaymentQueue::reset() {
    std::lock_guard lock(mu_);
    observers_.clear();
    queue_.clear();
    redeliver_.clear();
    finished_.clear();
    added_.clear();
    (void)FileManager::removeItem(sandboxFile());
    gCanPay.store(true);
}

}  // namespace platform::store
