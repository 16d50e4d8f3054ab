/*
 * Builds small view trees, attaches constraints to them, runs layoutIfNeeded on the root and
 * compares the resulting frames with values worked out by hand. Most constraints go through
 * makeConstraints; a few are created directly or by distributeViews. A change to a constraint, a
 * natural size or the root's frame is checked after another layout pass, so the tests repeat the
 * steps change, lay out, compare. Faulty or incomplete sets are judged by two things together:
 * what ScopedLogCapture caught and which frame the view ended up with.
 */
#include "platform/core/Log.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;
using A = LayoutAttribute;

namespace {

// A view with a natural size, as a label has.
class SizedView : public View {
public:
    explicit SizedView(Size s) : natural_(s) {}
    Size intrinsicContentSize() const override { return natural_; }
    void setNatural(Size s) {
        // Stored before the invalidation, so whoever asks for the size from then on gets the new
        // one.
        natural_ = s;
        invalidateIntrinsicContentSize();
    }

private:
    Size natural_;
};

// Compares with a small tolerance because solved values come from floating-point arithmetic. Each
// of the four parts is checked separately, and a failure prints both whole frames.
void expectFrame(const View& v, Rect r) {
    Rect f = v.frame();
    EXPECT_NEAR(f.x(), r.x(), 1e-6) << toString(f) << " vs " << toString(r);
    EXPECT_NEAR(f.y(), r.y(), 1e-6) << toString(f) << " vs " << toString(r);
    EXPECT_NEAR(f.width(), r.width(), 1e-6) << toString(f) << " vs " << toString(r);
    EXPECT_NEAR(f.height(), r.height(), 1e-6) << toString(f) << " vs " << toString(r);
}

// One row of the table: the name labels failures, and expected is the frame of `v` in the
// coordinates of `root` after one layout pass.
struct Shape {
    const char* name;
    // Builds constraints on `v` (a subview of `root`, 375 × 812) next to `other` (a fixed frame
    // {20, 5, 100, 40}); returns nothing.
    std::function<void(View& root, View& other, View& v)> build;
    Rect expected;
};

}  // namespace

TEST(ConstraintLayout, ShapesSolveToExactFrames) {
    const Shape shapes[] = {
        {"edges equal superview",
         [](View& root, View&, View& v) {
             v.makeConstraints([&](ConstraintMaker& m) { m.edges().equalTo(root); });
         },
         {0, 0, 375, 812}},
        {"edges with insets",
         [](View& root, View&, View& v) {
             // The insets go top, left, bottom, right: the width is 375 - 20 - 40 = 315 and the
             // height 812 - 10 - 30 = 772.
             v.makeConstraints([&](ConstraintMaker& m) { m.edges().equalTo(root).insets({10, 20, 30, 40}); });
         },
         {20, 10, 315, 772}},
        {"left right inset, top offset, constant height",
         [](View& root, View&, View& v) {
             v.makeConstraints([&](ConstraintMaker& m) {
                 // An inset moves both edges inwards, left to 10 and right to 365, which gives
                 // 355. An offset is added as it stands, so a trailing or bottom edge needs a
                 // negative one to move inwards.
                 m.left().right().equalTo(root).inset(10);
                 m.top().equalTo(root).offset(24);
                 m.height().equalTo(20);
             });
         },
         {10, 24, 355, 20}},
        {"size and centre",
         [](View& root, View&, View& v) {
             v.makeConstraints([&](ConstraintMaker& m) {
                 // A size or centre stands for two constraints. The origin follows from them: (375
                 // - 90) / 2 = 142.5 and (812 - 30) / 2 = 391.
                 m.size().equalTo(Size{90, 30});
                 m.center().equalTo(root);
             });
         },
         {142.5, 391, 90, 30}},
        {"centre times one plus one (scan frame)",
         [](View& root, View&, View& v) {
             v.makeConstraints([&](ConstraintMaker& m) {
                 m.width().height().equalTo(268);
                 // The multiplier applies before the offset: 187.5 * 1 + 1 = 188.5 for the centre,
                 // less half of 268, gives 54.5.
                 m.centerX().equalTo(root).multipliedBy(1).offset(1);
                 m.centerY().equalTo(root).multipliedBy(1).offset(1);
             });
         },
         {54.5, 273, 268, 268}},
        {"top below another view's bottom",
         [](View&, View& other, View& v) {
             v.makeConstraints([&](ConstraintMaker& m) {
                 // Relates two different attributes: the bottom of `other` is 5 + 40 = 45, so the
                 // top is 55. The lines below name no attribute and use the same one on both
                 // sides.
                 m.top().equalTo(other, A::Bottom).offset(10);
                 m.left().equalTo(other);
                 m.width().equalTo(other);
                 m.height().equalTo(other).multipliedBy(0.5);
             });
         },
         {20, 55, 100, 20}},
        {"half the superview's width, trailing inset",
         [](View& root, View&, View& v) {
             v.makeConstraints([&](ConstraintMaker& m) {
                 m.width().equalTo(root).multipliedBy(0.5);
                 // The right edge is 375 - 8 = 367, less the width of 187.5, gives 179.5. The
                 // bottom edge at 796 less 40 gives 756 in the same way.
                 m.trailing().equalTo(root).offset(-8);
                 m.bottom().equalTo(root).offset(-16);
                 m.height().equalTo(40);
             });
         },
         {179.5, 756, 187.5, 40}},
        {"aspect ratio 16:9 from the width",
         [](View& root, View&, View& v) {
             v.makeConstraints([&](ConstraintMaker& m) {
                 m.left().top().equalTo(root);
                 m.width().equalTo(160);
                 // A view may refer to itself: the height is taken from its own solved width, 160
                 // * 9 / 16 = 90.
                 m.height().equalTo(v, A::Width).multipliedBy(9.0 / 16);
             });
         },
         {0, 0, 160, 90}},
        {"position with a multiplier in the superview's coordinates",
         [](View& root, View&, View& v) {
             v.makeConstraints([&](ConstraintMaker& m) {
                 // The multiplier scales the superview's right edge, 375 * 0.5 = 187.5, and the
                 // width of 50 puts the left edge at 137.5.
                 m.right().equalTo(root, A::Right).multipliedBy(0.5);
                 m.top().equalTo(10);  // a number on a position: offset from the superview's top
                 m.size().equalTo(Size{50, 50});
             });
         },
         {137.5, 10, 50, 50}},
        {"greater-or-equal beats a low-priority width",
         [](View& root, View&, View& v) {
             v.makeConstraints([&](ConstraintMaker& m) {
                 m.left().top().equalTo(root);
                 m.width().greaterThanOrEqualTo(100);
                 // The wish for 50 gives way to the required minimum but still pulls the width
                 // down to it, so the result is exactly 100 and not something larger.
                 m.width().equalTo(50).priorityLow();
                 m.height().lessThanOrEqualTo(30);
                 // High priority is still below required, so 80 yields to the limit and the height
                 // stops at 30.
                 m.height().equalTo(80).priorityHigh();
             });
         },
         {0, 0, 100, 30}},
        {"plain constraint added to the superview",
         [](View& root, View&, View& v) {
             // This case creates its constraints without the maker, so it has to switch the
             // translation off itself.
             v.setTranslatesAutoresizingMaskIntoConstraints(false);
             // Constraints between `v` and `root` are added to `root`, the ancestor of both ends;
             // the height below concerns `v` alone and is added there.
             root.addConstraint(
                 LayoutConstraint::create(v, A::Top, LayoutRelation::Equal, &root, A::Top, 1, 0));
             root.addConstraint(
                 LayoutConstraint::create(v, A::Width, LayoutRelation::Equal, &root, A::Width, 1, 0));
             root.addConstraint(
                 LayoutConstraint::create(v, A::Leading, LayoutRelation::Equal, &root, A::Leading, 1, 0));
             // Without a second view the constant alone decides, so the height is 3.
             v.addConstraint(LayoutConstraint::create(v, A::Height, LayoutRelation::Equal, nullptr,
                                                      A::NotAnAttribute, 1, 3));
         },
         {0, 0, 375, 3}},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.name);
        // A fresh tree for each row, so no constraint carries over. `other` gets no constraints
        // and keeps the frame it was created with.
        auto root = View::create(Rect{0, 0, 375, 812});
        auto other = View::create(Rect{20, 5, 100, 40});
        auto v = View::create();
        root->addSubview(other);
        // Joined to the tree before the constraints are built, as constraints between views of
        // different trees are rejected.
        root->addSubview(v);
        s.build(*root, *other, *v);
        root->layoutIfNeeded();
        expectFrame(*v, s.expected);
    }
}

TEST(ConstraintLayout, IntrinsicSizeFillsWhatConstraintsLeaveOpen) {
    auto root = View::create(Rect{0, 0, 375, 812});
    auto label = std::make_shared<SizedView>(Size{300, 20});
    auto capped = std::make_shared<SizedView>(Size{300, 20});
    root->addSubview(label);
    root->addSubview(capped);
    // Position alone is given. The natural size supplies the rest: the bottom edge is at 808, so a
    // height of 20 puts the top at 788.
    label->makeConstraints([&](ConstraintMaker& m) {
        m.left().equalTo(root).offset(5);
        m.bottom().equalTo(root).offset(-4);
    });
    capped->makeConstraints([&](ConstraintMaker& m) {
        m.center().equalTo(root);
        // The limit outranks the natural width of 300, which leaves 200 and a left edge of 87.5.
        // The height has no limit and stays at 20.
        m.width().lessThanOrEqualTo(200);
    });
    ScopedLogCapture log;
    root->layoutIfNeeded();
    expectFrame(*label, {5, 788, 300, 20});
    expectFrame(*capped, {87.5, 396, 200, 20});
    // A size left to the natural size counts as determined and must not be reported.
    EXPECT_FALSE(log.contains("ambiguous"));

    label->setNatural({120, 40});  // the label's text changed
    root->layoutIfNeeded();
    // The bottom edge stays at 808, so a height of 40 moves the top up to 768.
    expectFrame(*label, {5, 768, 120, 40});
}

TEST(ConstraintLayout, NestedSheetWithChainedRows) {
    // A bottom sheet: a background pinned to the bottom, buttons inside it, a line under them and a
    // wheel filling the rest.
    auto window = View::create(Rect{0, 0, 375, 812});
    auto popup = View::create();
    window->addSubview(popup);
    auto bkg = View::create(), cancel = View::create(), done = View::create(), title = View::create();
    auto line = View::create(), wheel = View::create();
    for (auto& v : {bkg}) popup->addSubview(v);
    for (auto& v : {cancel, done, title, line, wheel}) bkg->addSubview(v);
    bkg->makeConstraints([&](ConstraintMaker& m) {
        m.leading().trailing().bottom().equalTo(popup);
        m.height().equalTo(275);
    });
    cancel->makeConstraints([&](ConstraintMaker& m) {
        m.width().equalTo(90);
        m.height().equalTo(30);
        m.leading().equalTo(bkg).offset(8);
        m.top().equalTo(bkg).offset(5);
    });
    done->makeConstraints([&](ConstraintMaker& m) {
        // Both dimensions come from `cancel`, so its 90 by 30 is stated once and `done` follows
        // it.
        m.size().equalTo(cancel);
        m.top().equalTo(cancel);
        m.trailing().equalTo(bkg).offset(-8);
    });
    title->makeConstraints([&](ConstraintMaker& m) {
        m.width().equalTo(200);
        m.height().equalTo(20);
        // Aligned by centres, as the heights differ: the centre of `cancel` is at 5 + 15 = 20, so
        // a 20 high title starts at 10.
        m.centerY().equalTo(cancel);
        m.centerX().equalTo(bkg);
    });
    line->makeConstraints([&](ConstraintMaker& m) {
        m.leading().trailing().equalTo(bkg);
        m.height().equalTo(1);
        m.top().equalTo(done, A::Bottom).offset(5);
    });
    wheel->makeConstraints([&](ConstraintMaker& m) {
        m.leading().trailing().bottom().equalTo(bkg);
        // No height is given: top and bottom are both fixed, which leaves 275 - 41 = 234.
        m.top().equalTo(line, A::Bottom);
    });
    // The outermost view is constrained last, after those that depend on it. The order of these
    // calls doesn't matter because the whole set is solved in the layout pass.
    popup->makeConstraints([&](ConstraintMaker& m) { m.edges().equalTo(window); });
    window->layoutIfNeeded();

    expectFrame(*popup, {0, 0, 375, 812});
    expectFrame(*bkg, {0, 537, 375, 275});
    expectFrame(*cancel, {8, 5, 90, 30});  // frames are in the superview's coordinates
    expectFrame(*done, {277, 5, 90, 30});
    expectFrame(*title, {87.5, 10, 200, 20});
    expectFrame(*line, {0, 40, 375, 1});
    expectFrame(*wheel, {0, 41, 375, 234});

    // The window turns into a tablet: everything follows on the next layout pass.
    window->setFrame({0, 0, 768, 1024});
    window->layoutIfNeeded();
    // No constraint was touched; the new size alone gives 1024 - 275 = 749 here and 768 - 8 - 90 =
    // 670 for `done`.
    expectFrame(*bkg, {0, 749, 768, 275});
    expectFrame(*done, {670, 5, 90, 30});
}

TEST(ConstraintLayout, DistributionGivesEqualWidths) {
    auto row = View::create(Rect{0, 0, 300, 50});
    std::vector<std::shared_ptr<View>> buttons;
    for (int i = 0; i < 3; ++i) {
        buttons.push_back(View::create());
        row->addSubview(buttons.back());
    }
    // The gap is 10 and the margins at both ends are 5, so each width is (300 - 5 - 5 - 2 * 10) /
    // 3 = 90 and the views start 100 apart.
    distributeViews(buttons, LayoutAxis::Horizontal, 10, 5, 5);
    // Distribution settles the horizontal axis only, so top and height are added here. These calls
    // add to the constraints already made and replace none.
    for (auto& b : buttons) b->makeConstraints([&](ConstraintMaker& m) { m.top().height().equalTo(row); });
    row->layoutIfNeeded();
    expectFrame(*buttons[0], {5, 0, 90, 50});
    expectFrame(*buttons[1], {105, 0, 90, 50});
    expectFrame(*buttons[2], {205, 0, 90, 50});

    ScopedLogCapture log;
    auto single = View::create();
    row->addSubview(single);
    distributeViews({single}, LayoutAxis::Vertical, 0, 0, 0);
    // With a single view there is nothing to distribute: the call is logged and leaves no
    // constraint behind.
    EXPECT_TRUE(single->constraintsAffectingLayout().empty());
    EXPECT_TRUE(log.contains("at least two"));
}

TEST(ConstraintLayout, KeptConstraintUpdateAndRemake) {
    auto list = View::create(Rect{0, 0, 320, 400});
    auto box = View::create();
    list->addSubview(box);
    Constraint height;
    box->makeConstraints([&](ConstraintMaker& m) {
        m.left().top().right().equalTo(list);
        // The handle is copied out of the maker, so this one constraint can still be changed after
        // the maker is gone.
        height = m.height().equalTo(44);
    });
    list->layoutIfNeeded();
    expectFrame(*box, {0, 0, 320, 44});

    // Sets the constant and does not add to it: the height becomes 98, not 44 + 98.
    height.setOffset(98);  // a kept constraint's constant changes
    list->layoutIfNeeded();
    expectFrame(*box, {0, 0, 320, 98});

    box->updateConstraints(
        [&](ConstraintMaker& m) { m.height().equalTo(30); });  // same shape: constant replaced
    list->layoutIfNeeded();
    expectFrame(*box, {0, 0, 320, 30});
    // Still left, top, right and height: the update changed the existing height and did not add a
    // second, conflicting one.
    EXPECT_EQ(box->constraintsAffectingLayout().size(), 4u);

    box->remakeConstraints([&](ConstraintMaker& m) {
        m.size().equalTo(Size{100, 10});
        m.center().equalTo(list);
    });
    list->layoutIfNeeded();
    expectFrame(*box, {110, 195, 100, 10});
    // Width, height and the two centres. The earlier four are gone, otherwise the count would be
    // 8.
    EXPECT_EQ(box->constraintsAffectingLayout().size(), 4u);
    // The handle outlives its constraint and can still be asked; it reports that the constraint is
    // no longer in force.
    EXPECT_FALSE(height.isInstalled());
}

TEST(ConstraintLayout, TransformedViewKeepsItsLayoutAndScales) {
    auto root = View::create(Rect{0, 0, 400, 400});
    auto v = View::create();
    root->addSubview(v);
    v->setTransform(AffineTransform::scale(0.1, 0.1));
    v->makeConstraints([&](ConstraintMaker& m) {
        m.size().equalTo(Size{200, 100});
        m.center().equalTo(root);
    });
    root->layoutIfNeeded();
    // Constraints set the centre and the bounds, which the transform leaves alone. The frame is
    // derived from all three: 200 by 100 shrinks to 20 by 10 around (200, 200), so it starts at
    // (190, 195).
    EXPECT_EQ(v->center(), (Point{200, 200}));
    EXPECT_EQ(v->bounds().size, (Size{200, 100}));
    expectFrame(*v, {190, 195, 20, 10});
}

TEST(ConstraintLayout, BadSetsAreLoggedNeverFatal) {
    auto root = View::create(Rect{0, 0, 375, 812});
    auto v = View::create(Rect{7, 9, 10, 10});
    auto stranger = View::create(Rect{0, 0, 50, 50});  // in no tree with root
    root->addSubview(v);
    // Opened before the constraints are built, so it catches messages from building them as well
    // as from the layout pass.
    ScopedLogCapture log;

    // Conflicting required widths: the first holds, the other is reported.
    v->makeConstraints([&](ConstraintMaker& m) {
        m.width().equalTo(100);
        m.width().equalTo(200);
        m.height().equalTo(-10);        // a negative size
        m.left().equalTo(stranger);     // a view outside the tree
        m.top().equalTo(std::nan(""));  // not a number
    });
    root->layoutIfNeeded();
    EXPECT_TRUE(log.contains("unable to satisfy"));
    EXPECT_TRUE(log.contains("different trees"));
    EXPECT_TRUE(log.contains("non-finite"));
    EXPECT_TRUE(log.contains("negative size"));
    EXPECT_TRUE(log.contains("ambiguous"));
    Rect f = v->frame();
    EXPECT_EQ(f.width(), 100);
    // The negative height is brought to zero.
    EXPECT_EQ(f.height(), 0);
    // The constraints on left and top were both rejected, so nothing fixes the position.
    EXPECT_EQ(f.origin, (Point{7, 9}));  // position was left open: kept

    // A constraint that ties a view to a sibling goes away when the sibling leaves the tree.
    auto a = View::create(Rect{0, 0, 10, 10});
    auto b = View::create();
    root->addSubview(a);
    root->addSubview(b);
    b->makeConstraints([&](ConstraintMaker& m) {
        m.left().equalTo(a, A::Right);
        m.top().equalTo(a);
        // Even the size depends on `a`, so when `a` leaves, all of these constraints go with it.
        m.size().equalTo(a);
    });
    root->layoutIfNeeded();
    expectFrame(*b, {10, 0, 10, 10});
    // The local pointer keeps `a` alive, so it is leaving the tree, not being destroyed, that
    // drops the constraints.
    a->removeFromSuperview();
    EXPECT_TRUE(b->constraintsAffectingLayout().empty());
    root->layoutIfNeeded();  // nothing left to solve, nothing breaks
    // With no constraints left, the view keeps the frame from the last pass.
    expectFrame(*b, {10, 0, 10, 10});
}

// A gap in a kind of view's constraints is met at every pass and by every view of that kind: the
// log warns of it once, with the slot, and keeps the rest at the debug level.
TEST(ConstraintLayout, AnAmbiguityIsWarnedOfOnceForItsKindOfView) {
    auto root = View::create(Rect{0, 0, 375, 812});
    ScopedLogCapture log;
    // Earlier views stay in the tree, so by the third pass three views have the same gap and it
    // has been met repeatedly.
    for (int pass = 0; pass < 3; ++pass) {
        auto v = View::create(Rect{0, 0, 10, 10});
        root->addSubview(v);
        v->makeConstraints([&](ConstraintMaker& m) {
            m.left().top().equalTo(root);
            m.height().equalTo(20);  // the width is left open
        });
        root->layoutIfNeeded();
    }
    // Counts by level as well as text, so repeats logged at the debug level don't raise the
    // number.
    auto warnings = [&](std::string_view slot) {
        return std::ranges::count_if(log.sink().lines(), [&](const platform::LogLine& l) {
            return l.level == platform::LogLevel::Warn && l.text.find("ambiguous") != std::string::npos &&
                   l.text.find(slot) != std::string::npos;
        });
    };
    EXPECT_EQ(warnings("width"), 1);
    EXPECT_EQ(warnings(""), 1);
}
