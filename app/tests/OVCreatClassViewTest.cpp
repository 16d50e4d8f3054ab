// The class form rows: where text starts, the time rows' screen-wide button and untypable value
// fields, the switch caption row.
#include "app/rooms/OVCreatClassView.h"

#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Checks the class form rows by their frames and by taps. The first test calls the rectangle
// methods directly and lays rows out without a window. The second needs a key window, because it
// sends taps by window position, and repeats for two screen widths, because the time rows' button
// takes its width from the screen and not from the row.
TEST(OVCreatClassView, TextRectanglesStartFifteenIn) {
    auto field = OVCreatTextFieldView::create();
    const platform::Rect bounds{{0, 0}, {200, 44}};
    const platform::Rect inset{{15, 0}, {185, 44}};
    EXPECT_EQ(field->textRectForBounds(bounds), inset);
    EXPECT_EQ(field->placeholderRectForBounds(bounds), inset);
    EXPECT_EQ(field->editingRectForBounds(bounds), inset);
    EXPECT_EQ(field->rightViewRectForBounds(bounds), (platform::Rect{{156, 0}, {44, 44}}));

    auto row = OVCreatClassView::create();
    row->setFrame({{0, 0}, {355, 44}});
    row->layoutIfNeeded();
    EXPECT_EQ(row->leftL()->frame(), (platform::Rect{{10, 0}, {100, 44}}));
    EXPECT_EQ(row->rightField()->frame(), (platform::Rect{{110, 0}, {235, 44}}));

    auto caption = OVTextFieldCreatClassImage::create();
    caption->setFieldImageStyle(0);
    caption->setFrame({{0, 0}, {355, 44}});
    EXPECT_EQ(caption->leftViewRectForBounds({}), (platform::Rect{{10, 0}, {0, 44}}));
    EXPECT_EQ(caption->layer().cornerRadius, 3);
}

TEST(OVCreatClassView, TimeRowsOnEachScreenWidth) {
    for (double width : {375.0, 768.0}) {
        // The screen is sized before the rows are created, so nothing they read from it is left
        // over from the previous width.
        platform::Screen::main().setPortraitSize({width, width == 375 ? 812.0 : 1024.0}, 2);
        auto window = platform::Window::create();
        window->makeKeyAndVisible();
        auto start = OVCreatClassTimeVIew::create();
        auto length = OVCreatClassTimeLongView::create();
        start->setFrame({{10, 100}, {width - 20, 44}});
        length->setFrame({{10, 154}, {width - 20, 44}});
        window->addSubview(start);
        window->addSubview(length);
        window->layoutIfNeeded();
        for (auto* row : {static_cast<OVCreatClassTimeLongView*>(start.get()), length.get()}) {
            EXPECT_EQ(row->btn()->frame().width(), width);
            EXPECT_EQ(row->btn()->frame().height(), 40);
            // In row coordinates the button is as wide as the screen but ends at width - 30, so it
            // starts at -30. At 375 it spans -30 to 345 in a row 355 wide.
            EXPECT_NEAR(row->btn()->frame().maxX(), width - 30, 0.01);
            EXPECT_EQ(row->btn()->imageEdgeInsets().left, width - 40);
            EXPECT_NEAR(row->rightField()->frame().maxX(), width - 50, 0.01);
            EXPECT_FALSE(row->rightField()->typeText("12")) << "the value field takes no typing";
            EXPECT_EQ(row->rightField()->text(), "");
        }
        EXPECT_EQ(start->btn()->imageEdgeInsets().right, -20);
        EXPECT_EQ(length->btn()->imageEdgeInsets().right, -10);

        // Without a block or a target, taps do nothing; with one, one run per tap.
        platform::touch::tap(*start->btn());
        platform::touch::tap(*length->btn());
        int runs = 0;
        start->setBtnBlock([&] { ++runs; });
        // Row x is window x less 10, so the two taps land at 10 and width - 40. Both are inside
        // the button, near its two ends, which proves that nearly the whole row reacts.
        platform::touch::tap(*window, {20, 122});
        platform::touch::tap(*window, {width - 30, 122});
        EXPECT_EQ(runs, 2);
    }
}

}  // namespace
}  // namespace orvi::test
