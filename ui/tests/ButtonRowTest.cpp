// The button row and the pop-ups built on it: the tool pop-up and the QR-code pop-up.
#include "foundation/tests/ImageAssets.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "ui/popups/OVBtnArrView.h"
#include "ui/popups/OVCodePopView.h"
#include "ui/popups/OVPopToolView.h"

#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

using platform::Color;
using platform::Image;
using platform::Rect;

// Flattens the row's selected flags into button order, so that one comparison shows both which
// button is lit and that the others are not: {false, true, false} means index 1 alone.
std::vector<bool> chosen(const OVBtnArrView& row) {
    std::vector<bool> out;
    for (auto& b : row.btnArr()) out.push_back(b->isSelected());
    return out;
}

// One flat colour over 10 by 10 points, so pixelAt(0, 0) is enough to tell which picture a button
// is holding.
std::shared_ptr<Image> dot(const Color& c) {
    return Image::filled(c, {10, 10});
}

TEST(ButtonRow, SelectionIsTheOwnersAndIndexesAreChecked) {
    // The button's address is kept beside the index, so the test can check that the callback
    // received the very object stored in btnArr() and not merely a button with the right number.
    std::vector<std::pair<int64_t, OVButton*>> taps;
    auto row = OVBtnArrView::initWithSelectImageTrue(
        {dot(Color::red()), dot(Color::red()), dot(Color::red())},
        std::vector<std::shared_ptr<Image>>{dot(Color::gray()), dot(Color::gray()), dot(Color::gray())}, 0,
        [&](int64_t i, OVButton& b) {
            taps.push_back({i, &b});
        });
    // The button frames are read only after a layout pass. Three buttons share 300 points, 100
    // each, so the third starts at x = 200.
    row->setFrame({{0, 0}, {300, 40}});
    row->layoutIfNeeded();
    EXPECT_EQ(row->btnArr()[2]->frame(), (Rect{{200, 0}, {100, 40}}));
    // A new row reports index 0 although no button is selected. The index alone therefore does not
    // say that a button is lit; selectIndex has to be called for that.
    EXPECT_EQ(row->getCurrentIndex(), 0);
    EXPECT_EQ(chosen(*row), (std::vector<bool>{false, false, false}));
    // The first list supplies the selected images and the second the normal ones, so an untouched
    // button shows gray and holds red in reserve.
    EXPECT_EQ(row->btnArr()[0]->imageForState(platform::ControlStateSelected)->pixelAt(0, 0), Color::red());
    EXPECT_EQ(row->btnArr()[0]->currentImage()->pixelAt(0, 0), Color::gray());

    row->selectIndex(1);
    EXPECT_EQ(chosen(*row), (std::vector<bool>{false, true, false}));
    // selectIndex keeps an index past the end as it was given. With three buttons, 5 matches none
    // of 0 to 2, so the earlier selection is cleared and no other is made.
    row->selectIndex(5);
    EXPECT_EQ(row->getCurrentIndex(), 5);
    EXPECT_EQ(chosen(*row), (std::vector<bool>{false, false, false}));

    // Unlike selectIndex, getBtnIndex answers out-of-range values with null. The values stand just
    // below the range, at the button count, and at the lowest integer.
    for (int64_t bad : {int64_t{-1}, int64_t{3}, INT64_MIN}) EXPECT_FALSE(row->getBtnIndex(bad)) << bad;
    EXPECT_EQ(row->getBtnIndex(2), row->btnArr()[2]);

    // Button 0 is selected before button 2 is tapped, so a row that moved its own selection would
    // be caught. An owner that wants the tapped button lit has to call selectIndex itself.
    row->selectIndex(0);
    platform::touch::tap(*row->btnArr()[2]);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].first, 2);
    EXPECT_EQ(taps[0].second, row->btnArr()[2].get());
    EXPECT_EQ(chosen(*row), (std::vector<bool>{true, false, false}));  // the tap changed nothing
}

TEST(ButtonRow, ListsOfOddShapes) {
    // A second list shorter than the first: the missing normal images are empty.
    auto shorter =
        OVBtnArrView::initWithSelectImageTrue({dot(Color::red()), dot(Color::red())},
                                              std::vector<std::shared_ptr<Image>>{dot(Color::gray())}, 0, {});
    // The first list fixes the number of buttons: two selected images and one normal image still
    // make two buttons.
    ASSERT_EQ(shorter->btnArr().size(), 2u);
    EXPECT_FALSE(shorter->btnArr()[1]->imageForState(platform::ControlStateNormal));
    EXPECT_TRUE(shorter->btnArr()[1]->imageForState(platform::ControlStateSelected));

    // Without a second list the first gives the normal images.
    auto single = OVBtnArrView::initWithSelectImageTrue({dot(Color::red())}, std::nullopt, 0, {});
    EXPECT_EQ(single->btnArr()[0]->currentImage()->pixelAt(0, 0), Color::red());
    // One button: only its own top and height are constrained, no distribution.
    std::set<platform::LayoutAttribute> attributes;
    // The row's constraints are narrowed to those whose first item is the only button. The set
    // drops repeats, so this checks which attributes occur, not how often.
    for (auto& c : single->constraints())
        if (c->firstItem() == single->btnArr()[0].get()) attributes.insert(c->firstAttribute());
    EXPECT_EQ(attributes, (std::set<platform::LayoutAttribute>{platform::LayoutAttribute::Top,
                                                               platform::LayoutAttribute::Height}));

    // With no names there are no buttons to index, so even 0 is out of range: selecting it has to
    // pass without harm and looking it up gives null.
    auto empty = OVBtnArrView::initWithNames({}, Color::white(), Color::red(), 0, {});
    EXPECT_TRUE(empty->btnArr().empty());
    EXPECT_TRUE(empty->subviews().empty());
    empty->selectIndex(0);
    EXPECT_FALSE(empty->getBtnIndex(0));
}

TEST(ButtonRow, TitleColumn) {
    auto column = OVBtnArrView::initWithNames({"细", "中", "粗"}, Color::white(),
                                              Extend::colorWithHexString("cd3131"), 1, {});
    // The argument 1 stacks the buttons, where 0 in the first test sets them side by side. A
    // height of 90 shared by three gives 30 each, so the middle one starts at y = 30.
    column->setFrame({{0, 0}, {60, 90}});
    column->layoutIfNeeded();
    EXPECT_EQ(column->btnArr()[1]->frame(), (Rect{{0, 30}, {60, 30}}));
    column->selectIndex(2);
    EXPECT_EQ(column->btnArr()[2]->currentTitleColor(), Extend::colorWithHexString("cd3131"));
    EXPECT_EQ(column->btnArr()[1]->currentTitleColor(), Color::white());
    EXPECT_EQ(column->btnArr()[1]->titleLabel()->font(), platform::Font::systemFont(15));
    EXPECT_EQ(column->backgroundColor(), Color::clear());
}

TEST(ButtonRow, ImagesByNameFromTheirOwnPlaces) {
    // Each picture is registered under one path only, and both classes below are given the same
    // two names. Opposite results show that the two classes look in different places. A name that
    // is not found still gets its button, just without an image.
    orvi::ImageAssets assets({{"分享", Color::blue()}, {"resources.bundle/image/star", Color::yellow()}});
    auto library = OVBtnArrView::initWithSelectImage({"star", "分享"}, std::nullopt, 0, {});
    EXPECT_EQ(library->btnArr()[0]->currentImage()->pixelAt(0, 0), Color::yellow());
    EXPECT_FALSE(library->btnArr()[1]->currentImage());  // not in the library's bundle
    auto app = OVPopToolBtnArrView::initWithSelectImage({"star", "分享"}, std::nullopt, 0, {});
    EXPECT_FALSE(app->btnArr()[0]->currentImage());
    EXPECT_EQ(app->btnArr()[1]->currentImage()->pixelAt(0, 0), Color::blue());
}

// The images are registered before a test body builds its pop-up. The clock is virtual, so
// advance() runs a closing animation to its end without real waiting.
class ToolPopupTest : public orvi::loopback::VirtualClockTest {
protected:
    orvi::ImageAssets assets_{{{"分享", Color::blue()},
                               {"编辑", Color::green()},
                               {"删除", Color::red()},
                               {"二维码-弹窗", Color::black(), {300, 300}}}};
    std::shared_ptr<platform::Window> window_ = [] {
        auto w = platform::Window::create();
        w->makeKeyAndVisible();
        return w;
    }();
};

TEST_F(ToolPopupTest, ToolsCoverTheCellAndATapReportsAndCloses) {
    // The cell stands at y = 200, yet the pop-up's frame is expected at the origin, because a
    // frame is given in its parent's coordinates: the pop-up fills the cell.
    auto cell = platform::View::create({{0, 200}, {375, 90}});
    window_->addSubview(cell);
    auto pop = OVPopToolView::create({}, {"分享", "编辑", "删除"}, std::nullopt);
    std::vector<int64_t> picked;
    pop->setDidSelectBlock([&](int64_t i) { picked.push_back(i); });
    pop->showInView(cell);
    window_->layoutIfNeeded();
    EXPECT_EQ(pop->frame(), (Rect{{0, 0}, {375, 90}}));
    EXPECT_FALSE(pop->tap());  // a tap beside the tools does not close it
    auto& tools = pop->arrBtn()->btnArr();
    ASSERT_EQ(tools.size(), 3u);
    // The cell's 375 points divided by three tools give 125 each, so the tools start at 0, 125 and
    // 250.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(tools[i]->frame(), (Rect{{125.0 * i, 0}, {125, 90}}));

    platform::touch::tap(*tools[1]);
    EXPECT_EQ(picked, (std::vector<int64_t>{1}));
    advance(1);
    EXPECT_FALSE(pop->superview());

    // Without a block a tool still closes the pop-up.
    auto silent = OVPopToolView::create({}, {"分享"}, std::nullopt);
    silent->showInView(cell);
    window_->layoutIfNeeded();
    platform::touch::tap(*silent->arrBtn()->btnArr()[0]);
    advance(1);
    EXPECT_FALSE(silent->superview());
}

TEST_F(ToolPopupTest, CodePopupCentresItsPictureAndClosesOnAnyTap) {
    auto pop = OVCodePopView::create();
    pop->showInView(window_);
    window_->layoutIfNeeded();
    // Centring a 300-point picture in a 375 by 812 window leaves (375 - 300) / 2 = 37.5 at the
    // side and (812 - 300) / 2 = 256 above.
    EXPECT_EQ(pop->frame(), window_->bounds());
    EXPECT_EQ(pop->codeImageView()->frame(), (Rect{{37.5, 256}, {300, 300}}));
    EXPECT_TRUE(pop->codeImageView()->image());
    EXPECT_EQ(pop->hasAnimation(), OVPopShadowView::kAnimationScale);
    // Read before the clock is advanced, while the opening animation is still attached.
    EXPECT_FALSE(platform::attachedAnimations(pop->layer()).empty());  // grows in

    // The tap lands on the picture itself, so the picture must not swallow the touch that closes
    // the pop-up.
    platform::touch::tap(*pop->codeImageView());
    advance(1);
    EXPECT_FALSE(pop->superview());
}

}  // namespace
