/*
 * Finds the frames of a view tree by solving linear equations, then writes them back as bounds and
 * centres. solve() builds a Problem: collect() gives the views four variables each and turns
 * constraints and intrinsic sizes into rows, and solveAndApply() feeds these to a LinearSystem by
 * falling priority. Inequalities are left out at first; violated ones are then held as equalities
 * and the whole system is solved again, until no new one turns up or the round limit is met. A
 * process-wide flag is up while frames are written, which keeps solve() from starting again inside
 * itself.
 */
#include "platform/ui/ConstraintSolver.h"

#include "platform/core/Log.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

namespace platform {

// View.cpp: whether a negative size is the first met for the view (warned of once for it).
bool firstNegativeSize(const View& v);

namespace {
constexpr std::string_view kConstraintSolverTag = "ui.layout";
// Slack for rounding: a bound missed by no more than this counts as met.
constexpr double kTolerance = 1e-6;
constexpr double kIntrinsicCompression = 750;
constexpr double kIntrinsicHugging = 250;
bool g_applying = false;

// A linear expression: sum of coef × variable, plus a constant.
struct Expr {
    std::map<int, double> terms;
    double c = 0;

    // Adds k times the other expression. Terms that cancel stay in the map with a coefficient near
    // zero until prune() runs.
    Expr& add(const Expr& o, double k = 1) {
        for (auto& [v, x] : o.terms) terms[v] += k * x;
        c += k * o.c;
        return *this;
    }
    // Without this, a rounding remainder such as 1e-16 could be taken for a real unknown and end
    // up as a divisor.
    void prune() {
        for (auto it = terms.begin(); it != terms.end();)
            it = std::fabs(it->second) < 1e-12 ? terms.erase(it) : std::next(it);
    }
};

Expr var(int v) {
    Expr e;
    e.terms[v] = 1;
    return e;
}
Expr constant(double c) {
    Expr e;
    e.c = c;
    return e;
}

// Equalities kept in solved form: each basic variable as an expression of the free ones.
class LinearSystem {
public:
    enum class Result { Added, Redundant, Conflict };

    // Replaces the variables already solved for, then solves the rest for one more variable.
    // Redundant and Conflict leave the system as it was, so a caller can drop the equation and go
    // on. Example: v0 - v2 - 10 = 0 in an empty system makes v0 basic, with the expression v2 +
    // 10.
    Result add(const Expr& eq) {  // eq == 0
        Expr r;
        r.c = eq.c;
        for (auto& [v, k] : eq.terms) {
            auto it = basic_.find(v);
            // Stored expressions contain free variables only, so a single substitution is enough.
            if (it != basic_.end())
                r.add(it->second, k);
            else
                r.terms[v] += k;
        }
        r.prune();
        // No unknown is left, so the equation either holds or contradicts the earlier ones. The
        // tolerance grows with the largest number in it: with a constant of 1000, a difference of
        // up to 0.001 passes.
        if (r.terms.empty())
            return std::fabs(r.c) <= kTolerance * std::max(1.0, scaleOf(eq)) ? Result::Redundant
                                                                             : Result::Conflict;
        int pivot = r.terms.begin()->first;
        double best = 0;
        // Dividing by the largest coefficient keeps rounding errors small. On a tie the lowest
        // variable number wins, because the map is ordered, so the same input gives the same
        // result.
        for (auto& [v, k] : r.terms)
            if (std::fabs(k) > best + 1e-12) {
                best = std::fabs(k);
                pivot = v;
            }
        double kp = r.terms[pivot];
        Expr sol;
        for (auto& [v, k] : r.terms)
            if (v != pivot) sol.terms[v] = -k / kp;
        sol.c = -r.c / kp;
        // A copy, since the entry is erased next and the loop below adds to usedIn_.
        auto users = usedIn_[pivot];
        usedIn_.erase(pivot);
        for (int b : users) {
            Expr& e = basic_[b];
            auto it = e.terms.find(pivot);
            // Entries of usedIn_ are not removed when a term cancels, so an expression listed
            // there may no longer contain the pivot.
            if (it == e.terms.end()) continue;
            double k = it->second;
            e.terms.erase(it);
            // Puts the new solution in place of the pivot; this keeps basic variables out of all
            // stored expressions.
            e.add(sol, k);
            e.prune();
            for (auto& [v, x] : e.terms) usedIn_[v].insert(b);
        }
        for (auto& [v, x] : sol.terms) usedIn_[v].insert(pivot);
        basic_[pivot] = std::move(sol);
        return Result::Added;
    }

    bool isBasic(int v) const { return basic_.count(v) != 0; }
    // Value of a variable once everything is fixed (free variables count as 0).
    double value(int v) const {
        // With free variables taken as 0, only the constant of the solved expression remains.
        auto it = basic_.find(v);
        if (it == basic_.end()) return 0;
        return it->second.c;
    }
    double evaluate(const Expr& e) const {
        double s = e.c;
        for (auto& [v, k] : e.terms) s += k * value(v);
        return s;
    }

private:
    static double scaleOf(const Expr& e) {
        double s = std::fabs(e.c);
        for (auto& [v, k] : e.terms) s = std::max(s, std::fabs(k));
        return s;
    }
    // A variable is free as long as it has no entry here.
    std::unordered_map<int, Expr> basic_;
    // For a free variable, the basic ones whose expressions may contain it, so that add() need not
    // search all of basic_.
    std::unordered_map<int, std::set<int>> usedIn_;
};

// One condition on e: equal to 0, at least 0 or at most 0. An inequality enters the equations only
// while it is active.
struct Row {
    Expr e;  // lhs − rhs
    LayoutRelation relation = LayoutRelation::Equal;
    double priority = kLayoutPriorityRequired;
    const LayoutConstraint* source = nullptr;  // nothing for intrinsic-size rows
    const View* view = nullptr;                // the view of an intrinsic-size row
    bool active = false;                       // an inequality held at its bound
};

enum Slot { X = 0, Y = 1, W = 2, H = 3 };

// One solve of one tree. collect() must run before solveAndApply(), and rows_ must not grow after
// it, since the solving keeps pointers to its elements.
class Problem {
public:
    explicit Problem(View& root) : root_(root) {}

    void collect() {
        std::vector<const LayoutConstraint*> cs;
        gather(root_, cs);
        // Views laid out by constraints become variables.
        for (auto* c : cs) {
            for (View* v : {c->firstItem(), c->secondItem()})
                if (v && !v->translatesAutoresizingMaskIntoConstraints() && !index_.count(v)) {
                    index_[v] = static_cast<int>(views_.size());
                    views_.push_back(v);
                }
        }
        // Rows come after every view has its index, because position() and length() return a
        // variable or a constant depending on it.
        for (auto* c : cs) addConstraintRow(*c);
        for (View* v : views_) addIntrinsicRows(*v);
        byDepth_.assign(views_.begin(), views_.end());
        auto depth = [](const View* v) {
            int d = 0;
            for (; v->superviewPtr(); v = v->superviewPtr()) ++d;
            return d;
        };
        std::stable_sort(byDepth_.begin(), byDepth_.end(),
                         [&](const View* x, const View* y) { return depth(x) < depth(y); });
        if (index_.count(&root_)) {  // the root stays where it is; only its size may change
            pins_.push_back(var(slot(&root_, X)));
            pins_.push_back(var(slot(&root_, Y)));
        }
    }

    // Rows can exist without variables, when constraints link only views with fixed frames. They
    // are still solved, so that a contradiction gets logged.
    bool empty() const { return views_.empty() && rows_.empty(); }

    void solveAndApply() {
        // Each further round activates at least one row and none is switched off again, so the
        // loop ends by itself; the limit is a backstop.
        const size_t maxRounds = rows_.size() + 2;
        LinearSystem sys;
        std::vector<const Row*> conflicts;
        std::vector<std::pair<const View*, int>> ambiguous;
        for (size_t round = 0;; ++round) {
            // Starts from nothing, because a newly active row may outrank equations accepted in
            // the last round.
            sys = LinearSystem();
            conflicts.clear();
            ambiguous.clear();
            build(sys, conflicts, ambiguous);
            // Activate the violated inequalities of the highest priority, then solve again.
            double top = -1;
            for (auto& r : rows_)
                if (r.relation != LayoutRelation::Equal && !r.active && violated(sys, r))
                    top = std::max(top, r.priority);
            if (top < 0 || round >= maxRounds) break;
            // Only the highest priority is activated in one round: holding these rows may already
            // satisfy the weaker ones.
            for (auto& r : rows_)
                if (r.relation != LayoutRelation::Equal && !r.active && r.priority == top && violated(sys, r))
                    r.active = true;
        }
        for (auto* r : conflicts)
            logWarn(kConstraintSolverTag, "unable to satisfy constraint {}; it is ignored",
                    r->source ? r->source->description() : "?");
        // The list above has rows refused as equations; this loop finds required inequalities that
        // the final values still break.
        for (auto& r : rows_)
            if (r.priority >= kLayoutPriorityRequired && r.relation != LayoutRelation::Equal &&
                violated(sys, r))
                logWarn(kConstraintSolverTag, "unable to satisfy constraint {}; it is ignored",
                        r.source ? r.source->description() : "?");
        std::set<const View*> reported;
        for (auto& [v, s] : ambiguous) {
            // One message for each view in a pass, about the first slot that had to be guessed, in
            // the order width, height, x, y.
            if (!reported.insert(v).second) continue;
            const char* slotName = s == X ? "x" : s == Y ? "y" : s == W ? "width" : "height";
            // A kind of view laid out the same way meets the same gap at every pass: warned of
            // once in a process, and at the debug level after that.
            const auto what = describe(v);
            if (warnedAmbiguities().insert(what + '\n' + slotName).second)
                logWarn(kConstraintSolverTag,
                        "ambiguous layout of {}: {} not fixed by constraints; keeping its current value "
                        "(said once for this kind of view)",
                        what, slotName);
            else
                logDebug(kConstraintSolverTag, "ambiguous layout of {}: {} not fixed by constraints", what,
                         slotName);
        }
        apply(sys);
    }

private:
    static void gather(View& v, std::vector<const LayoutConstraint*>& out) {
        for (auto& c : v.constraints()) out.push_back(c.get());
        for (auto& s : v.subviews()) gather(*s, out);
    }

    // Layout runs on the main thread only.
    static std::set<std::string>& warnedAmbiguities() {
        static std::set<std::string> warned;
        return warned;
    }

    static std::string describe(const View* v) {
        return v->identifier().empty() ? v->className() : v->className() + " '" + v->identifier() + "'";
    }

    // Four consecutive numbers for each view: the width of the view with index 2 is variable 2 * 4
    // + 2 = 10.
    int slot(const View* v, Slot s) const { return index_.at(v) * 4 + s; }
    bool isVar(const View* v) const { return index_.count(v) != 0; }

    static Point layoutOrigin(const View* v) {
        // Worked out from the centre and bounds, the two values apply() writes. A centre at x 60
        // with a width of 40 gives 40.
        return {v->center().x - v->bounds().size.width / 2, v->center().y - v->bounds().size.height / 2};
    }

    // The position (left or top) of a view in root coordinates.
    Expr position(const View* v, bool horizontal) const {
        // The walk up stops at the first view that has variables, so a fixed view inside a solved
        // one is that variable plus an offset and moves along with it.
        if (isVar(v)) return var(slot(v, horizontal ? X : Y));
        if (v == &root_ || !v->superviewPtr()) return constant(0);
        Expr e = position(v->superviewPtr(), horizontal);
        Point o = layoutOrigin(v);
        e.c += horizontal ? o.x : o.y;
        return e;
    }
    Expr length(const View* v, bool horizontal) const {
        if (isVar(v)) return var(slot(v, horizontal ? W : H));
        return constant(horizontal ? v->bounds().size.width : v->bounds().size.height);
    }

    // An attribute of v measured in the coordinates of `frameOf` (nullptr: root coordinates).
    Expr attribute(const View* v, LayoutAttribute a, const View* frameOf) const {
        bool h = isHorizontalAttribute(a);
        if (isSizeAttribute(a)) return length(v, h);
        Expr e = position(v, h);
        switch (a) {
            // With left 20 and width 100, right is 120 and the centre is 70. Leading takes the
            // default branch and so means left, whatever the text direction.
            case LayoutAttribute::Right:
            case LayoutAttribute::Trailing:
            case LayoutAttribute::Bottom:
                e.add(length(v, h));
                break;
            case LayoutAttribute::CenterX:
            case LayoutAttribute::CenterY:
                e.add(length(v, h), 0.5);
                break;
            default:
                break;
        }
        // This matters once there is a multiplier. With the ancestor at 100 and b's right edge at
        // 300 in the root, half of it is 100 within the ancestor; half of the root value would be
        // 150.
        if (frameOf) e.add(position(frameOf, h), -1);
        return e;
    }

    void addConstraintRow(const LayoutConstraint& c) {
        View* a = c.firstItem();
        View* b = c.secondItem();
        if (!a || (c.secondAttribute() != LayoutAttribute::NotAnAttribute && !b)) return;
        if (!a->isDescendantOf(&root_) || (b && !b->isDescendantOf(&root_))) {
            logWarn(kConstraintSolverTag, "constraint {} refers to a view outside the tree; ignored",
                    c.description());
            return;
        }
        // A position with no second view is measured within the superview.
        const View* frameOf = b ? closestCommonAncestor(a, b) : a->superviewPtr();
        Row r;
        // The row is first - multiplier * second - constant: "a.width = 0.5 * b.width + 8" becomes
        // a.W - 0.5 * b.W - 8.
        r.e = attribute(a, c.firstAttribute(), frameOf);
        if (b) r.e.add(attribute(b, c.secondAttribute(), frameOf), -c.multiplier());
        r.e.c -= c.constant();
        r.relation = c.relation();
        r.priority = c.priority();
        r.source = &c;
        rows_.push_back(std::move(r));
    }

    void addIntrinsicRows(const View& v) {
        Size s = v.intrinsicContentSize();
        for (bool h : {true, false}) {
            double m = h ? s.width : s.height;
            // A negative, infinite or NaN measure means no intrinsic size in this direction. The
            // test is written negated so that NaN is skipped too.
            if (!(std::isfinite(m) && m >= 0)) continue;
            // Content 80 wide gives two rows with e = W - 80: one resists shrinking below 80, the
            // weaker one growing above it.
            Row ge;
            ge.e = var(slot(&v, h ? W : H));
            ge.e.c = -m;
            ge.relation = LayoutRelation::GreaterThanOrEqual;
            ge.priority = kIntrinsicCompression;
            ge.view = &v;
            Row le = ge;
            le.relation = LayoutRelation::LessThanOrEqual;
            le.priority = kIntrinsicHugging;
            rows_.push_back(std::move(ge));
            rows_.push_back(std::move(le));
        }
    }

    bool violated(const LinearSystem& sys, const Row& r) const {
        double x = sys.evaluate(r.e);
        if (r.relation == LayoutRelation::GreaterThanOrEqual) return x < -kTolerance;
        if (r.relation == LayoutRelation::LessThanOrEqual) return x > kTolerance;
        return std::fabs(x) > kTolerance;
    }

    void build(LinearSystem& sys, std::vector<const Row*>& conflicts,
               std::vector<std::pair<const View*, int>>& ambiguous) const {
        // Pins go in first, so that a row which would move the root is refused instead.
        for (auto& p : pins_) sys.add(p);
        std::vector<const Row*> order;
        for (auto& r : rows_)
            if (r.relation == LayoutRelation::Equal || r.active) order.push_back(&r);
        // An equation already accepted wins over later ones, so this order decides conflicts. The
        // stable sort leaves equal priorities in the order they were collected.
        std::stable_sort(order.begin(), order.end(),
                         [](const Row* x, const Row* y) { return x->priority > y->priority; });
        for (const Row* r : order) {
            // Refused rows below the required priority are given up without a message.
            if (sys.add(r->e) == LinearSystem::Result::Conflict && r->priority >= kLayoutPriorityRequired)
                conflicts.push_back(r);
        }
        // Whatever is still free takes its intrinsic size or keeps its current value: sizes first,
        // so that a view centred by constraints keeps its size rather than its origin, and parents
        // before children.
        for (Slot s : {W, H, X, Y}) {
            for (const View* v : byDepth_) {
                int id = slot(v, s);
                // Basic variables follow from the free ones, so only free ones need a value. After
                // these loops every variable is basic and its expression is a plain constant.
                if (sys.isBasic(id)) continue;
                double cur = 0;
                bool guessed = true;
                if (s == W || s == H) {
                    double intrinsic =
                        s == W ? v->intrinsicContentSize().width : v->intrinsicContentSize().height;
                    cur = s == W ? v->bounds().size.width : v->bounds().size.height;
                    if (std::isfinite(intrinsic) && intrinsic >= 0) {
                        cur = intrinsic;
                        guessed = false;
                    }
                } else {
                    // The current origin is relative to the superview, while variables are in root
                    // coordinates, so the position of the superview is added.
                    Expr e =
                        v->superviewPtr() && v != &root_ ? position(v->superviewPtr(), s == X) : constant(0);
                    Point o = layoutOrigin(v);
                    cur = sys.evaluate(e) + (s == X ? o.x : o.y);
                }
                Expr fix = var(id);
                fix.c = -cur;
                sys.add(fix);
                if (guessed) ambiguous.push_back({v, s});
            }
        }
    }

    void apply(const LinearSystem& sys) {
        g_applying = true;
        for (View* v : views_) {
            double w = sys.value(slot(v, W)), h = sys.value(slot(v, H));
            if (w < -kTolerance || h < -kTolerance) {
                // Solved again at every pass: warned of once for the view, at the debug level after.
                if (firstNegativeSize(*v)) {
                    logWarn(kConstraintSolverTag,
                            "constraints give {} a negative size ({:g} x {:g}); using 0 (said once for "
                            "this view)",
                            describe(v), w, h);
                } else {
                    logDebug(kConstraintSolverTag,
                             "constraints give {} a negative size ({:g} x {:g}); using 0", describe(v), w, h);
                }
            }
            w = std::max(0.0, w);
            h = std::max(0.0, h);
            // A view whose size came out infinite keeps its old frame.
            if (!std::isfinite(w) || !std::isfinite(h)) continue;
            Rect b = v->bounds();
            // The root gets a new size only; its centre is left alone.
            if (v == &root_ || !v->superviewPtr()) {
                v->setBounds({b.origin, {w, h}});
                continue;
            }
            // Solved positions are in root coordinates, but a centre is relative to the superview:
            // x 120 and width 40 in a superview at 100 give 20 + 20 = 40.
            double px = sys.evaluate(position(v->superviewPtr(), true));
            double py = sys.evaluate(position(v->superviewPtr(), false));
            double x = sys.value(slot(v, X)) - px, y = sys.value(slot(v, Y)) - py;
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            v->setBounds({b.origin, {w, h}});
            v->setCenter({x + w / 2, y + h / 2});
        }
        g_applying = false;
    }

    View& root_;
    // Has only views that appear in a constraint and are laid out by constraints; the others count
    // as constants.
    std::unordered_map<const View*, int> index_;
    std::vector<View*> views_;
    std::vector<const View*> byDepth_;
    std::vector<Row> rows_;
    std::vector<Expr> pins_;
};
}  // namespace

// One flag for the whole process, not one for each tree.
bool ConstraintSolver::isApplying() {
    return g_applying;
}

void ConstraintSolver::solveIfNeeded(View& root) {
    if (!root.constraintsDirty_) return;
    solve(root);
}

void ConstraintSolver::solve(View& root) {
    // Cleared before the early returns, so a tree with nothing to solve is not examined again
    // until it is marked anew.
    root.constraintsDirty_ = false;
    if (g_applying) return;
    Problem p(root);
    p.collect();
    if (p.empty()) return;
    p.solveAndApply();
}

}  // namespace platform
