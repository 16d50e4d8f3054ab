// The device's screen: its bounds in points for the current interface orientation (width and
// height swap in landscape), its scale, and the safe area that the bars keep clear of.
//
//   platform::Screen::main().bounds();                          // 375 × 812 in portrait
//   platform::Application::shared().setStatusBarOrientation(platform::InterfaceOrientation::LandscapeRight);
//   platform::Screen::main().bounds();                          // 812 × 375; full-screen windows follow
//   platform::Screen::main().setPortraitSize({768, 1024}, 2);   // a tablet, in a test
//
// Main thread only, like the views that read it.
#pragma once

#include "platform/ui/Geometry.h"

namespace platform {

class View;

// The interface orientation (the status bar's), which decides the screen's bounds.
enum class InterfaceOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

inline bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

class Screen {
public:
    static constexpr Size kDefaultPortraitSize{375, 812};
    static constexpr double kDefaultScale = 3;

    static Screen& main();

    // The screen in points for the current orientation: the portrait size, swapped in landscape.
    Rect bounds() const;
    Size portraitSize() const { return portrait_; }
    double scale() const { return scale_; }
    // The portrait screen in pixels.
    Rect nativeBounds() const { return {{0, 0}, {portrait_.width * scale_, portrait_.height * scale_}}; }
    InterfaceOrientation orientation() const { return orientation_; }

    // Another device (tests). Windows that filled the old screen are given the new bounds.
    void setPortraitSize(Size size, double scale);
    // The interface orientation changes (Application::setStatusBarOrientation calls this);
    // windows that filled the screen are turned with it.
    void setOrientation(InterfaceOrientation o);
    // Back to a portrait 375 × 812 screen at scale 3.
    void reset();

    // The insets a full-screen view of this height keeps clear of: a 44-point status bar and a
    // 34-point home indicator on a screen at least 812 high, else a 20-point status bar.
    static EdgeInsets safeAreaInsetsForHeight(double height);

private:
    Screen() = default;
    void resizeWindows(const Rect& from);
    Size portrait_ = kDefaultPortraitSize;
    double scale_ = kDefaultScale;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
};

// The safe area of the window that shows `view` (by the window's height), or of the main
// screen when the view is in no window. Navigation and tab bars place themselves by it.
EdgeInsets safeAreaInsets(const View& view);

}  // namespace platform
