// The segmented control's sliding indicator and the label's overridable text placement.
#include "platform/ui/Label.h"
#include "platform/ui/Render.h"
#include "platform/ui/SegmentedControl.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Three segments share 300 points, 100 each, and the indicator fills the chosen one less the
// border on every side. For index 2 that is x = 200 + 2, width 100 − 4 = 96 and height 40 − 4 =
// 36.
TEST(SegmentIndicatorTest, FollowsTheChoiceInsideTheBorder) {
    auto seg = SegmentedControl::create({"一", "二", "三"});
    seg->setFrame({{0, 0}, {300, 40}});
    EXPECT_TRUE(seg->indicatorFrame().isEmpty());  // nothing chosen yet

    seg->layer().borderWidth = 2;
    seg->layer().cornerRadius = 20;
    seg->setSelectedSegmentTintColor(Color::green());
    // A clear indicator border leaves plain tint at the pixels read below.
    seg->setIndicatorBorderColor(Color::clear());
    seg->tapSegment(2);
    EXPECT_EQ(seg->indicatorFrame(), (Rect{{202, 2}, {96, 36}}));
    seg->setSelectedSegmentIndex(0);
    EXPECT_EQ(seg->indicatorFrame(), (Rect{{2, 2}, {96, 36}}));
    seg->setSelectedSegmentIndex(SegmentedControl::kNoSegment);
    EXPECT_TRUE(seg->indicatorFrame().isEmpty());

    // Drawn under the chosen title, with the title on top of it.
    seg->setSelectedSegmentIndex(1);
    seg->setTitleTextAttributes({.font = Font::systemFont(30), .foregroundColor = Color::black()},
                                ControlStateSelected);
    auto img = renderView(*seg, 1);
    // x = 110 lies in the chosen middle segment, left of its centred title, and x = 50 in the
    // first one, which must not be tinted.
    EXPECT_EQ(img->pixelAt(110, 8), Color::green());
    EXPECT_NE(img->pixelAt(50, 8), Color::green());
    bool titleShows = false;
    // The shape of the glyph depends on the font, so the middle of the segment is searched for one
    // pixel that is not the tint.
    for (int x = 135; x < 165 && !titleShows; ++x)
        for (int y = 8; y < 32 && !titleShows; ++y) titleShows = img->pixelAt(x, y) != Color::green();
    EXPECT_TRUE(titleShows);
}

// A label that puts its text at the bottom through the placement step.
class BottomLabel : public Label {
public:
    // The base class measures the text and only the origin moves: a 20-point line in bounds 100
    // high ends up at y = 80.
    Rect textRectForBounds(const Rect& bounds, int lines) const override {
        Rect r = Label::textRectForBounds(bounds, lines);
        r.origin.y = bounds.maxY() - r.height();
        return r;
    }
    // The base class draws in the rectangle it is given, so the moved one must be passed on here
    // for the placement to show.
    void drawTextInRect(Canvas& canvas, const Rect& rect) const override {
        Label::drawTextInRect(canvas, textRectForBounds(rect, numberOfLines()));
    }
};

TEST(LabelStepsTest, DrawingGoesThroughTheReplaceableSteps) {
    auto plain = Label::create({{0, 0}, {100, 100}});
    plain->setText("AAAA");
    plain->setFont(Font::systemFont(50.0 / 3));  // one 20-point line
    EXPECT_EQ(plain->textRectForBounds(plain->bounds(), 1), (Rect{{0, 0}, {100, 20}}));
    EXPECT_EQ(plain->textRectForBounds(Rect{{5, 5}, {100, 10}}, 1),
              (Rect{{5, 5}, {100, 10}}));  // never higher
    plain->setText("");
    EXPECT_EQ(plain->textRectForBounds(plain->bounds(), 1).height(), 0);

    auto bottom = std::make_shared<BottomLabel>();
    bottom->setFrame({{0, 0}, {100, 100}});
    bottom->setBackgroundColor(Color::white());
    bottom->setTextColor(Color::black());
    bottom->setFont(Font::systemFont(50.0 / 3));
    bottom->setText("AAAA");
    auto img = renderView(*bottom, 1);
    // The image is captured by reference, so the later call looks at the second rendering.
    auto inked = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 100; ++x)
                if (img->pixelAt(x, y) != Color::white()) return true;
        return false;
    };
    // The line begins at row 80; the two rows above it are left out as a margin.
    EXPECT_FALSE(inked(0, 78));
    EXPECT_TRUE(inked(80, 100));

    // A label given no width (a text field's hidden side label) shows nothing.
    bottom->setFrame({{0, 0}, {0, 100}});
    // The white host gives the label without width a surface to be rendered on, and inked() counts
    // whatever is not white.
    auto host = View::create({{0, 0}, {100, 100}});
    host->setBackgroundColor(Color::white());
    host->addSubview(bottom);
    img = renderView(*host, 1);
    EXPECT_FALSE(inked(0, 100));
}

}  // namespace
