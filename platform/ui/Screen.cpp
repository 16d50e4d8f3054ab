/*
 * Keeps one screen's portrait size, scale and orientation, and works out bounds and safe-area
 * insets from them. Each setter that changes the bounds notes the old ones first, then
 * resizeWindows moves the windows whose frame matched them.
 */
#include "platform/ui/Screen.h"

#include "platform/core/Log.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace platform {

Screen& Screen::main() {
    static Screen screen;
    return screen;
}

Rect Screen::bounds() const {
    Size s = portrait_;
    if (isLandscape(orientation_)) std::swap(s.width, s.height);
    return {{0, 0}, s};
}

void Screen::setPortraitSize(Size size, double scale) {
    if (!size.isFinite() || size.isEmpty() || !std::isfinite(scale) || scale <= 0) {
        logError("ui", "Screen: ignoring the size {} at scale {}", toString(size), scale);
        return;
    }
    // Must be read before the fields change, or no full-screen window would be recognised.
    Rect old = bounds();
    portrait_ = size;
    scale_ = scale;
    resizeWindows(old);
}

void Screen::setOrientation(InterfaceOrientation o) {
    if (o == InterfaceOrientation::Unknown || o == orientation_) return;
    Rect old = bounds();
    orientation_ = o;
    resizeWindows(old);
}

void Screen::reset() {
    Rect old = bounds();
    portrait_ = kDefaultPortraitSize;
    scale_ = kDefaultScale;
    orientation_ = InterfaceOrientation::Portrait;
    resizeWindows(old);
}

void Screen::resizeWindows(const Rect& from) {
    Rect to = bounds();
    // Turning from one landscape side to the other leaves the bounds equal, so windows are not
    // touched.
    if (to == from) return;
    for (auto& w : Window::windows()) {
        if (w->frame() != from) continue;
        w->setFrame(to);
        w->layoutIfNeeded();
    }
}

EdgeInsets Screen::safeAreaInsetsForHeight(double height) {
    // A 375 × 812 screen in landscape is 375 high, so it gets the 20-point top inset.
    if (height >= kDefaultPortraitSize.height) return {44, 0, 34, 0};
    return {20, 0, 0, 0};
}

EdgeInsets safeAreaInsets(const View& view) {
    const View* window = view.window();
    double h = window ? window->bounds().size.height : Screen::main().bounds().size.height;
    return Screen::safeAreaInsetsForHeight(h);
}

}  // namespace platform
