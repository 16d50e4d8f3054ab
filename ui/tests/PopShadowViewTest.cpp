// The pop-up base: show order and animations, the touch filter, the hides (including an
// interrupted one), showing once, and the tap recogniser switch.
#include "platform/ui/Constraints.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "ui/popups/OVButton.h"
#include "ui/popups/OVPopShadowView.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::Color;
using platform::Point;
using platform::Rect;

// Covers its container and keeps a 300 × 400 box (tag 9999) with a label, a button, a switch,
// a segmented control and a table with one cell; records its hooks.
class CoveringPopup : public OVPopShadowView {
public:
    // Each entry also notes whether a superview existed at that moment, so one comparison checks
    // the order of the hooks and that both run after insertion.
    std::vector<std::string> hooks;
    int buttonTaps = 0;
    std::shared_ptr<platform::View> box = platform::View::create();
    std::shared_ptr<platform::Label> label = platform::Label::create();
    std::shared_ptr<OVButton> button = OVButton::initWithTarget([this](platform::Control&) { ++buttonTaps; });
    std::shared_ptr<platform::Switch> toggle = platform::Switch::create();
    std::shared_ptr<platform::SegmentedControl> segments = platform::SegmentedControl::create({"A", "B"});
    std::shared_ptr<platform::TableView> table = platform::TableView::create();
    std::shared_ptr<platform::TableViewCell> cell = platform::TableViewCell::create();

    CoveringPopup() {
        // The tag is what the touch filter goes by: taps on the tagged box keep the pop-up open,
        // while those on an untagged plain view inside it close it.
        box->setTag(kContentBoxTag);
        box->setBackgroundColor(Color::white());
        label->setText("提示");
        addSubview(box);
        for (auto& v : std::vector<std::shared_ptr<platform::View>>{label, button, toggle, segments, table})
            box->addSubview(v);
        // The cell is attached by hand, without a data source, so that the tests can hand over the
        // cell and its content view as touched views.
        table->addSubview(cell);
    }
    void subViewLayout() override {
        hooks.push_back(superview() ? "subViewLayout in container" : "subViewLayout alone");
        // The box is centred on the pop-up, not on the container. It reaches the middle of the
        // window because changeLayoutAnimate pins the pop-up to the container's edges.
        box->makeConstraints([&](platform::ConstraintMaker& m) {
            m.size().equalTo(platform::Size{300, 400});
            m.center().equalTo(*this);
        });
        label->setFrame({{10, 10}, {100, 30}});
        button->setFrame({{10, 50}, {100, 40}});
        toggle->setFrame({{10, 100}, {51, 31}});
        segments->setFrame({{10, 140}, {120, 30}});
        table->setFrame({{10, 180}, {280, 200}});
        cell->setFrame({{0, 0}, {280, 44}});
    }
    void changeLayoutAnimate() override {
        hooks.push_back(superview() ? "changeLayoutAnimate in container" : "changeLayoutAnimate alone");
        // The constraints refer to the superview, so this hook only works once the pop-up is in
        // its container.
        makeConstraints([&](platform::ConstraintMaker& m) { m.edges().equalTo(superview()); });
    }
};

// Is itself the box: 200 × 100, centred.
class BoxPopup : public OVPopShadowView {
public:
    void changeLayoutAnimate() override {
        makeConstraints([&](platform::ConstraintMaker& m) {
            m.size().equalTo(platform::Size{200, 100});
            m.center().equalTo(superview());
        });
    }
};

// Time moves only through advance(), so animations can be inspected in mid-flight and ended at an
// exact moment.
struct PopShadowViewTest : orvi::loopback::VirtualClockTest {
    std::shared_ptr<platform::Window> window = platform::Window::create();

    void SetUp() override {
        VirtualClockTest::SetUp();
        window->makeKeyAndVisible();
    }
    // Gives null for an animation of another type.
    static std::shared_ptr<platform::BasicAnimation> basic(const std::shared_ptr<platform::Animation>& a) {
        return std::dynamic_pointer_cast<platform::BasicAnimation>(a);
    }
    // Both conditions are needed: a view can be hidden while still attached, or detached without
    // being hidden.
    bool onScreen(const platform::View& v) const { return v.superviewPtr() == window.get() && !v.isHidden(); }
};

TEST_F(PopShadowViewTest, ShowsDimmingBelowThenRunsBothHooksInTheContainerAndFadesIn) {
    auto popup = std::make_shared<CoveringPopup>();
    EXPECT_TRUE(popup->shadowTap());
    EXPECT_EQ(popup->hasAnimation(), OVPopShadowView::kAnimationSlide);
    popup->showInView(window);

    auto shadow = popup->shadowView();
    ASSERT_EQ(window->subviews().size(), 2u);
    // Earlier subviews are drawn first, so the dimming at index 0 lies beneath the pop-up at index
    // 1.
    EXPECT_EQ(window->subviews()[0], shadow);
    EXPECT_EQ(window->subviews()[1], popup);
    EXPECT_EQ(popup->hooks,
              (std::vector<std::string>{"subViewLayout in container", "changeLayoutAnimate in container"}));
    EXPECT_EQ(shadow->frame(), window->bounds());
    EXPECT_EQ(shadow->backgroundColor(), Color::black());
    // The property holds its final value at once; only the animation checked below starts from 0.
    EXPECT_DOUBLE_EQ(shadow->alpha(), 0.4);
    // Centred in 375 × 812: (375 - 300) / 2 = 37.5 and (812 - 400) / 2 = 206.
    EXPECT_EQ(popup->box->frame(), (Rect{{37.5, 206}, {300, 400}}));

    // This listing includes animations added without a key, which animationKeys, checked at the
    // end, does not report.
    auto fades = platform::attachedAnimations(shadow->layer());
    ASSERT_EQ(fades.size(), 1u);
    auto fade = basic(fades[0]);
    EXPECT_EQ(fade->keyPath, "opacity");
    EXPECT_EQ(fade->fromValue, platform::AnimationValue(0.0));
    EXPECT_EQ(fade->toValue, platform::AnimationValue(0.4));
    EXPECT_DOUBLE_EQ(fade->duration, 0.15);
    EXPECT_TRUE(platform::animationKeys(shadow->layer()).empty());  // added without a key
}

TEST_F(PopShadowViewTest, ShowAnimationByKind) {
    {
        auto slide = std::make_shared<CoveringPopup>();
        slide->showInView(window);
        auto all = platform::attachedAnimations(slide->layer());
        ASSERT_EQ(all.size(), 1u);
        auto a = basic(all[0]);
        EXPECT_EQ(a->keyPath, "position");
        // The slide starts one container height below its target: 406 + 812 = 1218.
        EXPECT_EQ(a->fromValue, platform::AnimationValue(Point{187.5, 1218}));
        EXPECT_EQ(a->toValue, platform::AnimationValue(Point{187.5, 406}));
        EXPECT_DOUBLE_EQ(a->duration, 0.3);
        // Kept after its end and filling forwards, the animation goes on supplying the drawn
        // position. It therefore still counts as attached when the pop-up is hidden later.
        EXPECT_FALSE(a->removedOnCompletion);
        EXPECT_EQ(a->fillMode, platform::FillMode::Forwards);
        EXPECT_EQ(a->timingFunction, platform::TimingFunction::EaseInEaseOut);
        advance(1);
        EXPECT_EQ(platform::presentationValue(slide->layer(), "position"),
                  platform::AnimationValue(Point{187.5, 406}));  // stays drawn centred
    }
    {
        auto scale = std::make_shared<BoxPopup>();
        scale->setHasAnimation(OVPopShadowView::kAnimationScale);
        scale->showInView(window);
        auto a = basic(platform::animationForKey(scale->layer(), "scaleAnimation"));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->keyPath, "transform.scale");
        EXPECT_EQ(a->fromValue, platform::AnimationValue(0.1));
        EXPECT_EQ(a->toValue, platform::AnimationValue(1.0));
        EXPECT_DOUBLE_EQ(a->duration, 0.15);
        EXPECT_TRUE(a->removedOnCompletion);
        // Exactly the animation's duration: it has ended and, unlike the slide, has been removed.
        advance(0.15);
        EXPECT_TRUE(platform::attachedAnimations(scale->layer()).empty());
    }
    // Neither value selects an animation, and the pop-up must appear all the same.
    for (int64_t kind : {int64_t{0}, int64_t{7}}) {
        auto still = std::make_shared<BoxPopup>();
        still->setHasAnimation(kind);
        still->showInView(window);
        EXPECT_TRUE(platform::attachedAnimations(still->layer()).empty()) << kind;
        EXPECT_TRUE(onScreen(*still));
    }
}

TEST_F(PopShadowViewTest, TouchFilterTable) {
    auto popup = std::make_shared<CoveringPopup>();
    popup->showInView(window);
    auto plainInBox = platform::View::create();
    popup->box->addSubview(plainInBox);
    struct Case {
        const char* what;
        std::shared_ptr<platform::View> hit;
        bool closes;
    };
    // A row with true means that the recogniser gets the touch and the pop-up closes. The platform
    // button is in no view tree, so its type alone is enough to refuse the touch. A cell and its
    // content view differ: only a hit on the cell itself closes.
    const std::vector<Case> cases = {
        {"button", popup->button, false},
        {"plain platform button", platform::Button::create(), false},
        {"switch", popup->toggle, false},
        {"segmented control", popup->segments, false},
        {"table", popup->table, false},
        {"cell content view", popup->cell->contentView(), false},
        {"content box", popup->box, false},
        {"the pop-up's own surface", popup, true},
        {"a plain view inside the box", plainInBox, true},
        {"a table cell itself", popup->cell, true},
    };
    auto tap = popup->tap();
    ASSERT_TRUE(tap);
    for (const auto& c : cases) {
        // The touch carries nothing but the hit view, which is all the filter has to decide on
        // here.
        platform::Touch t;
        t.view = c.hit;
        EXPECT_EQ(popup->gestureRecognizerShouldReceiveTouch(*tap, t), c.closes) << c.what;
    }
}

TEST_F(PopShadowViewTest, TapsOnControlsAndTheBoxKeepItOpenAndTheControlsStillWork) {
    auto popup = std::make_shared<CoveringPopup>();
    popup->showInView(window);

    // The simulator returns the view that was hit, which shows that the touch went to the button
    // and not to the pop-up around it.
    EXPECT_EQ(platform::touch::tap(*popup->button), popup->button);
    EXPECT_EQ(popup->buttonTaps, 1);
    const bool wasOn = popup->toggle->isOn();
    platform::touch::tap(*popup->toggle);
    EXPECT_NE(popup->toggle->isOn(), wasOn);
    // The touch passes through the label to the tagged box, which the filter refuses, so the
    // pop-up stays open.
    EXPECT_EQ(platform::touch::tap(*popup->label), popup->box);  // a label takes no touches
    platform::touch::tap(*popup->box);
    advance(1);
    EXPECT_TRUE(onScreen(*popup));

    // The box starts at x = 37.5 and y = 206, so this point falls on the pop-up's own surface,
    // which covers the whole window.
    platform::touch::tap(*window, {20, 20});  // beside the box
    // The alpha drops to 0 at once while the view stays in the window until the fade ends.
    EXPECT_DOUBLE_EQ(popup->shadowView()->alpha(), 0);
    EXPECT_EQ(popup->shadowView()->superviewPtr(), window.get());  // fading out
    advance(0.3);
    EXPECT_TRUE(window->subviews().empty());
    EXPECT_TRUE(popup->isHidden());
}

TEST_F(PopShadowViewTest, HidesByKind) {
    {  // slide: down by the container's height, then removed
        auto popup = std::make_shared<CoveringPopup>();
        popup->showInView(window);
        popup->hidden();
        auto all = platform::attachedAnimations(popup->layer());
        // The show animation is still attached, so the hide animation is the second entry, at
        // index 1.
        ASSERT_EQ(all.size(), 2u);
        auto down = basic(all[1]);
        EXPECT_EQ(down->fromValue, platform::AnimationValue(Point{187.5, 406}));
        EXPECT_EQ(down->toValue, platform::AnimationValue(Point{187.5, 1218}));
        EXPECT_DOUBLE_EQ(down->duration, 0.3);
        // Just short of the 0.3 s the pop-up is still attached; the remaining 0.01 s completes the
        // hide and removes it.
        advance(0.29);
        EXPECT_EQ(popup->superviewPtr(), window.get());
        advance(0.01);
        EXPECT_TRUE(window->subviews().empty());
        EXPECT_TRUE(popup->isHidden());
        EXPECT_DOUBLE_EQ(popup->shadowView()->alpha(), 0);
    }
    {  // scale down to 0.01 under the same key
        auto popup = std::make_shared<BoxPopup>();
        popup->setHasAnimation(OVPopShadowView::kAnimationScale);
        popup->showInView(window);
        popup->hidden();
        // Fetching by the key used for showing now gives the shrinking animation, so the hide has
        // taken over the key. It starts from 1.0 although the clock never let the show animation
        // finish.
        auto shrink = basic(platform::animationForKey(popup->layer(), "scaleAnimation"));
        ASSERT_TRUE(shrink);
        EXPECT_EQ(shrink->fromValue, platform::AnimationValue(1.0));
        EXPECT_EQ(shrink->toValue, platform::AnimationValue(0.01));
        EXPECT_DOUBLE_EQ(shrink->duration, 0.3);
        advance(0.3);
        EXPECT_TRUE(window->subviews().empty());
    }
    {  // none: gone at once while the dimming still fades
        auto popup = std::make_shared<BoxPopup>();
        popup->setHasAnimation(OVPopShadowView::kAnimationNone);
        popup->showInView(window);
        popup->hidden();
        // No time has passed yet: without an animation the removal happens inside hidden() itself.
        EXPECT_FALSE(popup->superviewPtr());
        EXPECT_TRUE(popup->isHidden());
        ASSERT_EQ(window->subviews().size(), 1u);
        EXPECT_EQ(window->subviews()[0], popup->shadowView());
        advance(0.3);
        EXPECT_TRUE(window->subviews().empty());
    }
}

TEST_F(PopShadowViewTest, AnInterruptedHideStillHidesAndRemoves) {
    // A weak pointer observes the lifetime without extending it, so the last check can tell
    // whether the pop-up was really released.
    std::weak_ptr<CoveringPopup> weak;
    {
        auto popup = std::make_shared<CoveringPopup>();
        weak = popup;
        popup->showInView(window);
        popup->hidden();
    }
    auto popup = weak.lock();
    ASSERT_TRUE(popup);  // the running hide animation holds it
    // Removing the animations ends the hide early with the clock standing still. The cleanup must
    // run all the same, or the pop-up would stay in the window.
    platform::removeAllAnimations(popup->layer());
    EXPECT_FALSE(popup->superviewPtr());
    EXPECT_TRUE(popup->isHidden());
    // This drops the test's own reference. Expiry afterwards shows that neither the window nor an
    // animation or callback still holds the pop-up.
    popup.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(PopShadowViewTest, ShownOnceAndHiddenOnce) {
    auto popup = std::make_shared<CoveringPopup>();
    popup->hidden();  // before any showing: nothing to close
    // Neither the early hide nor a null container uses up the single showing: the next call still
    // shows the pop-up normally.
    popup->showInView(nullptr);
    popup->showInView(window);
    ASSERT_TRUE(onScreen(*popup));
    EXPECT_DOUBLE_EQ(popup->shadowView()->alpha(), 0.4);

    auto other = platform::View::create({{0, 0}, {100, 100}});
    popup->showInView(other);  // while shown
    EXPECT_EQ(popup->superviewPtr(), window.get());
    // Still the two entries from the first showing, so the refused call ran no layout hook.
    EXPECT_EQ(popup->hooks.size(), 2u);

    popup->hidden();
    popup->hidden();  // while closing
    // One hide duration is enough, so the second hidden() did not restart or prolong the closing.
    advance(0.3);
    EXPECT_TRUE(window->subviews().empty());

    // A pop-up is good for one showing; to show it again, a new one has to be made.
    popup->showInView(window);  // after the hide: stays invisible, adds nothing
    EXPECT_TRUE(window->subviews().empty());
    EXPECT_TRUE(popup->isHidden());
}

TEST_F(PopShadowViewTest, ShadowTapSwitch) {
    auto popup = std::make_shared<BoxPopup>();
    // The recogniser is already there after construction, before any showing.
    EXPECT_EQ(popup->gestureRecognizers().size(), 1u);
    popup->setShadowTap(true);  // already installed: still one
    EXPECT_EQ(popup->gestureRecognizers().size(), 1u);
    popup->setShadowTap(false);
    EXPECT_TRUE(popup->gestureRecognizers().empty());
    // Switching off also clears the stored recogniser, so code that uses tap() must expect null.
    EXPECT_FALSE(popup->tap());
    popup->setShadowTap(false);  // none installed: nothing changes
    EXPECT_TRUE(popup->gestureRecognizers().empty());
    EXPECT_FALSE(popup->shadowTap());

    popup->showInView(window);
    // With the switch on, a tap on this surface would close the pop-up, as the next test shows.
    platform::touch::tap(*popup);
    advance(1);
    EXPECT_TRUE(onScreen(*popup));
}

TEST_F(PopShadowViewTest, ABoxPopupClosesOnItsOwnSurfaceOnlyWhileShadowTapIsOn) {
    auto popup = std::make_shared<BoxPopup>();
    popup->showInView(window);
    // Centred in the window: (375 - 200) / 2 = 87.5 and (812 - 100) / 2 = 356.
    EXPECT_EQ(popup->frame(), (Rect{{87.5, 356}, {200, 100}}));
    // With this off, a recognised tap does not cancel the touch for the view beneath, so controls
    // still receive it.
    EXPECT_FALSE(popup->tap()->cancelsTouchesInView());
    // This pop-up covers only its own 200 × 100, so the point hits the dimming view and the
    // pop-up's recogniser never sees the tap. The same point closes a CoveringPopup, whose surface
    // fills the window.
    EXPECT_EQ(platform::touch::tap(*window, {20, 20}), popup->shadowView());  // the dimmed area
    advance(1);
    EXPECT_TRUE(onScreen(*popup));
    platform::touch::tap(*popup);
    advance(0.3);
    EXPECT_FALSE(popup->superviewPtr());
}

}  // namespace
