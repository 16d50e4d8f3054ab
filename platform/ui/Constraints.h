// Constraint layout: plain layout constraints and a builder for the shapes screens use.
//
// A constraint reads  first.attribute  (=, ≥, ≤)  second.attribute × multiplier + constant.
// Positions are measured in the coordinates of the closest common ancestor of the two views (a
// view's own edges in its own coordinates are 0 and its width/height), so `centerX = superview's
// centerX × 1 + 1` and `right = superview's right × 0.5` mean what they say. The solver
// (ConstraintSolver.h) turns the constraints of a tree into frames on layoutIfNeeded().
//
// The builder, on any view:
//   title->makeConstraints([&](platform::ConstraintMaker& make) {
//       make.top().equalTo(card).offset(24);                // top = card.top + 24
//       make.left().right().equalTo(card).inset(10);        // left + 10, right − 10
//       make.height().equalTo(20);                          // a constant
//       make.centerX().equalTo(card);                       // same attribute of another view
//       make.top().equalTo(icon, platform::LayoutAttribute::Bottom).offset(5);
//       make.width().equalTo(card).multipliedBy(0.5);
//       make.height().equalTo(title, platform::LayoutAttribute::Width).multipliedBy(9.0 / 16);
//       make.width().lessThanOrEqualTo(200).priorityHigh();
//       make.edges().equalTo(card).insets({10, 8, 10, 8});
//       make.size().equalTo(platform::Size{90, 30});
//       make.center().equalTo(card);
//       heightConstraint_ = make.height().equalTo(44);      // keep it, change it later:
//   });
//   heightConstraint_.setOffset(88);                        // relayout on the next layoutIfNeeded
//
// A number given to a position attribute (`make.left().equalTo(10)`) is an offset from the same
// attribute of the superview. updateConstraints changes the constant of an existing builder
// constraint with the same items, attributes, relation, multiplier and priority; remakeConstraints
// drops the view's builder constraints and makes new ones.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class LayoutAttribute {
    NotAnAttribute,
    Left,
    Right,
    Top,
    Bottom,
    Leading,
    Trailing,
    Width,
    Height,
    CenterX,
    CenterY
};
enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };
enum class LayoutAxis { Horizontal, Vertical };

inline constexpr double kLayoutPriorityRequired = 1000;
inline constexpr double kLayoutPriorityHigh = 750;
inline constexpr double kLayoutPriorityMedium = 500;
inline constexpr double kLayoutPriorityLow = 250;

std::string toString(LayoutAttribute a);
bool isSizeAttribute(LayoutAttribute a);
bool isHorizontalAttribute(LayoutAttribute a);

class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
public:
    // A constraint between two views (second may be nullptr with NotAnAttribute for a constant
    // size). It takes effect once installed (View::addConstraint or setActive(true)).
    static std::shared_ptr<LayoutConstraint> create(View& first, LayoutAttribute firstAttribute,
                                                    LayoutRelation relation, View* second,
                                                    LayoutAttribute secondAttribute, double multiplier,
                                                    double constant);

    View* firstItem() const { return first_.get(); }
    LayoutAttribute firstAttribute() const { return firstAttr_; }
    View* secondItem() const { return second_.get(); }
    LayoutAttribute secondAttribute() const { return secondAttr_; }
    LayoutRelation relation() const { return relation_; }
    double multiplier() const { return multiplier_; }
    double constant() const { return constant_; }
    // Changing the constant relays out the tree on its next layoutIfNeeded. A non-finite value is
    // logged and ignored.
    void setConstant(double c);
    double priority() const { return priority_; }
    void setPriority(double p);
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string id) { identifier_ = std::move(id); }

    // Installed on the closest common ancestor of its items (or taken out).
    bool isActive() const { return installedOn() != nullptr; }
    void setActive(bool on);
    View* installedOn() const { return installedOn_.get(); }
    // Installs on the given view; refused (logged) when an item lies outside its subtree, an item
    // is gone, or a value is not finite.
    bool installOn(View& v);
    void uninstall();

    // True when an item is `v` or one of its descendants.
    bool involvesSubtreeOf(const View* v) const;
    bool madeByBuilder() const { return builder_; }
    std::string description() const;

    // Use create(); public for std::make_shared.
    LayoutConstraint() = default;

private:
    friend class ConstraintMaker;
    friend class Constraint;
    ViewRef first_;
    ViewRef second_;
    LayoutAttribute firstAttr_ = LayoutAttribute::NotAnAttribute;
    LayoutAttribute secondAttr_ = LayoutAttribute::NotAnAttribute;
    LayoutRelation relation_ = LayoutRelation::Equal;
    double multiplier_ = 1;
    double constant_ = 0;
    double priority_ = kLayoutPriorityRequired;
    std::string identifier_;
    ViewRef installedOn_;
    bool builder_ = false;
};

namespace detail {
struct ConstraintGroup;
}

// One builder statement (`make.left().right().equalTo(v).inset(5)`): its attributes, its target and
// its constants; after the block, the layout constraints it made. Copies share the same statement,
// so a screen may keep one and change its offset later.
class Constraint {
public:
    Constraint() = default;
    explicit operator bool() const { return g_ != nullptr; }

    // Attributes (more of them make a compound statement).
    Constraint& left();
    Constraint& right();
    Constraint& top();
    Constraint& bottom();
    Constraint& leading();
    Constraint& trailing();
    Constraint& width();
    Constraint& height();
    Constraint& centerX();
    Constraint& centerY();
    Constraint& edges();   // top, left, bottom, right
    Constraint& size();    // width, height
    Constraint& center();  // centerX, centerY

    // Relations. A number: a constant size, or an offset from the superview's same attribute.
    Constraint& equalTo(double value);
    Constraint& equalTo(Size size);
    Constraint& equalTo(const View& view);
    Constraint& equalTo(const std::shared_ptr<View>& view);
    Constraint& equalTo(const View& view, LayoutAttribute attribute);
    Constraint& equalTo(const std::shared_ptr<View>& view, LayoutAttribute attribute);
    Constraint& greaterThanOrEqualTo(double value);
    Constraint& greaterThanOrEqualTo(Size size);
    Constraint& greaterThanOrEqualTo(const View& view);
    Constraint& greaterThanOrEqualTo(const std::shared_ptr<View>& view);
    Constraint& greaterThanOrEqualTo(const View& view, LayoutAttribute attribute);
    Constraint& greaterThanOrEqualTo(const std::shared_ptr<View>& view, LayoutAttribute attribute);
    Constraint& lessThanOrEqualTo(double value);
    Constraint& lessThanOrEqualTo(Size size);
    Constraint& lessThanOrEqualTo(const View& view);
    Constraint& lessThanOrEqualTo(const std::shared_ptr<View>& view);
    Constraint& lessThanOrEqualTo(const View& view, LayoutAttribute attribute);
    Constraint& lessThanOrEqualTo(const std::shared_ptr<View>& view, LayoutAttribute attribute);

    // Constants: the same for every attribute (offset), or per side (insets: left/top +,
    // right/bottom −), per dimension (sizeOffset) or per centre axis (centerOffset).
    Constraint& offset(double value);
    Constraint& inset(double value);
    Constraint& insets(const EdgeInsets& insets);
    Constraint& sizeOffset(Size offset);
    Constraint& centerOffset(Point offset);
    Constraint& multipliedBy(double k);
    Constraint& dividedBy(double k);
    Constraint& priority(double p);
    Constraint& priorityLow() { return priority(kLayoutPriorityLow); }
    Constraint& priorityMedium() { return priority(kLayoutPriorityMedium); }
    Constraint& priorityHigh() { return priority(kLayoutPriorityHigh); }
    Constraint& priorityRequired() { return priority(kLayoutPriorityRequired); }

    // After installation: change constants (relayout on the next layoutIfNeeded).
    void setOffset(double value) { offset(value); }
    void setInset(double value) { inset(value); }
    void setInsets(const EdgeInsets& value) { insets(value); }
    void setSizeOffset(Size value) { sizeOffset(value); }
    void setCenterOffset(Point value) { centerOffset(value); }
    void uninstall();
    void install();
    bool isInstalled() const;
    std::vector<std::shared_ptr<LayoutConstraint>> layoutConstraints() const;

private:
    friend class ConstraintMaker;
    explicit Constraint(std::shared_ptr<detail::ConstraintGroup> g) : g_(std::move(g)) {}
    Constraint& attribute(LayoutAttribute a);
    Constraint& relate(LayoutRelation r, const View* view, LayoutAttribute attribute, bool sameAttribute);
    Constraint& relateValue(LayoutRelation r, double value);
    Constraint& relateSize(LayoutRelation r, Size size);
    void applyConstants();
    std::shared_ptr<detail::ConstraintGroup> g_;
};

// Hands out statements inside makeConstraints/updateConstraints/remakeConstraints.
class ConstraintMaker {
public:
    Constraint left() { return add(LayoutAttribute::Left); }
    Constraint right() { return add(LayoutAttribute::Right); }
    Constraint top() { return add(LayoutAttribute::Top); }
    Constraint bottom() { return add(LayoutAttribute::Bottom); }
    Constraint leading() { return add(LayoutAttribute::Leading); }
    Constraint trailing() { return add(LayoutAttribute::Trailing); }
    Constraint width() { return add(LayoutAttribute::Width); }
    Constraint height() { return add(LayoutAttribute::Height); }
    Constraint centerX() { return add(LayoutAttribute::CenterX); }
    Constraint centerY() { return add(LayoutAttribute::CenterY); }
    Constraint edges();
    Constraint size();
    Constraint center();

    View& view() { return view_; }

private:
    friend class View;
    enum class Mode { Make, Update, Remake };
    ConstraintMaker(View& v, Mode m) : view_(v), mode_(m) {}
    Constraint add(LayoutAttribute a);
    void install();
    View& view_;
    Mode mode_;
    std::vector<std::shared_ptr<detail::ConstraintGroup>> groups_;
};

// Equal lengths along the axis with fixed spacing between the views and before/after them, in
// their common superview; the other axis is left to the caller. Fewer than two views: logged,
// nothing made.
void distributeViews(const std::vector<std::shared_ptr<View>>& views, LayoutAxis axis, double fixedSpacing,
                     double leadSpacing, double tailSpacing);

// The closest common ancestor of two views (either may be the other's ancestor), or nothing.
View* closestCommonAncestor(View* a, View* b);

}  // namespace platform
