/*
 * Computes the frames of the room's video tiles and sets them. The three strips share one slot
 * rule and animate each tile through animateFrame, as the full-screen grid does with its own row
 * rule; the centred layout sets its frames directly. Nothing is stored between calls, so a layout
 * has to be run again when the tiles or the view's size change.
 */
#include "foundation/device/UIDevice+OVDevice.h"
#include "live/room/UIView+InteractiveLayout.h"
#include "platform/device/Device.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <array>
#include <string>

namespace InteractiveLayout {

namespace {

constexpr double kStripAnimation = 0.1;
constexpr double kAspect = 9.0 / 16.0;

void animateFrame(const std::shared_ptr<platform::View>& tile, const platform::Rect& frame) {
    // A missing tile is passed over here, after its index has already taken a slot, so the others
    // do not move up.
    if (!tile) return;
    platform::animateWithDuration(kStripAnimation, [&] { tile->setFrame(frame); });
}

// Five slots until a sixth tile, then one slot per tile.
double slotDivisor(size_t n) {
    // On a strip 1000 long, three tiles take 200 each and leave 400 free; eight tiles take 125
    // each.
    return n < 6 ? 5.0 : double(n);
}

}  // namespace

double videoMaxWidth() {
    const platform::Rect screen = platform::Screen::main().bounds();
    const std::string name = OVDevice::getDeviceType(platform::Device::current());
    // With a screen height of 375 this gives 375 · 16 / 9 / 5, about 133, whatever the screen's
    // width.
    if (name == "iPhone X" || name == "iPhone XR" || name == "iPhone XS Max")
        return screen.height() * 16.0 / 9.0 / 5.0;
    return screen.width() / 5.0;
}

double videoMaxHeight() {
    return videoMaxWidth() * kAspect;
}

void topLayout(const Tiles& tiles, const platform::View& superView) {
    const platform::Rect s = superView.frame();
    const double m = slotDivisor(tiles.size());
    // The height comes from a fifth of the width and not from the slot: at 1000 wide and eight
    // tiles each is 125 wide and still 112.5 high.
    for (size_t i = 0; i < tiles.size(); ++i)
        animateFrame(tiles[i], {double(i) * s.width() / m, 0, s.width() / m, s.width() / 5 * kAspect});
}

void leftLayout(const Tiles& tiles, const platform::View& superView) {
    const platform::Rect s = superView.frame();
    const double m = slotDivisor(tiles.size());
    // Slots divide the height here, so a tile's shape follows the view and is not held to 16:9.
    for (size_t i = 0; i < tiles.size(); ++i)
        animateFrame(tiles[i], {0, double(i) * s.height() / m, s.width() / 5, s.height() / m});
}

void bottomLayout(const Tiles& tiles, const platform::View& superView) {
    const platform::Rect s = superView.frame();
    const double m = slotDivisor(tiles.size());
    // Also taken off the view's height below, so that the tiles end at its lower edge.
    const double h = s.width() / 5 * kAspect;
    for (size_t i = 0; i < tiles.size(); ++i)
        animateFrame(tiles[i], {double(i) * s.width() / m, s.height() - h, s.width() / m, h});
}

void fullScreenLayout(const Tiles& tiles, const platform::View& superView) {
    const double w = superView.bounds().width();
    const double h = superView.bounds().height();
    const size_t n = tiles.size();
    // Nothing to place, and the row width below would divide by zero.
    if (n == 0) return;
    if (n <= 3) {
        for (size_t i = 0; i < n; ++i)
            animateFrame(tiles[i], {double(i) * w / double(n), 0, w / double(n), h});
        return;
    }
    // Five tiles give 2 above and 3 below: the upper ones are w/2 wide, the lower ones w/3, and
    // both rows fill the width.
    const size_t top = n / 2;
    for (size_t i = 0; i < n; ++i) {
        const bool upper = i < top;
        const double r = double(upper ? top : n - top);
        const double j = double(upper ? i : i - top);
        animateFrame(tiles[i], {j * w / r, upper ? 0 : h / 2, w / r, h / 2});
    }
}

void centerLayout(const Tiles& tiles, const platform::View& superView) {
    const size_t n = tiles.size();
    // The origins array holds seven places, so a larger list must not get past this line.
    if (n == 0 || n > 7) return;
    const platform::Rect screen = platform::Screen::main().bounds();
    // The longer side keeps the tile size the same in portrait and landscape: 800 by 400 gives
    // tiles of 160 by 90 either way.
    const double a = std::max(screen.width(), screen.height()) / 5;
    const double e = a * kAspect;
    // The centre in the superview's own coordinates, where the tiles are placed.
    const platform::Rect b = superView.bounds();
    const double cx = b.origin.x + b.width() / 2;
    const double cy = b.origin.y + b.height() / 2;
    // One or two tiles share a row of their own; from three on the rows hold three.
    std::array<platform::Point, 7> origins{};
    if (n == 1) {
        origins[0] = {cx - a / 2, cy - e / 2};
    } else if (n == 2) {
        origins[0] = {cx - a, cy - e / 2};
        origins[1] = {cx, cy - e / 2};
    } else {
        // Three tiles form one row centred on cy. From four on the first row ends at cy and the
        // second begins there.
        const double firstRow = n == 3 ? cy - e / 2 : cy - e;
        for (size_t i = 0; i < 3; ++i) origins[i] = {cx - 1.5 * a + double(i) * a, firstRow};
        // The second row fills from the left, so a fourth tile stands under the first and not in
        // the middle. Places beyond n are computed too but not used.
        for (size_t i = 3; i < 6; ++i) origins[i] = {cx - 1.5 * a + double(i - 3) * a, cy};
        origins[6] = {cx - 1.5 * a, cy + a / 2};
    }
    for (size_t i = 0; i < n; ++i)
        if (tiles[i]) tiles[i]->setFrame({origins[i].x, origins[i].y, a, e});
}

}  // namespace InteractiveLayout
