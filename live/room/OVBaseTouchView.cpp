/*
 * Makes a view that can be tapped, double-tapped and dragged within its superview. During a drag
 * the view itself stays put: a translucent ghost with the same frame is added to the superview and
 * follows the finger. The pan states lead through beginDrag, moveGhost and endMove, which share
 * the ghost through tempView_. When the drag ends, the view animates to the ghost's frame and the
 * ghost is removed. Without a ghost, moveGhost and endMove do nothing.
 */
#include "live/room/OVBaseTouchView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"

#include <algorithm>

OVTempMoveView::OVTempMoveView(platform::Rect frame) : platform::View(frame) {
    setBackgroundColor(platform::Color::rgba(0.1, 0.1, 0.1, 0.5));
    layer().borderWidth = 0.5;
    layer().borderColor = platform::Color::black();
}

OVBaseTouchView::OVBaseTouchView(platform::Rect frame) : platform::View(frame) {
    // The margin follows the view's size by autoresizing, so the touch area is right without a
    // layout pass.
    const platform::Rect b = bounds();
    panClearView_ = platform::View::create(
        {-kTouchMargin, -kTouchMargin, b.width() + 2 * kTouchMargin, b.height() + 2 * kTouchMargin});
    panClearView_->setBackgroundColor(platform::Color::clear());
    panClearView_->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                       platform::AutoresizingFlexibleHeight);
    addSubview(panClearView_);

    auto single =
        platform::TapGestureRecognizer::create([this](platform::GestureRecognizer& g) { tapAction(g); }, 1);
    auto twice =
        platform::TapGestureRecognizer::create([this](platform::GestureRecognizer& g) { tapAction(g); }, 2);
    // Holds the single tap back until the double tap has failed; otherwise the first touch of a
    // double tap would also run tapBlock_.
    single->requireGestureRecognizerToFail(twice);
    addGestureRecognizer(single);
    addGestureRecognizer(twice);

    pan_ = platform::PanGestureRecognizer::create([this](platform::GestureRecognizer& g) {
        panGestureRecognizer(static_cast<platform::PanGestureRecognizer&>(g));
    });
    addGestureRecognizer(pan_);
}

// The touch area is the union of the subviews' bounds, not the view's own, so panClearView_ makes
// touches in the margin outside the frame count.
bool OVBaseTouchView::pointInside(platform::Point p) const {
    for (const auto& sub : subviews()) {
        if (sub->bounds().contains(sub->convertPointFrom(p, this))) return true;
    }
    return false;
}

void OVBaseTouchView::tapAction(platform::GestureRecognizer& g) {
    if (!canTap_) return;
    auto* tap = dynamic_cast<platform::TapGestureRecognizer*>(&g);
    if (!tap) return;
    if (tap->numberOfTapsRequired() == 1) {
        if (tapBlock_) tapBlock_(*this);
    } else if (tap->numberOfTapsRequired() == 2) {
        if (doubleTapBlock_) doubleTapBlock_(*this, *pan_);
    }
}

int64_t OVBaseTouchView::moveTypeWithGesture(platform::PanGestureRecognizer&) {
    return kMoveWhole;
}

void OVBaseTouchView::panGestureRecognizer(platform::PanGestureRecognizer& g) {
    if (!canMove_) return;
    switch (g.state()) {
        case platform::GestureState::Began:
            beginDrag(g);
            break;
        case platform::GestureState::Changed:
            moveGhost(g);
            break;
        case platform::GestureState::Ended:
        // A cancelled pan is committed like a finished one; the view does not return to its
        // starting place.
        case platform::GestureState::Cancelled:
            endMove();
            break;
        default:
            break;
    }
}

bool OVBaseTouchView::beginDrag(platform::PanGestureRecognizer& g) {
    auto super = superview();
    if (!super) return false;  // the ghost lives in the superview and is clamped to it
    auto ghost = std::make_shared<OVTempMoveView>(frame());
    super->addSubview(ghost);
    // tempView_ only observes the ghost; the superview keeps it alive once this call returns.
    tempView_ = ghost;
    startedPoint_ = g.locationInView(this);
    demoViewStartedFrame_ = ghost->frame();
    startMoveType_ = moveTypeWithGesture(g);
    return true;
}

bool OVBaseTouchView::moveGhost(platform::PanGestureRecognizer& g) {
    auto super = superview();
    auto ghost = tempView_.lock();
    if (!ghost || !super || startMoveType_ != kMoveWhole) return false;
    const platform::Point t = g.translationInView(super.get());
    translation_ = t;
    // The centre stays half a size from each edge. A ghost 100 wide in a superview 300 wide keeps
    // x within 50 to 250, so 240 moved by 30 stops at 250.
    const platform::Size size = bounds().size;
    const platform::Size limit = super->bounds().size;
    const platform::Point c = ghost->center();
    // The lower bound first: a window larger than its superview ends on the upper one.
    const double x = std::min(std::max(c.x + t.x, size.width / 2), limit.width - size.width / 2);
    const double y = std::min(std::max(c.y + t.y, size.height / 2), limit.height - size.height / 2);
    ghost->setCenter({x, y});
    // Zeroing makes the next event report only new movement; otherwise the whole distance would be
    // added again to a centre already moved.
    g.setTranslation({0, 0}, super.get());
    return true;
}

void OVBaseTouchView::endMove() {
    auto ghost = tempView_.lock();
    if (!ghost) return;
    const platform::Rect moved = ghost->frame();
    // Runs before setFrame, so the block still sees the view's old frame. The last argument is a
    // 16:9 area on the screen's longer side in either orientation: 400 by 800 gives 800 by 450.
    if (moveEndBlock_) {
        const platform::Rect screen = platform::Screen::main().bounds();
        const double l = std::max(screen.width(), screen.height());
        moveEndBlock_(*this, moved, {0, 0, l, l * 9 / 16});
    }
    platform::animateWithDuration(kMoveEndAnimation, [&] { setFrame(moved); });
    ghost->removeFromSuperview();
    tempView_.reset();
}

// Settles a running drag where the ghost is now; later events of that pan find no ghost.
void OVBaseTouchView::suspendStream() {
    endMove();
}

void OVBaseTouchView::resumeStream() {
    endMove();
}
