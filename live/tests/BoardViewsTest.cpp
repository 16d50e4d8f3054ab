/*
 * Checks the board's small views by reading their properties, simulating touches and rendering
 * them to snapshots. Each fixture builds a root view, adds the view under test and lays it out
 * before a test body runs, because frames and touch positions depend on that layout. Touches enter
 * through the root or a button, and the blocks set on the view append to vectors that the test
 * then compares. Marks in the picker are read back from the buttons themselves, so that a stale
 * second mark shows up as an extra entry. Snapshots come last in their tests, after the state to
 * be drawn has been set.
 */
#include "live/board/OVBaseGestureRecognizerView.h"
#include "live/board/OVColorSelectView.h"
#include "live/board/OVPPTPageView.h"
#include "platform/ui/Font.h"
#include "platform/ui/TouchSimulator.h"
#include "testing/Fixtures.h"
#include "ui/tests/ViewSnapshot.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::Color;
using platform::GestureState;
using platform::Rect;

// Each channel may differ by less than 0.02, which lets a colour read back from a rendered pixel
// match although it was rounded on the way. Alpha is compared too, so a translucent pixel does not
// pass for an opaque one of the same hue.
bool near(const Color& a, const Color& b) {
    return std::abs(a.r - b.r) < 0.02 && std::abs(a.g - b.g) < 0.02 && std::abs(a.b - b.b) < 0.02 &&
           std::abs(a.a - b.a) < 0.02;
}

// Frames laid out by the solver may differ from round numbers in the last bit.
void expectFrame(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

class BoardViewsTest : public orvi::loopback::VirtualClockTest {};

// ---- edit overlay ----

class EditOverlayTest : public BoardViewsTest {
protected:
    // The base SetUp runs first. The overlay's background is clear, so the grey root is what a
    // snapshot shows inside its border.
    void SetUp() override {
        BoardViewsTest::SetUp();
        root->setBackgroundColor(Color::rgb255(0x80, 0x80, 0x80));  // the page under the overlay
        root->addSubview(overlay);
        root->layoutIfNeeded();
    }
    std::shared_ptr<platform::View> root = platform::View::create({0, 0, 600, 400});
    // In root coordinates the overlay covers x 50 to 450 and y 40 to 340. The gesture points
    // below, such as 250, 200, are root points that fall inside it and under its 30-high title
    // row.
    std::shared_ptr<OVBaseGestureRecognizerView> overlay =
        OVBaseGestureRecognizerView::initWithFrame({50, 40, 400, 300});
};

TEST_F(EditOverlayTest, LooksLikeAnEditFrameWithTitleAndButtons) {
    EXPECT_EQ(overlay->backgroundColor(), Color::clear());
    EXPECT_EQ(overlay->layer().borderWidth, 1);
    EXPECT_EQ(overlay->layer().borderColor, Color::rgb255(0xcd, 0x31, 0x31));
    EXPECT_EQ(overlay->titleLB()->text(), "标题");
    EXPECT_EQ(overlay->titleLB()->textColor(), Color::white());
    EXPECT_EQ(overlay->titleLB()->font(), platform::Font::systemFont(14));
    EXPECT_EQ(overlay->titleLB()->textAlignment(), platform::TextAlignment::Center);
    // The title spans the full width of 400 and the buttons lie over its right end: the close
    // button from 370 to 400, the other from 332 to 362, with 8 between them.
    EXPECT_EQ(overlay->titleLB()->frame(), (Rect{0, 0, 400, 30}));
    EXPECT_EQ(overlay->closeBtn()->frame(), (Rect{370, 0, 30, 30}));
    EXPECT_EQ(overlay->otherBtn()->frame(), (Rect{332, 0, 30, 30}));
    // This has to be an ASSERT, since the next check dereferences the image.
    ASSERT_TRUE(overlay->closeBtn()->imageForState(platform::ControlStateNormal));
    EXPECT_EQ(overlay->closeBtn()->imageForState(platform::ControlStateNormal)->name(),
              "resources.bundle/image/文档的关闭");
    EXPECT_FALSE(overlay->otherBtn()->imageForState(platform::ControlStateNormal));
    // Order matters here: later subviews lie in front, and both buttons overlap the title, so they
    // must come after it to be seen and touched.
    const std::vector<std::shared_ptr<platform::View>> order = {overlay->titleLB(), overlay->closeBtn(),
                                                                overlay->otherBtn()};
    EXPECT_EQ(overlay->subviews(), order);

    orvi::ViewSnapshot shot(*root, "board-edit-overlay");
    EXPECT_TRUE(shot.showsContent(*overlay->closeBtn()));
    EXPECT_TRUE(shot.showsContent(*overlay->titleLB()));
    // The 1-wide left border covers x 50 to 51, so 50.5 is its middle; y 200 keeps clear of the
    // title row, which ends at 70.
    EXPECT_TRUE(near(shot.colorAt({50.5, 200}), Color::rgb255(0xcd, 0x31, 0x31)));
}

TEST_F(EditOverlayTest, ReportsTapsPansAndPinchesThroughItsBlocks) {
    platform::touch::tap(*root, {250, 200});  // no block yet: nothing happens

    std::vector<OVBaseGestureRecognizerView*> tapped;
    // The block stores the address of the view it is given, so the comparison below proves that
    // the overlay passes itself and not merely that something was tapped.
    overlay->setTapBlock([&](OVBaseGestureRecognizerView& v, platform::TapGestureRecognizer& g) {
        tapped.push_back(&v);
        EXPECT_EQ(g.numberOfTapsRequired(), 1);
    });
    std::vector<GestureState> pans, pinches;
    overlay->setPanBlock([&](platform::PanGestureRecognizer& g) { pans.push_back(g.state()); });
    overlay->setPichBlock([&](platform::PinchGestureRecognizer& g) { pinches.push_back(g.state()); });

    platform::touch::tap(*root, {250, 200});
    EXPECT_EQ(tapped, std::vector<OVBaseGestureRecognizerView*>{overlay.get()});

    platform::touch::pan(*root, {200, 200}, {300, 250});
    // Three states are the least a full gesture gives: Began, Changed, Ended. The ASSERT also
    // guards front(), back() and index 1 against a short vector.
    ASSERT_GE(pans.size(), 3u);
    EXPECT_EQ(pans.front(), GestureState::Began);
    EXPECT_EQ(pans[1], GestureState::Changed);
    EXPECT_EQ(pans.back(), GestureState::Ended);

    platform::touch::pinch(*root, {250, 200}, 80, 160);
    ASSERT_GE(pinches.size(), 3u);
    EXPECT_EQ(pinches.front(), GestureState::Began);
    EXPECT_EQ(pinches[1], GestureState::Changed);
    EXPECT_EQ(pinches.back(), GestureState::Ended);
    // Neither the pan nor the pinch counted as a tap; the single entry is still the one from the
    // earlier tap.
    EXPECT_EQ(tapped.size(), 1u);

    // The second button has nothing attached; the close button is the owner's to wire.
    platform::touch::tap(*overlay->otherBtn());
    // The button lies inside the overlay, yet a tap on it must not fall through to the overlay's
    // own tap block.
    EXPECT_EQ(tapped.size(), 1u);
}

// ---- page label ----

TEST_F(BoardViewsTest, PageLabelReadsCurrentSlashTotal) {
    auto page = OVPPTPageView::create({0, 0, 40, 16});
    // The two parts are strings joined as given, so zero pages has no special form and reads 0/0.
    page->setPageCurrent("0", "0");
    EXPECT_EQ(page->text(), "0/0");
    page->setPageCurrent("3", "12");
    EXPECT_EQ(page->text(), "3/12");
    EXPECT_EQ(page->backgroundColor(), Color::rgb255(35, 40, 49, 0.2));
    EXPECT_EQ(page->textColor(), Color::rgb255(0x66, 0x66, 0x66));
    EXPECT_EQ(page->font(), platform::Font::systemFont(9));
    EXPECT_EQ(page->textAlignment(), platform::TextAlignment::Center);
    EXPECT_TRUE(page->clipsToBounds());
    EXPECT_EQ(page->layer().cornerRadius, 6);

    auto host = platform::View::create({0, 0, 60, 30});
    host->setBackgroundColor(Color::white());
    // This centres the label in the 60 by 30 host: 10 + 40 + 10 across and 7 + 16 + 7 down. The
    // white host gives its translucent background a known ground.
    page->setFrame({10, 7, 40, 16});
    host->addSubview(page);
    orvi::ViewSnapshot shot(*host, "board-page-label");
    EXPECT_TRUE(shot.showsContent(*page));
}

// ---- colour and line-width picker ----

class ColourPickerTest : public BoardViewsTest {
protected:
    // The 200 by 90 panel at 20, 20 leaves a margin of 20 on each side of the 240 by 130 root. The
    // block is set here so that a test can also prove that nothing was reported.
    void SetUp() override {
        BoardViewsTest::SetUp();
        root->setBackgroundColor(Color::rgb255(0xee, 0xee, 0xee));
        panel->setFrame({20, 20, 200, 90});
        root->addSubview(panel);
        root->layoutIfNeeded();
        panel->setDidSelect([this](int64_t i) { reports.push_back(i); });
    }
    // The marked colour buttons, as indexes 0–11, and the marked widths, 0–2.
    std::vector<int64_t> markedColours() const {
        // All twelve buttons are scanned instead of stopping at the first mark, so two marks or
        // none are both visible to the caller. Index 8, for example, is in the bottom row at 8 % 6
        // = 2.
        std::vector<int64_t> out;
        for (int64_t i = 0; i < 12; ++i) {
            auto& row = i < 6 ? panel->topView() : panel->bottomView();
            if (row->getBtnIndex(i % 6)->isSelected()) out.push_back(i);
        }
        return out;
    }
    std::vector<int64_t> markedWidths() const {
        std::vector<int64_t> out;
        for (int64_t i = 0; i < 3; ++i)
            if (panel->lineWidthView()->getBtnIndex(i)->isSelected()) out.push_back(i);
        return out;
    }

    std::shared_ptr<platform::View> root = platform::View::create({0, 0, 240, 130});
    std::shared_ptr<OVColorSelectView> panel = OVColorSelectView::create();
    std::vector<int64_t> reports;
};

TEST_F(ColourPickerTest, TapsReportOneIndexAndMoveOnlyTheirOwnMark) {
    panel->selectIndex(1);
    panel->selectWidth(0);
    EXPECT_TRUE(reports.empty());  // marking by the host reports nothing

    // The bottom row continues the numbering of the top one, so its button 2 reports 6 + 2 = 8.
    // The earlier mark at 1 sits in the top row and has to be cleared from there.
    platform::touch::tap(*panel->bottomView()->getBtnIndex(2));
    EXPECT_EQ(reports, std::vector<int64_t>{8});
    EXPECT_EQ(markedColours(), std::vector<int64_t>{8});
    EXPECT_EQ(markedWidths(), std::vector<int64_t>{0});

    // Widths share the one block with the colours and are numbered after them: button 2 reports 12
    // + 2 = 14. A receiver tells the two apart by whether the index is below 12.
    platform::touch::tap(*panel->lineWidthView()->getBtnIndex(2));
    EXPECT_EQ(reports, (std::vector<int64_t>{8, 14}));
    EXPECT_EQ(markedColours(), std::vector<int64_t>{8});
    EXPECT_EQ(markedWidths(), std::vector<int64_t>{2});

    platform::touch::tap(*panel->topView()->getBtnIndex(0));
    EXPECT_EQ(reports, (std::vector<int64_t>{8, 14, 0}));
    EXPECT_EQ(markedColours(), std::vector<int64_t>{0});

    // Without a block the marks still move.
    panel->setDidSelect({});
    platform::touch::tap(*panel->bottomView()->getBtnIndex(5));
    platform::touch::tap(*panel->lineWidthView()->getBtnIndex(1));
    EXPECT_EQ(markedColours(), std::vector<int64_t>{11});
    EXPECT_EQ(markedWidths(), std::vector<int64_t>{1});
    // Still the three reports from before the block was removed.
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(ColourPickerTest, OutOfRangeIndexesLeaveNothingMarked) {
    struct Case {
        // Valid colour indexes run from 0 to 11. Values on both sides of the row boundary (5 and
        // 6) and of the upper end (11 and 12) are tried, and an empty list means that every mark
        // is gone.
        int64_t index;
        std::vector<int64_t> colours;
    } colourCases[] = {{0, {0}}, {5, {5}}, {6, {6}}, {11, {11}}, {12, {}}, {100, {}}, {-1, {}}};
    for (const auto& c : colourCases) {
        SCOPED_TRACE(c.index);
        // Without this earlier mark an ignored index would look the same as one that clears. For
        // 12 the mark is at 2 in the top row, for -1 at 7 in the bottom row.
        panel->selectIndex(c.index < 6 ? 7 : 2);  // a mark in the other row first
        panel->selectIndex(c.index);
        EXPECT_EQ(markedColours(), c.colours);
    }
    struct WidthCase {
        int64_t index;
        std::vector<int64_t> widths;
    } widthCases[] = {{0, {0}}, {2, {2}}, {3, {}}, {-1, {}}};
    for (const auto& c : widthCases) {
        SCOPED_TRACE(c.index);
        // Width 1 is not among the cases, so each of them has to move or clear an existing mark.
        panel->selectWidth(1);
        panel->selectWidth(c.index);
        EXPECT_EQ(markedWidths(), c.widths);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(ColourPickerTest, LayoutImagesAndSnapshot) {
    EXPECT_EQ(panel->backgroundColor(), Color::white());
    EXPECT_EQ(panel->layer().cornerRadius, 15);
    EXPECT_EQ(panel->titleLB()->text(), "画笔粗细选择");
    EXPECT_EQ(panel->titleLB()->frame(), (Rect{16, 6, 84, 17}));
    // The parts fill the height of 90 without gaps: 29 for the title row, 1 for this line, then
    // two colour rows of 30. Across, the title ends at 16 + 84 = 100, where the width buttons
    // begin.
    EXPECT_EQ(panel->line()->frame(), (Rect{0, 29, 200, 1}));
    EXPECT_EQ(panel->line()->backgroundColor(), Color::rgb255(216, 216, 216, 0.3));
    EXPECT_EQ(panel->topView()->frame(), (Rect{10, 30, 180, 30}));
    EXPECT_EQ(panel->bottomView()->frame(), (Rect{10, 60, 180, 30}));
    EXPECT_EQ(panel->lineWidthView()->frame(), (Rect{100, 0, 90, 29}));
    for (int64_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        auto& row = i < 6 ? panel->topView() : panel->bottomView();
        auto button = row->getBtnIndex(i % 6);
        // Six buttons of 30 fill the row's width of 180; button 4 starts at 120.
        expectFrame(button->frame(), {double(i % 6) * 30, 0, 30, 30});
        auto normal = button->imageForState(platform::ControlStateNormal);
        auto marked = button->imageForState(platform::ControlStateSelected);
        ASSERT_TRUE(normal && marked);
        // Image names count from 1 while indexes count from 0, so index 11 uses image 12.
        EXPECT_EQ(normal->name(), fmt::format("resources.bundle/image/颜色{}", i + 1));
        EXPECT_EQ(marked->name(), fmt::format("resources.bundle/image/颜色{}-选中", i + 1));
    }
    const double sizes[] = {6, 8, 10};
    for (int64_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto button = panel->lineWidthView()->getBtnIndex(i);
        expectFrame(button->frame(), {double(i) * 30, 0, 30, 29});
        auto normal = button->imageForState(platform::ControlStateNormal);
        auto marked = button->imageForState(platform::ControlStateSelected);
        ASSERT_TRUE(normal && marked);
        EXPECT_EQ(normal->size(), (platform::Size{sizes[i], sizes[i]}));
        EXPECT_EQ(marked->size(), (platform::Size{sizes[i], sizes[i]}));
        // The middle is taken from the pixel width, not from size(), because an image may hold
        // more than one pixel per point.
        const int mid = normal->pixelWidth() / 2;
        EXPECT_TRUE(near(normal->pixelAt(mid, mid), Color::rgb255(0x33, 0x33, 0x33)));
        EXPECT_TRUE(near(marked->pixelAt(mid, mid), Color::rgb255(0xF3, 0x56, 0x14)));
        EXPECT_EQ(normal->pixelAt(0, 0).a, 0);  // a circle: the corners are clear
    }

    // One colour and one width are marked before drawing, so the snapshot holds both marked and
    // unmarked buttons.
    panel->selectIndex(3);
    panel->selectWidth(1);
    orvi::ViewSnapshot shot(*root, "board-colour-picker");
    for (int64_t i = 0; i < 12; ++i) {
        auto& row = i < 6 ? panel->topView() : panel->bottomView();
        EXPECT_TRUE(shot.showsContent(*row->getBtnIndex(i % 6))) << "colour " << i;
    }
    for (int64_t i = 0; i < 3; ++i)
        EXPECT_TRUE(shot.showsContent(*panel->lineWidthView()->getBtnIndex(i))) << "width " << i;
    // The marked colour shows its ring; the others do not.
    auto ringAt = [&](int64_t i) {
        // The point is half way across the 30-wide button and 2.5 below its top edge. It is
        // converted to root coordinates because the snapshot was taken of the root.
        auto b = panel->topView()->getBtnIndex(i);
        return shot.colorAt(b->convertPointTo({15, 2.5}, root.get()));
    };
    EXPECT_TRUE(near(ringAt(3), Color::rgb255(0xF3, 0x56, 0x14)));
    EXPECT_FALSE(near(ringAt(2), Color::rgb255(0xF3, 0x56, 0x14)));
}

}  // namespace
