/*
 * Checks how a notification center picks and calls its handlers: by name, by object filter, in the
 * order of registration, either at once or later on a given queue. A registration ends when its
 * token or owner is removed, or when its owner object dies, and the tests do this between posts,
 * during a post and while a delivery is still queued. Handlers write into lists that are compared
 * whole, so a missing, extra or misplaced call fails. Queued deliveries have to be drained or
 * synced before their results are read.
 */
#include "platform/core/NotificationCenter.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {
// Stands for the owner of a registration; these tests use only its identity and lifetime.
struct Observer {
    std::vector<std::string> got;
};
struct Record {
    int id = 0;
};
}  // namespace

TEST(NotificationCenter, SynchronousDeliveryInRegistrationOrderWithNameAndUserInfo) {
    NotificationCenter nc;
    std::vector<std::string> calls;
    auto a = std::make_shared<Observer>();
    auto b = std::make_shared<Observer>();
    // b registers before a, so the expected list shows that registration order decides.
    nc.addObserver(b, "Changed", [&](const Notification& n) {
        calls.push_back("b:" + std::any_cast<std::string>(n.userInfo.at("key")));
    });
    nc.addObserver(a, "Changed", [&](const Notification&) { calls.push_back("a"); });
    nc.addObserver(a, "Other", [&](const Notification&) { calls.push_back("a-other"); });
    // An empty name with no object filter hears every post, and the null queue means that the
    // handler runs inside post itself.
    nc.addObserverForName("", {}, nullptr, [&](const Notification& n) { calls.push_back("any:" + n.name); });

    nc.post("Changed", {}, {{"key", std::string("v")}});
    EXPECT_EQ(calls, (std::vector<std::string>{"b:v", "a", "any:Changed"}));
}

TEST(NotificationCenter, ObjectFiltersMatchTextsByValueAndPointersByIdentity) {
    NotificationCenter nc;
    auto obs = std::make_shared<Observer>();
    auto sender = std::make_shared<Record>();
    auto twin = std::make_shared<Record>();  // equal value, other identity
    std::vector<std::string> got;
    nc.addObserver(
        obs, "N", [&](const Notification&) { got.push_back("text"); }, std::string("TabBarController"));
    nc.addObserver(
        obs, "N", [&](const Notification&) { got.push_back("ptr"); }, sender);
    // This filter holds a Record by value and is expected to match none of the posts below, not
    // even an equal Record{}.
    nc.addObserver(
        obs, "N", [&](const Notification&) { got.push_back("record"); }, NotificationObject::value(Record{}));
    // A null pointer acts as no filter, so "all" is expected in every case, including a post
    // without an object.
    nc.addObserver(
        obs, "N", [&](const Notification&) { got.push_back("all"); }, static_cast<Record*>(nullptr));

    struct Case {
        NotificationObject posted;
        std::vector<std::string> expected;
    };
    // Put together at run time, so a match must come from comparing the characters and not from
    // two literals sharing an address.
    std::string builtText = std::string("TabBar") + "Controller";
    const Case cases[] = {
        {builtText, {"text", "all"}},
        {"LoginViewController", {"all"}},
        {sender, {"ptr", "all"}},
        {sender.get(), {"ptr", "all"}},  // raw and shared pointer of one object are the same identity
        {twin, {"all"}},
        {NotificationObject::value(Record{}), {"all"}},
        {NotificationObject{}, {"all"}},
    };
    for (const auto& c : cases) {
        got.clear();
        nc.post("N", c.posted);
        EXPECT_EQ(got, c.expected);
    }
    got.clear();
    nc.post("N", NotificationObject::value(Record{7}));
    EXPECT_EQ(got, std::vector<std::string>{"all"});
}

TEST(NotificationCenter, ExpiredObserversAreSkippedAndDropped) {
    NotificationCenter nc;
    auto owner = std::make_shared<Observer>();
    auto held = std::make_shared<int>(0);
    int calls = 0;
    nc.addObserver(owner, "N", [&calls, held](const Notification&) { ++calls; });
    nc.post("N");
    EXPECT_EQ(calls, 1);
    // One reference is the test's own and the other is the copy captured by the handler.
    EXPECT_EQ(held.use_count(), 2);
    // Nobody removes the registration by hand. The next post has to notice that the owner is gone,
    // skip the call and drop the entry, which brings the count back to 1.
    owner.reset();
    nc.post("N");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(held.use_count(), 1);  // the handler went with its entry
}

TEST(NotificationCenter, ObserverRemovedDuringAPostIsNotCalled) {
    NotificationCenter nc;
    auto a = std::make_shared<Observer>();
    auto b = std::make_shared<Observer>();
    std::vector<std::string> calls;
    // Declared before the first handler, which captures it by reference; the real token is filled
    // in once b has registered, before any post.
    NotificationCenter::Token bToken = 0;
    nc.addObserver(a, "N", [&](const Notification&) {
        calls.push_back("a");
        nc.removeObserver(bToken);
        // The entry goes away while its own handler is on the stack, so the center must keep the
        // handler alive until it returns.
        nc.removeObserver(a.get());  // itself, while running
    });
    bToken = nc.addObserver(b, "N", [&](const Notification&) { calls.push_back("b"); });
    auto blockToken =
        nc.addObserverForName("N", {}, nullptr, [&](const Notification&) { calls.push_back("block"); });
    nc.post("N");
    nc.post("N");
    // The first post calls a, which removes b and itself, and then block. The second post finds
    // only block.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "block", "block"}));
    nc.removeObserver(blockToken);
    nc.post("N");
    EXPECT_EQ(calls.size(), 3u);
}

TEST(NotificationCenter, RemoveObserverByNameOnlyTouchesThatName) {
    NotificationCenter nc;
    auto a = std::make_shared<Observer>();
    auto other = std::make_shared<Observer>();
    std::vector<std::string> calls;
    nc.addObserver(a, "X", [&](const Notification&) { calls.push_back("a:X"); });
    nc.addObserver(a, "Y", [&](const Notification&) { calls.push_back("a:Y"); });
    nc.addObserver(other, "X", [&](const Notification&) { calls.push_back("other:X"); });
    // Takes away just the pair of a and "X"; a's "Y" and the other observer's "X" must stay.
    nc.removeObserver(a.get(), "X");
    nc.post("X");
    nc.post("Y");
    EXPECT_EQ(calls, (std::vector<std::string>{"other:X", "a:Y"}));
    // Without a name, all remaining registrations of this owner go.
    nc.removeObserver(a.get());
    calls.clear();
    nc.post("Y");
    EXPECT_TRUE(calls.empty());
}

TEST(NotificationCenter, QueueDeliveryIsAsynchronousOnThatQueue) {
    NotificationCenter nc;
    auto obs = std::make_shared<Observer>();
    auto serial = DispatchQueue::createSerial("notes");
    std::atomic<int> onSerial{0};
    std::vector<int> mainOrder;
    nc.addObserver(
        obs, "N",
        [&](const Notification& n) {
            // as<int*>() gives a pointer to the stored pointer, hence the extra star. A delivery
            // counts only if it runs on the serial queue and carries a non-null payload, so a call
            // on a wrong thread leaves the total short of 3.
            if (serial->isCurrent()) onSerial += *n.object.as<int*>() == nullptr ? 0 : 1;
        },
        {}, serial);
    auto mainToken = nc.addObserverForName("N", {}, DispatchQueue::main(), [&](const Notification& n) {
        mainOrder.push_back(std::any_cast<int>(n.userInfo.at("i")));
    });
    int payload = 5;
    for (int i = 0; i < 3; ++i) nc.post("N", &payload, {{"i", i}});
    EXPECT_TRUE(mainOrder.empty());  // even when posted on the delivery queue's own thread
    RunLoop::main().drain();
    EXPECT_EQ(mainOrder, (std::vector<int>{0, 1, 2}));
    // Waits until the three deliveries queued on the serial queue have run; the drain above covers
    // only the main queue.
    serial->sync([] {});
    EXPECT_EQ(onSerial.load(), 3);

    // Removed after the post but before the queued delivery ran: not called.
    nc.post("N", &payload, {{"i", 9}});
    // The delivery with 9 is already queued on main, so the registration has to be checked again
    // when it runs, not only at the post.
    nc.removeObserver(mainToken);
    RunLoop::main().drain();
    EXPECT_EQ(mainOrder.size(), 3u);
}

TEST(NotificationCenter, PostsFromManyThreadsWhileObserversChange) {
    NotificationCenter nc;
    std::atomic<int> delivered{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            while (!stop) nc.post("N");
        });
    }
    // Half of the observers are removed by token, on odd i. The others simply lose their owner at
    // the end of the pass, so the posting threads meet both ways of ending a registration. How
    // many calls get through depends on timing, so the count is not checked.
    for (int i = 0; i < 200; ++i) {
        auto owner = std::make_shared<Observer>();
        auto token = nc.addObserver(owner, "N", [&](const Notification&) { ++delivered; });
        if (i % 2) nc.removeObserver(token);
    }
    // Must come before the joins, since the posting threads loop until they see it.
    stop = true;
    for (auto& t : posters) t.join();
    SUCCEED();  // the point is a clean run under the thread sanitizer
}
