// Reachability: injected flags replace the system's and every change reaches observers once, on
// their queue.
#include "platform/net/Reachability.h"

#include "platform/core/RunLoop.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Works on the shared instance, so the injection is cleared and both observers are removed before
// the test ends.
TEST(Reachability, InjectedFlagsReplaceTheSystemsAndChangesAreAnnounced) {
    Reachability& r = Reachability::shared();
    std::vector<ReachabilityFlags> seen;
    bool allOnMain = true;
    auto token = r.addObserver([&](ReachabilityFlags f) {
        allOnMain &= RunLoop::isMainThread();
        seen.push_back(f);
    });
    int removedCalls = 0;
    auto removed = r.addObserver([&](ReachabilityFlags) { ++removedCalls; });
    // Removed before the first change, so its counter must stay at 0.
    r.removeObserver(removed);

    EXPECT_FALSE(r.isInjected());
    EXPECT_EQ(r.flags(), r.systemFlags());
    r.inject(ReachabilityFlags::none());
    r.inject(ReachabilityFlags::none());  // unchanged: no second notice
    r.inject(ReachabilityFlags::wwan());
    ReachabilityFlags transient{.reachable = true, .transientConnection = true, .connectionRequired = true};
    r.inject(transient);
    EXPECT_EQ(r.flags(), transient);
    // Dropping the injection is itself a change, from the transient flags back to the system's,
    // and is announced like one.
    r.clearInjection();
    EXPECT_FALSE(r.isInjected());
    EXPECT_EQ(r.flags(), r.systemFlags());

    // The first notice is skipped when the system itself has no network (nothing changed).
    std::vector<ReachabilityFlags> expected;
    if (r.systemFlags() != ReachabilityFlags::none()) expected.push_back(ReachabilityFlags::none());
    // With a system that has a network, four notices are expected: none, wwan, transient, system.
    expected.insert(expected.end(), {ReachabilityFlags::wwan(), transient, r.systemFlags()});
    EXPECT_TRUE(orvi::loopback::runUntil([&] { return seen.size() >= expected.size(); }));
    // The observer refers to locals of this test, while the shared instance lives on.
    r.removeObserver(token);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(allOnMain);
    EXPECT_EQ(removedCalls, 0);
}

TEST(Reachability, NotifierStartsAndStopsCleanly) {
    Reachability& r = Reachability::shared();
    EXPECT_TRUE(r.startNotifier());
    // Starting a running notifier still reports success, and stopping it twice must be harmless.
    EXPECT_TRUE(r.startNotifier());
    r.stopNotifier();
    r.stopNotifier();
}

}  // namespace
