/*
 * Checks the thread ownership guard: which thread it binds to, how detach frees it for another,
 * and the message printed when a foreign thread calls. The fatal cases run as death tests, so the
 * abort ends a child process and not the test run.
 */
#include "platform/core/SequenceChecker.h"

#include "platform/core/Thread.h"

#include <gtest/gtest.h>
#include <thread>

using namespace platform;

namespace {

TEST(ThreadAffinity, BindsToItsCreatorOrItsFirstUserAndRebindsAfterDetach) {
    ThreadAffinity creator;
    ThreadAffinity firstUse(ThreadAffinity::Bind::FirstUse);
    // Both start as the opposite of what is expected, so a worker that wrote nothing would fail
    // the test.
    bool creatorOnWorker = true, firstUseOnWorker = false;
    std::thread([&] {
        creatorOnWorker = creator.calledOnOwner();
        firstUseOnWorker = firstUse.calledOnOwner();
    }).join();
    EXPECT_FALSE(creatorOnWorker);
    EXPECT_TRUE(firstUseOnWorker);
    EXPECT_TRUE(creator.calledOnOwner());
    EXPECT_FALSE(firstUse.calledOnOwner());
    firstUse.detach();
    EXPECT_TRUE(firstUse.calledOnOwner());  // this thread's check bound it again
}

TEST(ThreadAffinityDeathTest, ACallFromAnotherThreadAbortsNamingBothThreads) {
    // This style runs the test binary afresh for the child, which suits statements that start
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            setCurrentThreadName("link-owner");
            ThreadAffinity affinity;
            startThread("intruder", [&] { affinity.check(); }).join();
        },
        "owned by thread 'link-owner', called on thread 'intruder' at .*SequenceCheckerTest.cpp");
    EXPECT_DEATH(startThread("intruder", [] { failUnlessMainThread(SourceLocation::current()); }).join(),
                 "owned by the main thread, called on thread 'intruder'");
    failUnlessMainThread(SourceLocation::current());  // the main thread passes
}

}  // namespace
