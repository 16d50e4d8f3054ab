// The learning-centre tab: its list, the swipe delete with its confirmation (refusals, pages
// without an id), the help overlay once per run, the network gate, the bar's search field and QR
// button, and pictures of the list and of the empty list under the overlay.
#include "app/home/OVLCViewController.h"
#include "app/tests/SrchTestSupport.h"
#include "app/tests/WaitRoadsSupport.h"
#include "ui/popups/OVAlertView.h"
#include "ui/popups/OVCodePopView.h"

namespace orvi::test {
namespace {

// Drives the learning-centre screen inside a two-tab bar against the loopback service. A test sets
// up what the account follows, calls openLC() to build the tabs and load the list, then acts
// through taps, swipes or a reload and compares page names, HUD texts and overlays with the
// requests the service received. A page has to be followed before openLC() to be in the first
// list. SetUp clears the firstLC flag because the defaults outlive a test, and a flag left true
// would keep the help overlay away.
class SrchLCTest : public SrchFixture {
protected:
    void SetUp() override {
        SrchFixture::SetUp();
        platform::UserDefaults::standardUserDefaults().setBool(false,
                                                               OVLCViewController::kFirstLC);  // a new run
    }
    void follow(const std::string& id, const std::string& name) {
        addPage(id, name);
        api.followHomePage(api.account().userId, id);
    }
    // The tab bar with the learning centre selected, its first list loaded.
    void openLC() {
        // The first tab is there so that a test can switch away from the learning centre and back.
        home = std::make_shared<OVV53RoomViewController>();
        homeNav = OVNavigationController::create(home);
        lc = std::make_shared<OVLCViewController>();
        lcNav = OVNavigationController::create(lc);
        tabs = std::make_shared<platform::TabBarController>();
        tabs->setViewControllers({homeNav, lcNav});
        tabs->setSelectedIndex(1);
        window->setRootViewController(tabs);
        window->layoutIfNeeded();
        EXPECT_TRUE(waitForRequests(Api::kPageSearchPath, 1));
        // The wait above ends once the service has the request; this leaves time for the reply to
        // reach the list.
        settle(0.4);
        window->layoutIfNeeded();
    }
    void reload() {
        // Request counts run from the start of the test, so the count is taken before the post and
        // the wait is for one more.
        const size_t before = requestsTo(Api::kPageSearchPath);
        platform::NotificationCenter::defaultCenter().post("learningrefesh");
        EXPECT_TRUE(waitForRequests(Api::kPageSearchPath, before + 1));
        settle(0.4);
    }
    // Looks among the direct subviews of the screen's own view, not the window's, and passes over
    // an alert that is no longer showing. Null when there is none.
    std::shared_ptr<OVAlertView> alert() {
        return [&]() -> std::shared_ptr<OVAlertView> {
            for (auto& v : lc->view()->subviews())
                if (auto a = std::dynamic_pointer_cast<OVAlertView>(v); a && a->isShowing()) return a;
            return nullptr;
        }();
    }
    // Swipes the row, chooses "删除" and answers the confirmation.
    void swipeDelete(int64_t row, bool confirm) {
        // A failed ASSERT leaves only this helper, not the calling test, so the caller's own
        // checks still run after it.
        ASSERT_TRUE(lc->tableView()->tapSwipeAction({0, row}, 0));
        settle();
        auto a = alert();
        ASSERT_TRUE(a);
        // The alert has just been added; its buttons need their frames before a simulated tap can
        // hit them.
        window->layoutIfNeeded();
        platform::touch::tap(confirm ? *a->doneBtn() : *a->cancelBtn());
        settle(0.4);
    }
    // Counts on the window, where the overlay is placed over the bars, and leaves out one that has
    // been dismissed but not yet removed.
    size_t overlays() {
        size_t n = 0;
        for (auto& v : window->subviews())
            if (auto p = std::dynamic_pointer_cast<OVLCPopView>(v); p && p->isShowing()) ++n;
        return n;
    }
    // Read from the controller's pages, not from cells, so rows out of sight count too.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (auto& p : lc->pages()) out.push_back(p.home_page_name);
        return out;
    }

    // Reads the learning centre's view despite the name. A HUD stays in the result until it is
    // hidden, so a test that expects a second message alone hides the first one before it.
    std::vector<std::string> homeTextsOf() { return texts(*lc->view()); }
    // An empty string stands both for no empty page and for a page without a detail label.
    std::string emptyTextOf() {
        auto page = platform::EmptyDataSet::pageOf(*lc->tableView());
        return page && page->detailLabel() ? page->detailLabel()->text() : std::string();
    }

    std::shared_ptr<OVLCViewController> lc;
    std::shared_ptr<platform::NavigationController> lcNav;
};

TEST_F(SrchLCTest, ListsThePagesAndDeletesAfterConfirmation) {
    follow("901", "王老师的主页");
    follow("902", "星火教育");
    openLC();
    auto& table = *lc->tableView();
    ASSERT_EQ(names(), (std::vector<std::string>{"王老师的主页", "星火教育"}));
    EXPECT_NEAR(table.rectForRow({0, 0}).size.height, 123.5, 1e-9);
    EXPECT_EQ(overlays(), 0u);
    EXPECT_EQ(table.swipeActionTitles({0, 0}), (std::vector<std::string>{"删除"}));
    auto actions = lc->editActionsForRow(table, {0, 0});
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].backgroundColor->sameAs(Extend::colorWithHexString("cd3131")));
    orvi::ViewSnapshot shot(*window, "learning-centre-rows");
    EXPECT_TRUE(shot.showsContent(*table.cellForRow({0, 0})));

    swipeDelete(0, false);  // "再想想"
    EXPECT_EQ(requestsTo(Api::kDeletePageSearchPath), 0u);
    // Done by hand instead of through swipeDelete(), so that the button titles can be read while
    // the confirmation is open.
    ASSERT_TRUE(lc->tableView()->tapSwipeAction({0, 0}, 0));
    settle();
    auto a = alert();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->doneBtn()->titleForState(platform::ControlStateNormal), "确定");
    EXPECT_EQ(a->cancelBtn()->titleForState(platform::ControlStateNormal), "再想想");
    window->layoutIfNeeded();
    platform::touch::tap(*a->doneBtn());
    EXPECT_TRUE(waitForRequests(Api::kDeletePageSearchPath, 1));
    settle(0.4);
    EXPECT_EQ(bodies(Api::kDeletePageSearchPath)[0]["page_user_id"], "901");
    EXPECT_EQ(names(), (std::vector<std::string>{"星火教育"}));
    // The row is gone from the screen and the follow from the service, so the delete was not just
    // a local change.
    EXPECT_EQ(api.followedHomePages(api.account().userId), (std::vector<std::string>{"902"}));
}

TEST_F(SrchLCTest, RefusedDeletesAndPagesWithoutIdKeepTheRow) {
    follow("901", "王老师的主页");
    openLC();
    api.refuseSearchPath(Api::kDeletePageSearchPath, 2, "主页不能删除");
    swipeDelete(0, true);
    EXPECT_TRUE(waitForRequests(Api::kDeletePageSearchPath, 1));
    EXPECT_EQ(names().size(), 1u);
    // The service's own message is shown unchanged, unlike the app's fixed text for a page without
    // an id below.
    EXPECT_EQ(homeTextsOf(), (std::vector<std::string>{"主页不能删除"}));

    // A page the service lists without its id is not sent for deletion.
    platform::ProgressHUD::hideAllHUDsForView(*lc->view(), false);
    // The entry has a name but no id, so the list can show it while a delete has nothing to send.
    api.setSearchPathBody(Api::kPageSearchPath, R"([{"home_page_name":"无名主页"}])");
    reload();
    ASSERT_EQ(names(), (std::vector<std::string>{"无名主页"}));
    swipeDelete(0, true);
    // Still the one request from the refused attempt above: the second confirmation sent nothing.
    EXPECT_EQ(requestsTo(Api::kDeletePageSearchPath), 1u);
    EXPECT_EQ(names().size(), 1u);
    EXPECT_EQ(homeTextsOf(), (std::vector<std::string>{"删除失败"}));
}

TEST_F(SrchLCTest, TheOverlayShowsOncePerRunOnAnEmptyLoad) {
    follow("901", "王老师的主页");
    openLC();
    EXPECT_EQ(overlays(), 0u);
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults().boolForKey("firstLC"))
        << "a non-empty load sets nothing";

    swipeDelete(0, true);  // the list becomes empty by a delete: no overlay
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(overlays(), 0u);
    EXPECT_EQ(emptyTextOf(), "这里空空如也，快去搜索主页吧");

    // The followed page was deleted above, so this load succeeds with no rows, which is the case
    // that brings up the overlay and sets the flag.
    reload();  // the first empty load of the run
    EXPECT_EQ(overlays(), 1u);
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults().boolForKey("firstLC"));
    settle(0.4);
    window->layoutIfNeeded();
    orvi::ViewSnapshot shot(*window, "learning-centre-empty-overlay");
    std::shared_ptr<OVLCPopView> pop;
    for (auto& v : window->subviews())
        if (auto p = std::dynamic_pointer_cast<OVLCPopView>(v)) pop = p;
    ASSERT_TRUE(pop);
    EXPECT_TRUE(shot.showsContent(*pop->contentLB()));
    EXPECT_EQ(pop->codeImageView()->frame().size, (platform::Size{160, 160}));
    EXPECT_EQ(pop->doneBtn()->frame().size, (platform::Size{130, 54}));
    EXPECT_EQ(pop->searchImageView()->frame().size.height, 74);
    {
        // The pictures lie over the bar's real entries, in window coordinates.
        auto* win = window.get();
        const auto field = lc->searchButton()->convertRectTo(lc->searchButton()->bounds(), win);
        const auto picture = pop->searchImageView()->convertRectTo(pop->searchImageView()->bounds(), win);
        // The picture is 74 high and shows the field between two margins. Its middle is the top
        // margin plus half of what remains, which comes to 37 plus half the difference between the
        // top and bottom margins.
        const double pictureFieldMid = picture.minY() + OVLCPopView::kFieldTop +
                                       (74 - OVLCPopView::kFieldTop - OVLCPopView::kFieldBottom) / 2;
        EXPECT_DOUBLE_EQ(pictureFieldMid, field.midY());
        EXPECT_DOUBLE_EQ(picture.minX(), field.minX());
        EXPECT_DOUBLE_EQ(picture.width(), field.width());
        // Measured on the image inside the button, since the button's own frame may be larger.
        // Only the centres have to agree.
        const auto& codeImage = lc->codeButton()->imageView();
        const auto code = codeImage->convertRectTo(codeImage->bounds(), win);
        const auto codePicture =
            pop->codeBtnImageView()->convertRectTo(pop->codeBtnImageView()->bounds(), win);
        EXPECT_DOUBLE_EQ(codePicture.midX(), code.midX());
        EXPECT_DOUBLE_EQ(codePicture.midY(), code.midY());
    }
    platform::touch::tap(*pop->doneBtn());
    settle(0.5);
    EXPECT_EQ(overlays(), 0u);

    reload();  // the same run: no overlay
    EXPECT_EQ(overlays(), 0u);
    // Clearing the flag alone brings the overlay back on the next empty load, so nothing else
    // remembers that it was shown.
    platform::UserDefaults::standardUserDefaults().setBool(false, "firstLC");  // a relaunch resets it
    reload();
    EXPECT_EQ(overlays(), 1u);
}

// A refused load keeps the rows and shows the service's text, with no help overlay; every other
// road of the load ends its spinner and the pull and says why.
TEST_F(SrchLCTest, ARefusedOrLostLoadKeepsTheRowsAndSaysWhy) {
    follow("901", "王老师的主页");
    openLC();
    ASSERT_EQ(names().size(), 1u);
    ShortRequestTimeout timeout;
    auto roads = waitRoads();
    // Adds a road on which the service answers properly but refuses: the text expected on screen
    // is then its own errormsg.
    roads.push_back({"refusal passed on",
                     loopback::Reply::json({{"errorcode", 2}, {"errormsg", "主页暂不可用"}}),
                     "主页暂不可用"});
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        // A message left from the previous road could satisfy the wait below before this load has
        // ended.
        hideEveryHUD();
        api.server().on("POST", Api::kPageSearchPath, road.reply);
        const size_t before = requestsTo(Api::kPageSearchPath);
        lc->headerWithRefresh();
        // Both conditions are needed: a spinner that has not appeared yet also counts as not
        // shown, and the text marks the real end.
        EXPECT_TRUE(loopback::runUntil([&] { return !spinnerShown() && textShown(road.why); }))
            << shownTextLine();
        // Exactly one request per road, so a failed load is not repeated by itself.
        EXPECT_EQ(requestsTo(Api::kPageSearchPath), before + 1);
        EXPECT_EQ(names(), std::vector<std::string>{"王老师的主页"});
        EXPECT_EQ(overlays(), 0u);
        auto header = lc->tableView()->refreshHeader();
        // No header at all passes as well; what must not remain is a pull still refreshing.
        EXPECT_FALSE(header && header->isRefreshing());
        if (road.name == std::string("refusal passed on")) {
            window->layoutIfNeeded();
            orvi::ViewSnapshot(*window, "learning-centre-refused-load");
        }
    }
    // None of these loads succeeded with an empty list, so the overlay is still due in this run.
    EXPECT_FALSE(platform::UserDefaults::standardUserDefaults().boolForKey("firstLC"));
}

TEST_F(SrchLCTest, WithoutNetworkNothingIsAskedAndTheListStays) {
    follow("901", "王老师的主页");
    openLC();
    // Cut only after openLC(), so the single list request counted below is that first load.
    platform::Reachability::shared().inject(platform::ReachabilityFlags::none());
    lc->headerWithRefresh();
    EXPECT_EQ(homeTextsOf(), (std::vector<std::string>{"请检查网络连接"}));
    platform::ProgressHUD::hideAllHUDsForView(*lc->view(), false);
    // The confirmation still opens without a network; the gate comes after "确定", so the message
    // appears only then.
    swipeDelete(0, true);
    EXPECT_EQ(homeTextsOf(), (std::vector<std::string>{"请检查网络连接"}));
    // Gives a request sent by mistake time to arrive before the counts are read.
    settle(0.3);
    EXPECT_EQ(requestsTo(Api::kPageSearchPath), 1u);
    EXPECT_EQ(requestsTo(Api::kDeletePageSearchPath), 0u);
    EXPECT_EQ(names().size(), 1u);
}

TEST_F(SrchLCTest, BarSearchFieldAndQRButton) {
    const struct {
        const char* model;
        double up;
    } devices[] = {{"iPhone11,8", 44}, {"iPhone10,4", 20}};
    for (const auto& d : devices) {
        SCOPED_TRACE(d.model);
        // Set before openLC(), which builds new controllers on each pass, so the bar is laid out
        // for this model.
        platform::Device::current().setModelIdentifier(d.model);
        openLC();
        auto bar = lcNav->navigationBar();
        auto field = lc->searchButton();
        ASSERT_TRUE(field);
        EXPECT_EQ(field->superview(), bar);
        const double width = platform::Screen::main().bounds().size.width;
        // On a screen 375 wide the field is 310 wide. Centred 20 left of the middle, at 167.5, it
        // runs from 12.5 to 322.5 and leaves room for the QR button on the right.
        EXPECT_EQ(field->bounds().size, (platform::Size{width - 65, 30}));
        // The bar's centre is given in its superview and the field's inside the bar, so the bar's
        // top offset is taken off. A bar 44 high that starts at 20 has its centre at 42, and 42 -
        // 20 = 22 is its middle.
        EXPECT_EQ(field->center(), (platform::Point{bar->center().x - 20, bar->center().y - d.up}));
    }
}

TEST_F(SrchLCTest, QRButtonAndSearchField) {
    follow("901", "王老师的主页");
    openLC();
    tabs->setSelectedIndex(0);
    EXPECT_TRUE(lc->searchButton()->isHidden()) << "hidden while another screen shows";
    tabs->setSelectedIndex(1);
    EXPECT_FALSE(lc->searchButton()->isHidden());
    window->layoutIfNeeded();
    orvi::ViewSnapshot shot(*window, "learning-centre-bar");
    EXPECT_TRUE(shot.showsContent(*lc->searchButton()));

    window->layoutIfNeeded();
    // The tap returns the view it hit, so comparing it with the button shows that nothing lies
    // over it.
    auto hit = platform::touch::tap(*lc->searchButton());
    EXPECT_EQ(hit, lc->searchButton()) << (hit ? hit->className() : "nothing");
    settle(0.2);
    // The presentation may be held by the screen or by the tab bar controller around it; either
    // one counts.
    auto presented =
        lc->presentedViewController() ? lc->presentedViewController() : tabs->presentedViewController();
    EXPECT_TRUE(std::dynamic_pointer_cast<OVSearchViewController>(presented));
    // Closes the search screen first, as it would otherwise lie over the QR button tapped next.
    platform::NotificationCenter::defaultCenter().post("CloseSearchVC");
    settle(0.2);
    window->layoutIfNeeded();
    hit = platform::touch::tap(*lc->codeButton());
    EXPECT_EQ(hit, lc->codeButton()) << (hit ? hit->className() : "nothing");
    settle(0.4);
    EXPECT_TRUE(popUp<OVCodePopView>()) << "the QR pop-up on the window";
}

}  // namespace
}  // namespace orvi::test
