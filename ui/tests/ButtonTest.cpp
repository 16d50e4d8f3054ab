// The house buttons (initialisers, pressed look, red shadow, selectable tile) and the coloured
// alert controller.
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "ui/popups/OVAlertController.h"
#include "ui/popups/OVButton.h"
#include "ui/tests/ViewSnapshot.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::Color;
using platform::ControlStateHighlighted;
using platform::ControlStateNormal;
using platform::ControlStateSelected;
using platform::Rect;

// Turns hex text such as "3691e3" into a Color, so that expected tints can be compared exactly
// with ==.
Color buttonHex(const char* text) {
    return Extend::colorWithHexString(text);
}

// Gives each caller a new window that is already key and visible. The caller has to hold the
// returned pointer, as no copy is kept here.
std::shared_ptr<platform::Window> visibleWindow() {
    auto w = platform::Window::create();
    w->makeKeyAndVisible();
    return w;
}

TEST(OVButton, InitialisersGiveTheHouseLookWithTheirBackground) {
    int taps = 0;
    // One counter serves the whole table by reference, which is why it is set back to 0 before
    // each tap below.
    auto count = [&](platform::Control&) { ++taps; };
    // Each case holds a function and not a finished button, so the button is built inside the loop
    // and no state passes from one case to the next.
    struct Case {
        const char* what;
        std::function<std::shared_ptr<OVButton>()> make;
        Color background;
        bool hasAction;
    };
    // The rows separate two kinds of missing colour: initWithTarget takes none and stays clear,
    // while initWithBackBround and initWithFrame fall back to 3691e3 when the colour is left out
    // or empty.
    const std::vector<Case> cases = {
        {"initWithTarget", [&] { return OVButton::initWithTarget(count); }, Color::clear(), true},
        {"initWithBackBround none", [&] { return OVButton::initWithBackBround(std::nullopt, count); },
         buttonHex("3691e3"), true},
        {"initWithBackBround red", [&] { return OVButton::initWithBackBround(Color::red(), count); },
         Color::red(), true},
        {"initWithFrame",
         [] {
             return OVButton::initWithFrame({{0, 0}, {100, 40}});
         },
         buttonHex("3691e3"), false},
        {"initWithFrame green",
         [] {
             return OVButton::initWithFrame({{0, 0}, {100, 40}}, Color::green());
         },
         Color::green(), false},
        {"initWithFrame none with action",
         [&] {
             return OVButton::initWithFrame({{0, 0}, {100, 40}}, std::nullopt, count);
         },
         buttonHex("3691e3"), true},
    };
    for (const auto& c : cases) {
        auto b = c.make();
        auto window = visibleWindow();
        window->addSubview(b);
        // Some initialisers take no frame, so each button is given the same one here; without a
        // size there would be nothing to tap.
        b->setFrame({{10, 10}, {100, 40}});
        EXPECT_EQ(b->backgroundColor(), c.background) << c.what;
        EXPECT_DOUBLE_EQ(b->layer().cornerRadius, 1) << c.what;
        EXPECT_DOUBLE_EQ(b->titleLabel()->font().pointSize(), 16) << c.what;
        EXPECT_TRUE(b->titleLabel()->adjustsFontSizeToFitWidth()) << c.what;
        EXPECT_EQ(b->titleColorForState(ControlStateNormal), Color::white()) << c.what;
        EXPECT_EQ(b->titleColorForState(ControlStateHighlighted), Color::lightGray()) << c.what;
        taps = 0;
        platform::touch::tap(*b);
        // A button built without an action is tapped as well: the tap has to pass quietly and
        // leave the counter at 0.
        EXPECT_EQ(taps, c.hasAction ? 1 : 0) << c.what;
    }
}

TEST(OVButton, TargetAndMethodRunOnTouchUpInside) {
    // The button receives `this` while Owner is still being constructed. That works because
    // doneAction first runs at the tap, when the object is complete.
    struct Owner : platform::View {
        int done = 0;
        std::shared_ptr<OVButton> button = OVButton::initWithTarget(this, &Owner::doneAction);
        Owner() { addSubview(button); }
        void doneAction() { ++done; }
    };
    auto window = visibleWindow();
    auto owner = std::make_shared<Owner>();
    window->addSubview(owner);
    owner->setFrame({{0, 0}, {200, 200}});
    owner->button->setFrame({{10, 10}, {80, 40}});
    platform::touch::tap(*owner->button);
    EXPECT_EQ(owner->done, 1);
    auto silent = OVButton::initWithTarget();  // no target: only displays
    // The mask covers all control events, so a count of 0 means that no action is registered for
    // any of them, not just for touch-up-inside.
    EXPECT_EQ(silent->actionCount(platform::ControlEventAllEvents), 0u);
}

TEST(OVButton, PressedTitleAndBackgroundImages) {
    auto window = visibleWindow();
    auto b = OVButton::initWithFrame({{20, 20}, {120, 44}});
    b->setTitle("获取验证码");
    // The first colour is for the normal state and the second for the pressed one. The two differ,
    // so the snapshots below can tell the states apart.
    b->setBackgroundWithNormalColor(buttonHex("cd3131"), buttonHex("e44040"));
    window->addSubview(b);
    window->layoutIfNeeded();
    // Clipping keeps the background images within the rounded corners.
    EXPECT_TRUE(b->clipsToBounds());

    // The finger stays down until up() is called, so the pressed look can be examined in between.
    // The touch at (30, 30) lies inside the button, whose frame starts at (20, 20). The colour is
    // sampled at (25, 25), near the corner and away from the centred title.
    auto finger = platform::touch::Finger::down(*window, {30, 30});
    EXPECT_TRUE(b->isHighlighted());
    EXPECT_EQ(b->currentTitleColor(), Color::lightGray());
    EXPECT_EQ(orvi::ViewSnapshot(*window, "button-pressed").colorAt({25, 25}), buttonHex("e44040"));
    finger.up();
    // Lifting the finger has to bring back both the title colour and the background, so a second
    // snapshot is taken after it.
    EXPECT_EQ(b->currentTitleColor(), Color::white());
    orvi::ViewSnapshot shot(*window, "button-normal");
    EXPECT_EQ(shot.colorAt({25, 25}), buttonHex("cd3131"));
    EXPECT_TRUE(shot.showsContent(*b->titleLabel()));
}

TEST(OVRedButton, RedFaceAndShadowOverTheHouseLook) {
    int taps = 0;
    auto b = OVRedButton::initWithTarget([&](platform::Control&) { ++taps; });
    // The same initialiser on the plain class gives a clear background. Here the face and the
    // shadow are new, while the corner radius, title size and title colour further down must stay
    // those of the house look.
    EXPECT_EQ(b->backgroundColor(), buttonHex("FC3A2A"));
    EXPECT_EQ(b->layer().shadowColor, buttonHex("cd3131"));
    EXPECT_DOUBLE_EQ(b->layer().shadowOpacity, 0.52);
    EXPECT_EQ(b->layer().shadowOffset, (platform::Size{0, 2}));
    EXPECT_DOUBLE_EQ(b->layer().shadowRadius, 3);
    EXPECT_DOUBLE_EQ(b->layer().cornerRadius, 1);
    EXPECT_DOUBLE_EQ(b->titleLabel()->font().pointSize(), 16);
    EXPECT_EQ(b->titleColorForState(ControlStateNormal), Color::white());

    auto window = visibleWindow();
    // The tint measurements below take white as their zero point, so the window needs a white
    // background before the snapshot.
    window->setBackgroundColor(Color::white());
    window->addSubview(b);
    b->setFrame({{100, 100}, {96, 32}});
    b->setTitle("知道了");
    platform::touch::tap(*b);
    EXPECT_EQ(taps, 1);
    window->layoutIfNeeded();
    orvi::ViewSnapshot shot(*window, "button-red");
    EXPECT_EQ(shot.colorAt({103, 103}), buttonHex("FC3A2A"));
    EXPECT_TRUE(shot.showsContent(*b->titleLabel()));
    // The shadow is blurred by its 3-point radius: under the button (bottom at 132) it fades
    // from less than the full tint to nothing, and it shows a little beside the button too; a
    // hard band would be the full tint for 2 points and then stop.
    const auto tint = [&](double x, double y) { return 1 - shot.colorAt({x, y}).g; };  // white: 0
    // The strongest tint the shadow could give on white, measured in the green channel. For cd3131
    // green is 49 / 255, about 0.19, so the result is 0.52 * 0.81, about 0.42.
    const double full = 0.52 * (1 - buttonHex("cd3131").g);
    // x = 148 is the middle of the button (100 + 96 / 2). The samples step down by 1.5 points from
    // just below its bottom edge, and the first must already be at least 0.05 weaker than the full
    // tint.
    EXPECT_LT(tint(148, 132.25), full - 0.05);
    EXPECT_GT(tint(148, 132.25), tint(148, 133.75));
    EXPECT_GT(tint(148, 133.75), tint(148, 135.25));
    // Without blur the shadow, moved down by 2, would end at y = 134. Some tint at 135.25 shows
    // that it spreads past that edge.
    EXPECT_GT(tint(148, 135.25), 0.01);
    // At y = 141 the sample is 7 points past the shadow's unblurred edge, more than twice the
    // radius, so practically nothing may be left.
    EXPECT_NEAR(tint(148, 141), 0, 0.01);
    // This point is 1.25 points left of the button. The offset moves the shadow only downwards, so
    // any tint here comes from the blur.
    EXPECT_GT(tint(98.75, 120), 0.01);
}

TEST(OVRoundCornerButton, SelectedAndNot) {
    auto window = visibleWindow();
    window->setBackgroundColor(buttonHex("f5f5f5"));
    // The tiles stand side by side with a gap of 20 points, so a single snapshot shows both
    // states.
    auto plain = OVRoundCornerButton::initWithFrame({{20, 20}, {100, 60}});
    auto chosen = OVRoundCornerButton::initWithFrame({{140, 20}, {100, 60}});
    for (auto& b : {plain, chosen}) {
        b->setTitle("60币");
        window->addSubview(b);
        // The background colour is clear although the snapshot below finds a white face, so the
        // face does not come from backgroundColor.
        EXPECT_EQ(b->backgroundColor(), Color::clear());
        EXPECT_TRUE(b->clipsToBounds());
        EXPECT_DOUBLE_EQ(b->layer().cornerRadius, 1);
        EXPECT_DOUBLE_EQ(b->titleLabel()->font().pointSize(), 24);
    }
    // Only one tile is selected; the other shows the state a new tile starts in. Selection swaps
    // the colours: a red title on white becomes a white title on red.
    chosen->setSelected(true);
    window->layoutIfNeeded();
    EXPECT_EQ(plain->currentTitleColor(), buttonHex("cd3131"));
    EXPECT_EQ(chosen->currentTitleColor(), Color::white());
    orvi::ViewSnapshot shot(*window, "button-round-corner");
    // The window is f5f5f5 and not white, so pure white here proves that the tile paints its own
    // face and does not merely let the window show through.
    EXPECT_EQ(shot.colorAt({24, 24}), Color::white());
    EXPECT_EQ(shot.colorAt({144, 24}), buttonHex("cd3131"));
    EXPECT_TRUE(shot.showsContent(*plain->titleLabel()));
    EXPECT_TRUE(shot.showsContent(*chosen->titleLabel()));
}

// Each test gets its own window and screen. The screen becomes the root controller before the
// window is shown, so that alerts have something to be presented from.
struct OVAlertControllerTest : ::testing::Test {
    std::shared_ptr<platform::Window> window = platform::Window::create();
    std::shared_ptr<platform::ViewController> screen = std::make_shared<platform::ViewController>();
    void SetUp() override {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
    // Presents without animation and returns the alert the platform reports as showing, not the
    // argument. The caller can therefore check that its own alert is really the one on screen.
    std::shared_ptr<platform::AlertController> present(const std::shared_ptr<platform::AlertController>& a) {
        screen->presentViewController(a, false);
        return platform::AlertController::presentedAlert();
    }
};

TEST_F(OVAlertControllerTest, ColoursTitleMessageAndActionsKeepingAnActionsOwnColour) {
    auto alert =
        OVAlertController::alertControllerWithTitle(" ", "密码错误", platform::AlertControllerStyle::Alert);
    // The colours are set before presenting, and the styled texts are read only afterwards. The
    // title is a single space, which still counts as text and gets its colour.
    alert->titleColor = Color::green();
    alert->messageColor = Color::blue();
    alert->tintColor = buttonHex("cd3131");
    auto own = OVAlertAction::actionWithTitle("取消", platform::AlertActionStyle::Cancel);
    // This action has its own colour and the other has none, so the alert's tintColor may reach
    // only the second.
    own->setTextColor(Color::orange());
    bool pressed = false;
    alert->addAction(own);
    alert->addAction(OVAlertAction::actionWithTitle("确定", platform::AlertActionStyle::Default,
                                                    [&](platform::AlertAction&) { pressed = true; }));
    ASSERT_EQ(present(alert), alert);

    const auto& title = alert->attributedTitle();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->string(), " ");
    EXPECT_EQ(title->runs()[0].attributes.foregroundColor, Color::green());
    EXPECT_EQ(title->runs()[0].attributes.font, platform::Font::boldSystemFont(14));
    const auto& message = alert->attributedMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->runs()[0].attributes.foregroundColor, Color::blue());
    EXPECT_EQ(message->runs()[0].attributes.font, platform::Font::systemFont(14));
    // The attributed message is not enough by itself; the label that draws it must carry the
    // colour too.
    EXPECT_EQ(alert->messageLabel()->attributedText().runs()[0].attributes.foregroundColor, Color::blue());

    ASSERT_EQ(alert->actionButtons().size(), 2u);
    EXPECT_EQ(alert->actionButtons()[0]->currentTitleColor(), Color::orange());
    EXPECT_EQ(alert->actionButtons()[1]->currentTitleColor(), buttonHex("cd3131"));
    // Pressing by title runs the action's handler, so wrapping the action in a coloured one has
    // not lost the callback.
    EXPECT_TRUE(alert->pressAction("确定"));
    EXPECT_TRUE(pressed);
}

TEST_F(OVAlertControllerTest, WithoutColoursItIsThePlainAlert) {
    auto plain = platform::AlertController::create("提示", "内容", platform::AlertControllerStyle::Alert);
    plain->addAction(platform::AlertAction::create("确定"));
    present(plain);
    // The expected colours are read from a real platform alert and not written as constants, so
    // the comparison holds whatever the platform's defaults are. They are copied before the alert
    // is closed.
    const Color plainButton = plain->actionButtons()[0]->currentTitleColor();
    const Color plainTitle = plain->titleLabel()->textColor();
    // The first alert is finished before the same screen presents the next one.
    ASSERT_TRUE(plain->pressAction(0));

    auto alert =
        OVAlertController::alertControllerWithTitle("提示", "内容", platform::AlertControllerStyle::Alert);
    alert->addAction(OVAlertAction::actionWithTitle("确定"));
    present(alert);
    // With no colour set no attributed text is made; the label shows the ordinary string in the
    // platform's colour.
    EXPECT_FALSE(alert->attributedTitle());
    EXPECT_FALSE(alert->attributedMessage());
    EXPECT_EQ(alert->titleLabel()->text(), "提示");
    EXPECT_EQ(alert->titleLabel()->textColor(), plainTitle);
    EXPECT_EQ(alert->actionButtons()[0]->currentTitleColor(), plainButton);
    ASSERT_TRUE(alert->pressAction(0));

    // A colour without its text changes nothing.
    auto bare = OVAlertController::alertControllerWithTitle(std::nullopt, std::nullopt,
                                                            platform::AlertControllerStyle::Alert);
    bare->titleColor = Color::green();
    bare->messageColor = Color::blue();
    present(bare);
    EXPECT_FALSE(bare->attributedTitle());
    EXPECT_FALSE(bare->attributedMessage());
}

}  // namespace
