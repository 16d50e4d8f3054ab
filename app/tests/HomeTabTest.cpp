// The home tab's class list against the loopback service: paging and its footer, failed and
// refused pages, the empty page, row taps, the signalling connect, app URLs, pushes and the bar.
#include "app/home/OVClassFestivalManagerViewController.h"
#include "app/home/OVCourseDetailsViewController.h"
#include "app/home/OVSearchViewController.h"
#include "app/home/OVTeacherDetailH5VC.h"
#include "app/tests/HomeTabTestSupport.h"
#include "platform/core/Clock.h"
#include "platform/device/Device.h"
#include "platform/ui/Animation.h"
#include "platform/ui/EmptyDataSet.h"
#include "platform/ui/Screen.h"
#include "ui/popups/OVAlertView.h"
#include "ui/tests/ViewSnapshot.h"

#include <future>

namespace orvi::test {
namespace {

// Runs the home tab against the loopback service and reads what the list, the footer, the HUD and
// the navigation stacks show. A test usually prepares classes or a reply, calls open(), acts by
// pull, tap or notification, and waits for a request to arrive and for the fetching or refreshing
// state to end before it looks. Requests stay recorded through a test, so waits start from a count
// taken beforehand and the order of cases can matter. Entering a class is recognised by the room
// lookup sent to this path.
constexpr const char* kHomeTabInfoPath = "/orvi/api/course/list/info.do";

class HomeTabTest : public HomeTabFixture {
protected:
    // The page numbers in the order they were asked for; a request without one shows up as −1.
    std::vector<int64_t> pagesAsked() {
        std::vector<int64_t> pages;
        for (auto& b : bodies(Api::kClassListPath)) pages.push_back(b.value("page", int64_t(-1)));
        return pages;
    }
    // Pulls the footer once and returns when the page has been dealt with. The arrival of the
    // request is not enough, since the reply is still to come; the footer stops refreshing after
    // it, and then the list can be read.
    void pullUp() {
        const size_t before = requestsTo(Api::kClassListPath);
        footer()->beginRefreshing();
        EXPECT_TRUE(waitForRequests(Api::kClassListPath, before + 1));
        EXPECT_TRUE(loopback::runUntil([&] { return !footer()->isRefreshing(); }));
    }
    // Whether a search for the alias reached the service (the room lookup names it).
    bool searched(const std::string& alias) {
        // Looks for the alias as plain text anywhere in the request body, so an alias with escapes
        // must already be decoded to be found.
        for (auto& r : api.server().requestsTo(kHomeTabInfoPath))
            if (r.body.find(alias) != std::string::npos) return true;
        return false;
    }
};

TEST_F(HomeTabTest, PagesOfTwentyUntilAShortPageEndsTheList) {
    // 45 classes make pages of 20, 20 and 5; the last one, shorter than 20, ends the list.
    addClasses(45);
    open();
    ASSERT_EQ(home->dataSource.size(), 20u);
    auto first = bodies(Api::kClassListPath).front();
    EXPECT_EQ(first.value("page", 0), 1);
    EXPECT_EQ(first.value("cnt", 0), 20);
    EXPECT_EQ(first.value("user_token", ""), api.account().token);
    // Classes are added from 1 to 45 and come back in reverse, so "Class 45" leads and "Class 1"
    // closes the third page.
    EXPECT_EQ(home->rooms().front().room_name, "Class 45");  // newest first
    EXPECT_FALSE(footer()->isHidden());
    EXPECT_NE(footer()->state(), platform::RefreshState::NoMoreData);
    EXPECT_EQ(home->currentPage, 1);

    pullUp();
    EXPECT_EQ(home->dataSource.size(), 40u);
    EXPECT_NE(footer()->state(), platform::RefreshState::NoMoreData);
    pullUp();
    EXPECT_EQ(home->dataSource.size(), 45u);
    // The footer's visibility depends on the rows of the last page, 5, and not on the 45 in the
    // list.
    EXPECT_EQ(footer()->state(), platform::RefreshState::NoMoreData);
    EXPECT_TRUE(footer()->isHidden());  // 5 × 130 is not more than 812 − 108
    EXPECT_EQ(pagesAsked(), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(home->rooms().back().room_name, "Class 1");
}

TEST_F(HomeTabTest, TheFooterFollowsThePageJustReceived) {
    platform::Screen::main().setPortraitSize({375, 667}, 2);
    // On this screen the rows must be higher than 667 − 108 = 559 for the footer to show. 4 × 130
    // = 520 hides it, 5 × 130 = 650 shows it, and 0 rows hide it. 20 rows are a full page, so more
    // may follow and the list is not ended.
    const struct {
        int rows;
        bool hidden;
        bool noMoreData;
    } cases[] = {{4, true, true}, {5, false, true}, {0, true, true}, {20, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        // Clears the rows of the previous case, so that the page has just the number wanted.
        api.removeClasses(api.account().userId, [](const platform::Json&) { return true; });
        addClasses(c.rows);
        open();
        EXPECT_EQ(home->dataSource.size(), size_t(c.rows));
        EXPECT_EQ(footer()->isHidden(), c.hidden);
        EXPECT_EQ(footer()->state() == platform::RefreshState::NoMoreData, c.noMoreData);
    }
    // A full page, then an empty one: the list ends and the footer goes.
    pullUp();
    // The last case left 20 rows and no class beyond them. The empty second page adds nothing, but
    // it must still end the list.
    EXPECT_EQ(home->dataSource.size(), 20u);
    EXPECT_EQ(footer()->state(), platform::RefreshState::NoMoreData);
    EXPECT_TRUE(footer()->isHidden());
    // The screen is shared between tests, so its size is put back.
    platform::Screen::main().setPortraitSize({375, 812}, 3);
}

TEST_F(HomeTabTest, AFailedNextPageIsAskedForAgain) {
    addClasses(30);
    open();
    // Shared through a pointer because a lambda's own copies are constant: the handler has to
    // clear the flag after the first failure.
    auto failNext = std::make_shared<bool>(true);
    api.server().on("POST", Api::kClassListPath, [failNext](const loopback::RecordedRequest& r) {
        // Fails the first request for page 2 and answers later ones with a single row.
        if (*failNext && r.json().value_or(platform::Json::object()).value("page", 0) == 2) {
            *failNext = false;
            return loopback::Reply::withStatus(500);
        }
        return loopback::Reply::json(
            {{"errorcode", 0}, {"data", platform::Json::array({{{"course_chapter_title", "Late"}}})}});
    });
    pullUp();
    EXPECT_EQ(home->dataSource.size(), 20u);
    // The page number moves on with a page that has arrived, not with the asking. After the
    // failure it is still 1, so the next pull asks for 2 again and no page is skipped.
    EXPECT_EQ(home->currentPage, 1);
    pullUp();
    EXPECT_EQ(home->dataSource.size(), 21u);
    EXPECT_EQ(home->currentPage, 2);
    // Page 2 appears twice, once for the failure and once for the repeat.
    EXPECT_EQ(pagesAsked(), (std::vector<int64_t>{1, 2, 2}));
}

TEST_F(HomeTabTest, ReloadsThatFailOrAreRefusedKeepTheRows) {
    addClasses(3);
    open();
    // A refusal shows the service's own words, and a reply that cannot be used as a list shows the
    // general network text. Null means that the case makes no claim about the text on the tab.
    const struct {
        const char* name;
        loopback::Reply reply;
        const char* shown;
    } cases[] = {
        {"transport", loopback::Reply::withStatus(500), nullptr},
        {"refused", loopback::Reply::json({{"errorcode", 2}, {"errormsg", "列表不可用"}}), "列表不可用"},
        {"200002", loopback::Reply::json({{"errorcode", 200002}, {"errormsg", "稍后再试"}}), "稍后再试"},
        {"data not a list", loopback::Reply::json({{"errorcode", 0}, {"data", {{"a", 1}}}}), "网络异常"},
        {"no errorcode", loopback::Reply::json({{"data", platform::Json::array()}}), "网络异常"},
        {"not JSON", loopback::Reply::text("<html>", "text/html"), "网络异常"},
        {"kept by the request layer", loopback::Reply::json({{"errorcode", -1}}), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the last case's HUD, because the check below expects exactly one text.
        platform::ProgressHUD::hideAllHUDsForView(*home->view(), false);
        api.server().on("POST", Api::kClassListPath, c.reply);
        const size_t before = requestsTo(Api::kClassListPath);
        home->headerWithRefresh();
        // The flag must be set as soon as the reload is asked for; the wait for it to clear would
        // otherwise pass before anything had happened.
        EXPECT_TRUE(home->fetching);
        ASSERT_TRUE(waitForRequests(Api::kClassListPath, before + 1));
        EXPECT_TRUE(loopback::runUntil([&] { return !home->fetching; }));
        // The old rows survive each kind of failure.
        EXPECT_EQ(home->dataSource.size(), 3u);
        // However the reload ends, the pull header and the progress ring must both come to rest.
        EXPECT_FALSE(home->tableView()->refreshHeader()->isRefreshing());
        EXPECT_TRUE(platform::animationKeys(*home->progress()->progressLayer()).empty());
        if (c.shown) {
            EXPECT_EQ(homeTexts(), std::vector<std::string>{c.shown});
        }
    }
}

TEST_F(HomeTabTest, TheEmptyPageHasThreeFaces) {
    // While the first page is on its way: nothing. The reply waits until the test has looked (at
    // most 10 s, so a failing test cannot hang the server).
    auto looked = std::make_shared<std::promise<void>>();
    // The handler holds a shared future, so it can wait on it in every request: the first one
    // blocks until the test has looked, and later ones, such as the reload at the end, find it
    // ready and are answered at once.
    api.server().on("POST", Api::kClassListPath,
                    [answer = looked->get_future().share()](const loopback::RecordedRequest&) {
                        answer.wait_for(std::chrono::seconds(10));
                        return loopback::Reply::json({{"errorcode", 0}, {"data", platform::Json::array()}});
                    });
    // The reply is still being held back, so the tab must be open without its first page.
    open(false);
    auto page = platform::EmptyDataSet::pageOf(*home->tableView());
    ASSERT_TRUE(page);
    // The empty page picks its face when the table reloads, so a reload is forced while the fetch
    // is still running.
    home->tableView()->reloadData();
    EXPECT_TRUE(home->fetching);
    EXPECT_TRUE(page->imageView()->isHidden());
    EXPECT_TRUE(page->detailLabel()->isHidden());
    EXPECT_TRUE(page->button()->isHidden());
    // Lets the waiting reply go.
    looked->set_value();

    // An empty reply: the picture and the text.
    ASSERT_TRUE(loopback::runUntil([&] { return !home->fetching; }));
    EXPECT_FALSE(page->isHidden());
    EXPECT_FALSE(page->imageView()->isHidden());
    EXPECT_EQ(page->detailLabel()->text(), "亲，暂未加入课堂...");
    EXPECT_TRUE(page->button()->isHidden());
    EXPECT_EQ(page->backgroundColor(), platform::Color::rgb255(0xf8, 0xf8, 0xf8));
    window->layoutIfNeeded();
    {
        ViewSnapshot shot(*window, "home-tab-empty");
        EXPECT_TRUE(shot.showsContent(*page->detailLabel()));
        EXPECT_TRUE(shot.showsContent(*page->imageView()));
    }

    // No network: the error picture, its text and the reload button, which reloads.
    platform::Reachability::shared().inject(platform::ReachabilityFlags::none());
    // The loss of the network by itself is not what is tested here; the reload makes the empty
    // page choose its face again.
    home->tableView()->reloadData();
    EXPECT_EQ(page->detailLabel()->text(), "人类社会乏味的根源是网络信号不好！");
    EXPECT_FALSE(page->button()->isHidden());
    EXPECT_TRUE(page->button()->imageForState(platform::ControlStateNormal));
    window->layoutIfNeeded();
    {
        ViewSnapshot shot(*window, "home-tab-no-network");
        EXPECT_TRUE(shot.showsContent(*page->button()));
        EXPECT_TRUE(shot.showsContent(*page->detailLabel()));
    }
    // The network is back before the tap, so that the reload can reach the service.
    platform::Reachability::shared().inject(platform::ReachabilityFlags::wifi());
    const size_t before = requestsTo(Api::kClassListPath);
    platform::touch::tap(*page->button());
    EXPECT_TRUE(home->fetching);
    EXPECT_TRUE(waitForRequests(Api::kClassListPath, before + 1));
}

TEST_F(HomeTabTest, RowsEnterTheirClassOnlyWhileTheLinkIsUp) {
    addClass("Open class",
             {{"course_chapter_id", 777}, {"course_chapter_alias", "A-77"}, {"course_id", 777}});
    open();
    // A row opens its class in one state out of four: connected and not connecting. That case
    // comes last, because requests stay recorded and the earlier cases check that no lookup for
    // this alias has been sent.
    const struct {
        bool connected, connecting, enters;
    } cases[] = {{false, false, false}, {true, true, false}, {false, true, false}, {true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.connected << c.connecting);
        // Clears the previous case's message, so that the single text expected below is from this
        // tap.
        platform::ProgressHUD::hideAllHUDsForView(*home->view(), false);
        connect->connected = c.connected;
        connect->connecting = c.connecting;
        auto cell = std::dynamic_pointer_cast<OVV53RoomCell>(home->tableView()->cellForRow({0, 0}));
        ASSERT_TRUE(cell);
        cell->toolBtnBlock(*cell->model(), *cell);  // an open tool panel closes on a row tap
        ASSERT_TRUE(home->toolView());
        home->tableView()->tapRow({0, 0});
        settle(0.1);
        // Either the panel has been let go or it is no longer in a view; both count as closed,
        // whether or not the class is entered.
        EXPECT_FALSE(home->toolView() && home->toolView()->superview());
        if (c.enters) {
            EXPECT_TRUE(loopback::runUntil([&] { return searched("A-77"); }));
        } else {
            EXPECT_EQ(homeTexts(), std::vector<std::string>{"正在链接媒体网络，请重新进入房间"});
            EXPECT_FALSE(searched("A-77"));
        }
    }
}

TEST_F(HomeTabTest, TheSignallingLinkIsConnectedAndAFailureOffersRetryOrQuit) {
    // Connected: nothing to do.
    open();
    EXPECT_TRUE(connect->connects.empty());

    // Down: a connect with the user's id; it fails and the alert asks.
    connect->connected = false;
    connect->failConnects = true;
    open();
    ASSERT_TRUE(loopback::runUntil([&] { return !connect->connects.empty(); }));
    EXPECT_EQ(connect->connects.front(), "10001");
    settle();
    // The alert is found as a subview of the tab's own view; if there are several, the last one is
    // taken.
    std::shared_ptr<OVAlertView> alert;
    for (auto& v : home->view()->subviews())
        if (auto a = std::dynamic_pointer_cast<OVAlertView>(v)) alert = a;
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->content()->text(), "连接信令失败");
    EXPECT_EQ(alert->doneBtn()->titleForState(platform::ControlStateNormal), "重试");
    EXPECT_EQ(alert->cancelBtn()->titleForState(platform::ControlStateNormal), "退出程序");
    window->layoutIfNeeded();
    {
        ViewSnapshot shot(*window, "home-tab-connect-failed");
        EXPECT_TRUE(shot.showsContent(*alert->content()));
    }
    // "重试" connects again; this time it works.
    connect->failConnects = false;
    platform::touch::tap(*alert->doneBtn());
    EXPECT_TRUE(loopback::runUntil([&] { return connect->connects.size() == 2; }));
    // Retrying must not end the program.
    EXPECT_TRUE(exits.empty());

    // "退出程序" ends the program with status 1.
    connect->connected = false;
    connect->failConnects = true;
    // Called directly for the third connect, so the same tab stays open with the alert from before
    // possibly still among its subviews.
    home->connectSignal();
    ASSERT_TRUE(loopback::runUntil([&] { return connect->connects.size() == 3; }));
    settle();
    // Dropped first, so that the search cannot pass with the old alert. The check of the superview
    // leaves out alerts that have already been taken down.
    alert.reset();
    for (auto& v : home->view()->subviews())
        if (auto a = std::dynamic_pointer_cast<OVAlertView>(v); a && a->superview()) alert = a;
    ASSERT_TRUE(alert);
    platform::touch::tap(*alert->cancelBtn());
    // The exit is recorded, not carried out, so the test can read its status.
    EXPECT_EQ(exits, std::vector<int>{1});
}

TEST_F(HomeTabTest, CallAppURLsAreReadOnce) {
    // The second URL would give the alias "a" if it were decoded before being split at "&". "%zz"
    // is not an escape, and %C3%28 decodes to bytes that are not valid UTF-8; both are reported as
    // broken and no lookup is expected.
    const struct {
        const char* url;
        const char* shown;
        const char* alias;
    } cases[] = {
        {"orvicallapp://?alias=D-1", nullptr, "D-1"},
        {"orvicallapp://?alias=a%26b%3D1", nullptr, "a&b=1"},  // split first, then decoded (D5)
        {"orvicallapp://?room=1", "url没有房间号", nullptr},
        {"orvicallapp://?alias=%zz", "url异常", nullptr},
        {"orvicallapp://?alias=%C3%28", "url异常", nullptr},  // not UTF-8
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        platform::ProgressHUD::hideAllHUDsForView(*home->view(), false);
        delegate->setCallAppUrl(c.url);
        // The space at the end belongs to the notification's name; without it the post would not
        // match.
        platform::NotificationCenter::defaultCenter().post("notificatURLShemeToVCCallApp ", c.url);
        // Cleared when read, for broken URLs too, so that none is acted on a second time.
        EXPECT_FALSE(delegate->callAppUrl());
        if (c.shown) {
            EXPECT_EQ(homeTexts(), std::vector<std::string>{c.shown});
        }
        if (c.alias) {
            EXPECT_TRUE(loopback::runUntil([&] { return searched(c.alias); }));
        }
    }
    // A URL kept before the tab loads is acted on at load, once.
    delegate->setCallAppUrl("orvicallapp://?alias=AT-LOAD");
    open();
    EXPECT_FALSE(delegate->callAppUrl());
    EXPECT_TRUE(loopback::runUntil([&] { return searched("AT-LOAD"); }));
    // With the URL used up, another jump must send no further lookup; the count is taken first and
    // compared after a short pause.
    const size_t lookups = api.server().requestsTo(kHomeTabInfoPath).size();
    home->jumpCallApp();
    settle(0.2);
    EXPECT_EQ(api.server().requestsTo(kHomeTabInfoPath).size(), lookups);
}

TEST_F(HomeTabTest, TheClassEntrySchemeGoesToTheEntryOfTheLiveLibrary) {
    open();
    // The room id from the URL must reach the service in a lookup.
    platform::NotificationCenter::defaultCenter().post(
        "notificatURLShemeToVC", "orviclient://?room_id=4321&role=2&nickname=n&token=t");
    EXPECT_TRUE(loopback::runUntil([&] { return searched("4321"); }));
}

TEST_F(HomeTabTest, OtherScreensArePushedOnTheSelectedTab) {
    open();
    // The second tab is selected, so the screens must land on its stack and leave the home tab's
    // alone.
    tabs->setSelectedIndex(1);
    OVRoomModel course;
    course.course_id = 3001;
    OVHomePageModel page;
    page.home_page_name = "Teacher's page";
    auto& centre = platform::NotificationCenter::defaultCenter();
    centre.post("CourseLiset ", platform::NotificationObject::value(course));
    centre.post("OrderVC", platform::NotificationObject::value(course));
    centre.post("teacherDetailVC ", platform::NotificationObject::value(page));
    // The same three names without a payload must push nothing: the stack stays at its root and
    // three screens.
    for (const char* name : {"CourseLiset ", "OrderVC", "teacherDetailVC "}) centre.post(name);
    settle();
    const auto& stack = otherNav->viewControllers();
    ASSERT_EQ(stack.size(), 4u);
    EXPECT_TRUE(std::dynamic_pointer_cast<OVClassFestivalManagerViewController>(stack[1]));
    auto order = std::dynamic_pointer_cast<OVCourseDetailsViewController>(stack[2]);
    ASSERT_TRUE(order);
    EXPECT_FALSE(order->hasPaper);
    // The class record from the notification travels with the pushed screen.
    EXPECT_EQ(order->model->course_id, 3001);
    auto teacher = std::dynamic_pointer_cast<OVTeacherDetailH5VC>(stack[3]);
    ASSERT_TRUE(teacher);
    EXPECT_EQ(teacher->model()->home_page_name, "Teacher's page");
    // Starts at 1 to leave out the tab's own root screen.
    for (size_t i = 1; i < stack.size(); ++i) EXPECT_TRUE(stack[i]->hidesBottomBarWhenPushed);
    EXPECT_EQ(homeNav->viewControllers().size(), 1u);
}

TEST_F(HomeTabTest, TheBarHoldsSearchForEveryoneAndCreateForMainAccounts) {
    // "up" is how far the search field's centre lies above the bar's centre: 20 for the first
    // model, 44 for the rest, among them x86_64, which the simulator reports.
    const struct {
        const char* model;
        double up;
    } devices[] = {
        {"iPhone9,1", 20}, {"iPhone10,3", 44}, {"iPhone11,8", 44}, {"iPhone11,6", 44}, {"x86_64", 44}};
    for (const auto& d : devices) {
        SCOPED_TRACE(d.model);
        // Set before open(), since the field's place depends on the model.
        platform::Device::current().setModelIdentifier(d.model);
        open();
        auto bar = homeNav->navigationBar();
        auto search = home->searchButton();
        ASSERT_TRUE(search);
        EXPECT_EQ(search->superview(), bar);
        const double width = platform::Screen::main().bounds().size.width;
        // On a bar 375 wide the field is 310 wide with its centre at 167.5, so it runs from 12.5
        // to 322.5 and leaves 52.5 at the right for the create button.
        EXPECT_EQ(search->bounds().size, (platform::Size{width - 65, 30}));
        EXPECT_EQ(search->center(), (platform::Point{bar->center().x - 20, bar->center().y - d.up}));
        EXPECT_EQ(search->titleForState(platform::ControlStateNormal), "课堂ID | 主页名称");
    }
    EXPECT_TRUE(home->navigationItem().rightBarButtonItem());

    // Shown only while the tab shows; the tab listens to the connection only then.
    EXPECT_FALSE(home->searchButton()->isHidden());
    EXPECT_EQ(connect->listeners.size(), 1u);
    // Leaving the tab must take the listener off and coming back must add it once; a second
    // listener would show in the count.
    tabs->setSelectedIndex(1);
    EXPECT_TRUE(home->searchButton()->isHidden());
    EXPECT_TRUE(connect->listeners.empty());
    tabs->setSelectedIndex(0);
    EXPECT_FALSE(home->searchButton()->isHidden());
    EXPECT_EQ(connect->listeners.size(), 1u);

    // The search screen, presented without animation.
    window->layoutIfNeeded();
    platform::touch::tap(*home->searchButton());
    // Either the tab's screen or the tab controller may be the one that reports the presented
    // screen, so both are asked.
    auto presented =
        home->presentedViewController() ? home->presentedViewController() : tabs->presentedViewController();
    EXPECT_TRUE(std::dynamic_pointer_cast<OVSearchViewController>(presented));

    // A sub-account has no create button.
    storeSession(0, 1);
    open();
    EXPECT_FALSE(home->navigationItem().rightBarButtonItem());
    EXPECT_TRUE(home->searchButton());
}

TEST_F(HomeTabTest, RowsInEveryStateInBothVariants) {
    // The clock gives milliseconds and the class times are in seconds.
    const int64_t now = platform::Clock::shared().wallMs() / 1000;
    addClass("Ended", {{"course_chapter_start_time", 1704067200}, {"course_chapter_end_time", 1704070800}});
    addClass("No end", {{"course_chapter_end_time", 0}, {"course_chapter_encryption", 1}});
    // Began ten minutes ago and ends in an hour. It is set relative to the clock, so it is in
    // progress whenever the test runs.
    addClass("In progress",
             {{"course_chapter_start_time", now - 600}, {"course_chapter_end_time", now + 3600}});
    addClass("Not begun");
    for (bool reduced : {false, true}) {
        // Set before open(), so that the rows are built in the variant under test.
        OVChangeLogoManager::shareInstance().setIsChange(reduced);
        open();
        ASSERT_EQ(home->dataSource.size(), 4u);
        window->layoutIfNeeded();
        // The table reaches the tab bar: no blank band above it.
        auto bar = tabs->tabBar();
        EXPECT_EQ(home->tableView()->convertRectTo(home->tableView()->bounds(), window.get()).maxY(),
                  bar->convertRectTo(bar->bounds(), window.get()).minY());
        ViewSnapshot shot(*window, reduced ? "home-tab-rows-reduced" : "home-tab-rows");
        // Four rows of 130 take 520 points, so they are all on the screen and each has a cell to
        // look at.
        for (int64_t row = 0; row < 4; ++row) {
            auto cell = home->tableView()->cellForRow({0, row});
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->frame().size.height, 130);
            EXPECT_TRUE(shot.showsContent(*cell));
        }
        // Something other than white must be drawn where the search field lies, or it would be
        // missing from the bar.
        EXPECT_TRUE(shot.showsOtherThan(
            home->searchButton()->convertRectTo(home->searchButton()->bounds(), window.get()),
            platform::Color::white()));
    }
}

}  // namespace
}  // namespace orvi::test
