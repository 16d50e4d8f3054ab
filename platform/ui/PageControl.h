// A row of dots that shows which page of a paged scroll view is on screen: one dot per page,
// the current one in its own colour. The program sets the page as the content moves; a tap on
// the control (when enabled) moves one page towards the side tapped and sends value-changed.
//
//   auto dots = platform::PageControl::create();
//   dots->setNumberOfPages(3);
//   dots->setPageIndicatorTintColor(platform::Color::rgb255(205, 49, 49, 0.1));
//   dots->setCurrentPageIndicatorTintColor(platform::Color::rgb255(205, 49, 49));
//   dots->setEnabled(false);                 // the dots only show; taps pass them by
//   dots->setCurrentPage(int64_t(offset.x / width));
//
// Dots are 7 points wide, 9 points apart (centre to centre 16), centred in the bounds. A current
// page outside 0 … pages − 1 is clamped. A single page is still drawn unless hidesForSinglePage.
#pragma once

#include "platform/ui/Control.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

class PageControl : public Control {
public:
    static constexpr double kDotDiameter = 7;
    static constexpr double kDotSpacing = 9;

    static std::shared_ptr<PageControl> create(Rect frame = {}) {
        return std::make_shared<PageControl>(frame);
    }
    explicit PageControl(Rect frame = {});
    std::string className() const override { return "PageControl"; }

    int64_t numberOfPages() const { return pages_; }
    // A negative count counts as 0; the current page is clamped into the new range.
    void setNumberOfPages(int64_t pages);
    int64_t currentPage() const { return current_; }
    // Clamped to 0 … pages − 1 (0 without pages); sends nothing (the program's change).
    void setCurrentPage(int64_t page);
    bool hidesForSinglePage = false;

    // The dots' colours: white at 0.2 and white unless set.
    Color pageIndicatorTintColor() const;
    void setPageIndicatorTintColor(std::optional<Color> c) { dotColor_ = c; }
    Color currentPageIndicatorTintColor() const;
    void setCurrentPageIndicatorTintColor(std::optional<Color> c) { currentColor_ = c; }

    // The dot of a page, in the control's bounds (empty for a page that does not exist).
    Rect rectForDot(int64_t page) const;
    Size sizeForNumberOfPages(int64_t pages) const;
    Size sizeThatFits(Size) const override { return sizeForNumberOfPages(pages_); }
    Size intrinsicContentSize() const override { return sizeForNumberOfPages(pages_); }

    void endTracking(const Touch& touch, bool inside) override;
    void drawContent(Canvas& canvas) const override;

private:
    int64_t pages_ = 0;
    int64_t current_ = 0;
    std::optional<Color> dotColor_;
    std::optional<Color> currentColor_;
};

}  // namespace platform
