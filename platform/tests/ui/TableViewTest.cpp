// Table views: cells for the visible rows only, reuse, heights and headers, selection through
// taps, swipe actions, consistent and inconsistent updates, scrolling to a row, the empty view.
#include "platform/ui/TableView.h"

#include "platform/core/Log.h"
#include "platform/ui/Constraints.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Serves as both data source and delegate and records what the table asks of it. Tests edit the
// sections directly and then tell the table, which lets them also tell it something untrue.
class TableModel : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::vector<std::string>> sections{{"a", "b", "c"}};
    // Counts cells built from scratch; the visible cells beyond this number must have come from
    // the reuse pool.
    int made = 0;
    std::vector<IndexPath> selected;
    int64_t numberOfSections(TableView&) override { return int64_t(sections.size()); }
    int64_t numberOfRows(TableView&, int64_t s) override { return int64_t(sections[size_t(s)].size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath ip) override {
        auto cell = t.dequeueReusableCell("row");
        if (!cell) {
            ++made;
            cell = TableViewCell::create(TableViewCellStyle::Default, "row");
        }
        // Set on every call, since a dequeued cell may still carry the text of the row it showed
        // before.
        cell->textLabel()->setText(sections[size_t(ip.section)][size_t(ip.row)]);
        return cell;
    }
    std::optional<std::string> titleForHeader(TableView&, int64_t s) override {
        return s == 0 ? std::optional<std::string>("课程") : std::nullopt;
    }
    // Row 0 is 100 high; the negative value makes the table fall back to its own row height, seen
    // as 44 in the geometry test.
    double heightForRow(TableView&, IndexPath ip) override { return ip.row == 0 ? 100 : -1; }
    void didSelectRow(TableView&, IndexPath ip) override { selected.push_back(ip); }
    std::vector<TableViewRowAction> editActionsForRow(TableView&, IndexPath) override {
        // The handler captures this, so the model has to outlive any action the table may still
        // run.
        return {{TableViewRowAction::Style::Destructive, "删除", std::nullopt,
                 [this](TableViewRowAction&, IndexPath ip) { removed.push_back(ip); }}};
    }
    std::vector<IndexPath> removed;
};

struct TableViewTest : ::testing::Test {
    // Declared before the table and therefore destroyed after it, as the table is handed pointers
    // to the model.
    TableModel model;
    std::shared_ptr<TableView> table = TableView::create({0, 0, 375, 400});
    void SetUp() override {
        table->setDataSource(&model);
        table->setDelegate(&model);
        // Builds the first cells now, so tests start from a table already showing its three rows.
        table->layoutIfNeeded();
    }
    std::string textAt(IndexPath ip) {
        auto c = table->cellForRow(ip);
        return c ? c->textLabel()->text() : "<none>";
    }
};

TEST_F(TableViewTest, GeometryHeadersAndOnlyVisibleRowsHaveCellsWhichAreReused) {
    EXPECT_EQ(table->rectForHeader(0), (Rect{0, 0, 375, 28}));
    EXPECT_EQ(table->rectForRow({0, 0}), (Rect{0, 28, 375, 100}));
    EXPECT_EQ(table->rectForRow({0, 1}), (Rect{0, 128, 375, 44}));
    // 28 + 100 + 88 = 216 points fit into the 400 of the table, so all three rows have cells
    // before the reload.
    EXPECT_EQ(table->contentSize().height, 28 + 100 + 44 * 2);
    EXPECT_EQ(as<Label>(table->headerView(0))->text(), "课程");
    EXPECT_EQ(textAt({0, 2}), "c");

    model.sections[0].assign(1000, "x");
    model.sections[0][999] = "last";
    model.made = 0;
    table->reloadData();
    // Header and row 0 take 128 of the 400 points. The other 272 hold 6.18 rows of 44, so six full
    // rows and a strip of a seventh follow row 0, eight cells in all; five are new and three
    // reused.
    size_t visible = table->visibleCells().size();
    EXPECT_EQ(visible, 8u);                   // 400 points: header, 100, six of 44 (part of the last)
    EXPECT_EQ(model.made, int(visible) - 3);  // the three old cells came back from the pool
    // The content is now 28 + 100 + 999 × 44 = 44084 high, so the offset at the bottom is 43684.
    // There 400 / 44 = 9.09 rows fit, so ten can show at once, more than at the top; the check on
    // made below therefore takes the larger count.
    table->scrollToRow({0, 999}, TableViewScrollPosition::Bottom, false);
    EXPECT_EQ(textAt({0, 999}), "last");
    EXPECT_EQ(table->contentOffset().y, table->contentSize().height - 400);
    // Scrolling far reused every cell: only as many exist as the most shown at once.
    EXPECT_EQ(model.made, int(std::max(visible, table->visibleCells().size())) - 3);
    EXPECT_EQ(table->cellForRow({0, 0}), nullptr);
    // Row 500 is off screen, so it must be found from the heights alone. One point below its top
    // edge keeps the probe clear of the border with row 499.
    auto hit = table->indexPathForRowAtPoint({10, table->rectForRow({0, 500}).origin.y + 1});
    EXPECT_EQ(hit, (IndexPath{0, 500}));
}

TEST_F(TableViewTest, ConsistentUpdatesApplyAndInconsistentOnesAreLoggedAndRefused) {
    // The data source changes first and the table is told afterwards: the update is accepted
    // because 3 rows plus 1 insert equals the 4 the source now reports.
    model.sections[0].insert(model.sections[0].begin() + 1, "new");
    EXPECT_TRUE(table->insertRows({{0, 1}}));
    EXPECT_EQ(table->numberOfRows(0), 4);
    EXPECT_EQ(textAt({0, 1}), "new");

    // Both model changes are made before the table hears of either, so the counts agree only once
    // the whole batch is known: section 0 goes from 4 rows to 3, and the sections from 1 to 2. The
    // verdict comes from endUpdates.
    table->beginUpdates();
    model.sections[0].erase(model.sections[0].begin());
    model.sections.push_back({"p", "q"});
    table->deleteRows({{0, 0}});
    table->insertSections({1});
    EXPECT_TRUE(table->endUpdates());
    EXPECT_EQ(table->numberOfSections(), 2);
    EXPECT_EQ(table->numberOfRows(1), 2);

    struct Case {
        const char* what;
        std::function<void()> change;  // the data source's change
        std::function<bool()> update;  // what the table is told
        const char* logged;
    };
    // The cases share one table and build on each other, so their order matters. The first finds
    // section 0 with 3 rows, where a claimed insert would need 4; the second leaves it with 2 and
    // names row 7; the third drops the second section while reporting no change at all.
    std::vector<Case> cases = {
        {"told of an insert that did not happen", [] {},
         [&] {
             return table->insertRows({{0, 0}});
         },
         "but the data source has 3"},
        {"a delete of a row that does not exist", [&] { model.sections[0].pop_back(); },
         [&] {
             return table->deleteRows({{0, 7}});
         },
         "does not exist"},
        {"a section removed but not told", [&] { model.sections.pop_back(); },
         [&] { return table->deleteRows({}); }, "sections before"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh capture for each case, so a message logged by an earlier one cannot satisfy a
        // later check.
        ScopedLogCapture log;
        c.change();
        EXPECT_FALSE(c.update());
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
        // Refused, the table shows what the data source says rather than a wrong table.
        ASSERT_EQ(table->numberOfSections(), int64_t(model.sections.size()));
        EXPECT_EQ(table->numberOfRows(0), int64_t(model.sections[0].size()));
    }
}

TEST_F(TableViewTest, TapsSelectAndSwipesRunActions) {
    EXPECT_TRUE(table->tapRow({0, 1}));
    EXPECT_TRUE(table->tapRow({0, 2}));
    // The model logs both taps in order, whereas the table keeps a single selection: tapping row 2
    // deselects row 1.
    EXPECT_EQ(model.selected, (std::vector<IndexPath>{{0, 1}, {0, 2}}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
    EXPECT_FALSE(table->cellForRow({0, 1})->isSelected());
    EXPECT_TRUE(table->cellForRow({0, 2})->isSelected());
    // Section 0 has three rows, so there is no row 9 to tap and nothing is selected.
    EXPECT_FALSE(table->tapRow({0, 9}));

    EXPECT_EQ(table->swipeActionTitles({0, 0}), (std::vector<std::string>{"删除"}));
    EXPECT_TRUE(table->tapSwipeAction({0, 0}, 0));
    EXPECT_EQ(model.removed, (std::vector<IndexPath>{{0, 0}}));
    // There is one action, at index 0, so index 1 is out of range and must be refused.
    EXPECT_FALSE(table->tapSwipeAction({0, 0}, 1));
}

TEST_F(TableViewTest, EmptyViewShowsOnlyWithoutRows) {
    auto empty = View::create();
    table->setEmptyView(empty);
    EXPECT_TRUE(empty->isHidden());
    // One section with no rows: it is the lack of rows that counts, not the lack of sections.
    model.sections = {{}};
    table->reloadData();
    EXPECT_FALSE(empty->isHidden());
    // The view was created without a frame, so this size was given to it by the table.
    EXPECT_EQ(empty->frame(), (Rect{0, 0, 375, 400}));
}

}  // namespace

namespace {

// A header whose label is tied to the content view by constraints.
class TitledHeader : public TableViewHeaderFooterView {
public:
    // The label exists already although it is declared further down, because member initializers
    // run before the constructor's body. The right offset is negative to move the edge inwards: in
    // a 375 wide header the label gets 375 - 15 - 15 = 345.
    explicit TitledHeader(const std::string& id) : TableViewHeaderFooterView(id) {
        contentView()->addSubview(label);
        label->makeConstraints([&](ConstraintMaker& make) {
            make.left().equalTo(contentView()).offset(15);
            make.right().equalTo(contentView()).offset(-15);
            make.top().equalTo(contentView()).offset(5);
            make.height().equalTo(20);
        });
    }
    // Counts how often the header is taken into use again; a newly made header starts at 0.
    void prepareForReuse() override { ++reused; }
    std::shared_ptr<Label> label = Label::create();
    int reused = 0;
};

class HeaderModel : public TableViewDataSource, public TableViewDelegate {
public:
    int64_t numberOfSections(TableView&) override { return 2; }
    int64_t numberOfRows(TableView&, int64_t) override { return 1; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override {
        return TableViewCell::create();
    }
    std::shared_ptr<View> viewForHeader(TableView& t, int64_t s) override {
        // Makes a header of the registered class when none is waiting for reuse, otherwise hands
        // back an old one.
        auto header = t.dequeueReusableHeaderFooterView("head");
        // The cast gives null both for a null header and for another class, so the label is
        // touched only on a TitledHeader. The title is set each time because a reused header may
        // come from the other section.
        if (auto titled = std::dynamic_pointer_cast<TitledHeader>(header))
            titled->label->setText("section " + std::to_string(s));
        return header;
    }
    std::shared_ptr<View> viewForFooter(TableView& t, int64_t) override {
        // No class is registered under this identifier, so the result is null and the section has
        // no footer view.
        return t.dequeueReusableHeaderFooterView("unregistered");
    }
    // Gives the content view the height of 40 that the test expects in its frame.
    double heightForHeader(TableView&, int64_t) override { return 40; }
};

}  // namespace

TEST(TableViewHeaderFooterTest, RegisteredHeadersAreMadeByClassLaidOutAndReusedAfterAReload) {
    HeaderModel model;
    auto table = TableView::create({0, 0, 375, 400});
    // Must come before the first layout, since the model obtains its headers through this
    // identifier.
    table->registerHeaderFooterClass<TitledHeader>("head");
    table->setDataSource(&model);
    table->setDelegate(&model);
    table->layoutIfNeeded();
    auto first = std::dynamic_pointer_cast<TitledHeader>(table->headerView(0));
    auto second = std::dynamic_pointer_cast<TitledHeader>(table->headerView(1));
    ASSERT_TRUE(first && second);
    // Both headers are on screen together, so one view cannot serve the two sections.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->reuseIdentifier(), "head");
    EXPECT_EQ(second->label->text(), "section 1");
    EXPECT_EQ(first->contentView()->frame(), (Rect{0, 0, 375, 40}));
    EXPECT_EQ(first->label->frame(), (Rect{15, 5, 345, 20}));
    EXPECT_EQ(table->footerView(0), nullptr) << "an unregistered identifier dequeues nothing";

    table->reloadData();
    // Lays the table out again so that the headers are in place before they are fetched.
    table->layoutIfNeeded();
    auto again0 = std::dynamic_pointer_cast<TitledHeader>(table->headerView(0));
    auto again1 = std::dynamic_pointer_cast<TitledHeader>(table->headerView(1));
    ASSERT_TRUE(again0 && again1);
    // Either pairing is accepted, because the order in which waiting headers are handed out is
    // left open; what matters is that no third header appears.
    EXPECT_TRUE((again0 == first && again1 == second) || (again0 == second && again1 == first))
        << "the reload reuses the two headers instead of making new ones";
    // One reuse for each header: the first layout made them new and must not have counted.
    EXPECT_EQ(first->reused + second->reused, 2);
    // Holds even if this header showed section 1 before the reload, as the model titles it again.
    EXPECT_EQ(again0->label->text(), "section 0");
}
