// The view tree belongs to the main thread: checked builds abort on a mutation from elsewhere.
#include "platform/core/SequenceChecker.h"
#include "platform/core/Thread.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(ViewThreadDeathTest, AViewOrControllerUsedFromAWorkerThreadAborts) {
    if (!kSequenceChecks) GTEST_SKIP() << "thread checks are compiled out of this build (NDEBUG)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto view = View::create(Rect{0, 0, 10, 10});
    auto child = View::create();
    auto controller = std::make_shared<ViewController>();
    const char* expected = "owned by the main thread, called on thread 'worker'";
    EXPECT_DEATH(startThread("worker", [&] { view->setFrame(Rect{0, 0, 20, 20}); }).join(), expected);
    EXPECT_DEATH(startThread("worker", [&] { view->addSubview(child); }).join(), expected);
    EXPECT_DEATH(startThread("worker", [&] { controller->setTitle("t"); }).join(), expected);

    // On the main thread the same calls go through.
    view->setFrame(Rect{0, 0, 20, 20});
    view->addSubview(child);
    controller->setTitle("t");
    EXPECT_EQ(view->frame(), (Rect{0, 0, 20, 20}));
    EXPECT_EQ(child->superview(), view);
}

}  // namespace
