// A scroll view: a viewport (its bounds) over a larger content size. The content offset is the
// bounds origin; a drag moves it (clamped to the content, insets included) and tells the delegate.
//
//   scroll->setContentSize({375, 2000});
//   scroll->setContentOffset({0, 300}, false);   // didScroll
//   platform::touch::pan(*window, {187, 600}, {187, 400});   // a drag of 200 points
#pragma once

#include <memory>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace platform {

class ScrollView;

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
    std::string className() const override { return "ScrollView"; }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s);
    Point contentOffset() const { return bounds().origin; }
    // Moves the content (unclamped, as the platform does for a program's change); tells didScroll
    // when it moved, and didEndScrollingAnimation when animated.
    void setContentOffset(Point p, bool animated = false);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets i);
    // The offsets a drag may reach.
    Point minContentOffset() const;
    Point maxContentOffset() const;
    // Scrolls the least amount that shows `rect` (content coordinates).
    void scrollRectToVisible(Rect rect, bool animated);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on);
    bool bounces = true;
    bool alwaysBounceVertical = false;
    bool pagingEnabled = false;
    bool showsVerticalScrollIndicator = true;
    bool showsHorizontalScrollIndicator = true;
    bool isDragging() const { return dragging_; }

    ScrollViewDelegate* delegate() const;
    void setDelegate(ScrollViewDelegate* d);
    const std::shared_ptr<PanGestureRecognizer>& panGestureRecognizer() const { return pan_; }

    // A text input inside this view became first responder with the keyboard covering
    // `keyboardInWindow` (Keyboard.h): the view adds a bottom inset and scrolls the input clear.
    // Called by the keyboard notifications when keyboard avoidance is on.
    bool avoidsKeyboard = true;
    void keyboardWillShow(Rect keyboardInWindow, View& input);
    void keyboardWillHide();
    double keyboardInset() const { return keyboardInset_; }

    bool pointInside(Point p) const override;

private:
    void handlePan(GestureRecognizer& g);
    Size contentSize_;
    EdgeInsets contentInset_;
    bool scrollEnabled_ = true;
    bool dragging_ = false;
    Point dragStart_;
    double keyboardInset_ = 0;
    std::shared_ptr<PanGestureRecognizer> pan_;
    ScrollViewDelegate* delegate_ = nullptr;
    std::weak_ptr<char> delegateLife_;
};

}  // namespace platform
