// Paged scrolling and the page control (dots, the current page, taps, drawing), and the empty page
// of lists (shown only while the list has no rows, asked again at each reload, what it lets
// through, drawn).
#include "platform/ui/EmptyDataSet.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Render.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSimulator.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The tests drive the controls through simulated touches in a root view, then read back state,
// frames or rendered pixels. The page control and the paged scroll view are tested by themselves,
// with bare views. The empty-page tests share a fixture in which one model object answers for the
// table's rows and for the empty page's content. They change the model's fields, call the
// fixture's reload() so that the table asks again and lays out, and only then look at the page.
const Color kRed = Color::rgb255(205, 49, 49);

// Taps are given in root coordinates while dot rectangles are in the control's own, so root x 140
// is x 90 inside a control that starts at 50.
TEST(PageControl, PagesCurrentPageAndTaps) {
    auto root = View::create({0, 0, 200, 100});
    auto dots = PageControl::create({50, 40, 100, 15});
    root->addSubview(dots);
    dots->setNumberOfPages(3);
    // 3 × 7 + 2 × 9 = 39 wide, centred.
    EXPECT_EQ(dots->rectForDot(0), (Rect{30.5, 4, 7, 7}));
    // The second dot starts at 30.5 + 7 + 9 = 46.5, so its centre is at 50, the middle of the
    // 100-wide control.
    EXPECT_EQ(dots->rectForDot(1).center(), (Point{50, 7.5}));
    // With three pages the dots are 0 to 2, and an index past them yields an empty rectangle.
    EXPECT_EQ(dots->rectForDot(3), Rect{});
    // Values outside the pages are clamped to the ends: −2 becomes 0 and 7 becomes 2.
    for (auto [set, got] : {std::pair{-2, 0}, {1, 1}, {7, 2}}) {
        dots->setCurrentPage(set);
        EXPECT_EQ(dots->currentPage(), got) << set;
    }
    // A negative count is taken as zero, and the current page, left at 2 by the loop, falls back
    // to 0 with it.
    dots->setNumberOfPages(-1);
    EXPECT_EQ(dots->numberOfPages(), 0);
    EXPECT_EQ(dots->currentPage(), 0);

    dots->setNumberOfPages(3);
    int changes = 0;
    // The action is added after the assignments above, so the counter sees just the taps that
    // follow.
    dots->addAction([&](Control&) { ++changes; }, ControlEventValueChanged);
    touch::tap(*root, {140, 47});  // right half: one page on
    touch::tap(*root, {140, 47});
    touch::tap(*root, {140, 47});  // already on the last page
    EXPECT_EQ(dots->currentPage(), 2);
    EXPECT_EQ(changes, 2);
    // Root x 60 is x 10 in the control, in its left half, so the page goes back from 2 to 1 and
    // counts as the third change.
    touch::tap(*root, {60, 47});
    EXPECT_EQ(dots->currentPage(), 1);
    dots->setEnabled(false);
    // A disabled control ignores the tap: neither the page nor the count of 3 moves.
    touch::tap(*root, {60, 47});
    EXPECT_EQ(dots->currentPage(), 1);
    EXPECT_EQ(changes, 3);
}

// Three pages of 300 fill the 900-wide content, so the offset can rest at 0, 300 or 600.
TEST(PagingScrollView, ADragComesToRestOnTheNearestPage) {
    auto root = View::create({0, 0, 300, 200});
    auto scroll = ScrollView::create({0, 0, 300, 200});
    root->addSubview(scroll);
    scroll->setContentSize({900, 200});
    // Without bouncing the offset stops at the content's edge, which the 290 drag from the last
    // page relies on.
    scroll->bounces = false;
    scroll->pagingEnabled = true;
    // Each drag starts where the one before came to rest, so the order of the cases matters. From
    // 0, 100 goes back to 0 and 180 goes on to 300; −50 reaches 250 and returns to 300; 200
    // reaches 500 and settles on 600; 290 cannot pass 600; −170 reaches 430, which is nearer to
    // 300.
    const struct {
        double drag;  // points the finger moves left
        double rest;
    } cases[] = {{100, 0}, {180, 300}, {-50, 300}, {200, 600}, {290, 600}, {-170, 300}};
    for (auto c : cases) {
        SCOPED_TRACE(c.drag);
        // The path is centred on x 150 so that both ends stay inside the 300-wide view: a drag of
        // 290 runs from 295 to 5.
        touch::pan(*root, {150 + c.drag / 2, 100}, {150 - c.drag / 2, 100});
        EXPECT_EQ(scroll->contentOffset(), (Point{c.rest, 0}));
    }
}

TEST(PageControl, DrawsTheCurrentDotInItsColour) {
    auto dots = PageControl::create({0, 0, 100, 15});
    dots->setNumberOfPages(3);
    dots->setCurrentPage(2);
    // At a tenth of full opacity over white, the other dots come out neither pure red nor white,
    // which the two inequality checks below depend on.
    dots->setPageIndicatorTintColor(kRed.withAlpha(0.1));
    dots->setCurrentPageIndicatorTintColor(kRed);
    dots->setBackgroundColor(Color::white());
    auto image = renderView(*dots, 2);
    auto at = [&](int page) {
        auto c = dots->rectForDot(page).center();
        // The view is rendered at scale 2, so a point maps to twice its coordinates: the centre of
        // dot 2 at (66, 7.5) is pixel (132, 15).
        return image->pixelAt(int(c.x * 2), int(c.y * 2));
    };
    EXPECT_EQ(at(2), kRed);
    EXPECT_NE(at(0), kRed);
    EXPECT_NE(at(0), Color::white());
    // Pixel (2, 2) is point (1, 1), above the dots, which start at y 4, so the background shows
    // there.
    EXPECT_EQ(image->pixelAt(2, 2), Color::white());
}

// One model plays all four roles, and its public fields are the switches the tests flip between
// reloads.
class EmptyRows : public TableViewDataSource,
                  public TableViewDelegate,
                  public EmptyDataSetSource,
                  public EmptyDataSetDelegate {
public:
    int64_t rows = 0;
    // The count goes into the description text, so a changed text proves that the source was asked
    // again.
    int asked = 0;
    bool display = true, scroll = false;
    std::vector<std::string> taps;
    int64_t numberOfRows(TableView&, int64_t) override { return rows; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override {
        return TableViewCell::create();
    }
    std::optional<AttributedString> descriptionForEmptyDataSet(ScrollView&) override {
        ++asked;
        return AttributedString(
            "nothing yet " + std::to_string(asked),
            TextAttributes{.font = Font::systemFont(15), .foregroundColor = Color::black()});
    }
    std::optional<AttributedString> buttonTitleForEmptyDataSet(ScrollView&) override {
        // A title is given only while no picture is set, so the two ways of filling the button
        // never compete.
        if (buttonPicture) return std::nullopt;
        return AttributedString("reload");
    }
    // A picture instead of the title (and another one while pressed).
    std::shared_ptr<Image> buttonPicture, pressedPicture;
    std::shared_ptr<Image> buttonImageForEmptyDataSet(ScrollView&, unsigned state) override {
        // States other than highlighted get the normal picture; both are null until a test sets
        // them.
        return state == ControlStateHighlighted ? pressedPicture : buttonPicture;
    }
    std::optional<Color> backgroundColorForEmptyDataSet(ScrollView&) override {
        return Color::rgb255(239, 239, 246);
    }
    double verticalOffsetForEmptyDataSet(ScrollView&) override { return 20; }
    bool emptyDataSetShouldDisplay(ScrollView&) override { return display; }
    bool emptyDataSetShouldAllowScroll(ScrollView&) override { return scroll; }
    void emptyDataSetDidTapButton(ScrollView&, Button&) override { taps.push_back("reload"); }
};

// The root is taller than the table, and root, table and page share the origin (0, 0), so frames
// within the page serve directly as tap points in the root.
struct EmptyPageTest : ::testing::Test {
    std::shared_ptr<View> root = View::create({0, 0, 375, 600});
    std::shared_ptr<TableView> table = TableView::create({0, 0, 375, 400});
    // The table and the page are handed raw pointers to the model, while the fixture owns it; a
    // test can destroy it early with reset().
    std::unique_ptr<EmptyRows> model = std::make_unique<EmptyRows>();
    std::shared_ptr<EmptyDataSetView> page;
    void SetUp() override {
        root->addSubview(table);
        table->setDataSource(model.get());
        table->setDelegate(model.get());
        page = EmptyDataSet::attach(*table, model.get(), model.get());
    }
    // Layout runs from the root straight after the reload, so that the frames read by the tests
    // are up to date.
    void reload() {
        table->reloadData();
        root->layoutIfNeeded();
    }
};

TEST_F(EmptyPageTest, ShownOnlyWithoutRowsAndAskedAgainAtEachReload) {
    reload();
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(page->frame(), table->bounds());
    const std::string first = page->detailLabel()->text();
    // Only the prefix is checked, which leaves open how many times the source is asked during one
    // reload.
    EXPECT_TRUE(first.starts_with("nothing yet "));
    EXPECT_EQ(page->backgroundColor(), Color::rgb255(239, 239, 246));
    // The model's scroll flag is false by default, so the table is locked while the empty page
    // shows.
    EXPECT_FALSE(table->isScrollEnabled());
    // Stacked and centred, moved down by the offset: description, 11 points, the button.
    auto detail = page->detailLabel()->frame(), button = page->button()->frame();
    EXPECT_DOUBLE_EQ(button.minY(), detail.maxY() + 11);
    // The table is 400 high, so its middle is 200, and the source's offset of 20 puts the middle
    // of the stack at 220.
    EXPECT_DOUBLE_EQ((detail.minY() + button.maxY()) / 2, 200 + 20);
    // The side margin is a sixteenth of the width, rounded: 375 / 16 = 23.4375 gives 23.
    EXPECT_DOUBLE_EQ(detail.minX(), std::round(375.0 / 16));
    EXPECT_TRUE(page->imageView()->isHidden());
    touch::tap(*root, button.center());
    EXPECT_EQ(model->taps, std::vector<std::string>{"reload"});

    auto drawn = renderView(*root, 1);
    auto background = Color::rgb255(239, 239, 246);
    EXPECT_EQ(drawn->pixelAt(5, 5), background);
    bool text = false;
    // The glyphs' exact places depend on the font, so the scan looks for one pixel in the label
    // that differs from the background and stops at the first.
    for (int x = int(detail.minX()); x < int(detail.maxX()) && !text; ++x)
        for (int y = int(detail.minY()); y < int(detail.maxY()) && !text; ++y)
            text = drawn->pixelAt(x, y) != background;
    EXPECT_TRUE(text);

    model->rows = 2;
    reload();
    EXPECT_TRUE(page->isHidden());
    EXPECT_TRUE(table->isScrollEnabled());
    model->rows = 0;
    reload();
    // The table is empty a second time and the text carries a higher count, so the old description
    // was not reused.
    EXPECT_NE(page->detailLabel()->text(), first);

    // No reload here: the page has to follow the table's new size by itself.
    table->setFrame({0, 0, 375, 300});
    EXPECT_EQ(page->frame().size, (Size{375, 300}));
}

TEST_F(EmptyPageTest, TheDelegateDecidesDisplayAndScrolling) {
    // The table has no rows here, so it is the delegate's answer alone that keeps the page hidden.
    model->display = false;
    reload();
    EXPECT_TRUE(page->isHidden());
    model->display = true;
    model->scroll = true;
    reload();
    EXPECT_FALSE(page->isHidden());
    EXPECT_TRUE(table->isScrollEnabled());
    // A source that is gone counts as answering nothing.
    model.reset();
    table->setDataSource(nullptr);
    reload();
    // With nobody left to answer, the page still shows for the empty table, but its label and
    // button have no content and are hidden.
    EXPECT_FALSE(page->isHidden());
    EXPECT_TRUE(page->detailLabel()->isHidden());
    EXPECT_TRUE(page->button()->isHidden());
}

TEST_F(EmptyPageTest, AButtonPictureShowsAtItsOwnSizeAndTellsTheDelegate) {
    model->buttonPicture = Image::filled(Color::red(), {120, 36});
    model->pressedPicture = Image::filled(Color::blue(), {120, 36});
    reload();
    auto button = page->button();
    ASSERT_FALSE(button->isHidden());
    EXPECT_EQ(button->imageForState(ControlStateNormal), model->buttonPicture);
    EXPECT_EQ(button->imageForState(ControlStateHighlighted), model->pressedPicture);
    // The button takes the picture's 120 × 36 rather than the stretched width and fixed height
    // used for a title.
    EXPECT_EQ(button->frame().size, (Size{120, 36}));
    EXPECT_DOUBLE_EQ(button->frame().midX(), 375.0 / 2);
    touch::tap(*root, button->frame().center());
    EXPECT_EQ(model->taps, std::vector<std::string>{"reload"});
    // Without the picture the title is back: as wide as the page's parts, 44 high.
    model->buttonPicture = nullptr;
    model->pressedPicture = nullptr;
    reload();
    // The same button object serves both forms, so the reload must clear the earlier picture from
    // it.
    EXPECT_FALSE(button->imageForState(ControlStateNormal));
    EXPECT_EQ(button->frame().size.height, EmptyDataSetView::kButtonHeight);
    EXPECT_DOUBLE_EQ(button->frame().minX(), std::round(375.0 / 16));
}

}  // namespace
