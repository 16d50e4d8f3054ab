/*
 * Runs a tree of views: geometry, ownership, layout, hit testing and the single first responder. A
 * parent owns its subviews and each of them points back with a plain pointer, which insertAt,
 * detachFromSuperview and the destructor keep right. A view's place is stored as bounds, centre
 * and transform, and its frame is worked out from these. Changes of size or place mark
 * needsLayout_ on a view or constraintsDirty_ on the root, and layoutIfNeeded later solves the
 * constraints before it lays out from the top down.
 */
#include "platform/ui/View.h"

#include "platform/core/Log.h"
#include "platform/core/SequenceChecker.h"
#include "platform/ui/ConstraintSolver.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Keyboard.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>

namespace platform {

// Whether this is the first negative size met for the view: a size that is not there yet comes
// again at every layout pass, so it is warned of once for each view and logged at the debug level
// after (the constraint solver asks too). Main thread only; entries of views gone are dropped as
// the table grows.
bool firstNegativeSize(const View& v) {
    static std::map<const View*, std::weak_ptr<const View>> warned;
    auto self = v.weak_from_this();
    if (warned.size() > 4096) std::erase_if(warned, [](const auto& entry) { return entry.second.expired(); });
    // The weak pointer beside the address tells a view already warned of from a new one that was
    // given the same memory.
    auto [it, added] = warned.try_emplace(&v, self);
    if (added) return true;
    if (!it->second.expired()) return false;
    it->second = self;  // another view at the address of one gone
    return true;
}

namespace {
constexpr std::string_view kViewTag = "ui.view";
std::weak_ptr<View> g_firstResponder;

// Point in a view's bounds coordinates → its superview's coordinates (and back).
Point toSuper(const View& v, Point p) {
    // Measuring from the bounds' centre takes the bounds' origin out, which is how scrolling
    // works: with bounds {0, 50, 100, 100} and centre (50, 50), the point (0, 50) lands at (0, 0)
    // in the superview.
    Point c = v.bounds().center();
    Point d = p - c;
    if (!v.transform().isIdentity()) d = v.transform().apply(d);
    return v.center() + d;
}
Point fromSuper(const View& v, Point p) {
    Point d = p - v.center();
    if (!v.transform().isIdentity()) d = v.transform().inverted().apply(d);
    return d + v.bounds().center();
}
Point toRoot(const View* v, Point p) {
    // Stops at the view without a superview, so the root's own centre and transform are not
    // applied: root coordinates are the root's bounds coordinates.
    for (; v && v->superviewPtr(); v = v->superviewPtr()) p = toSuper(*v, p);
    return p;
}
Point fromRoot(const View* v, Point p) {
    std::vector<const View*> chain;
    for (; v && v->superviewPtr(); v = v->superviewPtr()) chain.push_back(v);
    // The chain was gathered from the view upwards, so it is walked backwards to go down from the
    // root one level at a time.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = fromSuper(**it, p);
    return p;
}
Rect mapRect(const Rect& r, const std::function<Point(Point)>& f) {
    // All four corners are mapped, because a rotation can make any of them the outermost; the
    // answer is the upright box around them.
    Point p[4] = {f({r.minX(), r.minY()}), f({r.maxX(), r.minY()}), f({r.minX(), r.maxY()}),
                  f({r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    return {{x0, y0}, {x1 - x0, y1 - y0}};
}
}  // namespace

std::shared_ptr<View> View::create(Rect frame) {
    return std::make_shared<View>(frame);
}

View::View(Rect frame) : layer_(std::make_shared<Layer>()) {
    layer_->view_ = this;
    if (!frame.isFinite()) {
        logWarn(kViewTag, "view created with a non-finite frame {}", toString(frame));
        frame = {};
    }
    frame = frame.standardized();
    bounds_ = {{0, 0}, frame.size};
    center_ = frame.center();
}

View::~View() {
    // Subviews, recognisers and the layer may be held elsewhere and outlive this view, so their
    // pointers back to it are cleared.
    for (auto& s : subviews_) s->superview_ = nullptr;
    for (auto& g : recognizers_) g->view_ = ViewRef();
    layer_->view_ = nullptr;
}

// ---- Geometry ---------------------------------------------------------------------------

Rect View::frame() const {
    Size s = bounds_.size;
    if (transform_.isIdentity()) return Rect::fromCenter(center_, s);
    AffineTransform t = transform_;
    // The linear part acts around the centre and the translation is added after it. A 100 by 40
    // view centred at (100, 100) with a scale of 2 has the frame {0, 60, 200, 80}.
    t.tx = t.ty = 0;
    return t.apply(Rect{{-s.width / 2, -s.height / 2}, s})
        .offsetBy(center_.x + transform_.tx, center_.y + transform_.ty);
}

void View::setFrame(const Rect& f) {
    checkMainThread();
    if (!f.isFinite()) {
        logWarn(kViewTag, "{}: non-finite frame {} ignored", className(), toString(f));
        return;
    }
    Rect r = f;
    if (f.size.width < 0 || f.size.height < 0) {
        if (firstNegativeSize(*this))
            logWarn(kViewTag, "{}: negative frame size {} made positive (said once for this view)",
                    className(), toString(f));
        else
            logDebug(kViewTag, "{}: negative frame size {} made positive", className(), toString(f));
        r = f.standardized();
    }
    Point c = r.center();
    // frame() adds the translation to the centre, so it is taken off here to make the frame land
    // where it was asked for.
    if (!transform_.isIdentity()) c = c - Point{transform_.tx, transform_.ty};
    setCenter(c);
    setBounds({bounds_.origin, r.size});
}

void View::setBounds(const Rect& b) {
    checkMainThread();
    if (!b.isFinite()) {
        logWarn(kViewTag, "{}: non-finite bounds {} ignored", className(), toString(b));
        return;
    }
    Rect nb = b;
    if (b.size.width < 0 || b.size.height < 0) {
        if (firstNegativeSize(*this))
            logWarn(kViewTag, "{}: negative bounds size {} made zero (said once for this view)", className(),
                    toString(b.size));
        else
            logDebug(kViewTag, "{}: negative bounds size {} made zero", className(), toString(b.size));
        nb.size = {std::max(0.0, b.size.width), std::max(0.0, b.size.height)};
    }
    Rect oldBounds = bounds_;
    bounds_ = nb;
    // The subviews are resized before the observers run, so an observer sees them at their new
    // sizes. A change of origin alone, as in scrolling, skips this step but still reaches the
    // observers.
    if (oldBounds.size != nb.size) boundsSizeChanged(oldBounds.size);
    if (oldBounds == nb || boundsObservers_.empty()) return;
    // A copy, so observers may add or remove observers; a removed one is skipped by its token.
    auto observers = boundsObservers_;
    for (auto& [token, fn] : observers) {
        bool live = std::any_of(boundsObservers_.begin(), boundsObservers_.end(),
                                [&, t = token](auto& o) { return o.first == t; });
        if (live) (*fn)(oldBounds, nb);
    }
}

uint64_t View::observeBounds(BoundsObserver fn) {
    // The callback sits behind a shared pointer so that the copied list in setBounds keeps it
    // alive even when it removes itself while running.
    boundsObservers_.emplace_back(++lastBoundsObserver_, std::make_shared<BoundsObserver>(std::move(fn)));
    return lastBoundsObserver_;
}

void View::removeBoundsObserver(uint64_t token) {
    std::erase_if(boundsObservers_, [&](auto& o) { return o.first == token; });
}

void View::setCenter(Point c) {
    checkMainThread();
    if (!c.isFinite()) {
        logWarn(kViewTag, "{}: non-finite centre ignored", className());
        return;
    }
    // Setting the same centre again must not mark the constraints dirty, or every repeated
    // setFrame would cause another solve.
    if (c == center_) return;
    center_ = c;
    markConstraintsDirty();
}

void View::setTransform(const AffineTransform& t) {
    checkMainThread();
    if (!std::isfinite(t.a) || !std::isfinite(t.b) || !std::isfinite(t.c) || !std::isfinite(t.d) ||
        !std::isfinite(t.tx) || !std::isfinite(t.ty)) {
        logWarn(kViewTag, "{}: non-finite transform ignored", className());
        return;
    }
    // Bounds and centre stay as they are and no layout or constraint pass is asked for; frame()
    // and the point conversions follow the new transform at once.
    transform_ = t;
}

void View::boundsSizeChanged(Size old) {
    setNeedsLayout();
    markConstraintsDirty();
    // The old size is needed to find the far margins, which are not stored anywhere.
    if (!autoresizesSubviews_ || old.width < 0 || old.height < 0) return;
    double dw = bounds_.size.width - old.width, dh = bounds_.size.height - old.height;
    for (auto& sub : subviews_) {
        unsigned m = sub->autoresizingMask_;
        // A subview placed by constraints is left alone, since the solver sets its frame.
        if (m == AutoresizingNone || !sub->translatesMask_) continue;
        Rect f = sub->frame();
        // The change is shared by the flexible parts in proportion to their current lengths.
        auto share = [](double delta, bool flexA, double a, bool flexB, double b, bool flexC, double c,
                        double& outA, double& outB) {
            // With an old width of 100, a subview at x 20 and 60 wide has a right margin of 20. If
            // the width and the right margin are flexible and the parent grows by 40, the width
            // gets 40 * 60 / 80 = 30 and the margin the other 10. When the flexible lengths add up
            // to nothing, each part gets an equal share.
            outA = outB = 0;
            int n = flexA + flexB + flexC;
            if (n == 0) return;
            double sum = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
            if (flexA) outA = sum > 0 ? delta * a / sum : delta / n;
            if (flexB) outB = sum > 0 ? delta * b / sum : delta / n;
        };
        double l, w, t, h;
        // The far margin's share has no output: it is what remains once the near margin and the
        // size have changed.
        share(dw, m & AutoresizingFlexibleLeftMargin, f.minX(), m & AutoresizingFlexibleWidth, f.width(),
              m & AutoresizingFlexibleRightMargin, old.width - f.maxX(), l, w);
        share(dh, m & AutoresizingFlexibleTopMargin, f.minY(), m & AutoresizingFlexibleHeight, f.height(),
              m & AutoresizingFlexibleBottomMargin, old.height - f.maxY(), t, h);
        sub->setFrame(
            {{f.minX() + l, f.minY() + t}, {std::max(0.0, f.width() + w), std::max(0.0, f.height() + h)}});
    }
}

Point View::convertPointTo(Point p, const View* to) const {
    // The way goes up to the root and down again, so both views must be in the same tree. A null
    // view stands for the root's coordinates.
    return fromRoot(to, toRoot(this, p));
}
Point View::convertPointFrom(Point p, const View* from) const {
    return fromRoot(this, toRoot(from, p));
}
Rect View::convertRectTo(const Rect& r, const View* to) const {
    // For a view turned by a transform the result is the box around the rectangle, so converting
    // there and back can give a larger one.
    return mapRect(r, [&](Point p) { return convertPointTo(p, to); });
}
Rect View::convertRectFrom(const Rect& r, const View* from) const {
    return mapRect(r, [&](Point p) { return convertPointFrom(p, from); });
}

Point Touch::locationIn(const View* v) const {
    return v ? v->convertPointFrom(location, nullptr) : location;
}
Point Touch::previousLocationIn(const View* v) const {
    return v ? v->convertPointFrom(previousLocation, nullptr) : previousLocation;
}

// ---- Appearance -------------------------------------------------------------------------

void View::setAlpha(double a) {
    checkMainThread();
    if (!std::isfinite(a)) {
        logWarn(kViewTag, "{}: non-finite alpha ignored", className());
        return;
    }
    layer_->opacity = std::clamp(a, 0.0, 1.0);
}

Color View::tintColor() const {
    // At each level the view's own tint comes before its default, and both come before anything
    // further up. A parent's default therefore wins over a tint set on the grandparent.
    for (const View* v = this; v; v = v->superview_) {
        if (v->tintColor_) return *v->tintColor_;
        if (auto d = v->defaultTintColor()) return *d;
    }
    return Color::systemBlue();
}

// ---- Identity ---------------------------------------------------------------------------

std::shared_ptr<View> View::viewWithTag(int64_t tag) {
    // The search is depth first and starts with the receiver, so with duplicate tags a view deep
    // in an early subview is found before a later sibling.
    if (tag_ == tag) return weak_from_this().lock();
    for (auto& s : subviews_)
        if (auto hit = s->viewWithTag(tag)) return hit;
    return nullptr;
}

// ---- Hierarchy --------------------------------------------------------------------------

std::shared_ptr<View> View::superview() const {
    if (!superview_) return nullptr;
    return superview_->weak_from_this().lock();
}

View* View::rootView() {
    View* v = this;
    while (v->superview_) v = v->superview_;
    return v;
}

View* View::window() {
    for (View* v = this; v; v = v->superview_)
        if (v->isWindow()) return v;
    return nullptr;
}

const View* View::window() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->isWindow()) return v;
    return nullptr;
}

bool View::isDescendantOf(const View* other) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == other) return true;
    return false;
}

void View::addSubview(std::shared_ptr<View> view) {
    insertSubview(std::move(view), subviews_.size());
}

void View::insertSubview(std::shared_ptr<View> view, size_t index) {
    if (!view) return;
    // isDescendantOf also holds for the view itself. A cycle here would make rootView and the
    // other walks up the tree run for ever.
    if (isDescendantOf(view.get())) {
        logWarn(kViewTag, "{}: refused to add a view to itself or its own descendant", className());
        return;
    }
    // Under the same parent this is only a change of order: no callbacks, no window notice and no
    // layout.
    if (view->superview_ == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t from = static_cast<size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // The index counts places before the removal, so it drops by one when the view came from a
        // lower place. In A, B, C, putting A at 2 (below C) gives B, A, C.
        if (index > from) --index;
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
        return;
    }
    insertAt(std::move(view), index);
}

void View::insertAt(std::shared_ptr<View> view, size_t index) {
    checkMainThread();
    // Read before the view leaves its old parent; notifyWindowChange compares it with the window
    // found afterwards.
    View* oldWindow = view->window();
    view->willMoveToSuperview(this);
    if (view->superview_) view->detachFromSuperview(true);
    // Clamped only now, because the callbacks and the detaching above can change the list.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = this;
    view->didMoveToSuperview();
    didAddSubview(*view);
    view->notifyWindowChange(oldWindow);
    view->setNeedsLayout();
    setNeedsLayout();
    markConstraintsDirty();
}

size_t View::indexOfSubview(const View* view) const {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& s) { return s.get() == view; });
    // Gives subviews_.size() when the view is not found. The callers below test for that value or
    // let it mean the top place.
    return static_cast<size_t>(it - subviews_.begin());
}

void View::insertSubviewBelow(std::shared_ptr<View> view, const View* sibling) {
    insertSubview(std::move(view), indexOfSubview(sibling));
}

void View::insertSubviewAbove(std::shared_ptr<View> view, const View* sibling) {
    size_t i = indexOfSubview(sibling);
    // An unknown sibling puts the view on top, as the index is then already the end of the list.
    insertSubview(std::move(view), i == subviews_.size() ? i : i + 1);
}

void View::bringSubviewToFront(const View* view) {
    if (indexOfSubview(view) < subviews_.size())
        insertSubview(subviews_[indexOfSubview(view)], subviews_.size());
}

void View::sendSubviewToBack(const View* view) {
    if (indexOfSubview(view) < subviews_.size()) insertSubview(subviews_[indexOfSubview(view)], 0);
}

void View::exchangeSubviews(size_t i, size_t j) {
    // The end of the list is the front, so the swap changes which view is hit first. Nothing
    // happens if either index is out of range.
    if (i < subviews_.size() && j < subviews_.size()) std::swap(subviews_[i], subviews_[j]);
}

void View::removeFromSuperview() {
    if (!superview_) return;
    // The window can only be found while the view is still linked to its parent.
    View* oldWindow = window();
    auto it = std::find_if(superview_->subviews_.begin(), superview_->subviews_.end(),
                           [this](auto& s) { return s.get() == this; });
    std::shared_ptr<View> keep = it != superview_->subviews_.end() ? *it : nullptr;  // alive until we return
    willMoveToSuperview(nullptr);
    detachFromSuperview(true);
    didMoveToSuperview();
    notifyWindowChange(oldWindow);
}

void View::detachFromSuperview(bool notify) {
    checkMainThread();
    View* parent = superview_;
    // The parent is told while the view is still in its list and linked to it.
    if (notify) parent->willRemoveSubview(*this);
    // Done before the link is cut, so a responder that hears of the end of editing still finds its
    // superviews. Only this view is looked at, not the views inside it.
    if (isFirstResponder()) resignFirstResponder();
    // Constraints installed above this subtree that mention a view inside it go away.
    for (View* a = parent; a; a = a->superview_) {
        auto& cs = a->constraints_;
        // Gathered first, so that uninstalling can change the constraint list without upsetting
        // the loop over it.
        std::vector<std::shared_ptr<LayoutConstraint>> dropped;
        for (auto& c : cs)
            if (c->involvesSubtreeOf(this)) dropped.push_back(c);
        for (auto& c : dropped) c->uninstall();
    }
    parent->markConstraintsDirty();
    auto& subs = parent->subviews_;
    auto it = std::find_if(subs.begin(), subs.end(), [this](auto& s) { return s.get() == this; });
    // The pointer is cleared before the erase, which may drop the last owner. No member of this
    // view is touched after that; the callers hold a reference for what they still do.
    superview_ = nullptr;
    if (it != subs.end()) subs.erase(it);
}

void View::notifyWindowChange(View* oldWindow) {
    // A move within one window, or between trees that have none, is not reported.
    if (window() == oldWindow) return;
    std::function<void(View&)> walk = [&](View& v) {
        v.didMoveToWindow();
        // A copy, since didMoveToWindow may add or remove subviews; parents hear before their
        // children.
        auto subs = v.subviews_;
        for (auto& s : subs) walk(*s);
    };
    walk(*this);
}

// ---- Layout -----------------------------------------------------------------------------

void View::setNeedsLayout() {
    checkMainThread();
    needsLayout_ = true;
}

void View::markConstraintsDirty() {
    // The solver moves views through the same setters. Marking the tree dirty for its own changes
    // would ask for another solve after each one.
    if (ConstraintSolver::isApplying()) return;
    // The flag lives on the root alone, so many changes anywhere in the tree lead to one solve.
    rootView()->constraintsDirty_ = true;
}

void View::invalidateIntrinsicContentSize() {
    markConstraintsDirty();
    if (superview_) superview_->setNeedsLayout();
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool on) {
    if (translatesMask_ == on) return;
    translatesMask_ = on;
    markConstraintsDirty();
}

void View::layoutIfNeeded() {
    checkMainThread();
    View* root = rootView();
    // Constraints come first, so that layoutSubviews works with the sizes they give.
    ConstraintSolver::solveIfNeeded(*root);
    // Lay out from the highest ancestor that needs it (the receiver at least).
    View* start = this;
    for (View* v = superview_; v; v = v->superview_)
        if (v->needsLayout_) start = v;
    // Held because a layoutSubviews override may take the starting view out of the tree and drop
    // its last owner.
    auto keep = start->weak_from_this().lock();
    start->layoutSubtree();
}

void View::layoutSubtree() {
    if (needsLayout_) {
        // Cleared before the call, so a setNeedsLayout made during layoutSubviews stays for the
        // next pass and is not lost.
        needsLayout_ = false;
        layoutSubviews();
        // layoutSubviews may have moved views or changed constraints, and the children need the
        // settled frames before their own turn.
        ConstraintSolver::solveIfNeeded(*rootView());
    }
    // The copy keeps the walk valid and the views alive; a child that has left this parent in the
    // meantime is skipped. Clean views are still walked through, as one further down may need
    // layout.
    auto subs = subviews_;
    for (auto& s : subs)
        if (s->superview_ == this) s->layoutSubtree();
}

Size View::sizeThatFits(Size) const {
    return bounds_.size;
}

void View::sizeToFit() {
    Size s = sizeThatFits(bounds_.size);
    if (!s.isFinite()) {
        logWarn(kViewTag, "{}: sizeThatFits gave a non-finite size", className());
        return;
    }
    Rect f = frame();
    // The top left corner of the frame stays and negative sizes become zero.
    setFrame({f.origin, {std::max(0.0, s.width), std::max(0.0, s.height)}});
}

// ---- Constraints ------------------------------------------------------------------------

void View::addConstraint(std::shared_ptr<LayoutConstraint> c) {
    if (!c) return;
    c->installOn(*this);
}

void View::removeConstraint(const std::shared_ptr<LayoutConstraint>& c) {
    if (c && c->installedOn() == this) c->uninstall();
}

std::vector<std::shared_ptr<LayoutConstraint>> View::constraintsAffectingLayout() const {
    std::vector<std::shared_ptr<LayoutConstraint>> out;
    for (const View* v = this; v; v = v->superview_)
        for (auto& c : v->constraints_)
            if (c->firstItem() == this) out.push_back(c);
    return out;
}

// ---- Interaction ------------------------------------------------------------------------

bool View::pointInside(Point p) const {
    return bounds_.contains(p);
}

std::shared_ptr<View> View::hitTest(Point p) {
    if (isHidden() || !userInteraction_ || alpha() < 0.01) return nullptr;
    // Tested before the subviews, so the part of a subview that sticks out of its parent takes no
    // touches.
    if (!pointInside(p)) return nullptr;
    auto subs = subviews_;
    // From last to first, because later subviews lie in front. The view itself is the answer only
    // when no subview takes the point.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        Point q = fromSuper(**it, p);
        if (auto hit = (*it)->hitTest(q)) return hit;
    }
    return weak_from_this().lock();
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> g) {
    if (!g) return;
    // A recogniser belongs to one view at a time: adding it here takes it from the old one, and
    // adding it twice changes nothing.
    if (View* old = g->view()) {
        if (old == this) return;
        old->removeGestureRecognizer(g.get());
    }
    g->view_ = ref();
    recognizers_.push_back(std::move(g));
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [&](auto& r) { return r.get() == g; });
    if (it == recognizers_.end()) return;
    // The list may hold the last reference, and the recogniser's pointer back must still be
    // cleared after the erase.
    auto keep = *it;
    recognizers_.erase(it);
    keep->view_ = ViewRef();
}

// Touches go up the view tree to whoever handles them. The next view is held while it handles one:
// what it does (a row tapped that closes its screen) can take it out of the tree and free it.
namespace {
void forwardUp(View* up, void (View::*handler)(const TouchList&), const TouchList& t) {
    if (!up) return;
    const auto held = up->weak_from_this().lock();
    (up->*handler)(t);
}
}  // namespace

void View::touchesBegan(const TouchList& t) {
    // The pointer to a virtual method calls the ancestor's own override, so a touch climbs until
    // it meets one that does not pass it on.
    forwardUp(superview_, &View::touchesBegan, t);
}
void View::touchesMoved(const TouchList& t) {
    forwardUp(superview_, &View::touchesMoved, t);
}
void View::touchesEnded(const TouchList& t) {
    forwardUp(superview_, &View::touchesEnded, t);
}
void View::touchesCancelled(const TouchList& t) {
    forwardUp(superview_, &View::touchesCancelled, t);
}

// ---- Responders -------------------------------------------------------------------------

bool View::isFirstResponder() const {
    // A weak pointer, so a view that is freed stops being first responder without any call.
    auto fr = g_firstResponder.lock();
    return fr && fr.get() == this;
}

std::shared_ptr<View> View::currentFirstResponder() {
    return g_firstResponder.lock();
}

bool View::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // A view not owned by a shared pointer cannot be remembered here, so it is refused before the
    // current responder is asked to give way.
    auto self = weak_from_this().lock();
    if (!self) return false;
    if (auto current = g_firstResponder.lock()) {
        Keyboard::Hold hold;  // a text input taking over keeps the keyboard up
        // The old responder resigns while it is still registered, as clearFirstResponder does
        // nothing for any other view. If it refuses, it keeps its place and this view gets false.
        if (!current->resignFirstResponder()) return false;
    }
    g_firstResponder = self;
    if (!usesKeyboard()) Keyboard::shared().dismiss();
    return true;
}

bool View::resignFirstResponder() {
    // This base version never refuses; an override can answer false to stay first responder.
    clearFirstResponder();
    return true;
}

void View::clearFirstResponder() {
    if (isFirstResponder()) g_firstResponder.reset();
}

bool View::endEditing(bool force) {
    auto fr = g_firstResponder.lock();
    // Nothing to end counts as success: no first responder at all, or one outside this view and
    // its subtree.
    if (!fr || !fr->isDescendantOf(this)) return true;
    if (fr->resignFirstResponder()) return true;
    if (force) {
        // Used only after a polite request was refused; the answer is then true whatever the
        // responder wanted.
        fr->forceResignFirstResponder();
        return true;
    }
    return false;
}

// ---- Debugging --------------------------------------------------------------------------

std::string View::treeDescription() const {
    std::string out;
    describe(out, 0);
    return out;
}

void View::describe(std::string& out, int depth) const {
    // Two spaces for each level, one line for each view. Values such as tag 0 or alpha 1 are left
    // out to keep the tree short.
    out += std::string(static_cast<size_t>(depth) * 2, ' ');
    out += className();
    if (!identifier_.empty()) out += " '" + identifier_ + "'";
    if (tag_ != 0) out += fmt::format(" tag={}", tag_);
    out += " frame=" + toString(frame());
    if (isHidden()) out += " hidden";
    if (alpha() != 1.0) out += fmt::format(" alpha={:g}", alpha());
    if (backgroundColor()) out += " bg=" + toString(*backgroundColor());
    out += '\n';
    for (auto& s : subviews_) s->describe(out, depth + 1);
}

}  // namespace platform
