#include "platform/core/DispatchQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "platform/core/RunLoop.h"

using namespace platform;

TEST(DispatchQueue, SmokeSerialOrderAndMain) {
    auto q = DispatchQueue::createSerial("t");
    std::vector<int> seen;
    std::atomic<bool> done{false};
    for (int i = 0; i < 100; ++i) q->async([&, i] { seen.push_back(i); });
    q->async([&] { dispatchMain([&] { done = true; }); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return done.load(); }));
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}
