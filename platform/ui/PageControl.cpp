/*
 * Keeps a page count and a current page, and derives the dots' layout, drawing and tap handling
 * from them. Changes of either number go through one clamp, so the current page stays drawable;
 * only a tap that really changes the page sends an event.
 */
#include "platform/ui/PageControl.h"

#include "platform/ui/Canvas.h"
#include "platform/ui/Touch.h"

#include <algorithm>

namespace platform {

PageControl::PageControl(Rect frame) : Control(frame) {}

void PageControl::setNumberOfPages(int64_t pages) {
    pages_ = std::max<int64_t>(0, pages);
    setCurrentPage(current_);
}

// Zero pages are handled apart because std::clamp needs its upper bound, here −1, not to lie below
// the lower.
void PageControl::setCurrentPage(int64_t page) {
    current_ = pages_ == 0 ? 0 : std::clamp<int64_t>(page, 0, pages_ - 1);
}

Color PageControl::pageIndicatorTintColor() const {
    return dotColor_.value_or(Color::white(1, 0.2));
}

Color PageControl::currentPageIndicatorTintColor() const {
    return currentColor_.value_or(Color::white());
}

Size PageControl::sizeForNumberOfPages(int64_t pages) const {
    if (pages <= 0) return {0, 0};
    return {double(pages) * kDotDiameter + double(pages - 1) * kDotSpacing, kDotDiameter};
}

// Three dots make a row of 3 × 7 + 2 × 9 = 39 points; in bounds 100 wide from 0 they start at
// 30.5, 46.5 and 62.5.
Rect PageControl::rectForDot(int64_t page) const {
    if (page < 0 || page >= pages_) return {};
    const Size row = sizeForNumberOfPages(pages_);
    const Rect b = bounds();
    const double x =
        b.origin.x + (b.size.width - row.width) / 2 + double(page) * (kDotDiameter + kDotSpacing);
    const double y = b.origin.y + (b.size.height - kDotDiameter) / 2;
    return {x, y, kDotDiameter, kDotDiameter};
}

void PageControl::endTracking(const Touch& touch, bool inside) {
    if (!inside || pages_ < 2) return;
    const Point p = touch.location;  // already in this control's coordinates
    const int64_t before = current_;
    setCurrentPage(p.x < bounds().midX() ? current_ - 1 : current_ + 1);
    // A tap past the first or last page is clamped back and sends nothing.
    if (current_ != before) sendActionsForControlEvents(ControlEventValueChanged);
}

void PageControl::drawContent(Canvas& canvas) const {
    if (pages_ == 0 || (hidesForSinglePage && pages_ == 1)) return;
    for (int64_t i = 0; i < pages_; ++i)
        canvas.fillEllipse(rectForDot(i),
                           i == current_ ? currentPageIndicatorTintColor() : pageIndicatorTintColor());
}

}  // namespace platform
