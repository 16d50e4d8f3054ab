/*
 * Renders a view tree once, when the object is made, and answers later questions from that
 * picture. Rectangles of views are converted to the root's coordinates, scaled to pixels and
 * clipped to the image, then compared with a background colour, which is either given or taken as
 * the most frequent one. The root is held by reference and used for those conversions, so it must
 * outlive the snapshot. Later changes to a view's look do not show, but its frame is read at the
 * time of the question.
 */
#include "ui/tests/ViewSnapshot.h"

#include "platform/ui/Render.h"
#include "platform/web/WebViewTesting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace orvi {

namespace {

// Differences below this (per channel, 0…1) are antialiasing noise or rounding, not content.
constexpr double kTolerance = 0.15;

// One channel over the tolerance is enough. For 8-bit channels a gap of 38 levels (0.149) still
// counts as equal and 39 (0.153) does not.
bool differs(const platform::Color& a, const platform::Color& b) {
    return std::abs(a.r - b.r) > kTolerance || std::abs(a.g - b.g) > kTolerance ||
           std::abs(a.b - b.b) > kTolerance || std::abs(a.a - b.a) > kTolerance;
}

// The pixels [x0, x1) × [y0, y1) wholly inside a rectangle of points, clipped to the image.
struct PixelBox {
    int x0, y0, x1, y1;
};

// Rounds inwards, so pixels only partly covered are left out: x from 0.3 to 10.2 at scale 2 gives
// pixels 1 to 19. A rectangle outside the image gives an empty box, over which the callers' loops
// do not run.
PixelBox pixelsIn(const platform::Image& image, const platform::Rect& r, double scale) {
    return {std::max(0, int(std::ceil(r.origin.x * scale))), std::max(0, int(std::ceil(r.origin.y * scale))),
            std::min(image.pixelWidth(), int(std::floor((r.origin.x + r.width()) * scale))),
            std::min(image.pixelHeight(), int(std::floor((r.origin.y + r.height()) * scale)))};
}

}  // namespace

// Each page in the tree takes a fresh frame first, so the picture shows what the test did.
ViewSnapshot::ViewSnapshot(const platform::View& root, const std::string& name)
    : root_(root), image_((platform::takeFreshFrames(root), platform::renderView(root, kScale))) {
    path_ = platform::saveSnapshot(root, name, kScale);
}

platform::Color ViewSnapshot::colorAt(platform::Point p) const {
    if (!image_) return platform::Color::clear();
    return image_->pixelAt(int(std::floor(p.x * kScale)), int(std::floor(p.y * kScale)));
}

// Reads the image without a null check, so callers test `image_` first. Colours are counted by
// exact RGBA value, without the tolerance.
platform::Color ViewSnapshot::dominantColor(const platform::Rect& r) const {
    std::map<uint32_t, int> counts;
    const PixelBox box = pixelsIn(*image_, r, kScale);
    for (int y = box.y0; y < box.y1; ++y) {
        for (int x = box.x0; x < box.x1; ++x) {
            const uint8_t* p = image_->pixels().data() + 4 * (size_t(y) * image_->pixelWidth() + x);
            ++counts[uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]];
        }
    }
    if (counts.empty()) return platform::Color::clear();
    // On a tie the smallest packed value wins, as the map is ordered and max_element keeps the
    // first maximum.
    auto most = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    const uint32_t v = most->first;
    return platform::Color::rgb255(int(v >> 24), int(v >> 16 & 0xff), int(v >> 8 & 0xff),
                                   double(v & 0xff) / 255);
}

bool ViewSnapshot::showsContent(const platform::View& view) const {
    if (!image_) return false;
    platform::Rect r = view.convertRectTo(view.bounds(), &root_);
    r = platform::Rect{{r.origin.x + 1, r.origin.y + 1}, {r.width() - 2, r.height() - 2}};
    const PixelBox box = pixelsIn(*image_, r, kScale);
    if (box.x0 >= box.x1 || box.y0 >= box.y1) return false;
    return showsOtherThan(r, dominantColor(r));
}

platform::Rect ViewSnapshot::inkBounds(const platform::View& view) const {
    if (!image_) return {};
    const platform::Rect r = view.convertRectTo(view.bounds(), &root_);
    const platform::Color background = dominantColor(r);
    const PixelBox box = pixelsIn(*image_, r, kScale);
    // Starts inside out, so the first differing pixel sets all four edges and x1 < x0 afterwards
    // means none was found.
    int x0 = box.x1, y0 = box.y1, x1 = box.x0 - 1, y1 = box.y0 - 1;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            if (differs(image_->pixelAt(x, y), background)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < x0) return {};
    // x1 and y1 are the last ink pixels, hence the + 1: pixels 10 to 13 give x = 5 and a width of
    // 2 points.
    return {{x0 / kScale, y0 / kScale}, {(x1 + 1 - x0) / kScale, (y1 + 1 - y0) / kScale}};
}

bool ViewSnapshot::showsOtherThan(const platform::Rect& rectInRoot, const platform::Color& background) const {
    if (!image_) return false;
    const PixelBox box = pixelsIn(*image_, rectInRoot, kScale);
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            if (differs(image_->pixelAt(x, y), background)) return true;
    return false;
}

}  // namespace orvi
