// Collection views: the flow layout (lines, spreading, centring, insets and spacings from the
// delegate, headers and footers, both directions), cells only for the visible items and reused,
// selection through taps, consistent and inconsistent updates, the empty view.
#include "platform/ui/CollectionView.h"

#include "platform/core/Log.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The tests read state back through this cell. The label carries the text the model set, so it
// shows which item a cell stands for, and the counter tells a recycled cell from a new one.
class Cell : public CollectionViewCell {
public:
    // The label's default initializer runs before this body although it is declared below, so a
    // real label is added here.
    Cell() { contentView()->addSubview(label); }
    std::shared_ptr<Label> label = Label::create();
    int reuses = 0;
    void prepareForReuse() override { ++reuses; }
};

// Data source and delegate in one. Tests edit its fields directly and must then tell the view,
// through reloadData or an update call, because the view keeps counts of its own that it checks
// against this model.
class CollectionModel : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    std::vector<std::vector<std::string>> sections{{"a", "b", "c", "d", "e"}};
    // An item missing here gets nullopt from sizeForItem, which leaves it the layout's itemSize.
    std::map<IndexPath, Size> sizes;  // items with a size of their own
    std::optional<EdgeInsets> inset;
    bool refuseSecond = false;
    // Raised by the cell factory registered in SetUp, so it counts cells constructed, not cells
    // handed out.
    int made = 0;
    std::vector<std::string> events;

    int64_t numberOfSections(CollectionView&) override { return int64_t(sections.size()); }
    int64_t numberOfItems(CollectionView&, int64_t s) override { return int64_t(sections[size_t(s)].size()); }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& cv, IndexPath ip) override {
        // The cast is unchecked. It holds because the factory registered under "cell" makes
        // nothing but Cell objects.
        auto cell = std::static_pointer_cast<Cell>(cv.dequeueReusableCell("cell", ip));
        cell->label->setText(sections[size_t(ip.section)][size_t(ip.item())]);
        return cell;
    }
    std::shared_ptr<CollectionReusableView> viewForSupplementaryElement(CollectionView& cv,
                                                                        const std::string& kind,
                                                                        IndexPath ip) override {
        // The kind is passed on unchanged, so headers and footers each need a registration under
        // "title" before a layout asks for them.
        return cv.dequeueReusableSupplementaryView(kind, "title", ip);
    }
    std::optional<Size> sizeForItem(CollectionView&, CollectionViewFlowLayout&, IndexPath ip) override {
        auto it = sizes.find(ip);
        return it == sizes.end() ? std::nullopt : std::optional<Size>(it->second);
    }
    // The section is ignored, so one value applies to every section.
    std::optional<EdgeInsets> insetForSection(CollectionView&, CollectionViewFlowLayout&, int64_t) override {
        return inset;
    }
    bool shouldSelectItem(CollectionView&, IndexPath ip) override {
        return !(refuseSecond && ip.item() == 1);
    }
    void didSelectItem(CollectionView&, IndexPath ip) override {
        // Only the item number is recorded, so the events are unambiguous just while a test taps
        // within one section.
        events.push_back(fmt::format("select {}", ip.item()));
    }
    void didDeselectItem(CollectionView&, IndexPath ip) override {
        events.push_back(fmt::format("deselect {}", ip.item()));
    }
};

struct CollectionViewTest : ::testing::Test {
    // Declared before the view, so it is destroyed after the fixture lets go of the view, which
    // was given its raw address.
    CollectionModel model;
    std::shared_ptr<CollectionViewFlowLayout> layout = CollectionViewFlowLayout::create();
    std::shared_ptr<CollectionView> cv;
    void SetUp() override {
        layout->itemSize = {100, 50};
        layout->minimumInteritemSpacing = 10;
        layout->minimumLineSpacing = 5;
        cv = CollectionView::create({0, 0, 375, 300}, layout);
        cv->registerCell("cell", [this] {
            ++model.made;
            return std::make_shared<Cell>();
        });
        cv->setDataSource(&model);
        cv->setDelegate(&model);
        // The first layout makes cells for all five items, so each test body starts with five live
        // cells and made at 5.
        cv->layoutIfNeeded();
    }
    std::string textAt(IndexPath ip) {
        auto c = std::static_pointer_cast<Cell>(cv->cellForItem(ip));
        return c ? c->label->text() : "<none>";
    }
};

TEST_F(CollectionViewTest, FlowLayoutSpreadsLinesCentresLoneItemsAndTakesTheDelegatesAnswers) {
    // 375 wide: three items of 100 fit (with at least 10 between), spread to the edges.
    EXPECT_EQ(cv->frameForItem({0, 0}), (Rect{0, 0, 100, 50}));
    // The 75 points left over by three items make two gaps of 37.5, hence 100 + 37.5. A fourth
    // item would need 400 + 30 points, more than 375.
    EXPECT_EQ(cv->frameForItem({0, 1}), (Rect{137.5, 0, 100, 50}));
    EXPECT_EQ(cv->frameForItem({0, 2}), (Rect{275, 0, 100, 50}));
    EXPECT_EQ(cv->frameForItem({0, 3}), (Rect{0, 55, 100, 50}));
    // A short last line is spread as well: its two items go to the edges instead of keeping the
    // columns above.
    EXPECT_EQ(cv->frameForItem({0, 4}), (Rect{275, 55, 100, 50}));
    EXPECT_EQ(cv->contentSize(), (Size{375, 105}));
    EXPECT_EQ(textAt({0, 4}), "e");

    // Insets from the delegate, a taller item (the line is as thick as it, the others centred on
    // it), and an item too wide to share its line, which then stands alone, centred like the
    // last one.
    model.inset = EdgeInsets{10, 20, 30, 20};
    model.sizes[{0, 1}] = {100, 80};
    model.sizes[{0, 3}] = {250, 40};
    cv->reloadData();
    // The insets leave 335 points across, so the gaps are (335 - 300) / 2 = 17.5. The line is 80
    // thick and starts at 10, which puts a 50 high item at 10 + 15 = 25.
    EXPECT_EQ(cv->frameForItem({0, 0}), (Rect{20, 25, 100, 50}));
    EXPECT_EQ(cv->frameForItem({0, 1}), (Rect{137.5, 10, 100, 80}));
    EXPECT_EQ(cv->frameForItem({0, 2}), (Rect{255, 25, 100, 50}));
    // With a neighbour this line would need 250 + 10 + 100 = 360 of 335 points. Alone it starts at
    // 20 + (335 - 250) / 2 = 62.5, and at 10 + 80 + 5 = 95 down.
    EXPECT_EQ(cv->frameForItem({0, 3}), (Rect{62.5, 95, 250, 40}));
    EXPECT_EQ(cv->frameForItem({0, 4}), (Rect{137.5, 140, 100, 50}));
    EXPECT_EQ(cv->contentSize().height, 190 + 30);

    // Sections with headers and footers; a section without items takes only those.
    model.inset.reset();
    model.sizes.clear();
    model.sections = {{"a"}, {}, {"x", "y"}};
    // The width of 0 plays no part when scrolling vertically: the frames below span the full 375,
    // and just the height is taken.
    layout->headerReferenceSize = {0, 30};
    layout->footerReferenceSize = {0, 10};
    cv->registerSupplementaryView(kCollectionElementKindSectionHeader, "title",
                                  [] { return std::make_shared<CollectionReusableView>(); });
    cv->registerSupplementaryView(kCollectionElementKindSectionFooter, "title",
                                  [] { return std::make_shared<CollectionReusableView>(); });
    cv->reloadData();
    EXPECT_EQ(cv->frameForSupplementaryElement(kCollectionElementKindSectionHeader, 0),
              (Rect{0, 0, 375, 30}));
    EXPECT_EQ(cv->frameForItem({0, 0}), (Rect{137.5, 30, 100, 50}));
    EXPECT_EQ(cv->frameForSupplementaryElement(kCollectionElementKindSectionFooter, 0),
              (Rect{0, 80, 375, 10}));
    // Section 0 ends at 90. The empty section 1 adds 30 + 10 with no line or spacing, so section 2
    // starts at 130.
    EXPECT_EQ(cv->frameForSupplementaryElement(kCollectionElementKindSectionHeader, 1),
              (Rect{0, 90, 375, 30}));
    EXPECT_EQ(cv->frameForSupplementaryElement(kCollectionElementKindSectionHeader, 2),
              (Rect{0, 130, 375, 30}));
    EXPECT_EQ(cv->frameForItem({2, 1}), (Rect{275, 160, 100, 50}));
    // The content ends at 220, within the 300 high view, so the last footer is in sight and has a
    // view to check.
    ASSERT_TRUE(cv->supplementaryView(kCollectionElementKindSectionFooter, 2));
    EXPECT_EQ(cv->supplementaryView(kCollectionElementKindSectionFooter, 2)->frame(),
              (Rect{0, 210, 375, 10}));
    EXPECT_EQ(cv->indexPathForItemAtPoint({300, 170}), (IndexPath{2, 1}));
    // Items of section 2 cover x from 0 to 100 and from 275 to 375, so 200 falls in the gap and
    // belongs to no item.
    EXPECT_EQ(cv->indexPathForItemAtPoint({200, 170}), std::nullopt);
}

// Turned sideways, itemSize keeps its meaning while line spacing becomes the gap between columns:
// the second column starts at 140 + 10 = 150.
TEST_F(CollectionViewTest, HorizontalLinesAreColumns) {
    layout->scrollDirection = CollectionViewScrollDirection::Horizontal;
    layout->itemSize = {140, 204};
    layout->minimumLineSpacing = 10;
    cv->setFrame({0, 0, 375, 224});
    // Growing to ten items leaves the five existing texts in place and appends "p".
    model.sections[0].resize(10, "p");
    cv->reloadData();
    // One item per column (two do not fit in 224), centred across it.
    EXPECT_EQ(cv->frameForItem({0, 0}), (Rect{0, 10, 140, 204}));
    EXPECT_EQ(cv->frameForItem({0, 1}), (Rect{150, 10, 140, 204}));
    EXPECT_EQ(cv->contentSize(), (Size{10 * 140 + 9 * 10, 224}));
    // Columns start at 0, 150 and 300; the next one, at 450, lies beyond the right edge.
    EXPECT_EQ(cv->visibleCells().size(), 3u);  // 0 … 375 shows parts of three
    cv->scrollToItem({0, 9}, CollectionViewScrollPosition::Right, false);
    // The content is 1490 wide, so the offset is 1115 and the last column, 1350 to 1490, touches
    // the right edge.
    EXPECT_EQ(cv->contentOffset().x, cv->contentSize().width - 375);
    EXPECT_TRUE(cv->cellForItem({0, 9}));
    EXPECT_FALSE(cv->cellForItem({0, 0}));
}

TEST_F(CollectionViewTest, OnlyVisibleItemsHaveCellsWhichAreReused) {
    model.sections[0].assign(3000, "x");
    model.sections[0][2999] = "last";
    // Forgets the five cells from SetUp, so the counts below cover just what is made from here on.
    model.made = 0;
    cv->reloadData();
    // 300 high: lines of 50 every 55 → six lines of three in sight.
    size_t visible = cv->visibleCells().size();
    // Lines start at 0, 55 and so on up to 275, which still shows 25 points; the next would start
    // at 330.
    EXPECT_EQ(visible, 18u);
    EXPECT_EQ(model.made, int(visible) - 5);  // the five old cells came back from the pool
    cv->scrollToItem({0, 2999}, CollectionViewScrollPosition::Bottom, false);
    EXPECT_EQ(textAt({0, 2999}), "last");
    EXPECT_EQ(cv->contentOffset().y, cv->contentSize().height - 300);
    // The jump passes almost a thousand lines without making cells for them. The pool only has to
    // grow if more cells are in sight at the bottom than at the top, hence the larger of the two
    // counts.
    EXPECT_EQ(model.made, int(std::max(visible, cv->visibleCells().size())) - 5);
    auto reused = std::static_pointer_cast<Cell>(cv->cellForItem({0, 2999}));
    EXPECT_GE(reused->reuses, 1);

    // An identifier nobody registered is logged and still gives a cell (no crash).
    ScopedLogCapture log;
    EXPECT_TRUE(cv->dequeueReusableCell("nobody", {0, 0}));
    EXPECT_TRUE(log.contains("no cell registered as \"nobody\""));
}

TEST_F(CollectionViewTest, TapsSelectAsTheDelegateAllows) {
    EXPECT_TRUE(cv->tapItem({0, 0}));
    EXPECT_TRUE(cv->tapItem({0, 2}));
    // With single selection the old item is deselected before the new one is selected, and the
    // delegate hears both in that order.
    EXPECT_EQ(model.events, (std::vector<std::string>{"select 0", "deselect 0", "select 2"}));
    EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 2}}));
    EXPECT_TRUE(cv->cellForItem({0, 2})->isSelected());
    EXPECT_FALSE(cv->cellForItem({0, 0})->isSelected());

    model.events.clear();
    model.refuseSecond = true;
    // A refused tap and a tap on a missing item both return false and leave no event, which the
    // comparison below confirms.
    EXPECT_FALSE(cv->tapItem({0, 1}));
    EXPECT_FALSE(cv->tapItem({0, 99}));
    // Item 2 is still selected from the taps above, so switching the mode must keep the selection
    // for the later tap to deselect it.
    cv->allowsMultipleSelection = true;
    EXPECT_TRUE(cv->tapItem({0, 3}));
    EXPECT_TRUE(cv->tapItem({0, 2}));  // a second tap deselects
    EXPECT_EQ(model.events, (std::vector<std::string>{"select 3", "deselect 2"}));
    EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 3}}));
}

TEST_F(CollectionViewTest, ConsistentUpdatesApplyAndInconsistentOnesAreLoggedAndRefused) {
    // The model changes first and the view is told second, since the view compares the announced
    // change with the data source's new count.
    model.sections[0].insert(model.sections[0].begin() + 1, "new");
    EXPECT_TRUE(cv->insertItems({{0, 1}}));
    EXPECT_EQ(cv->numberOfItems(0), 6);
    EXPECT_EQ(textAt({0, 1}), "new");

    bool completed = false;
    EXPECT_TRUE(cv->performBatchUpdates(
        [&] {
            model.sections[0].erase(model.sections[0].begin());
            model.sections.push_back({"p", "q"});
            cv->deleteItems({{0, 0}});
            // A new section brings its items along: the two in it need no insertItems of their
            // own.
            cv->insertSections({1});
        },
        [&](bool ok) { completed = ok; }));
    // The completion has run by the time performBatchUpdates returns, so the flag can be checked
    // at once.
    EXPECT_TRUE(completed);
    EXPECT_EQ(cv->numberOfSections(), 2);
    EXPECT_EQ(cv->numberOfItems(1), 2);

    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<bool()> update;
        const char* logged;
    };
    // The cases share one model and run in order, each starting from what the last one left.
    // Section 0 goes from 5 items to 4 in the second case and back to 5 in the fourth, so
    // reordering them breaks the numbers.
    std::vector<Case> cases = {
        {"told of an insert that did not happen", [] {},
         [&] {
             return cv->insertItems({{0, 0}});
         },
         "but the data source has 5"},
        {"a delete of an item that does not exist", [&] { model.sections[0].pop_back(); },
         [&] {
             return cv->deleteItems({{0, 7}});
         },
         "item 7 of section 0 to delete does not exist"},
        {"a section removed but not told", [&] { model.sections.pop_back(); },
         [&] { return cv->performBatchUpdates([] {}); }, "sections before"},
        {"an item named twice", [&] { model.sections[0].push_back("z"); },
         [&] {
             // Item 4 is the one really added, so naming it twice is the sole mistake here.
             return cv->insertItems({{0, 4}, {0, 4}});
         },
         "the same item is named twice"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each round keeps a message from an earlier case from satisfying this
        // one.
        ScopedLogCapture log;
        c.change();
        EXPECT_FALSE(c.update());
        EXPECT_TRUE(log.contains(c.logged)) << c.what;
        // Refused, the view shows what the data source says rather than a wrong list.
        ASSERT_EQ(cv->numberOfSections(), int64_t(model.sections.size()));
        EXPECT_EQ(cv->numberOfItems(0), int64_t(model.sections[0].size()));
    }
}

TEST_F(CollectionViewTest, EmptyViewShowsOnlyWithoutItems) {
    auto empty = View::create();
    cv->setEmptyView(empty);
    EXPECT_TRUE(empty->isHidden());
    // Two sections without items still count as empty: the number of items decides, not the number
    // of sections.
    model.sections = {{}, {}};
    cv->reloadData();
    EXPECT_FALSE(empty->isHidden());
    // The view was created without a frame; the collection view stretches it over its own area.
    EXPECT_EQ(empty->frame(), (Rect{0, 0, 375, 300}));
    model.sections[1].push_back("a");
    EXPECT_TRUE(cv->insertItems({{1, 0}}));
    EXPECT_TRUE(empty->isHidden());
}

}  // namespace
