// A scroll view: a viewport (its bounds) over a larger content size. The content offset is the
// bounds origin; a drag moves it and tells the delegate. Within the content (insets included)
// the content follows the finger; where the view bounces it follows beyond the edges too and
// springs back when the finger lifts.
//
//   scroll->setContentSize({375, 2000});
//   scroll->setContentOffset({0, 300}, false);   // didScroll
//   platform::touch::pan(*window, {187, 600}, {187, 400});   // a drag of 200 points
//
// Lists get a pull-to-refresh header and a load-more footer (Refresh.h) and an empty-state view;
// a text input inside a keyboard-avoiding scroll view is kept clear of the keyboard (Keyboard.h).
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace platform {

class ScrollView;
class RefreshHeader;
class RefreshFooter;

// Not owned; forgotten when the delegate is destroyed.
class ScrollViewDelegate : public GestureRecognizerDelegate {
public:
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) { (void)willDecelerate; }
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}

private:
    friend class ScrollView;
    std::shared_ptr<char> scrollLife_ = std::make_shared<char>();
};

class ScrollView : public View {
public:
    static std::shared_ptr<ScrollView> create(Rect frame = {}) { return std::make_shared<ScrollView>(frame); }
    explicit ScrollView(Rect frame = {});
    ~ScrollView() override;
    std::string className() const override { return "ScrollView"; }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s);
    Point contentOffset() const { return bounds().origin; }
    // Moves the content (unclamped, as the platform does for a program's change); tells didScroll
    // when it moved, and didEndScrollingAnimation when animated.
    void setContentOffset(Point p, bool animated = false);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets i);
    // The offsets a drag comes to rest within.
    Point minContentOffset() const;
    Point maxContentOffset() const;
    // Scrolls the least amount that shows `rect` (content coordinates).
    void scrollRectToVisible(Rect rect, bool animated);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on);
    // A drag goes beyond the edges when bouncing: vertically when the content is taller than
    // the view or alwaysBounceVertical, horizontally likewise.
    bool bounces = true;
    bool alwaysBounceVertical = false;
    bool alwaysBounceHorizontal = false;
    // A drag comes to rest on a whole page (the view's size) of the content: the nearest one.
    bool pagingEnabled = false;
    bool showsVerticalScrollIndicator = true;
    bool showsHorizontalScrollIndicator = true;
    bool isDragging() const { return dragging_; }

    ScrollViewDelegate* delegate() const;
    void setDelegate(ScrollViewDelegate* d);
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

    // A text input inside this view became first responder with the keyboard covering
    // `keyboardInWindow` (Keyboard.h): the view adds a bottom inset and scrolls the input clear.
    // Called by the keyboard for the nearest avoiding scroll view around the input.
    bool avoidsKeyboard = true;
    void keyboardWillShow(Rect keyboardInWindow, View& input);
    void keyboardWillHide();
    double keyboardInset() const { return keyboardInset_; }

    // ---- Pull to refresh and load more (Refresh.h) ----------------------------------------
    // Attaches a header above the content / a footer below it (replacing any earlier one).
    void setRefreshHeader(std::shared_ptr<RefreshHeader> header);
    const std::shared_ptr<RefreshHeader>& refreshHeader() const { return refreshHeader_; }
    void setRefreshFooter(std::shared_ptr<RefreshFooter> footer);
    const std::shared_ptr<RefreshFooter>& refreshFooter() const { return refreshFooter_; }

    // ---- Empty state ----------------------------------------------------------------------
    // A view shown over the visible area while the list has nothing to show (tables and
    // collection views decide when); it is given the view's size.
    virtual void setEmptyView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& emptyView() const { return emptyView_; }
    // Asked at each of those checks, before the empty view is shown or hidden, with whether the
    // list is empty; its answer decides whether the empty view shows (the empty-page facility,
    // EmptyDataSet.h, refreshes its content here). Without one the view shows while empty.
    using EmptyStateObserver = std::function<bool(bool empty)>;
    void setEmptyStateObserver(EmptyStateObserver observer) { emptyStateObserver_ = std::move(observer); }

    bool pointInside(Point p) const override;

protected:
    // Shows the empty view (on top, over the visible area) while `empty`, hides it otherwise.
    void updateEmptyView(bool empty);

private:
    void handlePan(GestureRecognizer& g);
    bool bouncesVertically() const;
    bool bouncesHorizontally() const;
    Size contentSize_;
    EdgeInsets contentInset_;
    bool scrollEnabled_ = true;
    bool dragging_ = false;
    Point dragStart_;
    double keyboardInset_ = 0;
    std::shared_ptr<PanGestureRecognizer> pan_;
    ScrollViewDelegate* delegate_ = nullptr;
    std::weak_ptr<char> delegateLife_;
    std::shared_ptr<RefreshHeader> refreshHeader_;
    std::shared_ptr<RefreshFooter> refreshFooter_;
    std::shared_ptr<View> emptyView_;
    EmptyStateObserver emptyStateObserver_;
};

}  // namespace platform
