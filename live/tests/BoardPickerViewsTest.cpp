// The document picker views: the tab bar and its tabs, the list row and the no-document notice.
// Geometry, texts and colours are asserted; each view is also rendered to PNG (ORVI_SNAPSHOT_DIR).
#include "foundation/tools/UIColor+Extend.h"
#include "live/board/OVFileSelecterView.h"
#include "live/board/OVNoPPTAlertView.h"
#include "live/board/OVPPTListTableViewCell.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Tab = OVFileSelecterSubView;

// A record open for viewing. The bar finds records by ID, so tests can pass a different name with
// the same ID to show that the name does not count.
OVHtmlPptModel doc(const std::string& id, const std::string& name) {
    OVHtmlPptModel record;
    record.ID = id;
    record.docName = name;
    record.view = OVHtmlPptModel::kViewOpen;
    return record;
}

std::shared_ptr<OrviStatus> stream(const std::string& id) {
    auto status = std::make_shared<OrviStatus>();
    status->status_id = id;
    return status;
}

// A subview of another class would come back as null and crash the callers, so this relies on the
// bar holding nothing but tabs, in index order.
std::vector<std::shared_ptr<Tab>> tabsOf(const platform::View& bar) {
    std::vector<std::shared_ptr<Tab>> out;
    for (const auto& v : bar.subviews()) out.push_back(std::dynamic_pointer_cast<Tab>(v));
    return out;
}

// Also checks that each tab's background agrees with its flag, so every call tests the colours as
// well as the selection.
std::vector<bool> selection(const platform::View& bar) {
    std::vector<bool> out;
    for (const auto& tab : tabsOf(bar)) {
        out.push_back(tab->isSelect());
        EXPECT_EQ(tab->backgroundColor(), tab->isSelect() ? Tab::selectedColor() : Tab::normalColor());
    }
    return out;
}

// Runs on a virtual clock: taps and animations move on only when a test calls advance(), which
// lets it look at a state halfway through a fade.
class BoardPickerViews : public orvi::loopback::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        window->makeKeyAndVisible();
    }
    // The bar is 300 points wide and holds records d0, d1 and so on. Layout is forced before
    // returning, so the frames can be read at once.
    std::shared_ptr<OVFileSelecterView> barWith(int count) {
        auto bar = OVFileSelecterView::initWithFrame({{10, 100}, {300, 24}});
        window->addSubview(bar);
        for (int i = 0; i < count; ++i)
            bar->addFileLabel(doc("d" + std::to_string(i), "讲义 " + std::to_string(i)));
        window->layoutIfNeeded();
        return bar;
    }
    std::shared_ptr<platform::Window> window = platform::Window::create();
};

TEST_F(BoardPickerViews, TabsShareTheBarUpTo120Points) {
    // A tab gets an equal share of the 300 points but at most 120: five tabs get 300 / 5 = 60
    // each, while two would get 150 and are held to 120.
    for (auto [count, width] : std::vector<std::pair<int, double>>{{2, 120}, {5, 60}, {1, 120}}) {
        auto bar = barWith(count);
        auto tabs = tabsOf(*bar);
        ASSERT_EQ(tabs.size(), static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(tabs[i]->frame(), (platform::Rect{{i * width, 0}, {width, 24}})) << count << " tabs";
            // The close button is a square at the right end; the title fills the rest.
            EXPECT_EQ(tabs[i]->close()->frame(), (platform::Rect{{width - 24, 0}, {24, 24}}));
            EXPECT_EQ(tabs[i]->titleLB()->frame(), (platform::Rect{{0, 0}, {width - 24, 24}}));
        }
        EXPECT_EQ(tabs[0]->titleLB()->text(), "讲义 0");
        EXPECT_EQ(tabs[0]->titleLB()->font().pointSize(), 9);
        EXPECT_EQ(selection(*bar)[0], true);  // index 0 from creation
        // Takes the bar out so that the next count starts with an empty window.
        bar->removeFromSuperview();
    }
}

TEST_F(BoardPickerViews, TappingATabSelectsItAndReportsItsIndexAndRecord) {
    auto bar = barWith(4);
    std::vector<int64_t> indexes;
    std::optional<OVHtmlPptModel> reported;
    bar->selectFileBlock = [&](int64_t index, const std::optional<OVHtmlPptModel>& model,
                               const std::shared_ptr<OrviStatus>&) {
        indexes.push_back(index);
        reported = model;
    };
    // The title covers all of the tab except the close button, so this is where a tap meant to
    // select would land.
    platform::touch::tap(*tabsOf(*bar)[2]->titleLB());
    advance(0.5);
    EXPECT_EQ(indexes, std::vector<int64_t>{2});
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->ID, "d2");
    EXPECT_EQ(selection(*bar), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(bar->currentIndex(), 2);
    platform::saveSnapshot(*bar, "board-tab-bar-selected");

    // The selection survives a relayout; a stranger selects nothing.
    bar->resetLayout();
    EXPECT_EQ(selection(*bar), (std::vector<bool>{false, false, true, false}));
    // An unknown record clears the selection instead of leaving the old one, and a known ID
    // selects its tab even under a new name.
    bar->setSelectPPT(doc("stranger", "x"));
    EXPECT_EQ(selection(*bar), (std::vector<bool>{false, false, false, false}));
    bar->setSelectPPT(doc("d1", "renamed"));
    EXPECT_EQ(selection(*bar), (std::vector<bool>{false, true, false, false}));
}

TEST_F(BoardPickerViews, ClosingReportsAndLeavesTheTabUntilTheOwnerRemovesIt) {
    auto bar = barWith(2);
    bar->addFileLabelWithStatus(stream("s-9"));
    window->layoutIfNeeded();
    std::vector<std::string> closed;
    // A document tab passes its record and a stream tab its status; the status is read only when
    // there is no record.
    bar->closeFileBlock = [&](const std::optional<OVHtmlPptModel>& model,
                              const std::shared_ptr<OrviStatus>& status) {
        closed.push_back(model ? *model->ID : "stream " + status->status_id);
    };
    platform::touch::tap(*tabsOf(*bar)[1]->close());
    // Index 2 is still the stream's tab here because the first tap only reported and removed
    // nothing.
    platform::touch::tap(*tabsOf(*bar)[2]->close());
    advance(0.5);
    EXPECT_EQ(closed, (std::vector<std::string>{"d1", "stream s-9"}));
    ASSERT_EQ(tabsOf(*bar).size(), 3u);
    EXPECT_EQ(tabsOf(*bar)[2]->titleLB()->text(), "");  // a stream tab has no title

    // Removal goes by ID as well: the name differs and the stream is a new object, yet both tabs
    // go.
    bar->removeFileLabel(doc("d1", "other name"));
    bar->removeFileLabelWithStatus(stream("s-9"));
    ASSERT_EQ(bar->dataSource().size(), 1u);
    ASSERT_EQ(tabsOf(*bar).size(), 1u);
    EXPECT_EQ(tabsOf(*bar)[0]->model()->ID, "d0");
    EXPECT_EQ(bar->getPPTIndex(doc("d1", "")), OVFileSelecterView::kNotFound);

    // Replaces the contents rather than adding to them: the tab for d0 is gone and three remain,
    // not four.
    bar->addFileArrLabel({doc("a", "A"), stream("s-1"), doc("b", "B")});
    window->layoutIfNeeded();
    auto tabs = tabsOf(*bar);
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[1]->status()->status_id, "s-1");
    // Three tabs share 300 points at 100 each, so the third starts at 200.
    EXPECT_EQ(tabs[2]->frame().x(), 200);
    // Documents and streams share one run of indexes, so the stream between two documents is
    // number 1.
    EXPECT_EQ(bar->getStatusIndex(stream("s-1")), 1);
}

TEST_F(BoardPickerViews, ListRowLaysOutAndColoursItsSelection) {
    auto cell = OVPPTListTableViewCell::initWithStyle(platform::TableViewCellStyle::Default, "ppt");
    cell->setFrame({{0, 0}, {320, 44}});
    cell->content()->setText("第一章 一个很长很长的课件名字.pptx");
    cell->headImage()->setBackgroundColor(Extend::colorWithHexString("cd3131"));
    window->addSubview(cell);
    window->layoutIfNeeded();
    // Centred in the 44 point row: (44 - 22) / 2 = 11.
    EXPECT_EQ(cell->headImage()->frame(), (platform::Rect{{6, 11}, {18, 22}}));
    // Starts 8 points after the icon, 6 + 18 + 8 = 32, and stops 8 short of the right edge, 320 -
    // 32 - 8 = 280. The half point comes from centring 21 in 44.
    EXPECT_EQ(cell->content()->frame(), (platform::Rect{{32, 11.5}, {280, 21}}));
    // Cutting in the middle keeps both the start of a long name and its file extension readable.
    EXPECT_EQ(cell->content()->lineBreakMode(), platform::LineBreakMode::TruncateMiddle);
    EXPECT_EQ(cell->contentView()->backgroundColor(), Extend::colorWithHexString("eeeeee"));
    cell->setSelected(true);
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(cell->contentView()->backgroundColor(), Extend::colorWithHexString("d8d8d8"));
    platform::saveSnapshot(*cell, "board-list-row-selected");
    cell->setSelected(false);
    EXPECT_EQ(cell->contentView()->backgroundColor(), Extend::colorWithHexString("eeeeee"));
    EXPECT_FALSE(cell->selectImage);
}

// Runs once for each way of closing, as both must end in the same state with nothing left in the
// window.
TEST_F(BoardPickerViews, NoticeRisesIntoTheCentreAndClosesAlikeByDimLayerOrButton) {
    for (bool byButton : {false, true}) {
        auto notice = OVNoPPTAlertView::initWithFrame({}, "提示", "当前课堂还没有课件，请先上传课件");
        notice->showInView(*window);
        window->layoutIfNeeded();
        // The box takes its own size, 300 by 170, although an empty frame was passed. It is
        // centred: 37.5 on each side makes a width of 375, and 321 above and below a height of
        // 812. The clock has not moved yet, so this is the end position, set as soon as the
        // animation starts.
        EXPECT_EQ(notice->frame(), (platform::Rect{{37.5, 321}, {300, 170}}));
        EXPECT_DOUBLE_EQ(notice->shadowView()->alpha(), 0.4);
        EXPECT_EQ(notice->title()->frame(), (platform::Rect{{8, 0}, {284, 65}}));
        // The button fills the bottom 44 points, 170 - 44 = 126. The line sits one point above it
        // at 125, just where the content ends, 50 + 75.
        EXPECT_EQ(notice->doneBtn()->frame(), (platform::Rect{{0, 126}, {300, 44}}));
        EXPECT_EQ(notice->line()->frame(), (platform::Rect{{0, 125}, {300, 1}}));
        EXPECT_EQ(notice->content()->frame(), (platform::Rect{{50, 50}, {200, 75}}));
        EXPECT_EQ(notice->doneBtn()->titleLabel()->text(), "确定");
        // Lets the rise finish before the picture is taken and the tap is sent.
        advance(0.3);
        if (!byButton) platform::saveSnapshot(*window, "board-no-document-notice");

        if (byButton) {
            platform::touch::tap(*notice->doneBtn());
        } else {
            // Left of the box's edge at 37.5 and above its top at 321.
            platform::touch::tap(*window, {20, 40});  // on the dim layer, outside the box
        }
        advance(0.1);
        // The notice leaves the window only when its fade is over: it is still there after 0.1
        // seconds and must be gone by 0.4.
        EXPECT_EQ(notice->superview(), window);  // still fading
        advance(0.3);
        EXPECT_EQ(notice->superview(), nullptr) << (byButton ? "button" : "dim layer");
        EXPECT_EQ(notice->shadowView()->superview(), nullptr);
        EXPECT_DOUBLE_EQ(notice->alpha(), 0);
        // The dim layer has to go together with the box; if it stayed, it would still cover the
        // window.
        EXPECT_TRUE(window->subviews().empty());
    }
}

}  // namespace
