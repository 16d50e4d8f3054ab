// Fixture for pop-up tests: the virtual clock and a visible key window of the default screen
// (375 × 812), where taps are hit-tested.
#pragma once

#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"

#include <memory>

namespace orvi {

struct PopupTest : loopback::VirtualClockTest {
    std::shared_ptr<platform::Window> window = platform::Window::create();

    void SetUp() override {
        VirtualClockTest::SetUp();
        window->makeKeyAndVisible();
    }
    // Directly in the window, and not hidden.
    bool onScreen(const platform::View& v) const { return v.superviewPtr() == window.get() && !v.isHidden(); }
};

}  // namespace orvi
