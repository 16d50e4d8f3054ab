// Listener lists, fan-out, completion objects and the SDK's two log paths.
#include "sdk/Manager.h"

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "sdk/BaseReceiptManager.h"
#include "sdk/LogManager.h"
#include "sdk/OrviSDKFLog.h"
#include "sdk/ReceiptDelegate.h"
#include "testing/Fixtures.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using orvi::loopback::runUntil;

// A listener protocol with two optional callbacks, and a manager that raises them.
class PingDelegate : public virtual orvi::ManagerListener {
public:
    // The bodies are empty, not pure, so a listener can override just one of the two callbacks and
    // still be created.
    virtual void onPing(int) {}
    virtual void onPong() {}
};

class PingManager : public Manager {
public:
    void ping(int n) {
        // fanOut is given the protocol as its type argument and passes the lambda one matching
        // listener at a time. Listeners of other protocols may sit in the same list and are passed
        // over.
        fanOut<PingDelegate>([n](PingDelegate& l) { l.onPing(n); });
    }
    void pong() {
        fanOut<PingDelegate>([](PingDelegate& l) { l.onPong(); });
    }
};

// Records its calls into a shared journal; an action may run inside onPing.
class Recorder : public PingDelegate {
public:
    Recorder(std::string name, std::vector<std::string>& journal)
        : name_(std::move(name)), journal_(journal) {}
    void onPing(int n) override {
        // Written before the action runs, so the entry is there even when the action throws, and
        // entries of a nested ping land after it.
        journal_.push_back(name_ + ":" + std::to_string(n));
        if (action) action();
    }
    // Empty unless a test sets it, hence the check in onPing. It runs inside the walk, on the
    // thread that called ping.
    std::function<void()> action;

private:
    std::string name_;
    // A reference shared by several recorders, so one vector shows the order of calls across
    // listeners. It has to outlive every recorder that writes to it.
    std::vector<std::string>& journal_;
};

// Answers only onPong (its onPing is the protocol's empty default).
class PongOnly : public PingDelegate {
public:
    explicit PongOnly(int& pongs) : pongs_(pongs) {}
    void onPong() override { ++pongs_; }

private:
    int& pongs_;
};

// Speaks another protocol altogether.
class LogListener : public LogDelegate {
public:
    // Joins the three arguments with slashes, so (-1, 1501, "engine alarm") is kept as
    // "-1/1501/engine alarm" and one string comparison checks them all.
    void onError(int32_t value, int32_t code, const std::string& log) override {
        calls.push_back(std::to_string(value) + "/" + std::to_string(code) + "/" + log);
    }
    std::vector<std::string> calls;
};

TEST(ManagerListeners, NoDuplicatesNoNullsAndUnknownRemovalChangesNothing) {
    PingManager manager;
    std::vector<std::string> journal;
    auto a = std::make_shared<Recorder>("a", journal);
    auto b = std::make_shared<Recorder>("b", journal);
    manager.addDelegate(a);
    manager.addDelegate(a);
    manager.addDelegate(nullptr);
    manager.addDelegate(b);
    EXPECT_EQ(manager.getDelegateArr().size(), 2u);
    // This object was never added, so there is no entry to match and both registered listeners
    // have to stay.
    manager.removeDelegate(std::make_shared<Recorder>("stranger", journal));
    EXPECT_EQ(manager.getDelegateArr().size(), 2u);
    manager.ping(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "b:1"}));
    manager.removeDelegate(a);
    manager.ping(2);
    EXPECT_EQ(journal.back(), "b:2");
    // a:1 and b:1 from the first ping plus b:2 from the second make three. A fourth entry would
    // mean the removed listener was still called.
    EXPECT_EQ(journal.size(), 3u);
    manager.clearDelegate();
    EXPECT_TRUE(manager.getDelegateArr().empty());
}

TEST(ManagerListeners, OnlyListenersOfTheProtocolAndOnlyTheCallbacksTheyAnswer) {
    PingManager manager;
    std::vector<std::string> journal;
    int pongs = 0;
    auto recorder = std::make_shared<Recorder>("r", journal);
    auto pongOnly = std::make_shared<PongOnly>(pongs);
    auto other = std::make_shared<LogListener>();
    manager.addDelegate(recorder);
    manager.addDelegate(pongOnly);
    manager.addDelegate(other);
    manager.ping(7);
    manager.pong();
    // The recorder is also reached by pong, but its inherited onPong does nothing, so the journal
    // holds the ping alone.
    EXPECT_EQ(journal, std::vector<std::string>{"r:7"});
    EXPECT_EQ(pongs, 1);
    EXPECT_TRUE(other->calls.empty());
}

// Changes to the list made by listeners while a push fans out.
TEST(ManagerListeners, MutationDuringFanOut) {
    // One row of the table. The first walk runs with the action installed; the second runs with
    // all actions taken away and so shows which listeners the change left registered.
    struct Case {
        const char* name;
        // Given the manager and listeners a, b, c (registered in that order) and a late d,
        // installs an action on one of them.
        std::function<void(PingManager&, std::vector<std::shared_ptr<Recorder>>&)> arrange;
        std::vector<std::string> firstWalk;
        std::vector<std::string> secondWalk;
    };
    // The rows fix what a walk does when the list changes under it. In the first, a adds d while a
    // is being called, so the walk goes on through b and c and ends with d:1. In the clearing row
    // b empties the list, so c is never called and the second walk records nothing.
    const Case cases[] = {
        {"appendedIsReachedInTheSameWalk",
         [](PingManager& m, auto& l) { l[0]->action = [&m, d = l[3]] { m.addDelegate(d); }; },
         {"a:1", "b:1", "c:1", "d:1"},
         {"a:2", "b:2", "c:2", "d:2"}},
        {"removingItselfSkipsNobody",
         [](PingManager& m, auto& l) { l[0]->action = [&m, a = l[0]] { m.removeDelegate(a); }; },
         {"a:1", "b:1", "c:1"},
         {"b:2", "c:2"}},
        {"removingAnEarlierOneSkipsNobody",
         [](PingManager& m, auto& l) { l[1]->action = [&m, a = l[0]] { m.removeDelegate(a); }; },
         {"a:1", "b:1", "c:1"},
         {"b:2", "c:2"}},
        {"removedBeforeItsTurnIsNotCalled",
         [](PingManager& m, auto& l) { l[0]->action = [&m, c = l[2]] { m.removeDelegate(c); }; },
         {"a:1", "b:1"},
         {"a:2", "b:2"}},
        {"clearedEndsTheWalk",
         [](PingManager& m, auto& l) { l[1]->action = [&m] { m.clearDelegate(); }; },
         {"a:1", "b:1"},
         {}},
        {"nestedFanOut",
         [](PingManager& m, auto& l) {
             // The inner ping reaches b again, so this action re-enters itself. The flag must be
             // set before m.ping(9), or the recursion would not end. The inner walk runs to its
             // end (a:9, b:9, c:9) before the outer one resumes with c:1. The lambda is mutable
             // because the flag lives in its own capture.
             l[1]->action = [&m, nested = false]() mutable {
                 if (nested) return;
                 nested = true;
                 m.ping(9);
             };
         },
         {"a:1", "b:1", "a:9", "b:9", "c:9", "c:1"},
         {"a:2", "b:2", "c:2"}},
    };
    for (const auto& c : cases) {
        PingManager manager;
        std::vector<std::string> journal;
        std::vector<std::shared_ptr<Recorder>> listeners;
        for (const char* name : {"a", "b", "c", "d"})
            listeners.push_back(std::make_shared<Recorder>(name, journal));
        // Only a, b and c are registered; d is left out for the row that adds it during the walk.
        for (int i = 0; i < 3; ++i) manager.addDelegate(listeners[i]);
        c.arrange(manager, listeners);
        manager.ping(1);
        EXPECT_EQ(journal, c.firstWalk) << c.name;
        // Besides making the second walk a plain one, this breaks a reference cycle: in the
        // self-removal row, a's action holds a shared_ptr to a itself.
        for (auto& l : listeners) l->action = nullptr;
        journal.clear();
        manager.ping(2);
        EXPECT_EQ(journal, c.secondWalk) << c.name;
    }
}

TEST(ManagerListeners, FanOutOffTheMainThreadWhileTheListChanges) {
    PingManager manager;
    std::atomic<int> pings{0};
    class Counter : public PingDelegate {
    public:
        explicit Counter(std::atomic<int>& n) : n_(n) {}
        void onPing(int) override { ++n_; }

    private:
        std::atomic<int>& n_;
    };
    auto steady = std::make_shared<Counter>(pings);
    manager.addDelegate(steady);
    std::atomic<bool> done{false};
    // Walks the list 2000 times while the test's own thread keeps adding and removing a second
    // listener. The flag is set after the last ping, so the list keeps changing for as long as
    // there are walks.
    std::thread pusher([&] {
        for (int i = 0; i < 2000; ++i) manager.ping(i);
        done = true;
    });
    while (!done) {
        auto transient = std::make_shared<Counter>(pings);
        manager.addDelegate(transient);
        manager.removeDelegate(transient);
    }
    // The thread uses locals by reference, and destroying a std::thread that is still joinable
    // ends the program, so the join comes before the count is read and the scope is left.
    pusher.join();
    // A lower bound, not an exact count: the steady listener answers each of the 2000 pings, and a
    // transient one adds to the same counter whenever a walk catches it registered.
    EXPECT_GE(pings.load(), 2000);
}

TEST(ManagerListeners, AThrowingListenerIsLoggedAndTheWalkGoesOn) {
    PingManager manager;
    std::vector<std::string> journal;
    auto thrower = std::make_shared<Recorder>("t", journal);
    thrower->action = [] { throw std::runtime_error("boom"); };
    manager.addDelegate(thrower);
    // The list holds the only reference to this listener, so the manager must own what is added
    // for the second entry to appear.
    manager.addDelegate(std::make_shared<Recorder>("next", journal));
    // Opened before the ping, so that the line logged during the walk falls within the capture.
    platform::ScopedLogCapture log;
    manager.ping(3);
    EXPECT_EQ(journal, (std::vector<std::string>{"t:3", "next:3"}));
    EXPECT_TRUE(log.contains("boom"));
}

TEST(ReceiptDelegate, ResultsArriveLaterOnTheMainThread) {
    std::vector<std::string> seen;
    bool onMain = false;
    auto receipt = Receipt<std::string>::init(
        [&](const std::string& v) {
            onMain = platform::RunLoop::isMainThread();
            seen.push_back("ok:" + v);
        },
        [&](const std::string& e) { seen.push_back("error:" + e); });
    receipt->onSuccess(std::string("first"));
    EXPECT_TRUE(seen.empty());  // never on the caller's thread, never before the call returns
    ASSERT_TRUE(runUntil([&] { return seen.size() == 1; }));
    EXPECT_TRUE(onMain);

    // The worker is joined before the wait, so onError has already returned and only the delivery
    // is outstanding.
    std::thread worker([&] { receipt->onError(R"({"errorcode":-51,"errormsg":"x"})"); });
    worker.join();
    ASSERT_TRUE(runUntil([&] { return seen.size() == 2; }));
    // The error text arrives unchanged: the receipt neither parses nor rewrites the JSON.
    EXPECT_EQ(seen[1], R"(error:{"errorcode":-51,"errormsg":"x"})");
}

TEST(ReceiptDelegate, AbsentOrRemovedCallbacksDropTheResult) {
    int calls = 0;
    // With no success callback the result is dropped; it must not fall through to the error
    // callback, which would raise the count.
    auto onlyError = Receipt<>::init(nullptr, [&](const std::string&) { ++calls; });
    onlyError->onSuccess();
    auto removed = Receipt<int64_t>::init([&](const int64_t&) { ++calls; }, nullptr);
    removed->onSuccess(5);
    // The result 5 is already posted here, so the count stays 0 only if the callback is looked up
    // when the task runs, not when it is posted.
    removed->setSuccess(nullptr);  // gone before the posted task runs
    std::weak_ptr<ReceiptDelegate> weak = removed;
    removed.reset();  // the posted task keeps the object alive until it ran
    platform::RunLoop::main().drain();
    EXPECT_EQ(calls, 0);
    // Once the queue is drained nothing may still hold the receipt; a live weak pointer here would
    // mean a leaked reference.
    EXPECT_TRUE(weak.expired());
}

TEST(BaseReceiptManager, EveryPendingObjectGetsExactlyOneResult) {
    ReceiptManager<> manager;
    std::vector<std::string> results;
    auto make = [&](std::string name) {
        // The name is captured by copy because the parameter is gone by the time the callback
        // runs; the results vector is captured by reference and outlives the drain.
        return Receipt<>::init([&results, name] { results.push_back(name + ":ok"); },
                               [&results, name](const std::string& e) { results.push_back(name + ":" + e); });
    };
    manager.onSecretExecuteReceiptDelegateOnSuccess();  // nothing pending: nothing happens
    manager.secretAddReceiptDelegate(nullptr);
    EXPECT_EQ(manager.pendingReceiptCount(), 0u);

    auto a = make("a"), b = make("b");
    manager.secretAddReceiptDelegate(a);
    manager.secretAddReceiptDelegate(b);
    // Adding a twice leaves a single entry, so the count stays at 2 and a later gets one result,
    // not two.
    manager.secretAddReceiptDelegate(a);
    EXPECT_EQ(manager.pendingReceiptCount(), 2u);
    manager.onSecretExecuteReceiptDelegateOnSuccess();
    // The list is emptied by the call itself, while the callbacks wait for the drain below. That
    // is why a second run finds nothing to deliver.
    EXPECT_EQ(manager.pendingReceiptCount(), 0u);
    manager.onSecretExecuteReceiptDelegateOnSuccess();  // a second run delivers nothing
    // A receipt that has had its result can be queued again: b gets "refused" from this second
    // round, and "again" meets an empty list.
    manager.secretAddReceiptDelegate(b);
    manager.onSecretExecuteReceiptDelegateOnError("refused");
    manager.onSecretExecuteReceiptDelegateOnError("again");
    platform::RunLoop::main().drain();
    EXPECT_EQ(results, (std::vector<std::string>{"a:ok", "b:ok", "b:refused"}));
}

// A manager whose requests answer a value hands that value to every pending receipt, in order.
TEST(BaseReceiptManager, AValueReachesEveryPendingReceiptOfItsType) {
    ReceiptManager<std::string> manager;
    std::vector<std::string> results;
    auto make = [&](std::string name) {
        return Receipt<std::string>::init(
            [&results, name](const std::string& value) { results.push_back(name + ":" + value); }, nullptr);
    };
    manager.secretAddReceiptDelegate(make("a"));
    manager.secretAddReceiptDelegate(make("b"));
    manager.onSecretExecuteReceiptDelegateOnSuccess("room-1");
    // The receipts were temporaries, so after the list lets go of them the posted tasks alone keep
    // them alive until the drain.
    EXPECT_EQ(manager.pendingReceiptCount(), 0u);
    platform::RunLoop::main().drain();
    EXPECT_EQ(results, (std::vector<std::string>{"a:room-1", "b:room-1"}));
}

TEST(SdkLogs, LogManagerHandsErrorsToLogListenersInOrder) {
    LogManager manager;
    auto first = std::make_shared<LogListener>(), second = std::make_shared<LogListener>();
    std::vector<std::string> journal;
    manager.addDelegate(first);
    // Placed between the two log listeners, so the walk has to step over a listener of another
    // protocol and still reach the second.
    manager.addDelegate(std::make_shared<Recorder>("not-a-log-listener", journal));
    manager.addDelegate(second);
    manager.onSecretError(-1, 1501, "engine alarm");
    EXPECT_EQ(first->calls, std::vector<std::string>{"-1/1501/engine alarm"});
    EXPECT_EQ(second->calls, first->calls);
    EXPECT_TRUE(journal.empty());
}

TEST(SdkLogs, SdkLogLineGoesToTheLogAndTheWeaklyHeldReceiver) {
    class Receiver : public OrviLogDelegate {
    public:
        void OrviSdkFLogInfo(const std::string& info) override { lines.push_back(info); }
        std::vector<std::string> lines;
    };
    auto receiver = std::make_shared<Receiver>();
    // The shared instance outlives this test but holds the receiver weakly, so the local
    // shared_ptr is what keeps the receiver alive.
    OrviSDKFLog::sharedInstance().setDelegate(receiver);
    platform::ScopedLogCapture log;
    OrviSDKFLog::sharedInstance().Log("接收信令时获取自己用户信息失败");
    // The JSON form is masked before it goes anywhere: "line" passes through, while the token's
    // value becomes "***" in the receiver's copy and is absent from the log.
    OrviSDKFLog::sharedInstance().Log(platform::Json{{"line", 12}, {"session_token", "abc123"}});
    EXPECT_TRUE(log.contains("OrviSDKFLog : 接收信令时获取自己用户信息失败"));
    ASSERT_EQ(receiver->lines.size(), 2u);
    EXPECT_EQ(receiver->lines[0], "接收信令时获取自己用户信息失败");
    EXPECT_EQ(receiver->lines[1],
              R"({"line":12,"session_token":"***"})");  // D1: secrets hidden for the receiver too
    EXPECT_FALSE(log.contains("abc123"));
    // Drops the last strong reference, after which delegate() yields null and no receiver is left
    // behind for later tests.
    receiver.reset();
    OrviSDKFLog::sharedInstance().Log("after");  // a receiver that is gone is not called
    EXPECT_EQ(OrviSDKFLog::sharedInstance().delegate(), nullptr);
}

}  // namespace
