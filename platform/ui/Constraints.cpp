/*
 * Holds the constraints between views and the builder that makes them. A statement in a maker
 * block fills a ConstraintGroup, shared by the maker and the Constraint handles; nothing is
 * installed until the block has ended and ConstraintMaker::install() turns each attribute of each
 * group into a LayoutConstraint. installOn() checks that constraint and puts it on a host view
 * above both items, which is marked dirty so that the next layout solves again. The made
 * constraints stay in the group, so a handle kept by the caller can still change constants and
 * priority or take them off and put them back.
 */
#include "platform/ui/Constraints.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace platform {

namespace {
constexpr std::string_view kConstraintsTag = "ui.layout";

const char* relationText(LayoutRelation r) {
    switch (r) {
        case LayoutRelation::LessThanOrEqual:
            return "<=";
        case LayoutRelation::GreaterThanOrEqual:
            return ">=";
        default:
            return "==";
    }
}

// The address tells unnamed views of the same class apart in the log.
std::string viewName(const View* v) {
    if (!v) return "nil";
    if (!v->identifier().empty()) return fmt::format("{}'{}'", v->className(), v->identifier());
    return fmt::format("{}@{}", v->className(), fmt::ptr(v));
}
}  // namespace

std::string toString(LayoutAttribute a) {
    switch (a) {
        case LayoutAttribute::Left:
            return "left";
        case LayoutAttribute::Right:
            return "right";
        case LayoutAttribute::Top:
            return "top";
        case LayoutAttribute::Bottom:
            return "bottom";
        case LayoutAttribute::Leading:
            return "leading";
        case LayoutAttribute::Trailing:
            return "trailing";
        case LayoutAttribute::Width:
            return "width";
        case LayoutAttribute::Height:
            return "height";
        case LayoutAttribute::CenterX:
            return "centerX";
        case LayoutAttribute::CenterY:
            return "centerY";
        default:
            return "none";
    }
}

// Sizes are kept apart from positions because they need no reference point: a width can equal a
// plain number, whereas a position is measured from some view.
bool isSizeAttribute(LayoutAttribute a) {
    return a == LayoutAttribute::Width || a == LayoutAttribute::Height;
}

// Width counts as horizontal. NotAnAttribute gives false here and in isSizeAttribute(), so it
// would pass for a vertical position; installOn() refuses it as a first attribute before asking.
bool isHorizontalAttribute(LayoutAttribute a) {
    return a == LayoutAttribute::Left || a == LayoutAttribute::Right || a == LayoutAttribute::Leading ||
           a == LayoutAttribute::Trailing || a == LayoutAttribute::Width || a == LayoutAttribute::CenterX;
}

// Walks up from a and returns the first view that also contains b, which is therefore the nearest.
// With one argument null the other is returned, so callers must check for null themselves; the
// result is null for views of different trees.
View* closestCommonAncestor(View* a, View* b) {
    if (!a) return b;
    if (!b) return a;
    for (View* x = a; x; x = x->superviewPtr())
        if (b->isDescendantOf(x)) return x;
    return nullptr;
}

// ---- LayoutConstraint -------------------------------------------------------------------

std::shared_ptr<LayoutConstraint> LayoutConstraint::create(View& first, LayoutAttribute a1,
                                                           LayoutRelation rel, View* second,
                                                           LayoutAttribute a2, double multiplier,
                                                           double constant) {
    // Only builds the object; it has no effect on layout until it is installed. The values are
    // taken unchecked, as installOn() does the checking.
    auto c = std::make_shared<LayoutConstraint>();
    c->first_ = first.ref();
    c->firstAttr_ = a1;
    c->relation_ = rel;
    // A second view without an attribute is dropped, so the constraint then compares with the
    // constant alone.
    if (second && a2 != LayoutAttribute::NotAnAttribute) {
        c->second_ = second->ref();
        c->secondAttr_ = a2;
    }
    c->multiplier_ = multiplier;
    c->constant_ = constant;
    return c;
}

void LayoutConstraint::setConstant(double c) {
    // The solver counts on finite numbers, so the old constant stays in force.
    if (!std::isfinite(c)) {
        logWarn(kConstraintsTag, "non-finite constant for {} ignored", description());
        return;
    }
    // Setting the same value again costs no new layout, so callers may do it freely.
    if (c == constant_) return;
    constant_ = c;
    // When not installed, the value is just stored and counts from the next installation.
    if (View* v = installedOn()) {
        v->markConstraintsDirty();
        v->setNeedsLayout();
    }
}

void LayoutConstraint::setPriority(double p) {
    if (!std::isfinite(p)) return;
    // Zero and negative values become 1, and anything above required becomes required.
    priority_ = std::clamp(p, 1.0, kLayoutPriorityRequired);
    if (View* v = installedOn()) v->markConstraintsDirty();
}

void LayoutConstraint::setActive(bool on) {
    if (!on) {
        uninstall();
        return;
    }
    if (isActive()) return;
    View* a = first_.get();
    View* b = second_.get();
    // A constraint on a single view is hosted by that view itself. If the first view is gone,
    // closestCommonAncestor() would return b, hence the separate test of a below.
    View* host = b ? closestCommonAncestor(a, b) : a;
    if (!a || !host) {
        logWarn(kConstraintsTag, "constraint {} has no common ancestor: not installed", description());
        return;
    }
    installOn(*host);
}

// Makes v the host, after checks that let the solver assume finite values and matching kinds of
// attributes. False means that nothing was changed; true is also returned when v is the host
// already.
bool LayoutConstraint::installOn(View& v) {
    View* a = first_.get();
    View* b = second_.get();
    // A second attribute without a view means that the second view existed once, which differs
    // from a constraint that never had one.
    if (!a || (secondAttr_ != LayoutAttribute::NotAnAttribute && !b)) {
        logWarn(kConstraintsTag, "constraint {} refers to a view that is gone: not installed", description());
        return false;
    }
    // The solver gathers constraints by walking down from its root, so the host must be above both
    // items for their frames to be within reach.
    if (!a->isDescendantOf(&v) || (b && !b->isDescendantOf(&v))) {
        logWarn(kConstraintsTag, "constraint {} refers to a view outside the tree of {}: not installed",
                description(), viewName(&v));
        return false;
    }
    if (!std::isfinite(constant_) || !std::isfinite(multiplier_)) {
        logWarn(kConstraintsTag, "constraint {} has a non-finite value: not installed", description());
        return false;
    }
    if (firstAttr_ == LayoutAttribute::NotAnAttribute) {
        logWarn(kConstraintsTag, "constraint {} has no attribute: not installed", description());
        return false;
    }
    // Width against height is allowed, which is how an aspect ratio is expressed; width against
    // left is not.
    if (b && isSizeAttribute(firstAttr_) != isSizeAttribute(secondAttr_)) {
        logWarn(kConstraintsTag, "constraint {} mixes a size with a position: not installed", description());
        return false;
    }
    if (b && !isSizeAttribute(firstAttr_) &&
        isHorizontalAttribute(firstAttr_) != isHorizontalAttribute(secondAttr_)) {
        logWarn(kConstraintsTag, "constraint {} mixes horizontal and vertical positions: not installed",
                description());
        return false;
    }
    // A constraint has one host at a time, so it leaves the old one first. For a builder
    // constraint this also removes it from the builder list, and the step below enters it again.
    if (View* old = installedOn()) {
        if (old == &v) return true;
        uninstall();
    }
    // Needs an object owned by a shared_ptr, as create() gives; otherwise shared_from_this()
    // throws.
    auto self = shared_from_this();
    v.constraints_.push_back(self);
    installedOn_ = v.ref();
    // The first view keeps a list of the constraints its builder made, so that later update and
    // remake calls can find them, even those hosted by an ancestor.
    if (builder_) {
        auto& list = a->builderConstraints();
        if (std::find(list.begin(), list.end(), self) == list.end()) list.push_back(self);
    }
    v.markConstraintsDirty();
    v.setNeedsLayout();
    return true;
}

void LayoutConstraint::uninstall() {
    // Keeps the object alive to the end of the method, since the lists cleared below may hold the
    // last references to it.
    auto self = shared_from_this();
    if (View* host = installedOn()) {
        auto& cs = host->constraints_;
        cs.erase(std::remove(cs.begin(), cs.end(), self), cs.end());
        host->markConstraintsDirty();
        host->setNeedsLayout();
    }
    // Runs even when the host is gone, so the constraint can be installed elsewhere later.
    installedOn_ = ViewRef();
    if (builder_) {
        if (View* a = first_.get()) {
            auto& list = a->builderConstraints();
            list.erase(std::remove(list.begin(), list.end(), self), list.end());
        }
    }
}

// True when either end lies in the subtree, so it also finds constraints that link the subtree
// with a view outside it.
bool LayoutConstraint::involvesSubtreeOf(const View* v) const {
    View* a = first_.get();
    View* b = second_.get();
    return (a && a->isDescendantOf(v)) || (b && b->isDescendantOf(v));
}

// Gives text such as "View'a'.left == View'b'.right * 0.5 - 8 @750". A multiplier of 1, a constant
// of 0 beside a second view and the required priority are left out. If there is no second view,
// only the constant is shown.
std::string LayoutConstraint::description() const {
    std::string rhs;
    if (View* b = second_.get()) {
        rhs = fmt::format("{}.{}", viewName(b), toString(secondAttr_));
        if (multiplier_ != 1) rhs += fmt::format(" * {:g}", multiplier_);
        if (constant_ != 0) rhs += fmt::format(" {} {:g}", constant_ < 0 ? '-' : '+', std::fabs(constant_));
    } else {
        rhs = fmt::format("{:g}", constant_);
    }
    std::string out = fmt::format("{}.{} {} {}", viewName(first_.get()), toString(firstAttr_),
                                  relationText(relation_), rhs);
    if (priority_ < kLayoutPriorityRequired) out += fmt::format(" @{:g}", priority_);
    return out;
}

// ---- Builder ----------------------------------------------------------------------------

namespace detail {
// What one builder statement has said so far. Copies of a Constraint point to the same group, so a
// change through one of them is seen by all.
struct ConstraintGroup {
    ViewRef first;
    std::vector<LayoutAttribute> attrs;
    // Set by the first relation. From then on no attribute can be added, and install() skips a
    // group that never got one.
    bool related = false;
    LayoutRelation relation = LayoutRelation::Equal;
    ViewRef second;  // empty: a constant (size) or the superview (position)
    // When true, each attribute is paired with its own counterpart, left with left and top with
    // top; when false, all are compared with secondAttr.
    bool sameAttribute = true;
    LayoutAttribute secondAttr = LayoutAttribute::NotAnAttribute;
    // Kept for each attribute, because one statement can need different values: insets of 8 store
    // 8 for left but -8 for right.
    std::map<LayoutAttribute, double> constants;
    double multiplier = 1;
    double priority = kLayoutPriorityRequired;
    // Empty until install(), and may stay shorter than attrs when some constraints are refused.
    std::vector<std::shared_ptr<LayoutConstraint>> made;
};
}  // namespace detail

using detail::ConstraintGroup;

// Adds one more attribute to the statement, so left().top() ends up as two constraints with the
// same relation and target.
Constraint& Constraint::attribute(LayoutAttribute a) {
    if (g_->related) {
        logWarn(kConstraintsTag, "attribute {} added after the relation; ignored", toString(a));
        return *this;
    }
    g_->attrs.push_back(a);
    return *this;
}

Constraint& Constraint::left() {
    return attribute(LayoutAttribute::Left);
}
Constraint& Constraint::right() {
    return attribute(LayoutAttribute::Right);
}
Constraint& Constraint::top() {
    return attribute(LayoutAttribute::Top);
}
Constraint& Constraint::bottom() {
    return attribute(LayoutAttribute::Bottom);
}
Constraint& Constraint::leading() {
    return attribute(LayoutAttribute::Leading);
}
Constraint& Constraint::trailing() {
    return attribute(LayoutAttribute::Trailing);
}
Constraint& Constraint::width() {
    return attribute(LayoutAttribute::Width);
}
Constraint& Constraint::height() {
    return attribute(LayoutAttribute::Height);
}
Constraint& Constraint::centerX() {
    return attribute(LayoutAttribute::CenterX);
}
Constraint& Constraint::centerY() {
    return attribute(LayoutAttribute::CenterY);
}
// Each call adds to the same group, so the result of the last one stands for all four edges.
Constraint& Constraint::edges() {
    top();
    left();
    bottom();
    return right();
}
Constraint& Constraint::size() {
    width();
    return height();
}
Constraint& Constraint::center() {
    centerX();
    return centerY();
}

// Only records the relation; a second call replaces the first. Constraints already made are not
// touched, so this has to come before install().
Constraint& Constraint::relate(LayoutRelation r, const View* view, LayoutAttribute attribute, bool same) {
    g_->related = true;
    g_->relation = r;
    // The cast is needed to take a reference from a const view. A null view leaves the target
    // empty, which install() reads as a constant or the superview.
    g_->second = view ? const_cast<View*>(view)->ref() : ViewRef();
    g_->sameAttribute = same;
    g_->secondAttr = attribute;
    return *this;
}

Constraint& Constraint::relateValue(LayoutRelation r, double value) {
    // The number is stored as the constant. For a position this means a distance from the same
    // edge of the superview: left().equalTo(20) is superview.left + 20.
    relate(r, nullptr, LayoutAttribute::NotAnAttribute, true);
    return offset(value);
}

Constraint& Constraint::relateSize(LayoutRelation r, Size s) {
    relate(r, nullptr, LayoutAttribute::NotAnAttribute, true);
    // Width and height each take their own part of s; other attributes of the statement keep the
    // constant 0 unless one was set.
    return sizeOffset(s);
}

Constraint& Constraint::equalTo(double v) {
    return relateValue(LayoutRelation::Equal, v);
}
Constraint& Constraint::equalTo(Size s) {
    return relateSize(LayoutRelation::Equal, s);
}
Constraint& Constraint::equalTo(const View& v) {
    return relate(LayoutRelation::Equal, &v, LayoutAttribute::NotAnAttribute, true);
}
Constraint& Constraint::equalTo(const std::shared_ptr<View>& v) {
    return relate(LayoutRelation::Equal, v.get(), LayoutAttribute::NotAnAttribute, true);
}
Constraint& Constraint::equalTo(const View& v, LayoutAttribute a) {
    return relate(LayoutRelation::Equal, &v, a, false);
}
Constraint& Constraint::equalTo(const std::shared_ptr<View>& v, LayoutAttribute a) {
    return relate(LayoutRelation::Equal, v.get(), a, false);
}
Constraint& Constraint::greaterThanOrEqualTo(double v) {
    return relateValue(LayoutRelation::GreaterThanOrEqual, v);
}
Constraint& Constraint::greaterThanOrEqualTo(Size s) {
    return relateSize(LayoutRelation::GreaterThanOrEqual, s);
}
Constraint& Constraint::greaterThanOrEqualTo(const View& v) {
    return relate(LayoutRelation::GreaterThanOrEqual, &v, LayoutAttribute::NotAnAttribute, true);
}
Constraint& Constraint::greaterThanOrEqualTo(const std::shared_ptr<View>& v) {
    return relate(LayoutRelation::GreaterThanOrEqual, v.get(), LayoutAttribute::NotAnAttribute, true);
}
Constraint& Constraint::greaterThanOrEqualTo(const View& v, LayoutAttribute a) {
    return relate(LayoutRelation::GreaterThanOrEqual, &v, a, false);
}
Constraint& Constraint::greaterThanOrEqualTo(const std::shared_ptr<View>& v, LayoutAttribute a) {
    return relate(LayoutRelation::GreaterThanOrEqual, v.get(), a, false);
}
Constraint& Constraint::lessThanOrEqualTo(double v) {
    return relateValue(LayoutRelation::LessThanOrEqual, v);
}
Constraint& Constraint::lessThanOrEqualTo(Size s) {
    return relateSize(LayoutRelation::LessThanOrEqual, s);
}
Constraint& Constraint::lessThanOrEqualTo(const View& v) {
    return relate(LayoutRelation::LessThanOrEqual, &v, LayoutAttribute::NotAnAttribute, true);
}
Constraint& Constraint::lessThanOrEqualTo(const std::shared_ptr<View>& v) {
    return relate(LayoutRelation::LessThanOrEqual, v.get(), LayoutAttribute::NotAnAttribute, true);
}
Constraint& Constraint::lessThanOrEqualTo(const View& v, LayoutAttribute a) {
    return relate(LayoutRelation::LessThanOrEqual, &v, a, false);
}
Constraint& Constraint::lessThanOrEqualTo(const std::shared_ptr<View>& v, LayoutAttribute a) {
    return relate(LayoutRelation::LessThanOrEqual, v.get(), a, false);
}

// Replaces the constant of each attribute and does not add to it: equalTo(100).offset(10) leaves
// 10. On edges() all four move the same way, so 8 shifts the view right and down instead of
// shrinking it.
Constraint& Constraint::offset(double v) {
    for (auto a : g_->attrs) g_->constants[a] = v;
    applyConstants();
    return *this;
}

Constraint& Constraint::inset(double v) {
    return insets({v, v, v, v});
}

// Right and bottom are negated because coordinates grow to the right and down: an inset of 8 in a
// superview 100 wide puts left at 8 and right at 92.
Constraint& Constraint::insets(const EdgeInsets& in) {
    for (auto a : g_->attrs) {
        switch (a) {
            case LayoutAttribute::Left:
            case LayoutAttribute::Leading:
                g_->constants[a] = in.left;
                break;
            case LayoutAttribute::Top:
                g_->constants[a] = in.top;
                break;
            case LayoutAttribute::Right:
            case LayoutAttribute::Trailing:
                g_->constants[a] = -in.right;
                break;
            case LayoutAttribute::Bottom:
                g_->constants[a] = -in.bottom;
                break;
            default:
                // Sizes and centres have no side to inset, so their constant becomes 0, replacing
                // any value set before.
                g_->constants[a] = 0;
                break;
        }
    }
    applyConstants();
    return *this;
}

// Attributes other than width and height are skipped and keep their constants, unlike in insets().
Constraint& Constraint::sizeOffset(Size s) {
    for (auto a : g_->attrs) {
        if (a == LayoutAttribute::Width)
            g_->constants[a] = s.width;
        else if (a == LayoutAttribute::Height)
            g_->constants[a] = s.height;
    }
    applyConstants();
    return *this;
}

// Reaches only the centre attributes, so it can be used in a statement that also has sizes.
Constraint& Constraint::centerOffset(Point p) {
    for (auto a : g_->attrs) {
        if (a == LayoutAttribute::CenterX)
            g_->constants[a] = p.x;
        else if (a == LayoutAttribute::CenterY)
            g_->constants[a] = p.y;
    }
    applyConstants();
    return *this;
}

Constraint& Constraint::multipliedBy(double k) {
    if (!std::isfinite(k)) {
        logWarn(kConstraintsTag, "non-finite multiplier ignored");
        return *this;
    }
    // Read by install() only; constraints already made keep their multiplier.
    g_->multiplier = k;
    return *this;
}

Constraint& Constraint::dividedBy(double k) {
    if (k == 0 || !std::isfinite(k)) {
        logWarn(kConstraintsTag, "division by {} ignored", k);
        return *this;
    }
    // The inverse of a tiny k, such as 1e-310, is infinite; multipliedBy() then refuses it.
    return multipliedBy(1.0 / k);
}

// Unlike the multiplier, this also reaches constraints already made, so a kept handle can change
// the priority later.
Constraint& Constraint::priority(double p) {
    if (!std::isfinite(p)) return *this;
    g_->priority = std::clamp(p, 1.0, kLayoutPriorityRequired);
    for (auto& c : g_->made) c->setPriority(g_->priority);
    return *this;
}

// Does nothing while a statement is being written, as made is still empty. After install() it is
// what lets offset() on a kept handle move a live view.
void Constraint::applyConstants() {
    for (auto& c : g_->made) {
        auto it = g_->constants.find(c->firstAttribute());
        if (it != g_->constants.end()) c->setConstant(it->second);
    }
}

// The constraints stay in made, so install() can bring the same objects back.
void Constraint::uninstall() {
    if (!g_) return;
    for (auto& c : g_->made) c->uninstall();
}

void Constraint::install() {
    if (!g_) return;
    // setActive() looks for the host again, so this still works when the views have moved to
    // another place in the tree since.
    for (auto& c : g_->made) c->setActive(true);
}

bool Constraint::isInstalled() const {
    // The test for an empty group is needed because all_of() is true for an empty range.
    return g_ && !g_->made.empty() &&
           std::all_of(g_->made.begin(), g_->made.end(), [](auto& c) { return c->isActive(); });
}

std::vector<std::shared_ptr<LayoutConstraint>> Constraint::layoutConstraints() const {
    return g_ ? g_->made : std::vector<std::shared_ptr<LayoutConstraint>>{};
}

Constraint ConstraintMaker::add(LayoutAttribute a) {
    auto g = std::make_shared<ConstraintGroup>();
    g->first = view_.ref();
    g->attrs.push_back(a);
    // The maker and the returned handle share the group, so whatever is chained after this call is
    // seen by install().
    groups_.push_back(g);
    return Constraint(g);
}

Constraint ConstraintMaker::edges() {
    // The chain returns a reference into a temporary; returning by value copies the handle, which
    // still points to the same group.
    return add(LayoutAttribute::Top).left().bottom().right();
}
Constraint ConstraintMaker::size() {
    return add(LayoutAttribute::Width).height();
}
Constraint ConstraintMaker::center() {
    return add(LayoutAttribute::CenterX).centerY();
}

namespace {
// Compares everything but the constant, which is the one thing an update changes in place. A
// different priority or multiplier makes it another constraint, and update then adds it beside the
// old one.
bool sameShape(const LayoutConstraint& a, const LayoutConstraint& b) {
    return a.firstItem() == b.firstItem() && a.firstAttribute() == b.firstAttribute() &&
           a.secondItem() == b.secondItem() && a.secondAttribute() == b.secondAttribute() &&
           a.relation() == b.relation() && a.multiplier() == b.multiplier() && a.priority() == b.priority();
}
}  // namespace

void ConstraintMaker::install() {
    if (mode_ == Mode::Remake) {
        // Iterates over a copy, because uninstall() erases from this very list.
        auto old = view_.builderConstraints();
        for (auto& c : old) c->uninstall();
        view_.builderConstraints().clear();
    }
    // Without this the solver would treat the view as a constant at its current frame. It happens
    // even when the block made no statement.
    view_.setTranslatesAutoresizingMaskIntoConstraints(false);
    for (auto& g : groups_) {
        if (!g->related) {
            logWarn(kConstraintsTag, "{}: statement without a relation ignored", view_.className());
            continue;
        }
        for (auto a : g->attrs) {
            View* second = g->second.get();
            LayoutAttribute secondAttr = g->sameAttribute ? a : g->secondAttr;
            // A position needs something to be measured from, so without a target it refers to the
            // same attribute of the superview. A size can stand alone.
            if (!second && !isSizeAttribute(a)) {
                second = view_.superviewPtr();
                secondAttr = a;
                if (!second) {
                    logWarn(kConstraintsTag, "{}: {} relative to a superview it does not have; ignored",
                            view_.className(), toString(a));
                    continue;
                }
            }
            if (!second) secondAttr = LayoutAttribute::NotAnAttribute;
            double constant = g->constants.count(a) ? g->constants[a] : 0;
            auto c =
                LayoutConstraint::create(view_, a, g->relation, second, secondAttr, g->multiplier, constant);
            c->priority_ = g->priority;
            c->builder_ = true;
            // Reusing the object keeps handles from earlier calls working and avoids a second,
            // competing constraint. Existing constraints that the block does not mention stay in
            // place.
            if (mode_ == Mode::Update) {
                std::shared_ptr<LayoutConstraint> existing;
                for (auto& e : view_.builderConstraints())
                    if (sameShape(*e, *c)) existing = e;
                if (existing) {
                    existing->setConstant(constant);
                    g->made.push_back(existing);
                    continue;
                }
            }
            // A size against a constant is hosted by the view itself; the others go to the nearest
            // view containing both ends.
            View* host = second ? closestCommonAncestor(&view_, second) : &view_;
            if (!host) {
                logWarn(kConstraintsTag, "constraint {} relates views of different trees; ignored",
                        c->description());
                continue;
            }
            // Refused constraints stay out of made, so isInstalled() speaks only of those that
            // were accepted.
            if (c->installOn(*host)) g->made.push_back(c);
        }
    }
}

// Adds without looking for earlier constraints, so calling it twice with the same block installs
// two sets.
void View::makeConstraints(const std::function<void(ConstraintMaker&)>& block) {
    ConstraintMaker m(*this, ConstraintMaker::Mode::Make);
    if (block) block(m);
    m.install();
}

// Meant for repeated calls with changing constants: a statement with the same shape as an earlier
// one sets its constant, and a new one is added.
void View::updateConstraints(const std::function<void(ConstraintMaker&)>& block) {
    ConstraintMaker m(*this, ConstraintMaker::Mode::Update);
    if (block) block(m);
    m.install();
}

// Removes what the builder made for this view before installing the new set. An empty function
// thus removes all of it; constraints made directly through LayoutConstraint::create() stay.
void View::remakeConstraints(const std::function<void(ConstraintMaker&)>& block) {
    ConstraintMaker m(*this, ConstraintMaker::Mode::Remake);
    if (block) block(m);
    m.install();
}

// Lines the views up along one axis with equal sizes and fixed gaps; the other axis is left to the
// caller. Three views in a width of 320 with 15 at both ends and gaps of 10 get (320 - 30 - 20) /
// 3 = 90 each, at 15, 115 and 215.
void distributeViews(const std::vector<std::shared_ptr<View>>& views, LayoutAxis axis, double fixedSpacing,
                     double leadSpacing, double tailSpacing) {
    if (views.size() < 2) {
        logWarn(kConstraintsTag, "distributing {} view(s) needs at least two; nothing made", views.size());
        return;
    }
    View* common = nullptr;
    // All views are checked before the first constraint is made, so a bad entry does not leave a
    // half-finished row.
    for (auto& v : views) {
        if (!v || !v->superviewPtr()) {
            logWarn(kConstraintsTag, "a distributed view has no superview; nothing made");
            return;
        }
        // The views may have different superviews; the ends are then attached to the nearest view
        // that contains them all.
        common = common ? closestCommonAncestor(common, v->superviewPtr()) : v->superviewPtr();
        if (!common) {
            logWarn(kConstraintsTag, "distributed views share no superview; nothing made");
            return;
        }
    }
    const bool h = axis == LayoutAxis::Horizontal;
    const auto lead = h ? LayoutAttribute::Left : LayoutAttribute::Top;
    const auto tail = h ? LayoutAttribute::Right : LayoutAttribute::Bottom;
    std::shared_ptr<View> prev;
    for (size_t i = 0; i < views.size(); ++i) {
        auto& v = views[i];
        v->makeConstraints([&](ConstraintMaker& make) {
            // No size is given as a number: equal sizes, the gaps and both ends together determine
            // it, so the views follow when the container is resized.
            if (prev) {
                (h ? make.width() : make.height()).equalTo(prev);
                (h ? make.left() : make.top()).equalTo(prev, tail).offset(fixedSpacing);
            } else {
                (h ? make.left() : make.top()).equalTo(*common, lead).offset(leadSpacing);
            }
            // The offset is negative because the tail edge lies before the end of the container:
            // 320 - 15 = 305 in the example above.
            if (i + 1 == views.size())
                (h ? make.right() : make.bottom()).equalTo(*common, tail).offset(-tailSpacing);
        });
        prev = v;
    }
}

}  // namespace platform
