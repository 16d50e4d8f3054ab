/*
 * Checks three small core pieces: observers called with the old and new value, a result holding
 * either a value or an error, and callbacks that hold their owner weakly. The callbacks write into
 * locals captured by reference, and the assertions then read those locals. The concurrency case is
 * the one that starts threads, and it joins them before it reads the observer count.
 */
#include "platform/core/Observable.h"

#include "platform/core/Result.h"
#include "platform/core/Weak.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

TEST(Observable, ObserversSeeOldAndNewInOrderUntilRemoved) {
    Observable<std::string> status("idle");
    std::vector<std::string> seen;
    // Declared before the first observer because that callback captures it by reference; it is
    // read at "loading", by which time the second registration has filled it in.
    Observable<std::string>::Token second = 0;
    auto first = status.observe(
        [&](const std::string& o, const std::string& n) {
            seen.push_back("1:" + o + ">" + n);
            if (n == "loading") status.removeObserver(second);  // during this very notification
        },
        true);
    second = status.observe(
        [&](const std::string& o, const std::string& n) { seen.push_back("2:" + o + ">" + n); });
    status.set("ready");
    status.set("loading");
    status.set("loading");  // notified even when unchanged
    // Registering with true calls the observer at once with the current value as both old and new,
    // hence idle>idle. There is no "2:ready>loading": the first observer removed the second while
    // that change was being delivered, before its turn came.
    EXPECT_EQ(seen, (std::vector<std::string>{"1:idle>idle", "1:idle>ready", "2:idle>ready",
                                              "1:ready>loading", "1:loading>loading"}));
    status.removeObserver(first);
    EXPECT_EQ(status.observerCount(), 0u);
    EXPECT_EQ(status.get(), "loading");
}

TEST(Observable, ConcurrentSetsAndObservers) {
    Observable<int> value(0);
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (t == 0) {
                    auto token = value.observe([&](const int&, const int&) { ++calls; });
                    value.removeObserver(token);
                } else {
                    value.set(i);
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    // How often the observer was called depends on how the threads interleave, so the test asserts
    // just that each observe was matched by its removal.
    EXPECT_EQ(value.observerCount(), 0u);
}

TEST(Result, ValueOrError) {
    Result<int> ok = 3;
    Result<int> bad = makeErr(std::string("no"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(*ok, 3);
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error(), "no");
    EXPECT_EQ(bad.valueOr(7), 7);
    Result<void> done;
    Result<void> failed = makeErr("x");
    EXPECT_TRUE(done);
    EXPECT_EQ(failed.error(), "x");
}

TEST(Weak, CallbackRunsOnlyWhileOwnerLives) {
    auto owner = std::make_shared<int>(0);
    auto cb = weakCallback(owner, [](int& o, int add) { o += add; });
    cb(2);
    EXPECT_EQ(*owner, 2);
    std::weak_ptr<int> weak = owner;
    owner.reset();
    cb(5);  // no crash, nothing runs
    EXPECT_TRUE(weak.expired());
}

// The shared-from-this base is typed for WeakBase, so a weak reference to the derived class has to
// be converted from it.
struct WeakBase : std::enable_shared_from_this<WeakBase> {
    virtual ~WeakBase() = default;
};
struct WeakDerived : WeakBase {
    int ticks = 0;
    auto tick() {
        return weakCallback(this, [](WeakDerived& self, int add) { self.ticks += add; });
    }
};

TEST(Weak, SelfIsOfTheOwnClassAndEmptyWithoutAnOwner) {
    WeakDerived onStack;
    // An object on the stack is owned by no shared_ptr, so its weak reference starts out empty.
    EXPECT_TRUE(weakSelf(&onStack).expired());
    onStack.tick()(1);  // no owner: nothing runs
    EXPECT_EQ(onStack.ticks, 0);

    auto owned = std::make_shared<WeakDerived>();
    std::weak_ptr<WeakDerived> weak = weakSelf(owned.get());
    EXPECT_EQ(weak.lock(), owned);
    std::weak_ptr<const WeakDerived> constWeak = weakSelf(static_cast<const WeakDerived*>(owned.get()));
    EXPECT_EQ(constWeak.lock(), owned);
    auto cb = owned->tick();
    cb(3);
    EXPECT_EQ(owned->ticks, 3);
    owned.reset();
    cb(4);  // the object is gone: nothing runs
    EXPECT_TRUE(weak.expired());
}

}  // namespace
