/*
 * Computes window frames from the view size and the strip's tile limits, keeping no state: one
 * function fills the area beside the strip, the other cascades new windows.
 */
#include "live/room/DocumentPlacement.h"

#include "live/room/UIView+InteractiveLayout.h"
#include "platform/device/Device.h"

namespace DocumentPlacement {

std::optional<platform::Rect> dockedFrame(int64_t stripPlacement, platform::Size view) {
    const double mW = InteractiveLayout::videoMaxWidth();
    const double mH = InteractiveLayout::videoMaxHeight();
    // With tiles at most 100 high, a 1000 by 600 view and a top strip give (0, 100, 1000, 500).
    switch (stripPlacement) {
        case kStripTop:
            return platform::Rect{0, mH, view.width, view.height - mH};
        case kStripLeft:
            return platform::Rect{mW, 0, view.width - mW, view.height};
        case kStripBottom:
            return platform::Rect{0, 0, view.width, view.height - mH};
        default:
            return std::nullopt;
    }
}

platform::Rect floatingFrame(size_t count, platform::Size view, bool audio) {
    const double top = platform::Device::current().idiom() == platform::DeviceIdiom::Pad ? 160 : 86;
    const double step = 15.0 * static_cast<double>(count);
    // On a phone, the first window in a 1000 by 600 view lies at (165, 101), sized 625 by 375.
    platform::Rect frame{150 + step, top + step, view.width * 800 * 1.5 / 1920,
                         view.height * 450 * 1.5 / 1080};
    if (audio) frame = {frame.x(), frame.y(), frame.width() / 2, frame.height() / 2};
    return frame;
}

}  // namespace DocumentPlacement
