// The base list controller: the lists it builds (hidden until the subclass shows them), the empty
// page by network, the edit mode's picks, the tool bar over the navigation bar and the delete
// sheet.
#include "app/common/OVNavigationController.h"
#include "app/common/OVTableViewController.h"
#include "app/tests/ShellTestSupport.h"
#include "platform/core/Clock.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Refresh.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Drives the base list controller through a small subclass whose rows are rooms, shown in a real
// window under a virtual clock. The fixture puts the list in a navigation stack, alone or under a
// tab bar, and each test fills the data source, acts on the list and reads back views, picks and
// marks. A pick lives in two places, the row's own flag and the list of selected items, and the
// edit-mode tests check that both change together. Filling the data source does not reload the
// list, so a test that needs new rows on screen asks for the reload or layout itself.
struct Room {
    std::string name;
    bool isSelect = false;
};

// A list of rooms as a subclass builds it: its cells, the list shown, the sheet's choices kept.
class RoomList : public OVTableViewController {
public:
    // Both switches are set here, before anything asks for the view, so they are already in place
    // when viewDidLoad runs.
    RoomList(bool collection, bool footer) {
        setUseCollectView(collection);
        setHasFooter(footer);
    }
    void viewDidLoad() override {
        OVTableViewController::viewDidLoad();
        // Drops any row queries made while the view was loading, so the count covers only what a
        // test does afterwards.
        reloads = 0;
    }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        platform::IndexPath ip) override {
        auto cell = table.dequeueReusableCell("room");
        // A new cell carries the same identifier that is asked for above, so the table can hand it
        // back for another row later.
        if (!cell) cell = platform::TableViewCell::create(platform::TableViewCellStyle::Default, "room");
        // The record type must be the one that fill() wrapped with makeListRow.
        auto* room = listRecord<Room>(dataSource[size_t(ip.row)]);
        // A picked room "a" reads "✓ a". The text is set on a reused cell too, so no mark is left
        // over from the row it showed before.
        cell->textLabel()->setText((room->isSelect ? "✓ " : "") + room->name);
        return cell;
    }
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView& collection,
                                                              platform::IndexPath ip) override {
        return collection.dequeueReusableCell("room", ip);
    }
    int64_t numberOfRows(platform::TableView& table, int64_t section) override {
        // A reload makes the table ask for its row count again, so a count that has not moved
        // shows that no reload took place. Only the table is counted, not the collection.
        ++reloads;
        return OVTableViewController::numberOfRows(table, section);
    }
    // Keeps the indexes in the order they arrive, so a test can tell both which choice was made
    // and that it came once.
    void clickAction(ChoiceActionSheet&, size_t index) override { choices.push_back(index); }

    int reloads = 0;
    std::vector<size_t> choices;
};

class ListBaseTest : public ShellTest {
protected:
    // The virtual clock goes in before any list is built, so the animations of the tests end when
    // a test advances the time and not by real waiting.
    void SetUp() override {
        ShellTest::SetUp();
        platform::Clock::shared().useVirtual();
    }
    // The list in a navigation stack, as the only tab of a tab bar when `inTab`.
    std::shared_ptr<RoomList> show(bool collection = false, bool footer = true, bool inTab = false) {
        // A second call replaces the list, the stack and the window, which lets a loop over cases
        // start each one from a fresh screen.
        list = std::make_shared<RoomList>(collection, footer);
        nav = OVNavigationController::create(list);
        shownWindow = platform::Window::create();
        if (inTab) {
            tabs = std::make_shared<platform::TabBarController>();
            tabs->setViewControllers({nav});
            shownWindow->setRootViewController(tabs);
        } else {
            shownWindow->setRootViewController(nav);
        }
        shownWindow->makeKeyAndVisible();
        // Frames are compared right after show(), so the layout must be done here and not left to
        // a later pass.
        shownWindow->layoutIfNeeded();
        return list;
    }
    // Replaces the rows but neither reloads the list nor touches selectItems. Every new room
    // starts unpicked.
    void fill(std::initializer_list<const char*> names) {
        list->dataSource.clear();
        for (auto* n : names) list->dataSource.push_back(makeListRow(Room{n}));
    }
    // Gives the names in the order of picking, which can differ from the order of the list.
    std::vector<std::string> picked() const {
        std::vector<std::string> out;
        for (auto& row : list->selectItems) out.push_back(listRecord<Room>(row)->name);
        return out;
    }
    // Gives the rows' own flags in list order, the other half of a pick beside picked().
    std::vector<bool> marks() const {
        std::vector<bool> out;
        for (auto& row : list->dataSource) out.push_back(row->isSelect());
        return out;
    }

    std::shared_ptr<RoomList> list;
    std::shared_ptr<OVNavigationController> nav;
    std::shared_ptr<platform::TabBarController> tabs;
    std::shared_ptr<platform::Window> shownWindow;
};

TEST_F(ListBaseTest, TheTableStartsHiddenAndReachesTheTabBar) {
    show(false, true, true);
    auto table = list->tableView();
    ASSERT_TRUE(table);
    EXPECT_FALSE(list->collectionView());
    EXPECT_TRUE(table->isHidden());
    EXPECT_TRUE(table->refreshFooter()->isHidden());
    // In the window: the table ends where the tab bar begins, with no band between them, and the
    // last row scrolled into view stands whole above the bar.
    auto bar = tabs->tabBar()->convertRectTo(tabs->tabBar()->bounds(), shownWindow.get());
    EXPECT_EQ(table->convertRectTo(table->bounds(), shownWindow.get()).maxY(), bar.minY());
    EXPECT_EQ(list->view()->convertRectTo(list->view()->bounds(), shownWindow.get()).maxY(), bar.minY());
    // Twenty rows make the content taller than the table; with less there would be nothing to
    // scroll and the check of the last row would prove nothing.
    fill(
        {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T"});
    table->setHidden(false);
    table->reloadData();
    shownWindow->layoutIfNeeded();
    ASSERT_GT(table->contentSize().height, table->bounds().height());
    // The largest offset is the content height less the visible height: content of 880 in a table
    // of 700 would scroll by 180, which puts the last row at the bottom edge.
    table->setContentOffset({0, table->contentSize().height - table->bounds().height()});
    shownWindow->layoutIfNeeded();
    // Rows count from 0, so row 19 is the twentieth, "T".
    auto last = table->cellForRow({0, 19});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->convertRectTo(last->bounds(), shownWindow.get()).maxY(), bar.minY());
    ViewSnapshot shot(*shownWindow, "list-base-last-row-above-tab-bar");
    EXPECT_TRUE(shot.showsContent(*last));
    EXPECT_TRUE(table->separatorStyleNone);
    EXPECT_TRUE(table->tableFooterView());
    EXPECT_EQ(table->backgroundColor(), *platform::Color::fromHex("f8f8f8"));
    EXPECT_EQ(table->refreshHeader()->backgroundColor(), *platform::Color::fromHex("f8f8f8"));
    EXPECT_TRUE(table->refreshHeader()->automaticallyChangeAlpha());
    EXPECT_TRUE(table->refreshHeader()->lastUpdatedTimeLabel()->isHidden());
    // The cast turns the list into its data source base, so that both sides of the comparison are
    // pointers of the same type.
    EXPECT_EQ(table->dataSource(), static_cast<platform::TableViewDataSource*>(list.get()));
    auto& spinner = *list->progress();
    EXPECT_EQ(spinner.bounds().size, (platform::Size{40, 40}));
    // The middle of a 375 by 812 screen is (187.5, 406), and the spinner sits 49 above it, at y
    // 357.
    EXPECT_EQ(spinner.center(), (platform::Point{187.5, 406 - 49}));
    EXPECT_EQ(spinner.strokeColor(), *platform::Color::fromHex("cd3131"));
    EXPECT_FALSE(spinner.superview());
    EXPECT_FALSE(list->isTableViewEditing);
    EXPECT_EQ(list->currentPage, 0);
}

TEST_F(ListBaseTest, TheCollectionFillsTheViewAndHasNoFooterUnlessAsked) {
    show(true, false);
    auto collection = list->collectionView();
    ASSERT_TRUE(collection);
    EXPECT_FALSE(list->tableView());
    EXPECT_TRUE(collection->isHidden());
    EXPECT_FALSE(collection->refreshFooter());
    EXPECT_TRUE(collection->refreshHeader());
    // Without a tab bar the collection takes the whole 375 by 812 screen, starting at the very
    // top.
    EXPECT_EQ(collection->frame(), (platform::Rect{0, 0, 375, 812}));
    EXPECT_EQ(collection->backgroundColor(), platform::Color::white());
    EXPECT_EQ(list->layout()->minimumLineSpacing, 0);
    EXPECT_EQ(list->layout()->minimumInteritemSpacing, 0);
    EXPECT_EQ(list->layout()->scrollDirection, platform::CollectionViewScrollDirection::Vertical);
}

TEST_F(ListBaseTest, TheRefreshHooksReachTheSubclass) {
    // Counts the two hooks in a subclass of its own, so a call that stopped in the base class
    // would leave a count at 0.
    struct Hooks : RoomList {
        Hooks() : RoomList(false, true) {}
        void headerWithRefresh() override { ++headers; }
        void footerWithRefresh() override { ++footers; }
        int headers = 0, footers = 0;
    };
    auto hooks = std::make_shared<Hooks>();
    hooks->view();
    hooks->refeshData();
    EXPECT_EQ(hooks->headers, 1);
    // The footer starts hidden, so it is shown before its refresh is started.
    hooks->tableView()->refreshFooter()->setHidden(false);
    hooks->tableView()->refreshFooter()->beginRefreshing();
    EXPECT_EQ(hooks->footers, 1);
}

TEST_F(ListBaseTest, TheEmptyPageShowsByNetworkOnlyWithoutRows) {
    const struct {
        const char* name;
        bool collection, network, rows;
        const char* text;  // nullptr: no page
    } cases[] = {
        {"table, network", false, true, false, "您还没加入房间，搜索房间试试"},
        {"table, no network", false, false, false, "请检查网络连接"},
        {"table, rows", false, false, true, nullptr},
        {"collection, no network", true, false, false, "请检查网络连接"},
        {"collection, rows", true, true, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The network state is set before the screen is built, so the list never sees the state of
        // the previous case.
        platform::Reachability::shared().inject(c.network ? platform::ReachabilityFlags::wifi()
                                                          : platform::ReachabilityFlags::none());
        show(c.collection);
        // The two list kinds are cast to their common base because both branches of the choice
        // must have one type; the checks below then serve both.
        std::shared_ptr<platform::ScrollView> scroll =
            c.collection ? std::shared_ptr<platform::ScrollView>(list->collectionView())
                         : std::shared_ptr<platform::ScrollView>(list->tableView());
        // The base controller leaves its list hidden, and showing it is the subclass's part,
        // played here by the test.
        scroll->setHidden(false);
        if (c.rows) fill({"a"});
        list->reloadList();
        shownWindow->layoutIfNeeded();
        auto page = platform::EmptyDataSet::pageOf(*scroll);
        // The page must exist even when there are rows; in that case it is only hidden, which the
        // next check tells apart.
        ASSERT_TRUE(page);
        EXPECT_EQ(page->isHidden(), c.text == nullptr);
        EXPECT_TRUE(scroll->isScrollEnabled());
        // With rows there is nothing to read on the page, so the text, colour and image checks are
        // left to the empty cases.
        if (!c.text) continue;
        EXPECT_EQ(page->frame(), scroll->bounds());
        EXPECT_TRUE(page->isUserInteractionEnabled());
        EXPECT_EQ(page->backgroundColor(), platform::Color::rgb255(239, 239, 246));
        auto& detail = *page->detailLabel();
        EXPECT_EQ(detail.text(), c.text);
        // Reads the style of the first run of the text only.
        auto attributes = detail.attributedText().runs().front().attributes;
        EXPECT_EQ(attributes.font->pointSize(), 15);
        EXPECT_EQ(attributes.foregroundColor, platform::Color::rgb255(170, 171, 179));
        EXPECT_EQ(attributes.paragraphStyle->alignment, platform::TextAlignment::Center);
        // The image belongs to the lost network; with a network the page is text alone.
        EXPECT_EQ(page->imageView()->isHidden(), c.network);
        if (!c.network) {
            ASSERT_TRUE(page->imageView()->image());
            EXPECT_EQ(page->imageView()->image()->name(), "ic_error_page");
        }
        EXPECT_TRUE(page->titleLabel()->isHidden());
        EXPECT_TRUE(page->button()->isHidden());
        if (!c.collection) {
            orvi::ViewSnapshot shot(*shownWindow, c.network ? "list-empty-network" : "list-empty-no-network");
            EXPECT_TRUE(shot.showsContent(detail));
            if (!c.network) {
                EXPECT_TRUE(shot.showsContent(*page->imageView()));
            }
            // A point near the left edge, away from the centred text, so the colour read is the
            // page's background.
            EXPECT_EQ(shot.colorAt({20, 300}), platform::Color::rgb255(239, 239, 246));
        }
    }
}

TEST_F(ListBaseTest, PicksOfTheEditMode) {
    show();
    fill({"a", "b", "c"});
    list->dataSource[1]->setIsSelect(true);
    // A pick made by hand sets the flag and adds the row to selectItems, as both must agree.
    list->selectItems.push_back(list->dataSource[1]);
    list->selectAll();
    // The second call must add nothing. "b" was picked before and keeps its first place, then "a"
    // and "c" follow in list order, which gives b, a, c without duplicates.
    list->selectAll();
    EXPECT_EQ(picked(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(marks(), (std::vector<bool>{true, true, true}));
    list->cancelSelectAll();
    EXPECT_TRUE(picked().empty());
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));

    // With nothing picked, cancelling must not reload the table, so the count taken here has to be
    // the same afterwards.
    const int reloads = list->reloads;
    list->cancelSelectAll();
    EXPECT_TRUE(picked().empty());
    EXPECT_EQ(list->reloads, reloads);

    // Picks "c" again, since the cancel above left nothing for the reset to clear.
    list->dataSource[2]->setIsSelect(true);
    list->selectItems.push_back(list->dataSource[2]);
    list->resetUIAndSelectItems();
    EXPECT_TRUE(picked().empty());
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, false}));
}

TEST_F(ListBaseTest, ALongPressStartsTheEditModeOnceWithItsToolBar) {
    show();
    fill({"a", "b", "c", "d", "e", "f"});
    auto table = list->tableView();
    table->setHidden(false);
    std::vector<bool> told;
    list->longPressBlock = [&](bool on) { told.push_back(on); };
    std::weak_ptr<RoomList> weak = list;
    // The list keeps this recognizer in longPressGesture, so a strong pointer to the list in its
    // callback would make a cycle and neither would be freed.
    auto press = platform::LongPressGestureRecognizer::create([weak](platform::GestureRecognizer& g) {
        if (auto self = weak.lock()) self->handleLongPress(g);
    });
    // Short presses, so the bar's reveal (0.3 s) is still running when the press ends.
    press->setMinimumPressDuration(0.1);
    table->addGestureRecognizer(press);
    list->longPressGesture = press;
    shownWindow->layoutIfNeeded();

    // The press of 0.15 s outlasts the minimum of 0.1 s set above, so it counts as a long press.
    platform::touch::longPress(*shownWindow, {187.5, 200}, 0.15);
    EXPECT_TRUE(list->isTableViewEditing);
    EXPECT_EQ(told, std::vector<bool>{true});
    auto bar = list->toolBarView();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->superview(), nav->navigationBar());
    EXPECT_EQ(bar->frame(), (platform::Rect{0, 0, 375, 44}));
    // The cast gives null when there is no animation under the key or one of another kind, and the
    // assertion below then stops the test before its fields are read.
    auto reveal = std::dynamic_pointer_cast<platform::Transition>(
        platform::animationForKey(bar->layer(), "transition"));
    ASSERT_TRUE(reveal);
    EXPECT_EQ(reveal->type, "reveal");
    EXPECT_EQ(reveal->subtype, "fromLeft");
    EXPECT_DOUBLE_EQ(reveal->duration, 0.3);

    // In edit mode another long press does nothing more.
    platform::touch::longPress(*shownWindow, {187.5, 200}, 0.15);
    EXPECT_EQ(told, std::vector<bool>{true});
    // The same bar as before: a second press must not replace it.
    EXPECT_EQ(list->toolBarView(), bar);

    // The toggle picks all, then none.
    bar->allBtnAction();
    EXPECT_EQ(picked(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(list->allBtnWeak(), bar->allBtn());
    bar->allBtnAction();
    EXPECT_TRUE(picked().empty());

    // Picks everything once more, so that the picture shows a full selection and the cancel below
    // has picks to clear.
    bar->allBtnAction();
    shownWindow->layoutIfNeeded();
    orvi::ViewSnapshot shot(*shownWindow, "list-edit-mode");
    EXPECT_TRUE(shot.showsContent(*bar->cancel()->titleLabel()));
    EXPECT_TRUE(shot.showsContent(*bar->allBtn()->titleLabel()));
    EXPECT_TRUE(shot.showsContent(*bar->deleteBtn()));
    EXPECT_EQ(shot.colorAt({187.5, 44 + 2}), *platform::Color::fromHex("3691e3"));
    EXPECT_TRUE(shot.showsContent(*table->cellForRow({0, 2})->textLabel()));

    // Cancel: the picks cleared, the block told, the bar revealed away and removed after 0.3 s.
    bar->cancelAction();
    EXPECT_FALSE(list->isTableViewEditing);
    EXPECT_TRUE(picked().empty());
    EXPECT_EQ(marks(), std::vector<bool>(6, false));
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    auto away = std::dynamic_pointer_cast<platform::Transition>(
        platform::animationForKey(bar->layer(), "transition"));
    ASSERT_TRUE(away);
    EXPECT_EQ(away->subtype, "fromRight");
    EXPECT_EQ(bar->superview(), nav->navigationBar());
    // The bar is still in the navigation bar until the time moves; 0.31 s is just past the 0.3 s
    // of the transition.
    platform::Clock::shared().advance(0.31);
    EXPECT_FALSE(bar->superview());
    EXPECT_FALSE(list->toolBarView());

    // The next edit session makes a new bar.
    std::weak_ptr<OVNavToolBarView> old = bar;
    // The test's own pointer has to go first, or the old bar could not be freed and the check for
    // it would fail whatever the list does.
    bar.reset();
    platform::touch::longPress(*shownWindow, {187.5, 200}, 0.15);
    EXPECT_TRUE(old.expired());
    ASSERT_TRUE(list->toolBarView());
    EXPECT_EQ(list->toolBarView()->superview(), nav->navigationBar());
}

TEST_F(ListBaseTest, NoToolBarOnScreenWithoutASuperview) {
    // This list has neither a navigation stack nor a parent, so there is no bar to lay the tool
    // bar over and none must be made.
    auto alone = std::make_shared<RoomList>(false, false);
    alone->view();
    EXPECT_FALSE(alone->superViewController());
    alone->showToolBarToSuperVCNav();
    EXPECT_FALSE(alone->toolBarView());
}

TEST_F(ListBaseTest, TheDeleteSheetAsksAndItsChoiceReachesTheSubclass) {
    show();
    list->askDelete();
    std::shared_ptr<ChoiceActionSheet> sheet;
    // The sheet is looked for by its type among the window's direct subviews, because askDelete()
    // hands nothing back to the test.
    for (auto& v : shownWindow->subviews())
        if (auto s = std::dynamic_pointer_cast<ChoiceActionSheet>(v)) sheet = s;
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "选中的房间将被删除,此操作不能撤销");
    EXPECT_EQ(sheet->confirms(), std::vector<std::string>{"删除"});
    EXPECT_EQ(sheet->cancel(), "取消");
    EXPECT_EQ(sheet->style(), ChoiceActionSheet::kStyleRed);
    sheet->button(*sheet->choiceButtons().front());
    // Moves the virtual time on before the choice is read, as anything timed in the sheet's
    // closing would otherwise stay pending.
    platform::Clock::shared().advance(0.5);
    // Index 0 is "删除", the only entry of the sheet's confirms.
    EXPECT_EQ(list->choices, std::vector<size_t>{0});
}

}  // namespace
}  // namespace orvi::test
