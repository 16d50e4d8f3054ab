/*
 * Runs the life of a pop-up: showInView adds the dimming view and the pop-up, calls the two layout
 * hooks, lays out the container and then animates. Closing goes through cancelButtonClick, which
 * fades the dimming view and starts the hide animation; when that stops, animationDidStop takes
 * the pop-up out of its container. The phase moves only from Built to Shown to Closing, which is
 * what refuses a second showing and a second close. The gesture delegate decides beforehand which
 * touches the closing tap may see.
 */
#include "ui/popups/OVPopShadowView.h"

#include "platform/core/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"

using platform::BasicAnimation;
using platform::Point;

namespace {

// An animation that holds its end value after it finishes. A hide needs this: without it the
// pop-up would jump back to its old place or size between the end of the animation and its
// removal.
std::shared_ptr<BasicAnimation> keptAnimation(std::string keyPath, platform::AnimationValue from,
                                              platform::AnimationValue to, double duration) {
    auto a = BasicAnimation::create(std::move(keyPath));
    a->fromValue = std::move(from);
    a->toValue = std::move(to);
    a->duration = duration;
    a->repeatCount = 0;
    a->autoreverses = false;
    a->removedOnCompletion = false;
    a->fillMode = platform::FillMode::Forwards;
    a->timingFunction = platform::TimingFunction::EaseInEaseOut;
    return a;
}

}  // namespace

OVPopShadowView::OVPopShadowView(platform::Rect frame) : platform::View(frame) {
    setShadowTap(true);
    setHasAnimation(kAnimationSlide);
}

std::shared_ptr<OVPopShadowView> OVPopShadowView::initWithFrame(platform::Rect frame) {
    return std::make_shared<OVPopShadowView>(frame);
}

const std::shared_ptr<platform::View>& OVPopShadowView::shadowView() {
    if (!shadowView_) {
        shadowView_ = platform::View::create({{0, 0}, platform::Screen::main().bounds().size});
        shadowView_->setBackgroundColor(platform::Color::black());
        shadowView_->setAlpha(0.4);
    }
    return shadowView_;
}

// tap_ is weak and the view holds the recogniser, so an expired tap_ means that none is installed.
// Calling this twice with the same value changes nothing.
void OVPopShadowView::setShadowTap(bool on) {
    shadowTap_ = on;
    if (on) {
        // One recogniser at most: a second one would outlive a later setShadowTap(false).
        if (!tap_.expired()) return;
        // The callback captures a raw `this`, so it checks `alive` first and does nothing once the
        // pop-up is gone.
        platform::ViewRef alive = ref();
        auto t = platform::TapGestureRecognizer::create([alive, this](platform::GestureRecognizer&) {
            if (alive) tapAction();
        });
        // Lets touches still reach the views under the finger while the recogniser watches them.
        t->setCancelsTouchesInView(false);
        t->setDelegate(this);
        tap_ = t;
        addGestureRecognizer(t);
    } else if (auto t = tap_.lock()) {
        removeGestureRecognizer(t.get());
        tap_.reset();
    }
}

void OVPopShadowView::showInView(const std::shared_ptr<platform::View>& container) {
    if (!container) {
        platform::logWarn("ui", "{}: no container to show in", className());
        return;
    }
    if (phase_ != Phase::Built) {
        platform::logWarn("ui", "{}: a pop-up is shown once; this showing is refused", className());
        return;
    }
    // Set before the hooks run, so isShowing() is already true in them and a nested showing is
    // refused.
    phase_ = Phase::Shown;
    auto shadow = shadowView();
    container->addSubview(shadow);
    container->addSubview(shared_from_this());
    shadow->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(container); });
    // The hooks come after both addSubview calls because a subclass reads superview() in them, and
    // before layoutIfNeeded so that the frames are settled when the animations start.
    subViewLayout();
    changeLayoutAnimate();
    container->layoutIfNeeded();

    auto fade = BasicAnimation::create("opacity");
    fade->fromValue = 0.0;
    // Ends at the alpha the view already has, 0.4 by default, so nothing changes when the
    // animation is removed.
    fade->toValue = shadow->alpha();
    fade->duration = 0.15;
    platform::addAnimation(shadow->layer(), fade);

    const platform::Size c = container->frame().size;
    if (hasAnimation_ == kAnimationSlide) {
        // Moves the centre up by one container height: at 375 × 667 from (187.5, 1000.5) to
        // (187.5, 333.5). The end is the container's centre, so it suits a pop-up that covers the
        // container or is centred in it.
        auto slide = keptAnimation("position", Point{c.width / 2, 1.5 * c.height},
                                   Point{c.width / 2, c.height / 2}, 0.3);
        platform::addAnimation(layer(), slide);
    } else if (hasAnimation_ == kAnimationScale) {
        // Ends at the natural scale of 1, so unlike the slide it need not be kept. With
        // kAnimationNone neither branch runs and the pop-up is simply there.
        auto grow = BasicAnimation::create("transform.scale");
        grow->fromValue = 0.1;
        grow->toValue = 1.0;
        grow->duration = 0.15;
        grow->timingFunction = platform::TimingFunction::EaseInEaseOut;
        platform::addAnimation(layer(), grow, "scaleAnimation");
    }
}

void OVPopShadowView::hidden() {
    cancelButtonClick();
}

void OVPopShadowView::tapAction() {
    cancelButtonClick();
}

void OVPopShadowView::cancelButtonClick() {
    if (phase_ != Phase::Shown) return;  // not shown yet, or already closing
    phase_ = Phase::Closing;
    // With kAnimationNone the pop-up leaves its container during this call, which may release the
    // last other reference to it.
    auto keep = shared_from_this();
    animationHideShadowView();
    animationHide();
}

void OVPopShadowView::animationHideShadowView() {
    auto shadow = shadowView();
    // Both lambdas hold the dimming view and not the pop-up, so the fade finishes and the view is
    // removed even if the pop-up goes first.
    platform::animateWithDuration(
        0.3, [shadow] { shadow->setAlpha(0); }, [shadow](bool) { shadow->removeFromSuperview(); });
}

void OVPopShadowView::animationHide() {
    auto self = std::static_pointer_cast<OVPopShadowView>(shared_from_this());
    if (hasAnimation_ == kAnimationSlide) {
        // One container height down from the present centre: from y 333.5 to 1000.5 in a container
        // 667 high. Without a parent the distance is 0, but the delegate call still follows.
        const double h = superviewPtr() ? superviewPtr()->frame().height() : 0;
        const Point at = center();
        auto slide = keptAnimation("position", at, Point{at.x, at.y + h}, 0.3);
        slide->delegate = self;
        platform::addAnimation(layer(), slide);
    } else if (hasAnimation_ == kAnimationScale) {
        auto shrink = keptAnimation("transform.scale", 1.0, 0.01, 0.3);
        shrink->delegate = self;
        platform::addAnimation(layer(), shrink, "scaleAnimation");
    } else if (hasAnimation_ == kAnimationNone) {
        hideAndRemove();
    }
}

// Only the hide animations set a delegate, so the end of a show animation never gets here. The
// flag is ignored: an interrupted hide removes the pop-up as well.
void OVPopShadowView::animationDidStop(platform::Animation&, bool) {
    hideAndRemove();
}

void OVPopShadowView::hideAndRemove() {
    setHidden(true);
    removeFromSuperview();
}

bool OVPopShadowView::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer&,
                                                          const platform::Touch& touch) {
    auto hit = touch.view.lock();
    return closesOnTouchOf(hit.get());
}

// Judges the hit view itself, with its parent used just for the cell test. A control made of
// nested views needs its own check in an override, as OVPickerSheetView does for its wheels.
bool OVPopShadowView::closesOnTouchOf(const platform::View* view) {
    // A touch without a view, or whose view is already gone, counts as one on the plain surface.
    if (!view) return true;
    if (dynamic_cast<const platform::TableView*>(view)) return false;
    // Only the cell's content view is meant: another direct child of the cell goes on to the tests
    // below. A view without a parent gives a null cell and passes on too.
    if (auto* cell = dynamic_cast<const platform::TableViewCell*>(view->superviewPtr());
        cell && cell->contentView().get() == view)
        return false;
    if (dynamic_cast<const platform::Button*>(view) || dynamic_cast<const platform::Switch*>(view) ||
        dynamic_cast<const platform::SegmentedControl*>(view))
        return false;
    // What is left closes the pop-up, its own surface included, unless it carries the tag 9999.
    return view->tag() != kContentBoxTag;
}
