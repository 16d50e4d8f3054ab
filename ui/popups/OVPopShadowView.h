// The base of the pop-ups: shown once in a container over a dimming view, laid out by its
// subclass, animated in and out, and closed by its buttons, by `hidden`, or by a tap on the
// pop-up that lands neither on a control nor on its content box (tag 9999) while `shadowTap` is on.
//
// A subclass builds its subviews in its constructor, constrains them in subViewLayout() and
// itself against its container (superview()) in changeLayoutAnimate(); both run after the pop-up
// joined the container. Either it covers the container and keeps its content in a box tagged
// kContentBoxTag, or it is itself the box (then it usually turns shadowTap off).
//
//   auto alert = OVAlertView::initAlertView("确定删除？", "确定", "取消", [] { ... }, nullptr);
//   alert->showInView(window);
//
// A pop-up is shown once: showing it again (while shown, or after it was hidden) is refused, and
// `hidden` before a showing or during a hide does nothing (README "Pop-ups").
#pragma once

#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>

class OVPopShadowView : public platform::View,
                        public platform::GestureRecognizerDelegate,
                        public platform::AnimationDelegate {
public:
    static constexpr int64_t kContentBoxTag = 9999;
    // Animation kinds of hasAnimation().
    static constexpr int64_t kAnimationNone = 0;
    static constexpr int64_t kAnimationScale = 1;
    static constexpr int64_t kAnimationSlide = 2;

    // Tap-to-close on, the slide animation.
    explicit OVPopShadowView(platform::Rect frame = {});
    static std::shared_ptr<OVPopShadowView> initWithFrame(platform::Rect frame = {});
    std::string className() const override { return "OVPopShadowView"; }

    // The dimming view (black, alpha 0.4, the main screen's size), made on first use.
    const std::shared_ptr<platform::View>& shadowView();

    bool shadowTap() const { return shadowTap_; }
    // On: installs the closing tap recogniser (not cancelling touches, the pop-up its delegate)
    // unless one is installed; off: removes it.
    void setShadowTap(bool on);
    // The installed tap recogniser, or nothing.
    std::shared_ptr<platform::TapGestureRecognizer> tap() const { return tap_.lock(); }

    int64_t hasAnimation() const { return hasAnimation_; }
    // The animation of the next show and hide: kAnimationNone, kAnimationScale, kAnimationSlide.
    void setHasAnimation(int64_t kind) { hasAnimation_ = kind; }

    // Adds the dimming view and the pop-up to `container`, runs the layout hooks and plays the
    // show animation.
    virtual void showInView(const std::shared_ptr<platform::View>& container);
    // Closes the pop-up (as cancelButtonClick).
    virtual void hidden();

    // Layout hooks, empty here.
    virtual void subViewLayout() {}
    virtual void changeLayoutAnimate() {}

    // The touch filter: a table view, a table cell's content view, a button, switch or segmented
    // control, and the content box do not close the pop-up.
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                             const platform::Touch& touch) override;
    // Whether a touch that hit `view` may close the pop-up (the filter's table).
    static bool closesOnTouchOf(const platform::View* view);

    void tapAction();
    // Fades the dimming view out, then plays the hide animation.
    void cancelButtonClick();
    void animationHideShadowView();
    void animationHide();
    // A hide animation stopped (finished or not): the pop-up is hidden and leaves its container.
    void animationDidStop(platform::Animation& animation, bool finished) override;

    // Shown and not yet closing.
    bool isShowing() const { return phase_ == Phase::Shown; }

private:
    enum class Phase { Built, Shown, Closing };
    void hideAndRemove();

    std::shared_ptr<platform::View> shadowView_;
    std::weak_ptr<platform::TapGestureRecognizer> tap_;
    bool shadowTap_ = false;
    int64_t hasAnimation_ = kAnimationSlide;
    Phase phase_ = Phase::Built;
};
