// The platform store: products from the settings, payments and their answers, finishing, and the
// transactions a new process is handed again.
#include "platform/device/Store.h"

#include "platform/net/Settings.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>

namespace platform::store {
namespace {

class StoreObserver : public PaymentTransactionObserver {
public:
    // Copies the identifier and the state at the moment of the call. The transaction object is
    // shared and changes later, so keeping the pointer would show its final state for every
    // update.
    void updatedTransactions(PaymentQueue&, const std::vector<std::shared_ptr<Transaction>>& ts) override {
        for (auto& t : ts) seen.push_back({t->transactionIdentifier, t->state});
    }
    std::vector<std::pair<std::string, TransactionState>> seen;
};

// The queue is shared by the whole process, so it is reset both before and after a test.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The identifiers that count as known products. "p.three" is left out so that the tests
        // have an unknown one.
        Settings::shared().set("payments", "productIds", Json::array({"p.one", "p.two"}));
        queue().reset();
    }
    void TearDown() override { queue().reset(); }
    static PaymentQueue& queue() { return PaymentQueue::defaultQueue(); }
    // The condition stays false, so the loop runs for its full 0.05 limit and delivers the updates
    // that are waiting. Observers are checked only after this.
    static void drain() {
        orvi::loopback::runUntil([] { return false; }, 0.05);
    }
};

TEST_F(StoreTest, PaymentsAreAnsweredAndFinishedOnce) {
    EXPECT_EQ(products().size(), 2u);
    EXPECT_TRUE(productWithIdentifier("p.two"));
    EXPECT_FALSE(productWithIdentifier("p.three"));
    auto observer = std::make_shared<StoreObserver>();
    queue().addTransactionObserver(observer);

    EXPECT_FALSE(queue().addPayment({"p.three", "NO-0"}));  // unknown product
    PaymentQueue::setCanMakePayments(false);
    EXPECT_FALSE(queue().addPayment({"p.one", "NO-0"}));
    // The switch belongs to the class, not to one payment, so it must be turned on again before
    // the next one can be accepted.
    PaymentQueue::setCanMakePayments(true);
    ASSERT_TRUE(queue().addPayment({"p.one", "NO-1"}));
    ASSERT_TRUE(queue().addPayment({"p.two", "NO-2"}));
    drain();
    // Only the two accepted payments give an update; the two refused ones created no transaction.
    ASSERT_EQ(observer->seen.size(), 2u);
    EXPECT_EQ(observer->seen[0].second, TransactionState::Purchasing);
    auto first = queue().pendingTransaction();
    EXPECT_EQ(first->payment.applicationUsername, "NO-1");  // the oldest first
    EXPECT_FALSE(queue().finishTransaction(*first));        // still purchasing

    // Answers go to the oldest waiting payment: this one completes NO-1, which leaves NO-2 for the
    // failure that follows.
    ASSERT_TRUE(queue().completePending());
    ASSERT_TRUE(queue().failPending(storeerror::PaymentCancelled));
    EXPECT_FALSE(queue().completePending());  // nothing waits any more
    drain();
    ASSERT_EQ(observer->seen.size(), 4u);
    EXPECT_EQ(observer->seen[2].second, TransactionState::Purchased);
    EXPECT_EQ(observer->seen[3].second, TransactionState::Failed);
    // Answered transactions stay in the list until they are finished, so index 1 is still NO-2.
    auto failed = queue().transactions().at(1);
    ASSERT_TRUE(failed->error);
    EXPECT_EQ(failed->error->code, storeerror::PaymentCancelled);

    // A failed transaction has to be finished as well. The second call finds it gone and returns
    // false.
    EXPECT_TRUE(queue().finishTransaction(*failed));
    EXPECT_FALSE(queue().finishTransaction(*failed));
    EXPECT_EQ(queue().finishedTransactionIdentifiers(),
              std::vector<std::string>{failed->transactionIdentifier});
    // NO-1 was purchased but not finished, so it is what remains.
    EXPECT_EQ(queue().transactions().size(), 1u);
}

TEST_F(StoreTest, UnfinishedTransactionsReachTheFirstObserverOfTheNextRun) {
    ASSERT_TRUE(queue().addPayment({"p.one", "NO-7"}));
    ASSERT_TRUE(queue().completePending());
    // No observer is attached yet, so the purchase stays unfinished with nobody told.
    drain();
    const auto id = queue().transactions().at(0)->transactionIdentifier;

    queue().simulateRelaunch();
    ASSERT_EQ(queue().transactions().size(), 1u);
    auto observer = std::make_shared<StoreObserver>();
    queue().addTransactionObserver(observer);
    auto late = std::make_shared<StoreObserver>();
    queue().addTransactionObserver(late);
    drain();
    // The new run reports the purchase in its present state only; the earlier Purchasing step is
    // not replayed.
    ASSERT_EQ(observer->seen.size(), 1u);
    EXPECT_EQ(observer->seen[0], std::make_pair(id, TransactionState::Purchased));
    EXPECT_TRUE(late->seen.empty());  // handed over once
    EXPECT_EQ(queue().transactions().at(0)->payment.applicationUsername, "NO-7");

    ASSERT_TRUE(queue().finishTransaction(*queue().transactions().at(0)));
    queue().simulateRelaunch();
    EXPECT_TRUE(queue().transactions().empty());  // finished for good
    ASSERT_TRUE(queue().addPayment({"p.one", "NO-8"}));
    EXPECT_NE(queue().transactions().at(0)->transactionIdentifier, id);  // ids are not reused
}

}  // namespace
}  // namespace platform::store
