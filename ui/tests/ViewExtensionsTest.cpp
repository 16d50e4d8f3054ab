// View extensions: ancestors, edge lines, dragging, ringed circles, block recognisers, image and
// title placement, frame accessors; rendered to PNG for a look.
#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"
#include "ui/extensions/UIButton+Cache.h"
#include "ui/extensions/UIButton+ImageTitleSpacing.h"
#include "ui/extensions/UIGestureRecognizer+Block.h"
#include "ui/extensions/UIView+AddLine.h"
#include "ui/extensions/UIView+CircleImage.h"
#include "ui/extensions/UIView+Frame.h"
#include "ui/extensions/UIView+PanGesture.h"

#include <gtest/gtest.h>

namespace {

using orvi::loopback::runUntil;
using platform::Color;
using platform::Rect;

// The search starts at the superview and goes up, so the view itself is no candidate: `leaf` is a
// View too, yet the answer is `middle`. Asking for a ScrollView passes over `middle` and reaches
// `scroll`. The result is empty both when no ancestor has the type, as with TableView, and when
// there is no superview, as with `root`.
TEST(AddLine, ParentViewWithType) {
    auto root = platform::View::create({{0, 0}, {300, 300}});
    auto scroll = platform::ScrollView::create(Rect{{0, 0}, {300, 300}});
    auto middle = platform::View::create({{0, 0}, {100, 100}});
    auto leaf = platform::View::create({{0, 0}, {10, 10}});
    root->addSubview(scroll);
    scroll->addSubview(middle);
    middle->addSubview(leaf);
    EXPECT_EQ(AddLine::parentViewWithType<platform::View>(*leaf), middle);  // the superview's own class
    EXPECT_EQ(AddLine::parentViewWithType<platform::ScrollView>(*leaf), scroll);
    EXPECT_FALSE(AddLine::parentViewWithType<platform::TableView>(*leaf));
    EXPECT_FALSE(AddLine::parentViewWithType<platform::View>(*root));
}

// The bottom line sits at the cell's height minus its own thickness: 44 - 0.5 = 43.5, then 60 -
// 0.5 = 59.5 after the resize. The first frames are read with no layout pass in between, so the
// add calls must return lines that are already placed.
TEST(AddLine, EdgeLinesFollowAResize) {
    auto cell = platform::View::create({{0, 0}, {320, 44}});
    auto bottom = AddLine::addBottomLineWithColor(*cell, Extend::colorWithHexString("e5e5e5"), 0.5);
    auto top = AddLine::addTopLineWithColor(*cell, Color::red(), 1);
    EXPECT_EQ(bottom->frame(), (Rect{{0, 43.5}, {320, 0.5}}));
    EXPECT_EQ(top->frame(), (Rect{{0, 0}, {320, 1}}));
    EXPECT_EQ(bottom->backgroundColor(), Color::rgb255(0xe5, 0xe5, 0xe5));
    cell->setFrame({{0, 0}, {375, 60}});
    // The lines take the new width and height in a layout pass, so it has to run before their
    // frames are read again.
    cell->layoutIfNeeded();
    EXPECT_EQ(bottom->frame(), (Rect{{0, 59.5}, {375, 0.5}}));
    EXPECT_EQ(top->frame(), (Rect{{0, 0}, {375, 1}}));
}

// The expected frames follow from the constraints. The avatar is centred at x = (80 - 50) / 2 = 15
// with its top at 8. The label starts 6 below the avatar's bottom edge, at 8 + 50 + 6 = 64, and
// spans the cell's 80 points.
TEST(AddLine, RoundImageAndLabelPlacedByTheirBlocks) {
    auto cell = platform::View::create({{0, 0}, {80, 100}});
    auto avatar = AddLine::addRoundImageViewWithCornerRadius(*cell, 25, [&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{50, 50});
        make.centerX().equalTo(cell);
        make.top().equalTo(cell).offset(8);
    });
    // The label's block refers to `avatar`, so the avatar has to be made and added to the cell
    // first.
    auto name =
        AddLine::addLabelWithFont(*cell, platform::Font::systemFont(12), Color::darkGray(), "张老师", 1,
                                  [&](platform::ConstraintMaker& make) {
                                      make.left().right().equalTo(cell);
                                      make.top().equalTo(avatar, platform::LayoutAttribute::Bottom).offset(6);
                                      make.height().equalTo(16);
                                  });
    cell->layoutIfNeeded();
    EXPECT_EQ(avatar->frame(), (Rect{{15, 8}, {50, 50}}));
    EXPECT_DOUBLE_EQ(avatar->layer().cornerRadius, 25);
    EXPECT_TRUE(avatar->clipsToBounds());
    EXPECT_EQ(name->frame(), (Rect{{0, 64}, {80, 16}}));
    EXPECT_EQ(name->textAlignment(), platform::TextAlignment::Center);
    EXPECT_EQ(name->text(), "张老师");
}

// A 300 × 500 view at the window's origin with draggable subviews.
class Dragging : public ::testing::Test {
protected:
    // The board lies at the window's origin, so the tests can give touch points and tile frames in
    // the same numbers.
    void SetUp() override {
        window->makeKeyAndVisible();
        window->addSubview(board);
    }
    std::shared_ptr<platform::View> tile(Rect frame) {
        auto v = platform::View::create(frame);
        board->addSubview(v);
        return v;
    }
    std::shared_ptr<platform::Window> window = platform::Window::create();
    std::shared_ptr<platform::View> board = platform::View::create({{0, 0}, {300, 500}});
};

// Each row drags a fresh 40 × 40 tile and checks where its centre ends. The centre stays half a
// tile inside the 300 × 500 board: a finger ending at (10, 10) leaves it at (20, 20), and one
// ending at (295, 495) leaves it at (280, 480).
TEST_F(Dragging, Table) {
    // `from` and `to` are the finger's first and last points, `steps` is the number of moves
    // between them, and `centre` is where the tile must end.
    struct Row {
        const char* name;
        Rect start;
        platform::Point from, to;
        int steps;
        platform::Point centre;
    };
    // In the last row the single step takes the finger from (110, 110) straight to (250, 400),
    // outside the tile's 100 to 140 square, so the tile is expected to stay. The ten small steps
    // of the first two rows keep the finger over the tile as it follows.
    const Row rows[] = {
        {"to the top-left corner", {{0, 0}, {40, 40}}, {30, 30}, {10, 10}, 10, {20, 20}},
        {"to the bottom-right corner", {{250, 450}, {40, 40}}, {270, 470}, {295, 495}, 10, {280, 480}},
        {"a finger off the view moves none", {{100, 100}, {40, 40}}, {10, 10}, {60, 10}, 10, {120, 120}},
        {"a fast move leaves it behind", {{100, 100}, {40, 40}}, {110, 110}, {250, 400}, 1, {120, 120}},
    };
    for (const auto& row : rows) {
        auto v = tile(row.start);
        // The board keeps its list of draggable views between calls, and adding appends to it.
        // Emptying it here keeps the tiles of earlier rows out of this row's drag.
        PanGesture::setSubViewArray(*board, {});
        PanGesture::addPanGestureForSubViews(*board, {v});
        platform::touch::pan(*window, row.from, row.to, row.steps);
        EXPECT_EQ(v->center(), row.centre) << row.name;
        v->removeFromSuperview();
    }
    // Emptying the list of views does not take recognisers off the board, so the four rows leave
    // four.
    EXPECT_EQ(board->gestureRecognizers().size(), 4u);  // every call adds one
}

// The tiles overlap from 10 to 40 on both axes, so a finger put down at (30, 30) touches both.
// Only `b`, added last, may move, and its centre ends on the finger's last point. The two calls
// also show that a second call extends the list and does not replace it.
TEST_F(Dragging, TheLaterViewWins) {
    auto a = tile({{0, 0}, {40, 40}});
    auto b = tile({{10, 10}, {40, 40}});
    PanGesture::addPanGestureForSubViews(*board, {a});
    PanGesture::addPanGestureForSubViews(*board, {b});
    ASSERT_EQ(PanGesture::subViewArray(*board)->size(), 2u);
    platform::touch::pan(*window, {30, 30}, {100, 100});
    EXPECT_EQ(a->center(), (platform::Point{20, 20}));
    EXPECT_EQ(b->center(), (platform::Point{100, 100}));
    PanGesture::removePanGesture(*board);  // does nothing
    EXPECT_EQ(board->gestureRecognizers().size(), 2u);
}

// The circle's radius is half the shorter side, 40 / 2 = 20, and its centre is (20, 20), not the
// middle of the 60 × 40 image. The result keeps the full image size, so what lies to the right of
// x = 40 is clear.
TEST(CircleImage, RadiusOfTheShorterSideOnTheMainQueue) {
    auto view = platform::View::create();
    std::shared_ptr<platform::Image> made;
    bool onMain = false;
    CircleImage::getScaleImageWithImage(*view, Util::imageWithColor(Color::red(), platform::Size{60, 40}),
                                        platform::Size{60, 40}, [&](std::shared_ptr<platform::Image> img) {
                                            made = std::move(img);
                                            onMain = platform::DispatchQueue::main()->isCurrent();
                                        });
    // The result comes through a callback, so the test waits for it. The assertion ends the test
    // if none comes, before `made` is dereferenced.
    ASSERT_TRUE(runUntil([&] { return made != nullptr; }));
    EXPECT_TRUE(onMain);
    const double s = platform::Screen::main().scale();
    EXPECT_EQ(made->size(), (platform::Size{60, 40}));
    // Takes points and reads pixels: at a screen scale of 2, (20, 1.2) becomes pixel (40, 2).
    auto at = [&](double x, double y) {
        return made->pixelAt(static_cast<int>(x * s), static_cast<int>(y * s));
    };
    EXPECT_EQ(at(20, 20), Color::red());  // the centre (r, r) with r = 20
    EXPECT_TRUE(at(45, 20).isClear());    // the right of the image lies outside the circle
    const Color ring = at(20, 1.2);       // the ring: white at half alpha
    // Half alpha has no exact 8-bit value (127 / 255 is about 0.498), hence the tolerance.
    EXPECT_NEAR(ring.a, 0.5, 0.02);
    EXPECT_NEAR(ring.r, 1.0, 0.02);
    EXPECT_TRUE(at(1, 1).isClear());  // the corner
}

// The served picture is 10 × 10 and the button asks for a 30-point circle, so the size alone tells
// the finished image from the downloaded one. A second button then asks for the same URL and must
// be served without the network.
TEST(ButtonCache, CircularImageFromTheCacheOrTheURL) {
    orvi::loopback::HttpServer server;
    server.serveFile("/face.png", Util::imageWithColor(Color::blue(), platform::Size{10, 10})->pngData(),
                     "image/png");
    const std::string url = server.url("/face.png");
    auto button = platform::Button::create(platform::ButtonType::Custom, Rect{{0, 0}, {30, 30}});
    Cache::setCircleImageWithURL(*button, url, platform::ControlStateNormal, nullptr, platform::Size{30, 30});
    // Waits for the final pixel width and not just for some image, so the checks below read the
    // scaled circle.
    ASSERT_TRUE(runUntil([&] {
        auto img = button->imageForState(platform::ControlStateNormal);
        return img && img->pixelWidth() == 30 * platform::Screen::main().scale();
    }));
    // The circular image is stored under the URL with "buttonCache" appended, so a change of that
    // suffix must be made here too.
    EXPECT_TRUE(platform::ImageCache::shared().diskContains(url + "buttonCache"));
    const double s = platform::Screen::main().scale();
    auto img = button->imageForState(platform::ControlStateNormal);
    EXPECT_EQ(img->pixelAt(static_cast<int>(15 * s), static_cast<int>(15 * s)), Color::blue());
    EXPECT_TRUE(img->pixelAt(0, 0).isClear());

    // From the disk store, without a request.
    server.clearRequests();
    auto again = platform::Button::create();
    Cache::setCircleImageWithURL(*again, url, platform::ControlStateNormal, nullptr, platform::Size{30, 30});
    ASSERT_TRUE(runUntil([&] { return again->imageForState(platform::ControlStateNormal) != nullptr; }));
    // The count was cleared after the first download, so it covers the second button alone.
    EXPECT_EQ(server.requestCount(), 0u);
}

// The sender handed to the block must be the very recogniser that was made. After a second block
// is set, one tap adds just "second", which shows that a new block replaces the old one and does
// not run beside it.
TEST(BlockRecognizer, RunsItsBlockWithTheSender) {
    auto window = platform::Window::create();
    window->makeKeyAndVisible();
    auto view = platform::View::create({{0, 0}, {100, 100}});
    window->addSubview(view);
    std::vector<std::string> calls;
    platform::GestureRecognizer* sender = nullptr;
    auto tap = Block::gestureRecongnizerWithActionBlock<platform::TapGestureRecognizer>(
        [&](platform::GestureRecognizer& g) {
            calls.push_back("first");
            sender = &g;
        });
    view->addGestureRecognizer(tap);
    platform::touch::tap(*view);
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    EXPECT_EQ(sender, tap.get());
    Block::addActionBlock(*tap, nullptr);  // keeps the block
    Block::addActionBlock(*tap, [&](platform::GestureRecognizer&) { calls.push_back("second"); });
    platform::touch::tap(*view);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
}

// The insets are worked out from the title's and the image's sizes and half the spacing: 6 / 2
// gives s = 3. The title's size is measured from the button, so the expected values do not depend
// on the font.
TEST(ImageTitleSpacing, InsetsPerStyle) {
    auto button = platform::Button::create(platform::ButtonType::Custom, Rect{{0, 0}, {100, 100}});
    button->setImage(Util::imageWithColor(Color::red(), platform::Size{20, 20}));
    button->setTitle("1.0X");
    button->layoutIfNeeded();
    const platform::Size label = button->titleLabel()->intrinsicContentSize();
    const double lw = label.width, lh = label.height, iw = 20, ih = 20, s = 3;
    struct Row {
        uint64_t style;
        platform::EdgeInsets title, image;
    };
    // Insets are written top, left, bottom, right. Style 0 puts the image above the title: the
    // title shifts left by the image's width (-20) and gets a bottom inset of -20 - 3 = -23. Style
    // 7 is not a known style and must give default insets, although the row before it left others
    // on the button.
    const Row rows[] = {
        {0, {0, -iw, -ih - s, 0}, {-lh - s, 0, 0, -lw}},
        {1, {0, s, 0, -s}, {0, -s, 0, s}},
        {2, {-ih - s, -iw, 0, 0}, {0, 0, -lh - s, -lw}},
        {3, {0, -iw - s, 0, iw + s}, {0, lw + s, 0, -lw - s}},
        {7, {}, {}},
    };
    // One button serves all rows, so each call has to overwrite the earlier insets and not add to
    // them.
    for (const auto& row : rows) {
        ImageTitleSpacing::layoutButtonWithEdgeInsetsStyle(*button, row.style, 6);
        EXPECT_EQ(button->titleEdgeInsets(), row.title) << row.style;
        EXPECT_EQ(button->imageEdgeInsets(), row.image) << row.style;
    }
    // Image above the title: after layout the image sits higher than the title.
    ImageTitleSpacing::layoutButtonWithEdgeInsetsStyle(*button, 0, 6);
    // Insets change the frames only at layout, so this comes before the frames are compared.
    button->layoutIfNeeded();
    EXPECT_LT(button->imageView()->frame().maxY(), button->titleLabel()->frame().minY() + 0.001);
}

// The four starting values differ, so an accessor that reads the wrong part is caught. The frame
// is checked once at the end, where a setter that disturbed a part set before it would show.
TEST(FrameAccessors, EachSetterKeepsTheOtherParts) {
    auto v = platform::View::create({{1, 2}, {3, 4}});
    EXPECT_EQ(Frame::x(*v), 1);
    EXPECT_EQ(Frame::y(*v), 2);
    EXPECT_EQ(Frame::w(*v), 3);
    EXPECT_EQ(Frame::h(*v), 4);
    Frame::setX(*v, 10);
    Frame::setY(*v, 20);
    Frame::setW(*v, 30);
    Frame::setH(*v, 40);
    EXPECT_EQ(v->frame(), (Rect{{10, 20}, {30, 40}}));
}

// The avatar is 60 × 60 at x = 15, centred in a height of 120, so it spans y 30 to 90 and its
// centre is (45, 60). The point (16, 31) is inside that square but about 41 from the centre,
// beyond the radius of 30, so the white cell shows there.
TEST(ViewExtensionsSnapshot, ACellBuiltWithTheExtensions) {
    auto cell = platform::View::create({{0, 0}, {320, 120}});
    cell->setBackgroundColor(Color::white());
    AddLine::addTopLineWithColor(*cell, Extend::colorWithHexString("cd3131"), 2);
    AddLine::addBottomLineWithColor(*cell, Extend::colorWithHexString("d0d0d0"), 0.5);
    auto avatar = AddLine::addRoundImageViewWithCornerRadius(*cell, 30, [&](platform::ConstraintMaker& make) {
        make.size().equalTo(platform::Size{60, 60});
        make.left().equalTo(cell).offset(15);
        make.centerY().equalTo(cell);
    });
    avatar->setImage(Util::imageWithColor(Extend::colorWithHexString("3691e3"), platform::Size{60, 60}));
    AddLine::addLabelWithFont(*cell, platform::Font::systemFont(16), Extend::colorWithHexString("333333"),
                              "张老师的课堂", 1, [&](platform::ConstraintMaker& make) {
                                  make.left().equalTo(avatar, platform::LayoutAttribute::Right).offset(12);
                                  make.centerY().equalTo(cell);
                                  make.size().equalTo(platform::Size{120, 20});
                              });
    auto rate = platform::Button::create(platform::ButtonType::Custom, Rect{{230, 30}, {70, 60}});
    rate->setImage(Util::imageWithColor(Extend::colorWithHexString("FC3A2A"), platform::Size{24, 24}));
    rate->setTitle("1.5X");
    rate->setTitleColor(Extend::colorWithHexString("666666"));
    cell->addSubview(rate);
    rate->layoutIfNeeded();
    // The image and title are set before this call because the insets are computed from their
    // sizes.
    ImageTitleSpacing::layoutButtonWithEdgeInsetsStyle(*rate, ImageTitleSpacing::ImageTop, 6);
    cell->layoutIfNeeded();
    // At scale 1 a pixel equals a point, so the checks below use the cell's own coordinates.
    auto image = platform::renderView(*cell, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelAt(160, 0), Color::rgb255(0xcd, 0x31, 0x31));  // the top line
    EXPECT_EQ(image->pixelAt(45, 60), Color::rgb255(0x36, 0x91, 0xe3));  // the avatar's centre
    EXPECT_TRUE(image->pixelAt(16, 31) == Color::white());               // outside its rounded corner
    platform::saveSnapshot(*cell, "view-extensions-cell");
}

}  // namespace
