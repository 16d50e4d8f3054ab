// The class-password pop-up: its view tree and box, what confirm and cancel hand on, taps outside
// the box, and the box kept above the keyboard.
#include "foundation/tools/UIColor+Extend.h"
#include "live/room/OVPasswordView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/PopupFixture.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::Color;
using platform::Rect;

// Both blocks capture this and write to the fixture, so results add up over all pop-ups shown in
// one test.
struct PasswordViewTest : orvi::PopupTest {
    std::vector<std::string> given;
    int cancels = 0;
    std::shared_ptr<OVPasswordView> show() {
        auto pop = OVPasswordView::initWithDidBlock([this](const std::string& pwd) { given.push_back(pwd); });
        pop->cancelBlock = [this] { ++cancels; };
        pop->showInView(window);
        return pop;
    }
    // Gives a view's rectangle in the white box's coordinates, so the layout expectations do not
    // depend on where the box stands in the window.
    static Rect inBox(OVPasswordView& pop, const platform::View& v) {
        return v.convertRectTo(v.bounds(), pop.whiteView().get());
    }
    Rect inWindow(const platform::View& v) const { return v.convertRectTo(v.bounds(), window.get()); }
    // The keyboard is one shared object. Without the reset, a height set or a keyboard left up by
    // one test would carry over to the next.
    void TearDown() override {
        platform::Keyboard::shared().reset();
        PopupTest::TearDown();
    }
};

TEST_F(PasswordViewTest, TreeBoxAndLook) {
    auto pop = show();
    // The pop-up slides in, so the clock is moved on before positions are read.
    advance(0.3);
    EXPECT_EQ(pop->frame(), window->bounds());
    EXPECT_EQ(pop->backgroundColor(), Color::clear());
    EXPECT_FALSE(pop->shadowTap());
    EXPECT_EQ(pop->hasAnimation(), OVPopShadowView::kAnimationSlide);
    ASSERT_EQ(pop->subviews().front(), pop->scrollView());
    EXPECT_EQ(pop->scrollView()->frame(), pop->bounds());
    EXPECT_FALSE(pop->scrollView()->showsVerticalScrollIndicator);
    EXPECT_EQ(pop->contentView()->superview(), pop->scrollView());
    EXPECT_EQ(pop->contentView()->frame(), pop->bounds());
    EXPECT_EQ(pop->contentView()->tag(), OVPopShadowView::kContentBoxTag);
    EXPECT_EQ(pop->contentView()->subviews(), std::vector<std::shared_ptr<platform::View>>{pop->whiteView()});
    EXPECT_EQ(pop->whiteView()->subviews(),
              (std::vector<std::shared_ptr<platform::View>>{pop->done(), pop->textInput(), pop->line(),
                                                            pop->cancelBtn(), pop->titleLB(), pop->vLine()}));

    // The box is centred: 52.5 + 270 + 52.5 = 375 across and 336 + 140 + 336 = 812 down, the
    // window height that the keyboard test also relies on.
    EXPECT_EQ(inWindow(*pop->whiteView()), (Rect{{52.5, 336}, {270, 140}}));
    EXPECT_EQ(inBox(*pop, *pop->titleLB()), (Rect{{0, 15}, {270, 22}}));
    EXPECT_EQ(inBox(*pop, *pop->textInput()), (Rect{{15, 48}, {240, 36}}));
    EXPECT_EQ(inBox(*pop, *pop->line()), (Rect{{0, 97}, {270, 0.5}}));
    // The 0.5 wide line splits the button row evenly: (270 - 0.5) / 2 = 134.75 for each button,
    // and the right one starts at 134.75 + 0.5 = 135.25. The row starts under the horizontal line,
    // at 97 + 0.5 = 97.5, and fills the box down to 97.5 + 42.5 = 140.
    EXPECT_EQ(inBox(*pop, *pop->vLine()), (Rect{{134.75, 97.5}, {0.5, 42.5}}));
    EXPECT_EQ(inBox(*pop, *pop->cancelBtn()), (Rect{{0, 97.5}, {134.75, 42.5}}));
    EXPECT_EQ(inBox(*pop, *pop->done()), (Rect{{135.25, 97.5}, {134.75, 42.5}}));

    EXPECT_EQ(pop->whiteView()->backgroundColor(), Color::white());
    EXPECT_DOUBLE_EQ(pop->whiteView()->layer().cornerRadius, 6);
    EXPECT_EQ(pop->titleLB()->text(), "输入课堂密码");
    EXPECT_EQ(pop->titleLB()->textColor(), Extend::colorWithHexString("030303"));
    EXPECT_DOUBLE_EQ(pop->titleLB()->font().pointSize(), 15);
    EXPECT_EQ(pop->textInput()->backgroundColor(), Extend::colorWithHexString("E1E1E1"));
    EXPECT_FALSE(pop->textInput()->isSecureTextEntry());
    EXPECT_EQ(pop->textInput()->placeholder(), "");
    EXPECT_EQ(pop->done()->currentTitle(), "确定");
    EXPECT_EQ(pop->done()->titleColorForState(platform::ControlStateNormal),
              Extend::colorWithHexString("cd3131"));
    EXPECT_DOUBLE_EQ(pop->done()->titleLabel()->font().pointSize(), 16);
    EXPECT_EQ(pop->cancelBtn()->currentTitle(), "取消");
    EXPECT_EQ(pop->cancelBtn()->titleColorForState(platform::ControlStateNormal),
              Extend::colorWithHexString("666666"));
    const Color separator = Color::rgb255(77, 77, 77, 0.78);
    EXPECT_EQ(pop->line()->backgroundColor(), separator);
    EXPECT_EQ(pop->vLine()->backgroundColor(), separator);

    orvi::ViewSnapshot shot(*window, "password-popup");
    // This point is 7.5 points right of and 9 below the box's corner: clear of the 6 point
    // rounding, and above the title, which starts at 336 + 15 = 351.
    EXPECT_EQ(shot.colorAt({60, 345}), Color::white());
    for (const platform::View* v : {static_cast<const platform::View*>(pop->titleLB().get()),
                                    static_cast<const platform::View*>(pop->cancelBtn().get()),
                                    static_cast<const platform::View*>(pop->done().get())})
        EXPECT_TRUE(shot.showsContent(*v)) << v->className();
    EXPECT_NE(shot.colorAt({20, 100}), Color::white());  // dimmed around the box
}

TEST_F(PasswordViewTest, ConfirmHandsOnTheTypedTextAndCloses) {
    // An empty entry is handed on like any other text. In that round nothing is typed, so the
    // keyboard must never have come up.
    for (const std::string typed : {"", "8848 класс"}) {
        given.clear();
        auto pop = show();
        if (!typed.empty()) pop->textInput()->typeText(typed);
        EXPECT_EQ(platform::Keyboard::shared().isVisible(), !typed.empty());
        platform::touch::tap(*pop->done());
        // The clock has not moved since the tap, so the text is handed on at once; only the
        // removal from the window is checked after the 0.3 s.
        EXPECT_EQ(given, std::vector<std::string>{typed});
        EXPECT_FALSE(platform::Keyboard::shared().isVisible());
        advance(0.3);
        EXPECT_FALSE(pop->superviewPtr());
    }
    EXPECT_EQ(cancels, 0);
}

TEST_F(PasswordViewTest, CancelClosesWithoutTheCompletionAndOutsideTapsDoNothing) {
    auto pop = show();
    advance(0.3);
    platform::touch::tap(*window, {20, 100});   // the dimmed area
    // The box ends at 336 + 140 = 476, so this point is inside its width but well under it. The
    // next tap hits the box itself, above the title.
    platform::touch::tap(*window, {187, 700});  // below the box
    platform::touch::tapAt(*pop->whiteView(), {5, 5});
    // This is longer than the 0.3 s a close is given elsewhere, so a close started by one of the
    // taps would show here.
    advance(1);
    EXPECT_TRUE(pop->isShowing());
    EXPECT_TRUE(onScreen(*pop));

    pop->textInput()->typeText("secret");
    platform::touch::tap(*pop->cancelBtn());
    // The typed text is dropped on cancel; only the cancel block runs.
    EXPECT_TRUE(given.empty());
    EXPECT_EQ(cancels, 1);
    advance(0.3);
    EXPECT_FALSE(pop->superviewPtr());
}

TEST_F(PasswordViewTest, BoxStaysAboveTheKeyboard) {
    struct Case {
        const char* name;
        double keyboardHeight;
    };
    // At 291 the keyboard's top is at 812 - 291 = 521, below the centred box's bottom at 476, so
    // the box already fits. At 560 the top is at 252 and the box would be covered, so it has to
    // move up; its 140 points still fit in the 252 that are left.
    for (const Case c : {Case{"password-popup-keyboard", 291}, Case{"password-popup-tall-keyboard", 560}}) {
        platform::Keyboard::shared().setHeight(c.keyboardHeight);
        auto pop = show();
        advance(0.3);
        pop->textInput()->typeText("8848");  // plain entry: the digits show
        advance(0.3);
        const double keyboardTop = platform::Keyboard::shared().frame().y();
        ASSERT_DOUBLE_EQ(keyboardTop, 812 - c.keyboardHeight) << c.name;
        const Rect box = inWindow(*pop->whiteView());
        EXPECT_LE(box.y() + box.height(), keyboardTop) << c.name;
        // The box may not clear the keyboard by sliding off the top of the window.
        EXPECT_GE(box.y(), 0) << c.name;
        orvi::ViewSnapshot shot(*window, c.name);
        EXPECT_TRUE(shot.showsContent(*pop->done())) << c.name;
        EXPECT_TRUE(shot.showsContent(*pop->textInput())) << c.name;

        // Once editing ends the box must be back at its centred place, not where the keyboard had
        // pushed it.
        pop->endEditing(true);
        advance(0.3);
        EXPECT_EQ(inWindow(*pop->whiteView()), (Rect{{52.5, 336}, {270, 140}})) << c.name;
        pop->hidden();
        advance(0.3);
    }
}

}  // namespace
