// Controls through real touches (TouchSimulator): per-state button properties, target-action per
// event, weak targets, value controls, labels, image views and how they draw.
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Render.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Names every event a control sends, in order.
struct ControlEvents {
    std::vector<std::string> names;
    // Adds one action per listed event. The actions capture this object, so it must stay at the
    // same address and still exist whenever the control sends.
    void attach(Control& c) {
        const std::pair<uint32_t, const char*> all[] = {
            {ControlEventTouchDown, "down"},          {ControlEventTouchDownRepeat, "repeat"},
            {ControlEventTouchDragInside, "drag-in"}, {ControlEventTouchDragOutside, "drag-out"},
            {ControlEventTouchDragEnter, "enter"},    {ControlEventTouchDragExit, "exit"},
            {ControlEventTouchUpInside, "up-in"},     {ControlEventTouchUpOutside, "up-out"},
            {ControlEventTouchCancel, "cancel"},      {ControlEventValueChanged, "value"},
        };
        // Each action owns a copy of its name, so one event sent adds exactly one entry and the
        // list keeps the sending order.
        for (auto [ev, name] : all)
            c.addAction([this, n = std::string(name)](Control&) { names.push_back(n); }, ev);
    }
    size_t count(const std::string& n) const {
        return static_cast<size_t>(std::count(names.begin(), names.end(), n));
    }
};

std::shared_ptr<Window> makeWindow() {
    // The origin is zero, so touch points in the tests are window coordinates. A button at {10,
    // 10, 100, 40} covers x 10 to 110 and y 10 to 50.
    auto w = Window::create(Rect{0, 0, 320, 480});
    w->makeKeyAndVisible();
    return w;
}

// ---- Button -----------------------------------------------------------------------------

TEST(ButtonTest, PerStatePropertiesFallBackToNormal) {
    auto b = Button::create();
    // Each image is a separate object and the checks compare pointers, so a wrong fallback cannot
    // pass because two images look alike.
    auto imgN = Image::filled(Color::red(), {10, 10});
    auto imgS = Image::filled(Color::green(), {12, 12});
    auto bgH = Image::filled(Color::gray(), {1, 1});
    b->setTitle("normal");
    b->setTitle("selected", ControlStateSelected);
    b->setTitle("off", ControlStateDisabled);
    b->setTitleColor(Color::white());
    b->setTitleColor(Color::lightGray(), ControlStateHighlighted);
    b->setImage(imgN);
    b->setImage(imgS, ControlStateSelected);
    b->setBackgroundImage(bgH, ControlStateHighlighted);

    struct Case {
        unsigned state;
        const char* title;
        Color color;
        std::shared_ptr<Image> image, background;
    };
    // Every property falls back by itself: Disabled has its own title "off" but takes Normal's
    // colour and image. Backgrounds have no Normal value here, so states without their own give
    // null.
    const Case cases[] = {
        {ControlStateNormal, "normal", Color::white(), imgN, nullptr},
        {ControlStateHighlighted, "normal", Color::lightGray(), imgN, bgH},
        {ControlStateSelected, "selected", Color::white(), imgS, nullptr},
        {ControlStateDisabled, "off", Color::white(), imgN, nullptr},
        // A combined state without values of its own shows Normal's, not a mix of its parts.
        {ControlStateSelected | ControlStateHighlighted, "normal", Color::white(), imgN, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(b->titleForState(c.state), c.title);
        EXPECT_EQ(b->titleColorForState(c.state), c.color);
        EXPECT_EQ(b->imageForState(c.state), c.image);
        EXPECT_EQ(b->backgroundImageForState(c.state), c.background);
    }

    // The parts show the current state's values at once.
    b->setSelected(true);
    EXPECT_EQ(b->titleLabel()->text(), "selected");
    EXPECT_EQ(b->imageView()->image(), imgS);
    b->setEnabled(false);  // selected | disabled: no own values
    EXPECT_EQ(b->titleLabel()->text(), "normal");
    // Clears Normal's title only. The button is selected and disabled, a state without a title, so
    // the fallback now finds nothing and the label is hidden.
    b->setTitle(std::nullopt);
    EXPECT_EQ(b->currentTitle(), std::nullopt);
    EXPECT_TRUE(b->titleLabel()->isHidden());
    // Back in the plain selected state, whose own title was not touched by clearing Normal's.
    b->setEnabled(true);
    EXPECT_EQ(b->titleLabel()->text(), "selected");
}

TEST(ButtonTest, AttributedTitleWinsAndTypesHaveTheirDefaultColours) {
    auto custom = Button::create();
    auto system = Button::create(ButtonType::System);
    EXPECT_EQ(custom->currentTitleColor(), Color::white());
    // A system button takes its title colour from the tint, so the answer changes as soon as it
    // gets a tinted ancestor, without a call on the button.
    EXPECT_EQ(system->currentTitleColor(), Color::systemBlue());
    auto holder = View::create();
    holder->setTintColor(Color::red());
    holder->addSubview(system);
    EXPECT_EQ(system->currentTitleColor(), Color::red());  // the tint comes from the ancestors

    custom->setTitle("plain");
    AttributedString rich("¥ 99", {.foregroundColor = Color::red()});
    // Set for Selected only. In that state it replaces the plain title that would otherwise come
    // from Normal, and text() returns its characters.
    custom->setAttributedTitle(rich, ControlStateSelected);
    custom->setSelected(true);
    EXPECT_EQ(custom->titleLabel()->attributedText(), rich);
    EXPECT_EQ(custom->titleLabel()->text(), "¥ 99");
    custom->setSelected(false);
    EXPECT_EQ(custom->titleLabel()->text(), "plain");
    // Leaving the state must also drop the attributes, or the plain title would be drawn in the
    // old style.
    EXPECT_FALSE(custom->titleLabel()->hasAttributedText());
}

TEST(ButtonTest, ImageAndTitleArePlacedByAlignmentAndInsets) {
    auto b = Button::create(ButtonType::Custom, Rect{0, 0, 100, 40});
    b->setImage(Image::filled(Color::red(), {20, 20}));
    b->setTitle("ab");
    b->titleLabel()->setFont(Font::systemFont(10));
    const double tw = std::ceil(Font::systemFont(10).widthOf("ab"));  // the label's width; 12 high
    b->layoutIfNeeded();
    // Image and title form one block of width 20 + tw, centred in 100. Vertically each is centred
    // by itself: (40 - 20) / 2 = 10 for the image and (40 - 12) / 2 = 14 for the label.
    const double left = (100 - 20 - tw) / 2;
    EXPECT_EQ(b->imageView()->frame(), (Rect{left, 10, 20, 20}));  // image and title centred together
    EXPECT_EQ(b->titleLabel()->frame(), (Rect{left + 20, 14, tw, 12}));

    // Insets are given as top, left, bottom, right. Centring spreads the -20 over both sides, so
    // the image moves by -20 / 2 = -10.
    b->setImageEdgeInsets({0, -20, 0, 0});  // centred: moves by half the inset
    b->layoutIfNeeded();
    EXPECT_EQ(b->imageView()->frame().origin, (Point{left - 10, 10}));

    // The image inset is reset first, so the positions below come from the alignment and the new
    // insets alone.
    b->setImageEdgeInsets({});
    b->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    b->setContentEdgeInsets({0, 5, 0, 0});
    b->setTitleEdgeInsets({0, 4, 0, 0});
    b->layoutIfNeeded();
    EXPECT_EQ(b->imageView()->frame().origin, (Point{5, 10}));
    // 5 of content inset, 20 of image and 4 of title inset give x = 29.
    EXPECT_EQ(b->titleLabel()->frame().origin, (Point{29, 14}));
    // The width is 5 + 20 + tw: the title's inset moves the title but adds nothing to the size.
    // The height is that of the taller part, the image with 20.
    EXPECT_EQ(b->sizeThatFits({}), (Size{25 + tw, 20}));  // image + title + content insets
}

TEST(ButtonTest, PressingHighlightsWhileTheFingerIsInside) {
    auto window = makeWindow();
    auto b = Button::create(ButtonType::Custom, Rect{10, 10, 100, 40});
    b->setTitle("go");
    b->setTitleColor(Color::lightGray(), ControlStateHighlighted);
    auto pressed = Image::filled(Color::gray(), {1, 1});
    b->setBackgroundImage(pressed, ControlStateHighlighted);
    window->addSubview(b);
    ControlEvents ev;
    ev.attach(*b);

    auto finger = touch::Finger::down(*window, {50, 30});
    EXPECT_TRUE(b->isHighlighted());
    EXPECT_EQ(b->titleLabel()->textColor(), Color::lightGray());
    EXPECT_EQ(b->backgroundImageView()->image(), pressed);
    // Well outside the button. The finger still belongs to it, so moving back highlights it again
    // and lifting there counts as a press.
    finger.moveTo({200, 200});
    EXPECT_FALSE(b->isHighlighted());
    finger.moveTo({60, 30});
    EXPECT_TRUE(b->isHighlighted());
    finger.up();
    EXPECT_FALSE(b->isHighlighted());
    EXPECT_EQ(b->titleLabel()->textColor(), Color::white());
    // Crossing the border sends two events for one move, the drag first and then exit or enter.
    EXPECT_EQ(ev.names, std::vector<std::string>({"down", "drag-out", "exit", "drag-in", "enter", "up-in"}));
}

// ---- Target-action ----------------------------------------------------------------------

TEST(TargetActionTest, TouchesSendTheirEvents) {
    // Each case is a gesture and the full list of events it must send, so an extra event fails as
    // well as a missing one.
    struct Case {
        const char* name;
        std::function<void(Window&)> gesture;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"tap",
         [](Window& w) {
             touch::tap(w, {50, 30});
         },
         {"down", "up-in"}},
        {"lift outside",
         [](Window& w) {
             auto f = touch::Finger::down(w, {50, 30});
             f.moveTo({300, 300});
             f.up();
         },
         {"down", "drag-out", "exit", "up-out"}},
        {"cancelled",
         [](Window& w) {
             auto f = touch::Finger::down(w, {50, 30});
             f.cancel();
         },
         {"down", "cancel"}},
        {"tap beside",
         [](Window& w) {
             touch::tap(w, {200, 200});
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Window, button and recorder are new for each case, so no touch or highlight carries over
        // from the one before.
        auto window = makeWindow();
        auto b = Button::create(ButtonType::Custom, Rect{10, 10, 100, 40});
        window->addSubview(b);
        ControlEvents ev;
        ev.attach(*b);
        c.gesture(*window);
        EXPECT_EQ(ev.names, c.events);
        // However the touch ends, by lifting inside, lifting outside or cancelling, the highlight
        // must be gone.
        EXPECT_FALSE(b->isHighlighted());
    }
}

TEST(TargetActionTest, AControlKeepsItsTapUnderAnAncestorsRecogniser) {
    // Virtual time lets the test move past any delay in recognising a tap without waiting for it.
    orvi::loopback::VirtualClockScope clock;
    auto window = makeWindow();
    int backgroundTaps = 0;
    window->addGestureRecognizer(TapGestureRecognizer::create([&](GestureRecognizer&) { ++backgroundTaps; }));
    auto b = Button::create(ButtonType::Custom, Rect{10, 10, 100, 40});
    window->addSubview(b);
    ControlEvents ev;
    ev.attach(*b);

    touch::tap(*b);
    // Gives the window's recogniser time to fire late, so the zero below means that it lost the
    // tap and was not merely still waiting.
    clock.advance(1);
    EXPECT_EQ(ev.count("up-in"), 1u);
    EXPECT_EQ(backgroundTaps, 0);

    b->setEnabled(false);  // a disabled control takes nothing; the recogniser gets the tap
    touch::tap(*b);
    clock.advance(1);
    // Still the one from the first tap: the disabled button saw nothing of the second.
    EXPECT_EQ(ev.count("down"), 1u);
    EXPECT_EQ(backgroundTaps, 1);
}

// Has one method that takes the sender and one without arguments, since addTarget accepts both
// forms.
struct Target {
    int hits = 0;
    Button* sender = nullptr;
    void pressed(Button& b) {
        ++hits;
        sender = &b;
    }
    void plain() { ++hits; }
};

// A view that is the target of its own button from its constructor.
struct Panel : View {
    std::shared_ptr<Button> button = Button::create();
    // Points to a counter outside the panel, so the test can still read it after the panel is
    // destroyed.
    int* hits;
    explicit Panel(int* h) : hits(h) {
        addSubview(button);
        // No shared pointer to the panel exists yet while its constructor runs, so it registers
        // with a plain this. The button must still stop calling it once the panel is gone.
        button->addTarget(this, &Panel::tapped, ControlEventTouchUpInside);
    }
    void tapped() { ++*hits; }
};

TEST(TargetActionTest, TargetsAreHeldWeakly) {
    auto b = Button::create();
    auto t = std::make_shared<Target>();
    b->addTarget(t, &Target::pressed, ControlEventTouchUpInside);
    // One registration for two events: it runs for up-inside along with pressed, which makes two
    // hits, and is the only one counted for up-outside.
    b->addTarget(t, &Target::plain, ControlEventTouchUpInside | ControlEventTouchUpOutside);
    b->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(t->hits, 2);
    EXPECT_EQ(t->sender, b.get());
    EXPECT_EQ(b->actionCount(ControlEventTouchUpOutside), 1u);
    t.reset();
    // Actions whose target has died are no longer counted, even though nobody removed them.
    EXPECT_EQ(b->actionCount(ControlEventAllEvents), 0u);
    b->sendActionsForControlEvents(ControlEventTouchUpInside);  // nobody left; nothing happens

    int hits = 0;
    auto panel = std::make_shared<Panel>(&hits);
    // Keeps the button alive beyond its panel. Without this the button would be destroyed too and
    // there would be nothing left to send from.
    auto kept = panel->button;
    kept->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(hits, 1);
    panel.reset();
    kept->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(hits, 1);
}

TEST(TargetActionTest, RemovingActionsWhileSending) {
    auto b = Button::create();
    auto t = std::make_shared<Target>();
    std::vector<int> ran;
    // Declared before the first action, which captures it by reference. The real id is filled in
    // below, before anything is sent.
    Control::ActionId second = 0;
    b->addAction(
        [&](Control& c) {
            ran.push_back(1);
            c.removeAction(second);  // removed before its turn: does not run
        },
        ControlEventValueChanged);
    second = b->addAction([&](Control&) { ran.push_back(2); }, ControlEventValueChanged);
    b->addAction([&](Control&) { ran.push_back(3); }, ControlEventValueChanged);
    b->addTarget(t, &Target::plain, ControlEventValueChanged | ControlEventTouchDown);
    b->sendActionsForControlEvents(ControlEventValueChanged);
    // Removing an action in the middle of a send skips that one and neither repeats nor loses
    // those after it.
    EXPECT_EQ(ran, std::vector<int>({1, 3}));
    EXPECT_EQ(t->hits, 1);

    // Takes the target off this event only. The first and third actions remain for it, and the
    // target's touch-down registration is left alone.
    b->removeTarget(t.get(), ControlEventValueChanged);
    EXPECT_EQ(b->actionCount(ControlEventValueChanged), 2u);
    EXPECT_EQ(b->actionCount(ControlEventTouchDown), 1u);
    // A null target with no event given removes everything, including actions that never had a
    // target.
    b->removeTarget(nullptr);
    EXPECT_EQ(b->actionCount(ControlEventAllEvents), 0u);
}

// ---- Value controls ---------------------------------------------------------------------

TEST(ValueControlTest, SwitchFlipsOnATapOnly) {
    auto window = makeWindow();
    auto sw = Switch::create(Rect{10, 10, 0, 0});
    window->addSubview(sw);
    // The zero size passed in is replaced by the switch's fixed size.
    EXPECT_EQ(sw->frame().size, Switch::kSize);
    ControlEvents ev;
    ev.attach(*sw);
    touch::tap(*sw);
    EXPECT_TRUE(sw->isOn());
    // The value changes before up-inside is sent, so an action on either event sees the new state.
    EXPECT_EQ(ev.names, std::vector<std::string>({"down", "value", "up-in"}));
    sw->setOn(false);  // the program's change: no event
    EXPECT_EQ(ev.count("value"), 1u);
    // Starts on the switch and lifts far away. The switch was turned off just before, so a wrong
    // flip would show as on.
    auto f = touch::Finger::down(*window, {20, 20});
    f.moveTo({300, 300});
    f.up();
    EXPECT_FALSE(sw->isOn());
    sw->toggle();
    EXPECT_TRUE(sw->isOn());
    // One from the tap and one from toggle(), which reports like a user's change, unlike setOn().
    EXPECT_EQ(ev.count("value"), 2u);
}

TEST(ValueControlTest, SliderClampsAndReportsDrags) {
    auto window = makeWindow();
    auto slider = Slider::create(Rect{10, 100, 200, 31});
    window->addSubview(slider);
    slider->setMaximumValue(10);
    slider->setValue(15);
    // 15 is limited to the maximum of 10. The NaN below is ignored and leaves the value as it was,
    // since it cannot be clamped by comparison.
    EXPECT_DOUBLE_EQ(slider->value(), 10);
    slider->setValue(std::nan(""));
    EXPECT_DOUBLE_EQ(slider->value(), 10);

    ControlEvents ev;
    ev.attach(*slider);
    // Plays a whole touch to the given value, which is why down and up-in surround the change.
    slider->slide(4);
    EXPECT_DOUBLE_EQ(slider->value(), 4);
    EXPECT_EQ(ev.names, std::vector<std::string>({"down", "value", "up-in"}));

    ev.names.clear();
    // The slider begins at x = 10, so the finger ends at 160 - 10 = 150 of 200, and 150 / 200 * 10
    // = 7.5.
    touch::pan(*window, {20, 115}, {160, 115});  // to x = 150 in the slider: 7.5
    EXPECT_DOUBLE_EQ(slider->value(), 7.5);
    EXPECT_GT(ev.count("value"), 1u);  // continuous: every move

    ev.names.clear();
    slider->setContinuous(false);
    // Ends at 60 - 10 = 50 of 200, which is 2.5. The pan starts where the last one left the thumb.
    touch::pan(*window, {160, 115}, {60, 115});
    EXPECT_DOUBLE_EQ(slider->value(), 2.5);
    EXPECT_EQ(ev.count("value"), 1u);  // once, when the finger lifts
    EXPECT_EQ(ev.names.back(), "up-in");

    // The maximum was 10, so it is raised to 20 to keep the range valid, and the value of 2.5 is
    // lifted into it.
    slider->setMinimumValue(20);  // above the maximum: both move
    EXPECT_DOUBLE_EQ(slider->maximumValue(), 20);
    EXPECT_DOUBLE_EQ(slider->value(), 20);
}

TEST(ValueControlTest, SegmentedControlSelectsTheTappedSegment) {
    auto window = makeWindow();
    auto seg = SegmentedControl::create({"日", "周", "月"});
    // Three segments share 300, so each is 100 wide: x = 250 falls in the third and x = 150 in the
    // second.
    seg->setFrame({{0, 0}, {300, 32}});
    window->addSubview(seg);
    seg->setEnabled(false, 1);
    ControlEvents ev;
    ev.attach(*seg);

    touch::tapAt(*seg, {250, 16});
    EXPECT_EQ(seg->selectedSegmentIndex(), 2);
    touch::tapAt(*seg, {250, 16});  // no change, no event
    touch::tapAt(*seg, {150, 16});  // a disabled segment
    EXPECT_EQ(seg->selectedSegmentIndex(), 2);
    EXPECT_EQ(ev.count("value"), 1u);

    // The selection stays with its segment: the third one moves from index 2 to 1 when the first
    // is removed.
    seg->removeSegment(0);
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);
    // An index out of range clears the selection instead of being clamped to the last segment. It
    // is the program's change, so it sends no event.
    seg->setSelectedSegmentIndex(7);
    EXPECT_EQ(seg->selectedSegmentIndex(), SegmentedControl::kNoSegment);

    seg->setMomentary(true);
    // In momentary mode nothing stays selected, so the second tap on the same segment counts
    // again: 1 + 2 = 3 events. Index 1 is now the third original segment, which was never
    // disabled.
    seg->tapSegment(1);
    seg->tapSegment(1);
    EXPECT_EQ(ev.count("value"), 3u);
    EXPECT_EQ(seg->selectedSegmentIndex(), SegmentedControl::kNoSegment);

    seg->setTitleTextAttributes({.font = Font::systemFont(18), .foregroundColor = Color::white()},
                                ControlStateNormal);
    seg->setTitleTextAttributes({.foregroundColor = Color::blue()}, ControlStateSelected);
    // Attributes are merged one by one: what Selected leaves out is filled in from Normal.
    auto selected = seg->titleTextAttributes(ControlStateSelected);
    EXPECT_EQ(selected.font, Font::systemFont(18));  // the normal font, the selected colour
    EXPECT_EQ(selected.foregroundColor, Color::blue());
}

TEST(ValueControlTest, IndicatorAndProgress) {
    auto spinner = ActivityIndicator::create(ActivityIndicatorStyle::WhiteLarge);
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_EQ(spinner->frame().size, (Size{37, 37}));
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    // Switched off while the spinner runs, so stopping leaves it visible. It started hidden
    // because hiding when stopped is the default.
    spinner->setHidesWhenStopped(false);
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isHidden());

    auto bar = ProgressView::create(Rect{0, 0, 200, 2});
    bar->setProgress(0.25);
    // A quarter of the width of 200 is 50.
    EXPECT_EQ(bar->progressRect(), (Rect{0, 0, 50, 2}));
    // Limited to 1, and the NaN after it is ignored in the same way as by the slider.
    bar->setProgress(7);
    EXPECT_DOUBLE_EQ(bar->progress(), 1);
    bar->setProgress(std::nan(""));
    EXPECT_DOUBLE_EQ(bar->progress(), 1);
}

// ---- Labels and image views -------------------------------------------------------------

TEST(LabelTest, ShrinksToFitAndWraps) {
    auto label = Label::create(Rect{0, 0, 100, 20});
    label->setFont(Font::systemFont(16));
    label->setText(std::string(30, 'x'));
    const double wide = Font::systemFont(16).widthOf(label->text());
    // The premise for the checks below: the text needs a scale under 100 / 200 = 0.5, so a minimum
    // of 0.5 must end in truncation.
    ASSERT_GT(wide, 200);  // more than twice the label
    EXPECT_EQ(label->displayFont(), Font::systemFont(16));
    label->setAdjustsFontSizeToFitWidth(true);
    // The font shrinks by exactly the ratio of label width to text width. The small tolerance here
    // and below allows for rounding in floating point.
    EXPECT_NEAR(label->displayFont().pointSize(), 16 * 100.0 / wide, 1e-9);
    EXPECT_LE(label->displayedLayout().size.width, 100 + 1e-9);
    EXPECT_FALSE(label->displayedLayout().truncated);
    label->setMinimumScaleFactor(0.5);  // cannot shrink that far: stops at 8 and truncates
    // 16 * 0.5 = 8 is the smallest size allowed, and at that size the text is still too wide.
    EXPECT_DOUBLE_EQ(label->displayFont().pointSize(), 8);
    EXPECT_TRUE(label->displayedLayout().truncated);

    auto para = Label::create();
    para->setFont(Font::systemFont(10));
    para->setText("one two three four five six seven");
    EXPECT_EQ(para->sizeThatFits({60, 0}).height, 12);  // one line
    // Zero means no limit on lines. A line is 10 * 1.2 = 12 high, so more than 24 shows that the
    // text needs at least three, and a limit of two really cuts it.
    para->setNumberOfLines(0);
    double all = para->sizeThatFits({60, 0}).height;
    EXPECT_GT(all, 24);
    para->setNumberOfLines(2);
    EXPECT_EQ(para->sizeThatFits({60, 0}).height, 24);
    EXPECT_LT(24, all);
}

// Constraint layout sizes what it does not fix from the content: a wrapped label, a button.
TEST(LabelTest, ContentSizesDriveConstraintLayout) {
    auto root = View::create(Rect{0, 0, 100, 400});
    auto label = Label::create();
    label->setFont(Font::systemFont(10));
    label->setNumberOfLines(0);
    label->setText("one two three four five six seven eight nine ten eleven twelve");
    root->addSubview(label);
    // Left and right fix the width at 100 and nothing fixes the height, so it has to come from
    // wrapping the text at that width.
    label->makeConstraints([&](ConstraintMaker& m) { m.left().right().top().equalTo(root); });
    auto button = Button::create();
    button->setTitle("hello");
    button->setContentEdgeInsets({3, 4, 3, 4});
    root->addSubview(button);
    // Only the position is given, so both width and height come from the content. Its top follows
    // the label's bottom, so the label's wrapped height must be known first.
    button->makeConstraints([&](ConstraintMaker& m) {
        m.left().equalTo(root);
        m.top().equalTo(label, LayoutAttribute::Bottom);
    });
    root->layoutIfNeeded();
    double wrapped = label->sizeThatFits({100, 0}).height;
    // More than one line of 12, otherwise the test would not show any wrapping.
    EXPECT_GT(wrapped, 12);
    EXPECT_EQ(label->frame(), (Rect{0, 0, 100, wrapped}));
    // The width is the text rounded up plus 4 + 4 of insets, and the height is 15 * 1.2 + 3 + 3 =
    // 24.
    EXPECT_EQ(button->frame(), (Rect{0, wrapped, std::ceil(Font::systemFont(15).widthOf("hello")) + 8,
                                     15 * 1.2 + 6}));  // labels round up
}

TEST(ImageViewTest, ContentModesPlaceTheImage) {
    auto view = ImageView::create();
    view->setFrame({{0, 0}, {100, 50}});
    // Has the same 2:1 shape as the view, so ScaleAspectFit gives the same rectangle as
    // ScaleToFill. Center puts it at (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20.
    const Size img{20, 10};
    const std::pair<ContentMode, Rect> cases[] = {
        {ContentMode::ScaleToFill, {0, 0, 100, 50}},  {ContentMode::ScaleAspectFit, {0, 0, 100, 50}},
        {ContentMode::Center, {40, 20, 20, 10}},      {ContentMode::TopLeft, {0, 0, 20, 10}},
        {ContentMode::BottomRight, {80, 40, 20, 10}}, {ContentMode::Left, {0, 20, 20, 10}},
    };
    for (auto [mode, rect] : cases) {
        view->setContentMode(mode);
        EXPECT_EQ(view->imageRect(img), rect);
    }
    view->setContentMode(ContentMode::ScaleAspectFit);
    // A square image tells the two aspect modes apart. Fit uses the smaller scale, 50 / 10 = 5,
    // giving 50 x 50 with (100 - 50) / 2 = 25 left at each side.
    EXPECT_EQ(view->imageRect({10, 10}), (Rect{25, 0, 50, 50}));
    view->setContentMode(ContentMode::ScaleAspectFill);
    // Fill uses the larger scale, 100 / 10 = 10. The 100 x 100 result is taller than the view, so
    // it starts at (50 - 100) / 2 = -25 and sticks out above and below.
    EXPECT_EQ(view->imageRect({10, 10}), (Rect{0, -25, 100, 100}));
}

TEST(ImageViewTest, AnimationImagesPlayForTheirRepeatCount) {
    orvi::loopback::VirtualClockScope clock;
    auto still = Image::filled(Color::white(), {4, 4});
    std::vector<std::shared_ptr<Image>> frames = {Image::filled(Color::red(), {4, 4}),
                                                  Image::filled(Color::green(), {4, 4})};
    auto view = ImageView::create(still);
    view->setAnimationImages(frames);
    // This is the time for one full round, so each of the two frames shows for 0.5 seconds.
    view->setAnimationDuration(1.0);
    view->setAnimationRepeatCount(2);
    EXPECT_EQ(view->displayedImage(), still);
    view->startAnimating();
    EXPECT_EQ(view->displayedImage(), frames[0]);
    clock.advance(0.6);
    EXPECT_EQ(view->displayedImage(), frames[1]);
    // 1.6 seconds in all, which is 0.6 into the second round and so the second frame again.
    clock.advance(1.0);
    EXPECT_EQ(view->displayedImage(), frames[1]);  // second round
    // 2.1 seconds is past two rounds of 1.0, so the animation has ended by itself without a call
    // to stop it.
    clock.advance(0.5);
    EXPECT_FALSE(view->isAnimating());
    EXPECT_EQ(view->displayedImage(), still);  // done: the image again
}

TEST(DrawingTest, ControlsDrawTheirContent) {
    auto window = View::create(Rect{0, 0, 100, 120});
    window->setBackgroundColor(Color::white());
    auto fit = ImageView::create(Image::filled(Color::blue(), {10, 20}));
    fit->setFrame({{60, 0}, {40, 40}});
    // The 10 x 20 image is scaled by 2 to 20 x 40 and centred in a view of 40, which leaves 10 at
    // each side.
    fit->setContentMode(ContentMode::ScaleAspectFit);  // drawn at x 70…90
    auto label = Label::create(Rect{0, 50, 100, 30});
    label->setFont(Font::systemFont(24));
    label->setText("中文");
    auto sw = Switch::create(Rect{0, 85, 0, 0});
    sw->setOn(true);
    // The three have different types, so they are put into a list of View pointers to be added in
    // one loop.
    for (auto v : std::vector<std::shared_ptr<View>>{fit, label, sw}) window->addSubview(v);

    // Drawn at scale 1, so pixel positions equal the coordinates of the views.
    auto img = renderView(*window, 1);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelAt(80, 20), Color::blue());
    // Inside the image view but left of the scaled image, where the white background must show
    // through.
    EXPECT_EQ(img->pixelAt(63, 20), Color::white());
    // Counts every pixel that is not pure white, softened edges included, within the label's rows
    // and the width of two characters at size 24. It proves that something was drawn, not that the
    // shapes are right.
    int inked = 0;
    for (int y = 50; y < 80; ++y)
        for (int x = 0; x < 48; ++x) inked += img->pixelAt(x, y) == Color::white() ? 0 : 1;
    EXPECT_GT(inked, 20);                                         // the CJK text left marks
    EXPECT_EQ(img->pixelAt(8, 100), Color::rgb255(52, 199, 89));  // an "on" switch in its tint
}

}  // namespace
