// The base of the movable windows floating over the room: a view that can be tapped, double-tapped
// and dragged. A drag moves a ghost (OVTempMoveView, added to the superview) that follows the
// finger inside the superview while the window stays; on release the owner learns the ghost's
// frame through moveEndBlock, the window animates there (0.3 s) and the ghost goes away.
//
//   auto window = std::make_shared<OVBaseTouchView>(platform::Rect{0, 0, 160, 90});
//   window->setMoveEndBlock([](OVBaseTouchView&, platform::Rect moved, platform::Rect reference) { … });
//   room->addSubview(window);
//
// The touch area is the frame grown by 30 points on every side (a clear margin view). A single tap
// is reported once a double tap has failed (0.35 s on the Clock). A window without a superview
// does not drag: the ghost lives in the superview and is clamped to it.
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>

// The ghost of a window being dragged: white level 0.1 at alpha 0.5 with a 0.5-point black border.
class OVTempMoveView : public platform::View {
public:
    explicit OVTempMoveView(platform::Rect frame = {});
    std::string className() const override { return "OVTempMoveView"; }
};

class OVBaseTouchView : public platform::View {
public:
    using TapBlock = std::function<void(OVBaseTouchView&)>;
    using DoubleTapBlock = std::function<void(OVBaseTouchView&, platform::PanGestureRecognizer& pan)>;
    // The window, the ghost's frame on release, and (0, 0, L, L·9/16) with L the longer side of
    // the screen's bounds.
    using MoveEndBlock =
        std::function<void(OVBaseTouchView&, platform::Rect moved, platform::Rect reference)>;

    // The kind of drag that moves the whole window.
    static constexpr int64_t kMoveWhole = 6;
    // How far the touch area reaches beyond each edge.
    static constexpr double kTouchMargin = 30;
    static constexpr double kMoveEndAnimation = 0.3;

    explicit OVBaseTouchView(platform::Rect frame = {});
    std::string className() const override { return "OVBaseTouchView"; }

    bool canMove() const { return canMove_; }
    void setCanMove(bool on) { canMove_ = on; }
    bool canTap() const { return canTap_; }
    void setCanTap(bool on) { canTap_ = on; }
    // Kept for the drag handling of subclasses; the base does not read it.
    bool canUpLeftBottomRight() const { return canUpLeftBottomRight_; }
    void setCanUpLeftBottomRight(bool on) { canUpLeftBottomRight_ = on; }

    void setTapBlock(TapBlock b) { tapBlock_ = std::move(b); }
    void setDoubleTapBlock(DoubleTapBlock b) { doubleTapBlock_ = std::move(b); }
    void setMoveEndBlock(MoveEndBlock b) { moveEndBlock_ = std::move(b); }

    // The drag recogniser; owners may detach and re-attach it.
    const std::shared_ptr<platform::PanGestureRecognizer>& pan() const { return pan_; }
    // The ghost while a drag is in progress.
    std::shared_ptr<OVTempMoveView> tempView() const { return tempView_.lock(); }
    int64_t startMoveType() const { return startMoveType_; }
    platform::Point startedPoint() const { return startedPoint_; }
    platform::Rect demoViewStartedFrame() const { return demoViewStartedFrame_; }
    platform::Point translation() const { return translation_; }
    // The clear margin that widens the touch area.
    const std::shared_ptr<platform::View>& panClearView() const { return panClearView_; }

    // Inside the bounds of any subview (the margin among them).
    bool pointInside(platform::Point p) const override;

    void tapAction(platform::GestureRecognizer& tap);
    // The kind of drag a gesture starts; the base always moves the whole window.
    virtual int64_t moveTypeWithGesture(platform::PanGestureRecognizer& pan);
    virtual void panGestureRecognizer(platform::PanGestureRecognizer& pan);
    // Both end a drag in progress at once, as a release does; without a ghost they do nothing.
    void suspendStream();
    void resumeStream();

protected:
    // The steps of the base's drag, for subclasses that end a drag their own way. beginDrag adds
    // the ghost (false without a superview); moveGhost moves it by the drag's translation, clamped
    // to the superview (false when there is nothing to move); endMove is the base's release.
    bool beginDrag(platform::PanGestureRecognizer& pan);
    bool moveGhost(platform::PanGestureRecognizer& pan);
    void endMove();
    // Forgets the ghost without removing it from its superview.
    void forgetGhost() { tempView_.reset(); }
    const MoveEndBlock& moveEndBlock() const { return moveEndBlock_; }

    // Scratch values for the drag handling of subclasses.
    double x_ = 0, y_ = 0, h_ = 0;

private:
    bool canMove_ = true;
    bool canTap_ = true;
    bool canUpLeftBottomRight_ = true;
    TapBlock tapBlock_;
    DoubleTapBlock doubleTapBlock_;
    MoveEndBlock moveEndBlock_;
    std::shared_ptr<platform::PanGestureRecognizer> pan_;
    std::weak_ptr<OVTempMoveView> tempView_;
    int64_t startMoveType_ = 0;
    platform::Point startedPoint_;
    platform::Rect demoViewStartedFrame_;
    platform::Point translation_;
    std::shared_ptr<platform::View> panClearView_;
};
