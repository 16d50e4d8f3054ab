// Small buttons and labels: the image-over-title button, the vertically aligned label, the
// selector row and the capsule segmented control.
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "ui/controls/OVLabel.h"
#include "ui/controls/OVSegmentedControl.h"
#include "ui/controls/OVSelectBtnView.h"
#include "ui/controls/OVUpButton.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::Color;
using platform::Rect;

// Checks four small controls by their frames and colours and, for the label and the capsule, by
// rendered pixels as well. Each test builds its own control without a window and lays it out or
// renders it directly. Taps go through the touch simulator or tapSegment, and callbacks write into
// local variables that the test then compares. The selector row needs the closest reading, since
// its starting index and its visible selection do not agree.
TEST(UpButton, ImageOverTitle) {
    int taps = 0;
    auto button =
        OVUpButton::create({{0, 0}, {80, 90}}, "微信", platform::Image::filled(Color::green(), {40, 40}),
                           [&](platform::Control&) { ++taps; });
    button->layoutIfNeeded();
    // The 40-point image is centred in the 80-point width, (80 − 40) / 2 = 20, and sits 2 points
    // below the top.
    EXPECT_EQ(button->imageView()->frame(), (Rect{{20, 2}, {40, 40}}));
    EXPECT_EQ(button->titleLabel()->frame().origin, (platform::Point{0, 55}));
    EXPECT_EQ(button->titleLabel()->frame().width(), 80);
    EXPECT_EQ(button->currentTitleColor(), Extend::colorWithHexString("333333"));
    EXPECT_EQ(button->titleColorForState(platform::ControlStateHighlighted), Color::lightGray());
    EXPECT_EQ(button->titleLabel()->font(), platform::Font::systemFont(15));
    platform::touch::tap(*button);
    EXPECT_EQ(taps, 1);
}

TEST(VerticalLabel, PlacesOneLineAtTopMiddleOrBottom) {
    auto label = OVLabel::create({{0, 0}, {100, 100}});
    // 1 is the middle, and a new label starts with it.
    EXPECT_EQ(label->verticalAlignment(), 1);
    label->setFont(platform::Font::systemFont(50.0 / 3));  // one 20-point line
    label->setText("AAAA");
    label->setTextColor(Color::black());
    label->setBackgroundColor(Color::white());
    // Alignment, text y, and a pixel row inside that line that must show ink.
    const std::vector<std::tuple<int32_t, double, int>> cases = {
        {0, 0, 10}, {1, 40, 50}, {2, 80, 90}, {7, 40, 50}};
    for (auto [alignment, y, inkRow] : cases) {
        SCOPED_TRACE(alignment);
        label->setVerticalAlignment(alignment);
        EXPECT_EQ(label->textRectForBounds(label->bounds(), label->numberOfLines()).y(), y);
        // At scale 1 a pixel row equals a point row, so py can be compared with y directly.
        auto img = platform::renderView(*label, 1);
        bool inked = false, strayInk = false;
        for (int py = 0; py < 100; ++py)
            for (int px = 0; px < 100; ++px) {
                bool ink = img->pixelAt(px, py) != Color::white();
                if (ink && py == inkRow) inked = true;
                // One pixel of slack on each side allows for soft glyph edges: for y = 40, ink is
                // accepted in rows 39 to 61.
                if (ink && (py < y - 1 || py > y + 21)) strayInk = true;
            }
        EXPECT_TRUE(inked);
        EXPECT_FALSE(strayInk);
    }
}

TEST(SelectorRow, FirstTapTableAndToggling) {
    const Color blue = Extend::colorWithHexString("3691e3");
    // The row's callback holds a reference to the caller's vector, so that vector has to be
    // declared before the row and outlive it.
    auto makeRow = [](std::vector<int64_t>& reports) {
        return OVSelectBtnView::create({{0, 0}, {300, 33}}, [&reports](int64_t i) { reports.push_back(i); },
                                       {"日", "周", "月"});
    };
    // The first tap on each button of a fresh row: index 0 clears (−1), any other selects.
    const std::vector<std::pair<size_t, int64_t>> firstTaps = {{0, -1}, {1, 1}, {2, 2}};
    for (auto [button, reported] : firstTaps) {
        SCOPED_TRACE(button);
        std::vector<int64_t> reports;
        auto row = makeRow(reports);
        row->layoutIfNeeded();
        // The index starts at 0 although no button is selected. A first tap on button 0 therefore
        // counts as tapping the current one again and clears it to -1.
        EXPECT_EQ(row->currentIndex(), 0);
        for (auto& b : row->btnArr()) EXPECT_FALSE(b->isSelected());
        platform::touch::tap(*row->btnArr()[button]);
        EXPECT_EQ(reports, (std::vector<int64_t>{reported}));
        for (auto& b : row->btnArr()) {
            // A report of -1 matches no tag, so after clearing, every button is expected to be
            // unselected with a clear background.
            bool chosen = b->tag() == reported;
            EXPECT_EQ(b->isSelected(), chosen);
            EXPECT_EQ(b->backgroundColor(), chosen ? Color::white() : Color::clear());
        }
    }

    std::vector<int64_t> reports;
    auto row = makeRow(reports);
    row->layoutIfNeeded();
    EXPECT_EQ(row->btnArr()[1]->frame(), (Rect{{100, 0}, {100, 33}}));
    // Half the height of 33, which makes the ends round.
    EXPECT_EQ(row->layer().cornerRadius, 16.5);
    EXPECT_EQ(row->layer().borderWidth, 0.5);
    platform::touch::tap(*row->btnArr()[2]);
    EXPECT_EQ(row->btnArr()[2]->currentTitleColor(), blue);
    platform::touch::tap(*row->btnArr()[2]);  // the selected one again: cleared
    platform::touch::tap(*row->btnArr()[1]);
    // The index goes 0 → 2 on the first tap, 2 → -1 on the repeat, and -1 → 1 on the last.
    EXPECT_EQ(reports, (std::vector<int64_t>{2, -1, 1}));
    row->clearSelect();
    EXPECT_EQ(row->currentIndex(), -1);
    EXPECT_EQ(reports.size(), 3u);  // the program's own changes report nothing
}

TEST(CapsuleSegmentedControl, LookAndRadius) {
    auto control = OVSegmentedControl::create({"讲师", "学员"});
    const Color blue = Extend::colorWithHexString("3691e3");
    // The control has a width of its own from create, before any frame is set.
    EXPECT_GT(control->frame().width(), 0);
    control->setFrame({{0, 0}, {200, 36}});
    control->layoutIfNeeded();
    // Half of the new height of 36, read after the layout pass that follows the frame change.
    EXPECT_EQ(control->layer().cornerRadius, 18);
    EXPECT_EQ(control->backgroundColor(), blue);
    EXPECT_EQ(control->layer().borderColor, Color::white().withAlpha(0.5));
    EXPECT_EQ(control->titleTextAttributes(platform::ControlStateNormal).foregroundColor, Color::white());
    EXPECT_EQ(control->titleTextAttributes(platform::ControlStateSelected).foregroundColor, blue);
    EXPECT_EQ(control->titleTextAttributes(platform::ControlStateSelected).font,
              platform::Font::systemFont(18));
    control->tapSegment(1);
    // Each segment is 200 / 2 = 100 wide. The indicator keeps 1 point free on every side, so in
    // the second segment it starts at 101 and measures 98 × 34.
    EXPECT_EQ(control->indicatorFrame(), (Rect{{101, 1}, {98, 34}}));
    auto img = platform::renderView(*control, 1);
    EXPECT_EQ(img->pixelAt(110, 6), Color::white());  // the indicator
    // This point is in the unselected half, where the control's own background shows.
    EXPECT_EQ(img->pixelAt(20, 18), blue);
}

}  // namespace
