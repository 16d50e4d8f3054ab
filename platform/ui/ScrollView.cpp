/*
 * Turns finger drags, program calls and keyboard changes into one piece of state, the bounds
 * origin. Drags, scrollRectToVisible and keyboardWillHide compute a target offset and hand it to
 * setContentOffset, which stores it and then tells the empty view, the refresh header and footer,
 * and the delegate. The resting range comes from minContentOffset and maxContentOffset, which
 * combine content size, insets and keyboard overlap, so code that changes one of these must do so
 * before asking for the range.
 */
#include "platform/ui/ScrollView.h"

#include "platform/ui/Refresh.h"

#include <algorithm>
#include <cmath>

namespace platform {

ScrollView::ScrollView(Rect frame) : View(frame) {
    setClipsToBounds(true);
    pan_ = PanGestureRecognizer::create([this](GestureRecognizer& g) { handlePan(g); });
    addGestureRecognizer(pan_);
}

ScrollView::~ScrollView() = default;

ScrollViewDelegate* ScrollView::delegate() const {
    // The raw pointer is handed out only while the delegate's life token exists, so a destroyed
    // delegate reads as null.
    return delegateLife_.expired() ? nullptr : delegate_;
}

void ScrollView::setDelegate(ScrollViewDelegate* d) {
    delegate_ = d;
    delegateLife_ = d ? std::weak_ptr<char>(d->scrollLife_) : std::weak_ptr<char>();
}

void ScrollView::setContentSize(Size s) {
    // Negative dimensions become 0. The offset is left alone even if the new content is shorter; a
    // later drag brings it back into range.
    contentSize_ = {std::max(0.0, s.width), std::max(0.0, s.height)};
    if (refreshHeader_) refreshHeader_->scrollViewContentSizeDidChange(*this);
    if (refreshFooter_) refreshFooter_->scrollViewContentSizeDidChange(*this);
}

void ScrollView::setContentInset(EdgeInsets i) {
    contentInset_ = i;
}

// This stops drags only; setContentOffset and scrollRectToVisible still move the content.
void ScrollView::setScrollEnabled(bool on) {
    scrollEnabled_ = on;
    pan_->setEnabled(on);
}

Point ScrollView::minContentOffset() const {
    // Subtracting from 0.0 gives plain 0 for a zero inset, where negation would give -0.
    return {0.0 - contentInset_.left, 0.0 - contentInset_.top};
}

Point ScrollView::maxContentOffset() const {
    Size b = bounds().size;
    Point min = minContentOffset();
    double bottom = contentInset_.bottom + keyboardInset_;
    // Never below the minimum, which std::clamp in the callers requires. Content 2000 high with a
    // bottom inset of 34 in a view 667 high gives 1367; content 300 high with a top inset of 20
    // would give -367 and is raised to -20, so short content rests at its top.
    return {std::max(min.x, contentSize_.width + contentInset_.right - b.width),
            std::max(min.y, contentSize_.height + bottom - b.height)};
}

bool ScrollView::bouncesVertically() const {
    return bounces && (alwaysBounceVertical ||
                       contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().size.height);
}

bool ScrollView::bouncesHorizontally() const {
    return bounces && (alwaysBounceHorizontal ||
                       contentSize_.width + contentInset_.left + contentInset_.right > bounds().size.width);
}

void ScrollView::setContentOffset(Point p, bool animated) {
    // A NaN or infinite offset is dropped before it can reach the bounds.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    Rect b = bounds();
    bool moved = b.origin != p;
    b.origin = p;
    // The bounds change before any callback, so every listener reads the new offset.
    setBounds(b);
    if (moved) {
        setNeedsLayout();  // lists place their rows for the new offset
        // Subviews are placed in bounds coordinates, so the empty view must move with the origin
        // to stay over the visible area.
        if (emptyView_) emptyView_->setFrame({p, b.size});
        if (refreshHeader_) refreshHeader_->scrollViewDidScroll(*this);
        if (refreshFooter_) refreshFooter_->scrollViewDidScroll(*this);
        if (auto* d = delegate()) d->scrollViewDidScroll(*this);
    }
    // The offset has already changed at once, so the end is reported in the same call, even if
    // nothing moved. The delegate is looked up again because didScroll may have replaced or
    // destroyed it.
    if (animated)
        if (auto* d = delegate()) d->scrollViewDidEndScrollingAnimation(*this);
}

void ScrollView::scrollRectToVisible(Rect rect, bool animated) {
    Rect b = bounds();
    Point p = b.origin;
    // The strip under the keyboard doesn't count as visible. In a view 667 high with 300 covered,
    // 367 remain; a rect at y 500, 40 high, seen from offset 0 ends at 540, so the offset becomes
    // 173.
    double visibleH = b.size.height - keyboardInset_;
    if (rect.origin.y < p.y)
        p.y = rect.origin.y;
    else if (rect.origin.y + rect.size.height > p.y + visibleH)
        p.y = rect.origin.y + rect.size.height - visibleH;
    if (rect.origin.x < p.x)
        p.x = rect.origin.x;
    else if (rect.origin.x + rect.size.width > p.x + b.size.width)
        p.x = rect.origin.x + rect.size.width - b.size.width;
    Point min = minContentOffset(), max = maxContentOffset();
    p = {std::clamp(p.x, min.x, max.x), std::clamp(p.y, min.y, max.y)};
    setContentOffset(p, animated);
}

bool ScrollView::pointInside(Point p) const {
    return View::pointInside(p);
}

void ScrollView::handlePan(GestureRecognizer& g) {
    auto state = g.state();
    if (state == GestureState::Began) {
        dragging_ = true;
        dragStart_ = contentOffset();
        if (auto* d = delegate()) d->scrollViewWillBeginDragging(*this);
    }
    if (state == GestureState::Began || state == GestureState::Changed || state == GestureState::Ended) {
        // The translation is measured against the offset saved at Began, not added step by step.
        // From 300, a finger 200 points up gives t.y = -200 and an offset of 500. Ended passes
        // through here too, so the last movement counts before the resting point is chosen;
        // Cancelled doesn't.
        Point t = pan_->translationInView(nullptr);
        Point min = minContentOffset(), max = maxContentOffset();
        bool horizontal = contentSize_.width > bounds().size.width || alwaysBounceHorizontal;
        double x = dragStart_.x - t.x, y = dragStart_.y - t.y;
        if (!bouncesHorizontally()) x = std::clamp(x, min.x, max.x);
        if (!bouncesVertically()) y = std::clamp(y, min.y, max.y);
        // When the content can't move sideways the current x is kept, so a slanted drag doesn't
        // shift it.
        setContentOffset({horizontal ? x : contentOffset().x, y}, false);
    }
    if (state == GestureState::Ended || state == GestureState::Cancelled) {
        dragging_ = false;
        // A header pulled far enough starts refreshing (and moves the resting range) first.
        if (refreshHeader_) refreshHeader_->scrollViewDidEndDragging(*this);
        if (refreshFooter_) refreshFooter_->scrollViewDidEndDragging(*this);
        // Read again after the header and footer had their turn, since they may have changed the
        // insets.
        Point min = minContentOffset(), max = maxContentOffset();
        Point p = contentOffset();
        Point rest{std::clamp(p.x, min.x, max.x), std::clamp(p.y, min.y, max.y)};
        if (pagingEnabled) {
            // A paging view comes to rest on the page nearest to where the finger left it.
            const Size page = bounds().size;
            if (page.width > 0)
                rest.x = std::clamp(std::round(rest.x / page.width) * page.width, min.x, max.x);
            if (page.height > 0)
                rest.y = std::clamp(std::round(rest.y / page.height) * page.height, min.y, max.y);
        }
        // The delegate hears whether a move to rest follows, and scrollViewDidEndDecelerating
        // comes only in that case. The resting point is fixed before the callback, so when the
        // view springs, it overrides an offset set there.
        bool springs = rest != p;
        if (auto* d = delegate()) d->scrollViewDidEndDragging(*this, springs);
        if (springs) {
            setContentOffset(rest, false);
            if (auto* d = delegate()) d->scrollViewDidEndDecelerating(*this);
        }
    }
}

void ScrollView::keyboardWillShow(Rect keyboardInWindow, View& input) {
    if (!avoidsKeyboard) return;
    Rect mine = convertRectTo(bounds(), nullptr);
    // Both rectangles are in window coordinates. A view ending at 667 with the keyboard's top at
    // 451 is covered by 216; a view ending above the keyboard gives a negative overlap, clamped to
    // 0, and nothing scrolls.
    double overlap = (mine.origin.y + mine.size.height) - keyboardInWindow.origin.y;
    keyboardInset_ = std::clamp(overlap, 0.0, mine.size.height);
    if (keyboardInset_ <= 0) return;
    Rect inputRect = input.convertRectTo(input.bounds(), this);
    // keyboardInset_ must be set by now: the scroll uses it for the visible height and for the
    // extended lower limit.
    scrollRectToVisible(inputRect, true);
}

void ScrollView::keyboardWillHide() {
    if (keyboardInset_ == 0) return;
    // Cleared before the range is read, so the limit shrinks back. Content 800 high in a view 667
    // high could scroll to 349 with 216 covered; an offset there returns to 133.
    keyboardInset_ = 0;
    Point max = maxContentOffset(), min = minContentOffset();
    Point p = contentOffset();
    setContentOffset({std::clamp(p.x, min.x, max.x), std::clamp(p.y, min.y, max.y)}, true);
}

void ScrollView::setRefreshHeader(std::shared_ptr<RefreshHeader> header) {
    // Setting the same header again must not detach and reattach it. Otherwise the old one is
    // detached before the new one is attached, and null just removes it.
    if (header == refreshHeader_) return;
    if (refreshHeader_) refreshHeader_->detachFrom(*this);
    refreshHeader_ = std::move(header);
    if (refreshHeader_) refreshHeader_->attachTo(*this);
}

void ScrollView::setRefreshFooter(std::shared_ptr<RefreshFooter> footer) {
    if (footer == refreshFooter_) return;
    if (refreshFooter_) refreshFooter_->detachFrom(*this);
    refreshFooter_ = std::move(footer);
    if (refreshFooter_) refreshFooter_->attachTo(*this);
}

void ScrollView::setEmptyView(std::shared_ptr<View> v) {
    if (emptyView_) emptyView_->removeFromSuperview();
    emptyView_ = std::move(v);
    if (emptyView_) addSubview(emptyView_);
}

void ScrollView::updateEmptyView(bool empty) {
    if (!emptyView_) return;
    // The observer, when set, has the last word and runs before the view is shown or hidden.
    const bool show = emptyStateObserver_ ? emptyStateObserver_(empty) : empty;
    emptyView_->setHidden(!show);
    emptyView_->setFrame({contentOffset(), bounds().size});
    bringSubviewToFront(emptyView_.get());
}

}  // namespace platform
