/*
 * Exercises the view tree through a few small subclasses: the order and ownership of children,
 * lookup, coordinate conversion, layout, bounds observers, the first responder and rejected
 * geometry. Card writes its hooks and layout passes to a journal owned by the test, so the order
 * of calls can be compared as a list. A bare stand-alone window class gives the tree something to
 * be attached to, and Field can refuse to give up the first responder. That responder is shared by
 * all views, so its test ends by clearing it.
 */
#include "platform/ui/View.h"

#include "platform/core/Log.h"
#include "platform/ui/Constraints.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

using namespace platform;

namespace {

// The list runs from back to front, so comparing it checks the stacking order.
std::vector<std::string> ids(const View& v) {
    std::vector<std::string> out;
    for (auto& s : v.subviews()) out.push_back(s->identifier());
    return out;
}

std::shared_ptr<View> named(const std::string& id, Rect f = {}) {
    auto v = View::create(f);
    v->setIdentifier(id);
    return v;
}

// Builds its children in its constructor, as screens do; records hooks and layout passes.
class Card : public View {
public:
    // Without a journal nothing is recorded. The card keeps only the pointer, so the journal must
    // outlive it and its hooks.
    explicit Card(std::vector<std::string>* journal = nullptr)
        : View(Rect{0, 0, 100, 100}), journal_(journal) {
        // The title is a plain view, so it adds no journal entries of its own.
        title = named("title");
        addSubview(title);
    }
    void layoutSubviews() override { note("layout " + identifier()); }
    // A null superview means the view is being removed.
    void willMoveToSuperview(View* s) override { note(s ? "will move" : "will leave"); }
    // The new superview is already in place when this runs, so the hook can tell arriving from
    // leaving.
    void didMoveToSuperview() override { note(superviewPtr() ? "did move" : "did leave"); }
    void didMoveToWindow() override { note(window() ? "in window" : "out of window"); }
    // A fixed answer whatever space is offered, which gives sizeToFit a known result.
    Size sizeThatFits(Size) const override { return {42, 24}; }
    std::shared_ptr<View> title;

private:
    void note(const std::string& s) {
        if (journal_) journal_->push_back(s);
    }
    std::vector<std::string>* journal_;
};

class Window : public View {
public:
    using View::View;
    bool isWindow() const override { return true; }
};

class Field : public View {
public:
    bool refuse = false;
    bool canBecomeFirstResponder() const override { return true; }
    // Refusing skips the base class, so the view stays first responder until an end is forced.
    bool resignFirstResponder() override { return refuse ? false : View::resignFirstResponder(); }
};

}  // namespace

TEST(View, SubviewOrderOperations) {
    auto p = View::create();
    auto a = named("a"), b = named("b"), c = named("c"), d = named("d"), e = named("e");
    p->addSubview(a);
    p->addSubview(b);
    p->insertSubview(c, 0);
    EXPECT_EQ(ids(*p), (std::vector<std::string>{"c", "a", "b"}));
    p->insertSubviewBelow(d, b.get());
    // "d" lands just before "b" and "e" just after "c", which turns c a b into c e a d b.
    p->insertSubviewAbove(e, c.get());
    EXPECT_EQ(ids(*p), (std::vector<std::string>{"c", "e", "a", "d", "b"}));
    p->bringSubviewToFront(c.get());
    p->sendSubviewToBack(b.get());
    EXPECT_EQ(ids(*p), (std::vector<std::string>{"b", "e", "a", "d", "c"}));
    p->addSubview(e);  // adding again moves it to the top
    EXPECT_EQ(ids(*p), (std::vector<std::string>{"b", "a", "d", "c", "e"}));
    p->exchangeSubviews(0, 4);
    EXPECT_EQ(ids(*p), (std::vector<std::string>{"e", "a", "d", "c", "b"}));
    a->removeFromSuperview();
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(ids(*p), (std::vector<std::string>{"e", "d", "c", "b"}));

    auto q = View::create();  // moving to another parent takes it out of the first
    q->addSubview(d);
    EXPECT_EQ(d->superview(), q);
    EXPECT_EQ(ids(*p), (std::vector<std::string>{"e", "c", "b"}));

    ScopedLogCapture log;  // cycles are refused
    // "q" already holds "d", so this would make "q" its own ancestor; the next line would make "d"
    // its own parent. Both must leave "d" without children.
    d->addSubview(q);
    d->addSubview(d);
    EXPECT_TRUE(d->subviews().empty());
    EXPECT_TRUE(log.contains("refused"));
}

TEST(View, SuperviewIsAWeakBackReference) {
    std::shared_ptr<View> title;
    {
        auto card = std::make_shared<Card>();
        title = card->title;
        EXPECT_EQ(title->superview(), card);  // added in the constructor, shared form works now
    }
    // The test's pointer keeps the title alive after its card is gone. The link upwards must then
    // read as null, and the title becomes its own root.
    EXPECT_EQ(title->superview(), nullptr);
    EXPECT_EQ(title->superviewPtr(), nullptr);
    EXPECT_EQ(title->rootView(), title.get());
}

TEST(View, ViewWithTagSearchesReceiverFirstThenDepthFirst) {
    auto root = named("root");
    auto branch = named("branch"), deep = named("deep"), shallow = named("shallow");
    root->addSubview(branch);
    branch->addSubview(deep);
    root->addSubview(shallow);
    deep->setTag(7);
    shallow->setTag(7);
    // "branch" comes before "shallow" and is searched to its full depth first, so "deep" wins
    // although it lies lower in the tree.
    EXPECT_EQ(root->viewWithTag(7), deep);
    root->setTag(7);
    EXPECT_EQ(root->viewWithTag(7), root);
    EXPECT_EQ(shallow->viewWithTag(7), shallow);
    EXPECT_EQ(root->viewWithTag(99), nullptr);
    // The tag matches, but none of the views is a Card.
    EXPECT_EQ(root->viewWithTag<Card>(7), nullptr);  // typed lookup
}

TEST(View, ConvertsPointsAndRectsThroughOffsetsAndTransforms) {
    auto root = View::create(Rect{0, 0, 375, 812});
    auto a = View::create(Rect{10, 20, 100, 100});
    auto b = View::create(Rect{5, 5, 50, 50});
    auto turned = View::create(Rect{200, 200, 40, 20});
    root->addSubview(a);
    a->addSubview(b);
    root->addSubview(turned);
    // Scaling works around the centre, (220, 210). The 40 by 20 view becomes 80 by 40 and reaches
    // 40 and 20 to either side of it.
    turned->setTransform(AffineTransform::scale(2, 2));  // frame: 180…260 × 190…230

    // A null target means the coordinates of the root: 1 + 5 + 10 = 16 and 1 + 5 + 20 = 26.
    EXPECT_EQ(b->convertPointTo({1, 1}, nullptr), (Point{16, 26}));
    EXPECT_EQ(b->convertPointTo({1, 1}, a.get()), (Point{6, 6}));
    EXPECT_EQ(a->convertPointFrom({16, 26}, root.get()), (Point{6, 6}));
    EXPECT_EQ(turned->convertPointTo({0, 0}, nullptr), (Point{180, 190}));
    // The far corner of the scaled frame maps back to the unscaled size.
    EXPECT_EQ(turned->convertPointFrom({260, 230}, nullptr), (Point{40, 20}));
    // The views share only the root, so the point goes up one branch and down the other. The way
    // back is compared with a tolerance because of the scaling.
    Point p = b->convertPointTo({3, 4}, turned.get());
    Point q = turned->convertPointTo(p, b.get());
    EXPECT_NEAR(q.x, 3, 1e-9);
    EXPECT_NEAR(q.y, 4, 1e-9);
    EXPECT_EQ(turned->convertRectTo(turned->bounds(), nullptr), turned->frame());
    EXPECT_EQ(b->convertRectTo({0, 0, 10, 10}, root.get()), (Rect{15, 25, 10, 10}));

    a->setBounds({{0, 30}, {100, 100}});  // a scrolled bounds origin moves the content up
    // The bounds origin is subtracted on the way up: 0 + 5 - 30 + 20 = -5.
    EXPECT_EQ(b->convertPointTo({0, 0}, nullptr), (Point{15, -5}));
}

TEST(View, LayoutPassesHooksAndSizing) {
    std::vector<std::string> journal;
    auto window = std::make_shared<Window>(Rect{0, 0, 375, 812});
    auto outer = std::make_shared<Card>(&journal);
    outer->setIdentifier("outer");
    auto inner = std::make_shared<Card>(&journal);
    inner->setIdentifier("inner");
    outer->addSubview(inner);
    window->addSubview(outer);
    // "inner" joins "outer" before there is a window, so the four move entries come first.
    // Attaching "outer" then tells both cards about the window.
    EXPECT_EQ(journal, (std::vector<std::string>{"will move", "did move", "will move", "did move",
                                                 "in window", "in window"}));

    journal.clear();
    inner->layoutIfNeeded();  // the outer card needs layout too: it goes first
    EXPECT_EQ(journal, (std::vector<std::string>{"layout outer", "layout inner"}));
    journal.clear();
    window->layoutIfNeeded();
    // The pass above left nothing pending.
    EXPECT_TRUE(journal.empty());
    inner->setFrame({0, 0, 50, 50});    // a size change asks for layout
    outer->setFrame({5, 5, 100, 100});  // a move does not
    window->layoutIfNeeded();
    EXPECT_EQ(journal, (std::vector<std::string>{"layout inner"}));

    inner->setFrame({3, 4, 50, 50});
    inner->sizeToFit();
    // The origin stays and the size comes from Card::sizeThatFits.
    EXPECT_EQ(inner->frame(), (Rect{3, 4, 42, 24}));

    journal.clear();
    outer->removeFromSuperview();
    // "inner" stays a child of "outer", so it only hears that the window is gone.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"will leave", "did leave", "out of window", "out of window"}));
}

TEST(View, AutoresizingFollowsTheSuperview) {
    auto p = View::create(Rect{0, 0, 100, 100});
    auto bar = View::create(Rect{10, 80, 80, 20});
    bar->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
    auto fixed = View::create(Rect{10, 10, 10, 10});
    p->addSubview(bar);
    p->addSubview(fixed);
    p->setFrame({0, 0, 200, 300});
    // The superview grows by 100 in width and 200 in height. The bar's width takes the first, 80 +
    // 100 = 180, and its top margin the second, 80 + 200 = 280.
    EXPECT_EQ(bar->frame(), (Rect{10, 280, 180, 20}));
    EXPECT_EQ(fixed->frame(), (Rect{10, 10, 10, 10}));
}

TEST(View, BoundsObserversSeeEachChangeWithOldAndNewValues) {
    auto parent = View::create(Rect{0, 0, 300, 300});
    auto v = View::create(Rect{0, 0, 100, 50});
    parent->addSubview(v);
    std::vector<std::pair<Rect, Rect>> seen;
    auto token = v->observeBounds([&](const Rect& o, const Rect& n) { seen.emplace_back(o, n); });

    v->setFrame({10, 10, 100, 50});  // a move: the bounds stay
    v->setBounds({0, 0, 100, 50});   // the same value: nothing
    v->setFrame({10, 10, 120, 60});
    v->setBounds({5, 0, 120, 60});  // the origin alone counts too
    v->makeConstraints([&](ConstraintMaker& m) {
        m.leading().top().equalTo(parent);
        m.width().height().equalTo(200.0);
    });
    parent->layoutIfNeeded();  // a layout pass changes them through the frame
    // Three entries for five steps: the move and the repeated value report nothing. The layout
    // pass changes the size to 200 by 200 and keeps the bounds origin at 5.
    EXPECT_EQ(seen, (std::vector<std::pair<Rect, Rect>>{{{0, 0, 100, 50}, {0, 0, 120, 60}},
                                                        {{0, 0, 120, 60}, {5, 0, 120, 60}},
                                                        {{5, 0, 120, 60}, {5, 0, 200, 200}}}));

    // An observer that removes another during a change: the removed one is not called.
    int second = 0;
    // Captured by reference, because the first observer is registered before this token exists. It
    // is set before any bounds change reads it.
    uint64_t secondToken = 0;
    v->removeBoundsObserver(token);
    v->observeBounds([&](const Rect&, const Rect&) { v->removeBoundsObserver(secondToken); });
    secondToken = v->observeBounds([&](const Rect&, const Rect&) { ++second; });
    // The first observer runs first and removes the second before its turn. On the next change it
    // removes the same token again, which must do nothing.
    v->setBounds({0, 0, 10, 10});
    v->setBounds({0, 0, 20, 20});
    EXPECT_EQ(second, 0);
    EXPECT_EQ(seen.size(), 3u);
}

TEST(View, FirstResponderAndEndEditing) {
    auto root = View::create();
    auto a = std::make_shared<Field>(), b = std::make_shared<Field>();
    root->addSubview(a);
    root->addSubview(b);
    EXPECT_FALSE(root->becomeFirstResponder());  // a plain view cannot
    EXPECT_TRUE(a->becomeFirstResponder());
    EXPECT_TRUE(b->becomeFirstResponder());
    EXPECT_FALSE(a->isFirstResponder());
    b->refuse = true;
    // The current responder has to resign before another can take over, so its refusal fails the
    // request and leaves it in place.
    EXPECT_FALSE(a->becomeFirstResponder());  // b will not let go
    EXPECT_FALSE(root->endEditing(false));
    EXPECT_TRUE(b->isFirstResponder());
    EXPECT_TRUE(root->endEditing(true));
    EXPECT_EQ(View::currentFirstResponder(), nullptr);
}

TEST(View, BadGeometryIsLoggedAndIgnored) {
    ScopedLogCapture log;
    auto v = View::create(Rect{1, 2, 3, 4});
    // One bad number rejects the whole frame, so the valid size is not applied either.
    v->setFrame({std::nan(""), 0, 10, 10});
    v->setCenter({INFINITY, 0});
    v->setAlpha(std::nan(""));
    EXPECT_EQ(v->frame(), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(v->alpha(), 1);
    // A negative width is turned round, not rejected: 4 to the left of 10 is the span from 6 to
    // 10.
    v->setFrame({10, 10, -4, 5});
    EXPECT_EQ(v->frame(), (Rect{6, 10, 4, 5}));
    // Negative bounds have no such span and are cut to 0.
    v->setBounds({0, 0, -1, 5});
    EXPECT_EQ(v->bounds().size, (Size{0, 5}));
    EXPECT_TRUE(log.contains("non-finite"));
    EXPECT_TRUE(log.contains("negative"));
    v->setAlpha(3);
    EXPECT_EQ(v->alpha(), 1);
}
