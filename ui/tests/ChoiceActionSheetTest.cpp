// The choice action sheet: frames by screen width with and without a title, the choice styles,
// which presses reach the delegate (and with which index), the rise and the fade-out, a snapshot.
#include "ui/popups/ChoiceActionSheet.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/PopupFixture.h"
#include "ui/tests/ViewSnapshot.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::Color;
using platform::Rect;

// Frames built from sums of halves and screen sizes: equal up to rounding.
void expectFrame(const platform::View& v, const Rect& r) {
    // The four numbers are compared one by one, so a failure names the side that is off along with
    // the view's class.
    const Rect f = v.frame();
    EXPECT_NEAR(f.origin.x, r.origin.x, 1e-9) << v.className();
    EXPECT_NEAR(f.origin.y, r.origin.y, 1e-9) << v.className();
    EXPECT_NEAR(f.size.width, r.size.width, 1e-9) << v.className();
    EXPECT_NEAR(f.size.height, r.size.height, 1e-9) << v.className();
}

// Keeps the indexes in the order of the calls, so a test sees a missing or doubled report as well
// as a wrong one.
struct Recorder : ChoiceActionSheetDelegate {
    std::vector<size_t> indexes;
    void clickAction(ChoiceActionSheet&, size_t index) override { indexes.push_back(index); }
};

// The fixture owns the recorder, because the sheet's delegate does not keep its object alive; a
// recorder held by nobody else would be gone before the first tap.
struct ChoiceActionSheetTest : orvi::PopupTest {
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    // The main screen is shared by all tests, and one of them changes its size. It is put back
    // here so that the next test starts from the usual one.
    void TearDown() override {
        platform::Screen::main().reset();
        PopupTest::TearDown();
    }
    std::shared_ptr<ChoiceActionSheet> show(std::optional<std::string> title,
                                            std::vector<std::string> choices, int style = 0) {
        auto sheet =
            ChoiceActionSheet::actionSheetWithTitle(std::move(title), std::move(choices), "取消", style);
        // The delegate is in place before the sheet is shown, so no tap can come before it.
        sheet->delegate = recorder;
        sheet->showInView(window);
        return sheet;
    }
};

TEST_F(ChoiceActionSheetTest, FramesFollowTheScreenWidth) {
    const std::string title = "选中的房间将被删除,此操作不能撤销";
    struct Case {
        platform::Size screen;
        double row;
    };
    // Three screen widths stand for the three row heights: 320 gives 44, 375 gives 50 and 414
    // gives 60.
    for (const Case& c : {Case{{320, 568}, 44}, Case{{375, 812}, 50}, Case{{414, 896}, 60}}) {
        SCOPED_TRACE(c.screen.width);
        // The size is set before a sheet is built, because the sheets here are measured straight
        // after creation without being shown.
        platform::Screen::main().setPortraitSize(c.screen, 2);
        const double w = c.screen.width, h = c.screen.height, r = c.row;

        auto titled = ChoiceActionSheet::actionSheetWithTitle(title, {"相机", "从相册选择"}, "取消", 0);
        auto label = titled->titleLabel();
        ASSERT_TRUE(label);
        // The title block is the title's height plus 40: one line of 13 points here.
        const platform::Font small = platform::Font::systemFont(13);
        // The one-line height expected below holds only if the title fits the width, so this is
        // settled first, above all for the narrowest screen.
        ASSERT_LT(small.widthOf(title), w);
        const double a = label->frame().size.height;
        EXPECT_DOUBLE_EQ(a, small.lineHeight() + 40);
        expectFrame(*label, Rect{0, 0, w, a});
        EXPECT_EQ(label->textColor(), Color::gray());
        EXPECT_EQ(label->font().pointSize(), 13);
        // The title block, two choices with a 0.5 line each, a gap of 3 and the cancel row. With
        // rows of 50 that is a + 101 + 3 + 50 = a + 154, and the sheet's bottom edge meets the
        // screen's.
        const double height = a + 2 * (r + 0.5) + 3 + r;
        expectFrame(*titled, Rect{0, h - height, w, height});
        EXPECT_DOUBLE_EQ(titled->height(), height);
        ASSERT_EQ(titled->choiceButtons().size(), 2u);
        // Each choice follows its own 0.5 line. With rows of 50 the choices start at a + 0.5 and a
        // + 51, and the cancel row at a + 104.
        expectFrame(*titled->choiceButtons()[0], Rect{0, a + 0.5, w, r});
        expectFrame(*titled->choiceButtons()[1], Rect{0, a + r + 1, w, r});
        expectFrame(*titled->cancelBtn(), Rect{0, a + 2 * (r + 0.5) + 3, w, r});

        // A title of several lines: each 1.2 em, 5 points between lines, plus 40.
        std::string longTitle;
        for (int i = 0; i < 4; ++i) longTitle += title;
        // The number of lines comes from the font's own layout at this width, so the expectation
        // follows the wrapping on each screen. There is one gap fewer than there are lines: two
        // lines add 5 points, three add 10.
        const size_t titleLines = small.layout(longTitle, w).lines.size();
        ASSERT_GE(titleLines, 2u);
        auto tall = ChoiceActionSheet::actionSheetWithTitle(longTitle, {"相机"}, "取消", 0);
        EXPECT_NEAR(tall->titleLabel()->frame().size.height,
                    double(titleLines) * small.lineHeight() + 5 * double(titleLines - 1) + 40, 1e-9);

        // Without a title: no line above the first choice, whose row starts 0.5 from the top.
        auto plain = ChoiceActionSheet::actionSheetWithTitle(std::nullopt, {"删除"}, "取消", 2);
        EXPECT_FALSE(plain->titleLabel());
        expectFrame(*plain->choiceButtons()[0], Rect{0, 0.5, w, r});
        EXPECT_NEAR(plain->frame().size.height, r + 0.5 + 3 + r, 1e-9);
        // Separators are recognised by their height of 0.5, the only mark the test has for them.
        int lines = 0;
        for (auto& v : plain->subviews())
            if (std::abs(v->frame().size.height - 0.5) < 1e-9) ++lines;
        EXPECT_EQ(lines, 0);

        // No choices: the gap and the cancel row.
        auto none = ChoiceActionSheet::actionSheetWithTitle("", {}, "取消", 0);
        // An empty title counts as none: no title block is added, and 3 + r is the whole height.
        expectFrame(*none, Rect{0, h - 3 - r, w, 3 + r});
        expectFrame(*none->cancelBtn(), Rect{0, 3, w, r});
    }
}

TEST_F(ChoiceActionSheetTest, StylesColourTheChoicesOnly) {
    struct Case {
        int style;
        Color color;
        bool bold;
    };
    // Style 1 makes the choices bold and style 2 makes them red. 7 is no known style and has to
    // look like 0.
    for (const Case& c : {Case{0, Color::black(), false}, Case{1, Color::black(), true},
                          Case{2, Color::red(), false}, Case{7, Color::black(), false}}) {
        SCOPED_TRACE(c.style);
        auto sheet = ChoiceActionSheet::actionSheetWithTitle("t", {"一", "二"}, "取消", c.style);
        for (auto& row : sheet->choiceButtons()) {
            EXPECT_EQ(row->titleColorForState(platform::ControlStateNormal), c.color);
            EXPECT_EQ(row->titleLabel()->font().isBold(), c.bold);
            EXPECT_EQ(row->titleLabel()->font().pointSize(), 17);
        }
        // The cancel row stays black and regular under each style, also when the choices are red
        // or bold.
        EXPECT_EQ(sheet->cancelBtn()->titleColorForState(platform::ControlStateNormal), Color::black());
        EXPECT_FALSE(sheet->cancelBtn()->titleLabel()->font().isBold());
    }
}

TEST_F(ChoiceActionSheetTest, ChoiceReportsFirstIndexOfItsTitleAndHides) {
    auto sheet = show("请选择", {"相机", "从相册选择", "相机"});
    // The last button is tapped, but its title also stands at index 0, and that is what the
    // delegate gets. Rows with equal titles cannot be told apart by the index.
    platform::touch::tap(*sheet->choiceButtons()[2]);
    EXPECT_EQ(recorder->indexes, (std::vector<size_t>{0}));
    // The final values are set at once: alpha 0 and the top at the screen's lower edge, 812. Only
    // the animation is still running, so the sheet stays in the window until it ends.
    EXPECT_DOUBLE_EQ(sheet->alpha(), 0);
    EXPECT_EQ(sheet->frame().origin.y, 812);
    EXPECT_TRUE(onScreen(*sheet));
    // The two steps close in on the end of the fade: still there after 0.29 seconds, gone after
    // 0.31, and the dimming view with it.
    advance(0.29);
    EXPECT_TRUE(onScreen(*sheet));
    advance(0.02);
    EXPECT_FALSE(sheet->superview());
    EXPECT_FALSE(sheet->shadowView()->superview());

    auto second = show(std::nullopt, {"相机", "从相册选择"});
    platform::touch::tap(*second->choiceButtons()[1]);
    // The recorder is shared by both sheets, so the first report is still in the list.
    EXPECT_EQ(recorder->indexes, (std::vector<size_t>{0, 1}));
}

TEST_F(ChoiceActionSheetTest, CancelAndDimmingTapReportNothing) {
    auto sheet = show("请选择", {"相机"});
    platform::touch::tap(*sheet->cancelBtn());
    advance(0.3);
    EXPECT_FALSE(sheet->superview());

    auto tapped = show("请选择", {"相机"});
    // The point (100, 100) is far above the sheet, which sits at the bottom, so the tap meets the
    // dimming view.
    platform::touch::tap(*window, {100, 100});
    advance(0.3);
    EXPECT_FALSE(tapped->superview());
    EXPECT_FALSE(tapped->shadowView()->superview());

    auto hiddenByCaller = show("请选择", {"相机"});
    // hidden() is a command, not a question: it starts the same closing as a tap on cancel.
    hiddenByCaller->hidden();
    advance(0.3);
    EXPECT_FALSE(hiddenByCaller->superview());
    EXPECT_TRUE(recorder->indexes.empty());
}

TEST_F(ChoiceActionSheetTest, WithoutDelegateAChoiceLeavesTheSheetOpen) {
    auto sheet = show("请选择", {"相机"});
    // The delegate is taken away after the sheet is shown, so it has to be looked up at the tap. A
    // full second, well beyond the 0.3 of a normal closing, shows that no hiding was started.
    sheet->delegate.reset();
    platform::touch::tap(*sheet->choiceButtons()[0]);
    advance(1);
    EXPECT_TRUE(onScreen(*sheet));
    EXPECT_DOUBLE_EQ(sheet->alpha(), 1);

    // A delegate that has gone counts as none.
    auto gone = std::make_shared<Recorder>();
    sheet->delegate = gone;
    // This drops the last owner, so the sheet is left with a delegate that has expired, not one
    // that was never set.
    gone.reset();
    platform::touch::tap(*sheet->choiceButtons()[0]);
    EXPECT_TRUE(onScreen(*sheet));
}

TEST_F(ChoiceActionSheetTest, RisesOverFadingInDimmingAndSnapshot) {
    auto sheet = show("请选择", {"相机", "从相册选择"});
    auto shadow = sheet->shadowView();
    EXPECT_EQ(shadow->frame(), window->bounds());
    EXPECT_DOUBLE_EQ(shadow->alpha(), 0.4);
    // The order matters: the dimming view lies below and the sheet above it, otherwise the sheet
    // would be dimmed and its buttons covered.
    ASSERT_EQ(window->subviews().size(), 2u);
    EXPECT_EQ(window->subviews()[0], shadow);
    EXPECT_EQ(window->subviews()[1], sheet);

    auto fade = platform::attachedAnimations(shadow->layer());
    ASSERT_EQ(fade.size(), 1u);
    EXPECT_DOUBLE_EQ(fade[0]->duration, 0.2);
    auto rise = platform::attachedAnimations(sheet->layer());
    ASSERT_EQ(rise.size(), 1u);
    EXPECT_DOUBLE_EQ(rise[0]->duration, 0.2);
    // The presentation value is what is on screen at this moment, while the frame already holds
    // the end of the movement. The rise starts at half the width, 187.5, and at the lower edge,
    // 812.
    auto start = platform::presentationValue(sheet->layer(), "position");
    ASSERT_TRUE(start);
    EXPECT_EQ(std::get<platform::Point>(*start), (platform::Point{187.5, 812}));
    // 0.25 seconds is past the 0.2 of both animations, so the snapshot shows the sheet at rest.
    advance(0.25);
    EXPECT_TRUE(platform::attachedAnimations(sheet->layer()).empty());

    orvi::ViewSnapshot shot(*window, "choice-action-sheet");
    EXPECT_TRUE(shot.showsContent(*sheet->titleLabel()));
    for (auto& row : sheet->choiceButtons()) EXPECT_TRUE(shot.showsContent(*row));
    EXPECT_TRUE(shot.showsContent(*sheet->cancelBtn()));
    // Nothing but the dimming view covers this point and the window has no background, so the
    // pixel keeps the view's own alpha of 0.4.
    const Color dim = shot.colorAt({100, 100});  // black at 0.4 over the clear window
    EXPECT_NEAR(dim.a, 0.4, 0.01);
    EXPECT_LT(dim.r, 0.01);

    // A second showing is refused.
    sheet->showInView(window);
    // Still two subviews: the refused call added neither a second dimming view nor the sheet
    // again.
    EXPECT_EQ(window->subviews().size(), 2u);
}

}  // namespace
