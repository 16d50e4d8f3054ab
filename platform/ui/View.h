// The view tree: the headless stand-in for the screen's views.
//
// A view is a shared object (std::shared_ptr<View>) with a frame in its superview, a bounds
// rectangle of its own, a transform about its centre, appearance (background colour, alpha,
// hidden, layer border/corner/shadow) and an ordered list of subviews; the superview is a
// non-owning back reference that is cleared when the superview goes away. Everything runs on the
// main thread.
//
//   auto card = platform::View::create(platform::Rect{0, 0, 300, 200});
//   card->setBackgroundColor(platform::Color::white());
//   card->layer().cornerRadius = 8;
//   auto line = platform::View::create();
//   card->addSubview(line);
//   line->makeConstraints([&](platform::ConstraintMaker& make) {
//       make.left().right().top().equalTo(card);
//       make.height().equalTo(1);
//   });
//   card->layoutIfNeeded();                        // line->frame() == {0, 0, 300, 1}
//
// Subclasses build their subviews in their constructor (addSubview works there: the back
// reference does not need the parent's shared_ptr yet) and override the virtual hooks below.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Touch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class Canvas;
class GestureRecognizer;
class LayoutConstraint;
class ConstraintMaker;

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

// Autoresizing: how a view follows its superview's size change when it is not laid out by
// constraints. Flags combine with |.
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

// A non-owning reference to a view that knows when the view is gone (constraints and
// recognisers hold views this way, since they may be made in a view's constructor).
class ViewRef {
public:
    ViewRef() = default;
    View* get() const { return life_.expired() ? nullptr : ptr_; }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const ViewRef& o) const { return get() == o.get(); }

private:
    friend class View;
    ViewRef(View* p, std::weak_ptr<void> life) : ptr_(p), life_(std::move(life)) {}
    View* ptr_ = nullptr;
    std::weak_ptr<void> life_;
};

// "No intrinsic size" along an axis.
inline constexpr double kNoIntrinsicMetric = -1;

class View : public std::enable_shared_from_this<View> {
public:
    static std::shared_ptr<View> create(Rect frame = {});
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // ---- Geometry -------------------------------------------------------------------------
    // The frame is the bounding box, in the superview, of the bounds transformed about the
    // centre. Setting it keeps the transform and places bounds and centre as if it were identity.
    Rect frame() const;
    void setFrame(const Rect& frame);
    // The view's own coordinate space: origin (a scroll offset) and size.
    const Rect& bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    // Observation of the bounds (the platform's key-value observation of "bounds"): `fn(old, new)`
    // runs after each change, whether made by setBounds, setFrame or a layout pass; a set that
    // leaves the bounds as they were calls nothing. Held until removed; an observer removed while
    // observers run is not called afterwards.
    using BoundsObserver = std::function<void(const Rect& oldBounds, const Rect& newBounds)>;
    uint64_t observeBounds(BoundsObserver fn);
    void removeBoundsObserver(uint64_t token);
    Point center() const { return center_; }
    void setCenter(Point center);
    const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& t);

    // Converts a point or rectangle between this view's coordinates and another view's in the
    // same tree; nullptr stands for the root view's (window) coordinates.
    Point convertPointTo(Point p, const View* to) const;
    Point convertPointFrom(Point p, const View* from) const;
    Rect convertRectTo(const Rect& r, const View* to) const;
    Rect convertRectFrom(const Rect& r, const View* from) const;

    // ---- Appearance -----------------------------------------------------------------------
    // Background colour, alpha and hidden are those of the view's layer (backgroundColor,
    // opacity, hidden).
    const std::optional<Color>& backgroundColor() const { return layer_->backgroundColor; }
    void setBackgroundColor(std::optional<Color> c) { layer_->backgroundColor = c; }
    double alpha() const { return layer_->opacity; }
    void setAlpha(double a);
    bool isHidden() const { return layer_->hidden; }
    virtual void setHidden(bool hidden) { layer_->hidden = hidden; }
    bool clipsToBounds() const { return layer_->masksToBounds; }
    void setClipsToBounds(bool clips) { layer_->masksToBounds = clips; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m) { contentMode_ = m; }
    // The tint colour: the view's own, else its class's default (the bars' appearance), else its
    // superview's, else system blue.
    Color tintColor() const;
    void setTintColor(std::optional<Color> c) { tintColor_ = c; }
    const std::optional<Color>& ownTintColor() const { return tintColor_; }
    // A class's tint when the view has none of its own (nothing by default).
    virtual std::optional<Color> defaultTintColor() const { return std::nullopt; }
    Layer& layer() { return *layer_; }
    const Layer& layer() const { return *layer_; }
    const std::shared_ptr<Layer>& layerPtr() const { return layer_; }

    // Draws the view's own content (text, images …) in its bounds coordinates, after its
    // background and before its sublayers and subviews (Render.h). Empty by default.
    virtual void drawContent(Canvas& canvas) const { (void)canvas; }

    // ---- Identity -------------------------------------------------------------------------
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    // The receiver if its tag matches, else the first match in its subviews, depth first.
    std::shared_ptr<View> viewWithTag(int64_t tag);
    template <class T>
    std::shared_ptr<T> viewWithTag(int64_t tag) {
        return std::dynamic_pointer_cast<T>(viewWithTag(tag));
    }
    // A free label for tests and debugging output ("accessibility identifier").
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string id) { identifier_ = std::move(id); }
    // The class name shown in descriptions; subclasses override.
    virtual std::string className() const { return "View"; }

    // ---- Hierarchy ------------------------------------------------------------------------
    // The superview, or nothing. During the superview's own constructor the pointer form works
    // while the shared form is still empty.
    std::shared_ptr<View> superview() const;
    View* superviewPtr() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // The topmost ancestor (the receiver when it has no superview).
    View* rootView();
    // The nearest ancestor (or self) that is a window, or nothing.
    View* window();
    const View* window() const;
    virtual bool isWindow() const { return false; }
    bool isDescendantOf(const View* other) const;
    ViewRef ref() { return ViewRef(this, life_); }

    // Adds on top (moving the view to the top when it is already a subview; taking it from any
    // other superview first). Adding a view to itself or to one of its own descendants is refused.
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, size_t index);
    void insertSubviewBelow(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewAbove(std::shared_ptr<View> view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviews(size_t i, size_t j);
    // Leaves the superview; constraints that tie this subtree to views outside it go too.
    void removeFromSuperview();

    // Hooks around hierarchy changes (empty by default).
    virtual void willMoveToSuperview(View* newSuperview) { (void)newSuperview; }
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View& subview) { (void)subview; }
    virtual void willRemoveSubview(View& subview) { (void)subview; }

    // ---- Layout ---------------------------------------------------------------------------
    // Marks the view for layout; the next layoutIfNeeded (of it or an ancestor) runs its
    // layoutSubviews. Frame size changes, subviews added and constraint changes mark it too.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Solves the constraints of the whole tree when they changed, then runs layoutSubviews of
    // every view in this subtree that needs layout, top down.
    void layoutIfNeeded();
    // Override to place subviews by hand; constraint-laid-out frames are already applied.
    virtual void layoutSubviews() {}
    // The size the view would like within `size`; by default its current bounds size.
    virtual Size sizeThatFits(Size size) const;
    // Resizes the view (keeping its origin) to sizeThatFits(bounds size).
    void sizeToFit();
    // The natural size used by constraint layout when nothing else fixes a dimension
    // (kNoIntrinsicMetric along an axis without one). Call invalidateIntrinsicContentSize()
    // when it changes.
    virtual Size intrinsicContentSize() const { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }
    void invalidateIntrinsicContentSize();
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    // ---- Constraint layout (Constraints.h) ------------------------------------------------
    // A view whose frame comes from constraints answers false (the builder sets it).
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool on);
    // Installs a plain constraint on this view (normally the closest common ancestor of its
    // items). A constraint on views outside this view's subtree is logged and not installed.
    void addConstraint(std::shared_ptr<LayoutConstraint> c);
    void removeConstraint(const std::shared_ptr<LayoutConstraint>& c);
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
    // The builder: make adds constraints, update changes the constant of a matching existing
    // builder constraint (else adds), remake drops this view's builder constraints first.
    void makeConstraints(const std::function<void(ConstraintMaker&)>& block);
    void updateConstraints(const std::function<void(ConstraintMaker&)>& block);
    void remakeConstraints(const std::function<void(ConstraintMaker&)>& block);
    // Every constraint whose first item is this view, wherever installed.
    std::vector<std::shared_ptr<LayoutConstraint>> constraintsAffectingLayout() const;

    // ---- Interaction ----------------------------------------------------------------------
    bool isUserInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool on) { userInteraction_ = on; }
    bool isMultipleTouchEnabled() const { return multipleTouch_; }
    void setMultipleTouchEnabled(bool on) { multipleTouch_ = on; }
    // True when the point (in bounds coordinates) is inside the bounds.
    virtual bool pointInside(Point p) const;
    // The deepest visible, interactive view containing the point (in this view's coordinates):
    // nothing when the receiver is hidden, has alpha < 0.01, ignores interaction or does not
    // contain the point; else the last subview (topmost) that answers, else the receiver.
    virtual std::shared_ptr<View> hitTest(Point p);
    // A control answers true: a single-tap recogniser of one of its ancestors then leaves the
    // control's touches alone, so the control still receives its own tap.
    virtual bool handlesOwnTaps() const { return false; }
    // Asked before one of this view's recognisers begins; false makes it fail.
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer& g) {
        (void)g;
        return true;
    }

    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> g);
    void removeGestureRecognizer(const GestureRecognizer* g);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // Raw touches of the view the touch hit (and, when not overridden, passed up to the superview).
    virtual void touchesBegan(const TouchList& touches);
    virtual void touchesMoved(const TouchList& touches);
    virtual void touchesEnded(const TouchList& touches);
    virtual void touchesCancelled(const TouchList& touches);

    // ---- Responders -----------------------------------------------------------------------
    virtual bool canBecomeFirstResponder() const { return false; }
    // Text inputs answer true: the keyboard comes up while they are first responder (Keyboard.h).
    virtual bool usesKeyboard() const { return false; }
    // Makes this view the first responder after the current one resigns; false when it cannot.
    virtual bool becomeFirstResponder();
    // Gives up first-responder status; overrides may refuse by answering false.
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<View> currentFirstResponder();
    // Makes the first responder in this subtree resign; with force, it resigns even if it refuses.
    bool endEditing(bool force);

    // ---- Debugging ------------------------------------------------------------------------
    // One line per view, indented by depth: class, identifier, tag, frame, hidden, alpha.
    std::string treeDescription() const;

protected:
    // Clears first-responder status without asking (for overrides of resignFirstResponder).
    void clearFirstResponder();
    // Resigns without the veto a forced endEditing overrides; text inputs still report the end.
    virtual void forceResignFirstResponder() { clearFirstResponder(); }

private:
    friend class ConstraintSolver;
    friend class ConstraintMaker;
    friend class LayoutConstraint;
    void insertAt(std::shared_ptr<View> view, size_t index);
    size_t indexOfSubview(const View* view) const;  // subviews().size() when not a subview
    void detachFromSuperview(bool notify);
    void markConstraintsDirty();
    void boundsSizeChanged(Size oldSize);
    void layoutSubtree();
    void notifyWindowChange(View* oldWindow);
    void describe(std::string& out, int depth) const;
    std::vector<std::shared_ptr<LayoutConstraint>>& builderConstraints() { return builderConstraints_; }

    std::shared_ptr<char> life_ = std::make_shared<char>();
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    Rect bounds_;
    Point center_;
    AffineTransform transform_;
    std::optional<Color> tintColor_;
    bool opaque_ = true;
    bool userInteraction_ = true;
    bool multipleTouch_ = false;
    bool needsLayout_ = true;
    bool constraintsDirty_ = false;  // meaningful on a root view: the tree must be solved again
    bool translatesMask_ = true;
    bool autoresizesSubviews_ = true;
    unsigned autoresizingMask_ = AutoresizingNone;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    int64_t tag_ = 0;
    std::string identifier_;
    std::shared_ptr<Layer> layer_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;         // installed here
    std::vector<std::shared_ptr<LayoutConstraint>> builderConstraints_;  // made by the builder for this view
    std::vector<std::pair<uint64_t, std::shared_ptr<BoundsObserver>>> boundsObservers_;
    uint64_t lastBoundsObserver_ = 0;
};

// dynamic_pointer_cast for views: `auto b = as<Button>(root->viewWithTag(3));`
template <class T>
std::shared_ptr<T> as(const std::shared_ptr<View>& v) {
    return std::dynamic_pointer_cast<T>(v);
}

}  // namespace platform
