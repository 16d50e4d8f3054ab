// Scroll views and their refresh controls: drags stay within the content unless the view
// bounces (then it springs back), a header pulled past its height refreshes when let go and
// gives its room back when done, a footer loads more when scrolled fully into view (or when a
// short list is dragged up) and not while refreshing, after the last page or hidden.
#include "platform/ui/Refresh.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TouchSimulator.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    int64_t rows = 20;
    std::vector<std::string> events;
    int64_t numberOfRows(TableView&, int64_t) override { return rows; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath) override {
        auto c = t.dequeueReusableCell("row");
        return c ? c : TableViewCell::create(TableViewCellStyle::Default, "row");
    }
    void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) override {
        events.push_back(willDecelerate ? "end dragging, springs back" : "end dragging");
    }
    void scrollViewDidEndDecelerating(ScrollView& s) override {
        events.push_back(fmt::format("rests at {}", s.contentOffset().y));
    }
};

struct ScrollRefreshTest : ::testing::Test {
    Rows model;
    std::shared_ptr<View> root = View::create({0, 0, 375, 812});
    std::shared_ptr<TableView> table = TableView::create({0, 0, 375, 400});
    int refreshes = 0, loads = 0;
    void SetUp() override {
        root->addSubview(table);
        table->setDataSource(&model);
        table->setDelegate(&model);
        table->layoutIfNeeded();
    }
    // A finger drag on the table by `dy` (positive: the content follows the finger down).
    void drag(double dy) { touch::pan(*root, {187, 200}, {187, 200 + dy}); }
};

TEST_F(ScrollRefreshTest, DragsStayInTheContentUnlessTheViewBouncesAndThenSpringBack) {
    auto scroll = ScrollView::create({0, 0, 375, 400});
    root->addSubview(scroll);
    scroll->setContentSize({375, 1000});
    scroll->bounces = false;
    touch::pan(*root, {187, 350}, {187, 50});
    EXPECT_EQ(scroll->contentOffset().y, 300);
    touch::pan(*root, {187, 390}, {187, 10});
    EXPECT_EQ(scroll->contentOffset().y, 600);  // the end of the content

    // Bouncing, the content follows beyond the top while dragged and comes back when let go.
    struct Watch : ScrollViewDelegate {
        double lowest = 0;
        void scrollViewDidScroll(ScrollView& s) override { lowest = std::min(lowest, s.contentOffset().y); }
    } watch;
    scroll->bounces = true;
    scroll->setContentOffset({0, 0});
    scroll->setDelegate(&watch);
    drag(120);
    EXPECT_EQ(watch.lowest, -120);
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

TEST_F(ScrollRefreshTest, HeaderPulledPastItsHeightRefreshesAndGivesItsRoomBack) {
    auto header = RefreshHeader::create([&] { ++refreshes; });
    header->setAutomaticallyChangeAlpha(true);
    header->setLastUpdatedTimeHidden(true);
    table->setRefreshHeader(header);
    EXPECT_EQ(header->frame(), (Rect{0, -54, 375, 54}));
    EXPECT_EQ(header->alpha(), 0);

    // A short pull only shows part of the header.
    auto finger = touch::Finger::down(*root, {187, 100});
    finger.moveTo({187, 130});
    EXPECT_EQ(header->state(), RefreshState::Idle);
    EXPECT_NEAR(header->alpha(), 30.0 / 54, 1e-9);
    finger.moveTo({187, 170});
    EXPECT_EQ(header->state(), RefreshState::Pulling);
    EXPECT_EQ(header->stateLabel()->text(), "松开立即刷新");
    finger.moveTo({187, 140});
    EXPECT_EQ(header->state(), RefreshState::Idle);
    finger.up();
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_EQ(model.events, (std::vector<std::string>{"end dragging, springs back", "rests at 0"}));

    // Far enough: refreshing starts when let go, the header stays in view.
    drag(90);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(header->isRefreshing());
    EXPECT_EQ(header->stateLabel()->text(), "正在刷新数据中...");
    EXPECT_TRUE(header->indicator()->isAnimating());
    EXPECT_EQ(table->contentInset().top, 54);
    EXPECT_EQ(table->contentOffset().y, -54);
    drag(90);  // pulling again while refreshing starts nothing
    EXPECT_EQ(refreshes, 1);

    header->endRefreshing();
    EXPECT_EQ(header->state(), RefreshState::Idle);
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(table->contentOffset().y, 0);
    EXPECT_GT(header->lastUpdatedTime(), 0);
    EXPECT_EQ(header->alpha(), 0);

    header->beginRefreshing();  // the program's refresh, as if pulled
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(table->contentOffset().y, -54);
    table->setRefreshHeader(nullptr);  // detaching gives the room back
    EXPECT_EQ(table->contentInset().top, 0);
    EXPECT_EQ(header->superview(), nullptr);
}

TEST_F(ScrollRefreshTest, FooterLoadsMoreAtTheEndUntilThereIsNoMoreData) {
    auto footer = RefreshFooter::create([&] { ++loads; });
    table->setRefreshFooter(footer);
    EXPECT_EQ(footer->frame(), (Rect{0, 880, 375, 44}));
    EXPECT_EQ(table->contentInset().bottom, 44);
    EXPECT_EQ(footer->stateLabel()->text(), "点击或上拉加载更多");

    table->setContentOffset({0, 400});  // the footer is not fully in view yet
    EXPECT_EQ(loads, 0);
    table->setContentOffset({0, 880 + 44 - 400});
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(footer->stateLabel()->text(), "正在加载更多的数据...");
    drag(-300);  // still refreshing: nothing more
    EXPECT_EQ(loads, 1);

    // The next page arrived: the list is longer, the footer moves down.
    model.rows = 30;
    table->reloadData();
    footer->endRefreshing();
    EXPECT_EQ(footer->frame().y(), 30 * 44);
    table->setContentOffset({0, 30 * 44 + 44 - 400});
    EXPECT_EQ(loads, 2);
    footer->endRefreshingWithNoMoreData();
    EXPECT_EQ(footer->stateLabel()->text(), "已经全部加载完毕");
    table->setContentOffset({0, 0});
    table->setContentOffset({0, 30 * 44 + 44 - 400});
    EXPECT_EQ(loads, 2);
    footer->resetNoMoreData();
    touch::tap(*footer);  // "点击…": a tap loads too
    EXPECT_EQ(loads, 3);
    footer->endRefreshing();

    // Hidden, it takes no room and never starts.
    footer->setHidden(true);
    EXPECT_EQ(table->contentInset().bottom, 0);
    table->setContentOffset({0, 0});
    table->setContentOffset({0, 30 * 44 - 400});
    EXPECT_EQ(loads, 3);
    footer->setHidden(false);
    EXPECT_EQ(table->contentInset().bottom, 44);
}

TEST_F(ScrollRefreshTest, AShortListLoadsMoreWhenDraggedUpNotWhenPulledDown) {
    model.rows = 3;
    table->reloadData();
    auto footer = RefreshFooter::create([&] { ++loads; });
    table->setRefreshFooter(footer);
    drag(60);
    EXPECT_EQ(loads, 0);
    drag(-60);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(table->contentOffset().y, 0);  // sprang back
}

}  // namespace
