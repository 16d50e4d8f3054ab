#include <gtest/gtest.h>

#include "platform/ui/View.h"

using namespace platform;

TEST(View, FrameBoundsAndCenter) {
    auto v = View::create(Rect{10, 20, 100, 50});
    EXPECT_EQ(v->frame(), (Rect{10, 20, 100, 50}));
    EXPECT_EQ(v->bounds(), (Rect{0, 0, 100, 50}));
    EXPECT_EQ(v->center(), (Point{60, 45}));
}
