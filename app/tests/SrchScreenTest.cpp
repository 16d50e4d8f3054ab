// The search screen: the history (storage and tags), the hot list, the search request and its
// results (sections, heights, header, footer, empty pages), the title bar, taps on results, and
// the pictures of its states.
#include "app/home/OVClassFestivalManagerViewController.h"
#include "app/home/OVLCCCell.h"
#include "app/home/OVTeacherDetailH5VC.h"
#include "app/home/OVTeacherHomeFooterView.h"
#include "app/home/OVTeacherHomeHeaderView.h"
#include "app/tests/SrchTestSupport.h"
#include "app/tests/WaitRoadsSupport.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/device/CrashReporter.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/popups/OVAlertView.h"

namespace orvi::test {
namespace {

// Drives the search screen over the home tab against a loopback service and checks what can be
// seen from outside: requests, stored history, table shape, texts and controllers. Pages meant for
// the hot list have to be registered before the screen opens, because it asks for them then;
// classes and pages meant as results only have to exist before the search. The history view and
// the results table take turns: a search brings up the table, and emptying the field brings back
// the history. History sits in the user defaults under a key that ends with the user ID, so
// signing in another account changes which list is read.
class SrchScreenTest : public SrchFixture {};

// ---- History ----------------------------------------------------------------------------------------

TEST_F(SrchScreenTest, HistoryIsPerUserNewestFirstEachTextOnce) {
    openSearch();
    search->writeHistory("A");
    search->writeHistory("B");
    search->writeHistory("A");
    search->writeHistory("a");
    search->writeHistory(" A");
    // Writing "A" a second time moves it to the front instead of adding a copy, so after three
    // writes the list is A, B. Case and blanks count in the comparison: "a" and " A" become
    // entries of their own, which makes four.
    EXPECT_EQ(stored(), (std::vector<std::string>{" A", "a", "A", "B"}));
    EXPECT_EQ(OVSearchViewController::historyKey(), "historyTagArr10001");

    // Another user on the device keeps an own list; the first one's stays.
    RootClass other;
    other.token = "tok-other";
    other.user_id = "20002";
    RootClass::adepte(other);
    ASSERT_TRUE(other.saveRoot());
    // The screen is not reopened after the account changes, so the key has to be built from the
    // current account at each read. SetUp removes the list of user 20002, so entries left by an
    // earlier run can't change the answer.
    EXPECT_FALSE(search->readhistory());
    search->writeHistory("C");
    EXPECT_EQ(stored("20002"), (std::vector<std::string>{"C"}));
    EXPECT_EQ(stored().size(), 4u);

    // "kDeleteHistory" clears the storage only; the tags shown stay.
    storeSession(1, 1);
    // The view is filled by hand with the four stored texts, so that after the notification the
    // emptied storage and the unchanged tags can be told apart.
    search->historyView()->setHistorys(stored());
    platform::NotificationCenter::defaultCenter().post("kDeleteHistory");
    EXPECT_FALSE(search->readhistory());
    EXPECT_EQ(search->historyView()->tagsArr().size(), 4u);
}

TEST_F(SrchScreenTest, EmptyReturnSendsAndStoresNothingBlanksAreSearchedUntrimmed) {
    openSearch();
    searchFor("");
    // For an empty text searchFor waits for no request but still lets the loop run for a moment,
    // so a request sent by mistake would be counted here.
    EXPECT_EQ(requestsTo(Api::kCourseAndPagePath), 0u);
    EXPECT_TRUE(stored().empty());
    EXPECT_FALSE(search->tabView()->isHidden() && search->historyView()->isHidden());

    searchFor("  ");
    auto sent = bodies(Api::kCourseAndPagePath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["course_chapter_alias"], "  ");
    EXPECT_EQ(sent[0]["user_token"], api.account().token);
    EXPECT_EQ(sent[0]["user_device"], "device-1");
    EXPECT_EQ(stored(), (std::vector<std::string>{"  "}));
}

TEST_F(SrchScreenTest, TagsFlowInLinesAndTheHeaderFollows) {
    openSearch();
    auto history = search->historyView();
    const double width = history->bounds().size.width;
    // The positions below rely on "ab" and "cd" fitting on one line, which a very narrow view
    // would break.
    ASSERT_GT(width, 300);
    EXPECT_TRUE(history->tagsArr().empty());
    EXPECT_TRUE(history->deleteBtn()->isHidden()) << "no history, no delete button";
    EXPECT_EQ(history->tableHeaderView()->frame().size.height, 60);

    const std::string wide(80, 'W');  // wider than the view: a line of its own, also as the first tag
    // The same wide text is passed twice and gives two tags: repeated texts are dropped when
    // history is written, not when it is shown.
    history->setHistorys({wide, "ab", "cd", wide});
    const auto& tags = history->tagsArr();
    ASSERT_EQ(tags.size(), 4u);
    const platform::Font font = platform::Font::systemFont(12);
    // The width comes from the view's own measuring method, so the expected frames hold whatever
    // the font measures. The later check that it exceeds 10 keeps a width of zero from passing.
    const double wAb = OVSearchTitleHistoryView::getWidthWithTitle("ab", font);
    EXPECT_EQ(tags[0]->frame().origin, (platform::Point{15, 80})) << "the first tag starts a new line too";
    EXPECT_EQ(tags[1]->frame(), (platform::Rect{15, 120, wAb, 25}));
    // The lines are 40 points apart, at 80, 120 and 160. "cd" follows "ab" on the line at 120
    // after a gap of 10, and the second wide tag finds no room there and moves on to 160.
    EXPECT_EQ(tags[2]->frame().origin, (platform::Point{15 + wAb + 10, 120}));
    EXPECT_EQ(tags[3]->frame().origin, (platform::Point{15, 160}));
    EXPECT_GT(wAb, 10);
    EXPECT_EQ(tags[1]->text(), "ab");
    EXPECT_FALSE(history->deleteBtn()->isHidden());
    // The header grows with the top of the last tag line: 160 + 61 = 221. Without tags it falls
    // back to 60.
    EXPECT_EQ(history->tableHeaderView()->frame().size.height, 160 + 61);
    EXPECT_EQ(history->hotSearchTitle()->frame().maxY(), 160 + 61);

    // Clearing through the confirmation: no tags, 60 points, the delete button still shown.
    search->writeHistory("x");
    // This only brings up the alert; the history goes when its done button is tapped. The "x"
    // written just before makes sure that there is a stored entry to remove.
    search->deleteAction();
    settle();
    // The alert is found by its type among the direct subviews of the screen's view. The lambda
    // needs its stated return type because it returns a view in one place and nullptr in the
    // other.
    auto alert = std::dynamic_pointer_cast<OVAlertView>([&]() -> std::shared_ptr<platform::View> {
        for (auto& v : search->view()->subviews())
            if (std::dynamic_pointer_cast<OVAlertView>(v)) return v;
        return nullptr;
    }());
    ASSERT_TRUE(alert);
    window->layoutIfNeeded();
    platform::touch::tap(*alert->doneBtn());
    settle();
    EXPECT_TRUE(history->tagsArr().empty());
    EXPECT_TRUE(history->historys().empty());
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(history->tableHeaderView()->frame().size.height, 60);
    EXPECT_FALSE(history->deleteBtn()->isHidden());
}

// ---- Hot list ---------------------------------------------------------------------------------------

TEST_F(SrchScreenTest, HotListRanksAndSearchesWithoutFillingTheField) {
    // Six pages are registered, one more than the index of 5 in the request, so a list that
    // ignored the limit would show a sixth name.
    for (int i = 1; i <= 6; ++i) addPage(std::to_string(900 + i), "主页" + std::to_string(i));
    openSearch();
    auto sent = bodies(Api::kHotPagesPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (platform::Json{
                           {"user_token", api.account().token}, {"user_device", "device-1"}, {"index", 5}}));
    auto history = search->historyView();
    EXPECT_EQ(history->dataSource(), (std::vector<std::string>{"主页1", "主页2", "主页3", "主页4", "主页5"}));
    EXPECT_FALSE(history->hotTableView()->isHidden());
    EXPECT_FALSE(history->hotSearchTitle()->isHidden());
    // The first three ranks have a colour each and the later ones share one. Rows count from 0 and
    // the labels from 1, so row 3 shows "4" in the shared colour.
    const char* colours[] = {"FC3A2A", "F76B1C", "FAD961", "CCCCCC", "CCCCCC"};
    for (int64_t r = 0; r < 5; ++r) {
        auto cell =
            std::dynamic_pointer_cast<OVHotSearchTableViewCell>(history->hotTableView()->cellForRow({0, r}));
        ASSERT_TRUE(cell) << r;
        EXPECT_EQ(cell->numBL()->text(), std::to_string(r + 1));
        EXPECT_TRUE(cell->numBL()->backgroundColor()->sameAs(Extend::colorWithHexString(colours[r]))) << r;
        EXPECT_EQ(cell->numBL()->frame().size, (platform::Size{18, 18}));
    }

    // A hot row and a tag search their text; the field stays as it was.
    ASSERT_TRUE(history->hotTableView()->tapRow({0, 1}));
    EXPECT_TRUE(waitForRequests(Api::kCourseAndPagePath, 1));
    EXPECT_EQ(bodies(Api::kCourseAndPagePath)[0]["course_chapter_alias"], "主页2");
    EXPECT_EQ(search->searchTF()->text(), "");
    history->setHistorys({"tagged"});
    history->tagDidCLick(history->tagsArr()[0]->text());
    EXPECT_TRUE(waitForRequests(Api::kCourseAndPagePath, 2));
    EXPECT_EQ(bodies(Api::kCourseAndPagePath)[1]["course_chapter_alias"], "tagged");
    EXPECT_EQ(search->searchTF()->text(), "");
    // Searches started from a row or a tag are stored like typed ones. The tag was searched last
    // and therefore stands first.
    EXPECT_EQ(stored(), (std::vector<std::string>{"tagged", "主页2"}));
}

TEST_F(SrchScreenTest, HotReplyThatIsNoListShowsTheTitleOverAnEmptyList) {
    addPage("901", "主页1");
    // The page registered above makes sure that the empty list comes from this replaced body and
    // not from a service without pages.
    api.setSearchPathBody(Api::kHotPagesPath, R"({"errorcode":0,"list":[]})");
    openSearch();
    auto history = search->historyView();
    EXPECT_TRUE(history->dataSource().empty());
    EXPECT_FALSE(history->hotSearchTitle()->isHidden());
    EXPECT_EQ(history->hotTableView()->numberOfRows(0), 0);
}

TEST_F(SrchScreenTest, ReducedVariantAsksForHotPagesButShowsNoList) {
    addPage("901", "主页1");
    // The variant and the stored history are both set before the screen opens, so the check covers
    // what it builds at opening and no later refresh.
    OVChangeLogoManager::shareInstance().setIsChange(true);
    platform::UserDefaults::standardUserDefaults().setObject(platform::Json::array({"abc"}),
                                                             "historyTagArr10001");
    openSearch();
    auto history = search->historyView();
    EXPECT_EQ(requestsTo(Api::kHotPagesPath), 1u);
    EXPECT_TRUE(history->hotTableView()->isHidden());
    EXPECT_TRUE(history->hotSearchTitle()->isHidden());
    ASSERT_EQ(history->tagsArr().size(), 1u);
    // The hot table is hidden in this variant and would hide anything inside it, so the tag has to
    // sit directly on the history view to be seen.
    EXPECT_EQ(history->tagsArr()[0]->superview().get(), history.get());
    EXPECT_EQ(history->historyTitle()->frame(), (platform::Rect{13, 14, 200, 20}));
    window->layoutIfNeeded();
    orvi::ViewSnapshot shot(*window, "search-history-reduced");
    EXPECT_TRUE(shot.showsContent(*history->tagsArr()[0]));
}

// ---- Results ----------------------------------------------------------------------------------------

TEST_F(SrchScreenTest, ResultSectionsHeightsHeaderAndFooter) {
    addClass("Algebra",
             {{"course_chapter_id", 71}, {"course_chapter_alias", "demo-room"}, {"course_id", 71}});
    addPage("901", "demo-room teacher");
    addPage("902", "another page");
    // One section can mean two things, and pagesFirst tells them apart: home pages in section 0,
    // or an empty result whose only section has no rows.
    struct Case {
        const char* text;
        int64_t sections;
        std::vector<int64_t> rows;
        bool pagesFirst;
    };
    const Case cases[] = {
        {"demo-room", 2, {1, 1}, false},  // the class and a page whose name holds the text
        {"another", 1, {1}, true},        // pages only
        {"nothing", 1, {0}, false},       // nothing found
    };
    openSearch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        searchFor(c.text);
        auto& table = *search->tabView();
        EXPECT_FALSE(table.isHidden());
        EXPECT_TRUE(search->historyView()->isHidden());
        ASSERT_EQ(table.numberOfSections(), c.sections);
        for (int64_t s = 0; s < c.sections; ++s) EXPECT_EQ(table.numberOfRows(s), c.rows[size_t(s)]);
        // The section that holds the home pages: 1 when a class comes before them, 0 when they
        // stand alone, and -1 when there are none, which skips the header, row and footer checks.
        const int64_t pages = c.sections == 2 ? 1 : (c.pagesFirst ? 0 : -1);
        if (c.sections == 2) {
            EXPECT_EQ(table.rectForRow({0, 0}).size.height, 130);
            // The class section has no visible header or footer, but its heights are only held
            // below a small bound, so a tiny height above zero passes as well.
            EXPECT_LT(table.rectForHeader(0).size.height, 0.01);
            EXPECT_LT(table.rectForFooter(0).size.height, 0.02);
            EXPECT_TRUE(std::dynamic_pointer_cast<OVV53RoomCell>(table.cellForRow({0, 0})));
        }
        if (pages >= 0) {
            EXPECT_NEAR(table.rectForRow({pages, 0}).size.height, 118.5, 1e-9);
            EXPECT_NEAR(table.rectForHeader(pages).size.height, 50, 1e-9);
            EXPECT_NEAR(table.rectForFooter(pages).size.height, 46, 1e-9);
            auto header = std::dynamic_pointer_cast<OVTeacherHomeHeaderView>(table.headerView(pages));
            ASSERT_TRUE(header);
            EXPECT_EQ(header->titleLB()->text(), "主页");
            EXPECT_TRUE(header->allBtn()->isHidden());
            auto footer = std::dynamic_pointer_cast<OVTeacherHomeFooterView>(table.footerView(pages));
            ASSERT_TRUE(footer);
            // The footer counts classes and pages together: one class and one page give 2 for
            // "demo-room", while "another" finds a single page and gives 1.
            EXPECT_EQ(footer->titleLB()->text(), c.sections == 2 ? "共找到相关信息2条" : "共找到相关信息1条");
            EXPECT_TRUE(std::dynamic_pointer_cast<OVLCCCell>(table.cellForRow({pages, 0})));
        }
        if (c.sections == 2) srchSnap("search-results-two-sections");
    }
    EXPECT_EQ(emptyText(), "抱歉，暂无搜索结果！");
    srchSnap("search-results-empty");
    // The last case found nothing, so the table is still empty here. Reloading it is enough to
    // change the text, without a new search: the empty page looks at the connection each time it
    // is built.
    platform::Reachability::shared().inject(platform::ReachabilityFlags::none());
    search->tabView()->reloadData();
    EXPECT_EQ(emptyText(), "人类社会乏味的根源是网络信号不好！");
    srchSnap("search-results-no-network");
}

// One language at a time: in English the home pages' header is the strings table's, as is the
// count below them, which reads right for one result and for more.
TEST_F(SrchScreenTest, InEnglishTheHomePagesHeaderIsEnglish) {
    platform::UserDefaults::standardUserDefaults().setObject("en", "appLanguage");
    addPage("901", "demo-room teacher");
    addPage("902", "demo school");
    openSearch();
    // "demo-room" is part of one name and "demo" of both, which gives the singular and the plural
    // form. No class is registered, so the pages are section 0.
    const std::pair<const char*, const char*> counts[] = {{"demo-room", "1 result found"},
                                                          {"demo", "2 results found"}};
    for (const auto& [text, count] : counts) {
        SCOPED_TRACE(text);
        searchFor(text);
        auto& table = *search->tabView();
        ASSERT_EQ(table.numberOfSections(), 1);
        auto header = std::dynamic_pointer_cast<OVTeacherHomeHeaderView>(table.headerView(0));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->titleLB()->text(), "Home pages");
        auto footer = std::dynamic_pointer_cast<OVTeacherHomeFooterView>(table.footerView(0));
        ASSERT_TRUE(footer);
        EXPECT_EQ(footer->titleLB()->text(), count);
    }
    srchSnap("search-results-english");
}

TEST_F(SrchScreenTest, OnlyAClassGivesOneSectionWithoutHeaderOrVisibleFooter) {
    addClass("Algebra", {{"course_chapter_id", 71}, {"course_chapter_alias", "C71"}, {"course_id", 71}});
    openSearch();
    searchFor("C71");
    auto& table = *search->tabView();
    ASSERT_EQ(table.numberOfSections(), 1);
    EXPECT_EQ(table.numberOfRows(0), 1);
    EXPECT_EQ(table.rectForRow({0, 0}).size.height, 130);
    EXPECT_FALSE(table.headerView(0));
    EXPECT_LT(table.rectForFooter(0).size.height, 0.02);
    // The alias from the reply ends up in room_alias. That field is optional, and value_or turns a
    // missing value into a plain mismatch.
    EXPECT_EQ(search->courseDataSource[0].room_alias.value_or(""), "C71");
}

TEST_F(SrchScreenTest, NotificationsFollowTheReply) {
    addPage("901", "demo page");
    openSearch();
    // Both observers append to this one list, so the comparison below also fixes the order in
    // which the two notifications arrive.
    std::vector<std::string> posted;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto a = center.addObserverForName("roomRefesh", {}, nullptr,
                                       [&](const platform::Notification&) { posted.push_back("room"); });
    auto b = center.addObserverForName("learningrefesh", {}, nullptr,
                                       [&](const platform::Notification&) { posted.push_back("learning"); });
    searchFor("nothing");
    searchFor("demo");
    api.refuseSearchPath(Api::kCourseAndPagePath, 7, "查询失败");
    searchFor("demo");
    EXPECT_EQ(posted, (std::vector<std::string>{"room", "room", "learning", "room"}));
    EXPECT_FALSE(search->tabView()->isHidden());
    EXPECT_EQ(search->tabView()->totalRows(), 1) << "a refused search leaves the results as they were";
    // "demo" was searched twice but is listed once, in front of the older "nothing".
    EXPECT_EQ(stored(), (std::vector<std::string>{"demo", "nothing"}));
    // The blocks hold a reference to the local list, while the notification center outlives the
    // test. A later post would write into a destroyed vector if they stayed registered.
    center.removeObserver(a);
    center.removeObserver(b);
}

TEST_F(SrchScreenTest, BadRepliesEmptyTheirPartAndAreLogged) {
    addPage("901", "demo page");
    openSearch();
    struct Case {
        const char* body;
        size_t classes, pages;
        bool message;
    };
    // A body that is not a JSON object as a whole brings the network message. Inside an object
    // each part is judged alone: a string as course gives no class while the page beside it is
    // kept, and a single course object counts as one class while an object in place of the page
    // list gives no page. Null parts are simply empty and bring no message.
    const Case cases[] = {
        {"not json", 0, 0, true},
        {R"(["a"])", 0, 0, true},
        {R"({"errorcode":0,"course":"C71","home_pages":[{"user_id":"1","home_page_name":"x"}]})", 0, 1,
         false},
        {R"({"errorcode":0,"course":{"course_chapter_alias":"C9"},"home_pages":{"a":1}})", 1, 0, false},
        {R"({"errorcode":0,"course":null,"home_pages":null})", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // A message left from the case before would be taken for this one's, so the HUDs are
        // cleared first.
        platform::ProgressHUD::hideAllHUDsForView(*search->view(), false);
        api.setSearchPathBody(Api::kCourseAndPagePath, c.body);
        searchFor("demo");
        EXPECT_EQ(search->courseDataSource.size(), c.classes);
        EXPECT_EQ(search->homePagesDataSource.size(), c.pages);
        EXPECT_FALSE(search->tabView()->isHidden());
        const auto shown = texts(*search->view());
        EXPECT_EQ(std::find(shown.begin(), shown.end(), "网络异常") != shown.end(), c.message);
        // One HUD may remain where a message is expected, and none otherwise; a spinner left
        // behind would exceed that number.
        EXPECT_TRUE(platform::ProgressHUD::HUDsForView(*search->view()).size() <= (c.message ? 1u : 0u))
            << "the progress HUD never stays";
    }
}

// ---- Screen -----------------------------------------------------------------------------------------

TEST_F(SrchScreenTest, TitleBarFieldAndKeyboard) {
    const struct {
        const char* model;
        double height;
    } devices[] = {{"iPhone11,2", 64}, {"iPhone11,6", 88}, {"iPhone11,8", 88}, {"iPhone10,4", 64}};
    for (const auto& d : devices) {
        SCOPED_TRACE(d.model);
        // The model has to be set before the screen opens, since the bar's height is checked on a
        // newly built screen. The history and the table both start where the bar ends, at 64 or
        // 88. TearDown puts the device's own model back.
        platform::Device::current().setModelIdentifier(d.model);
        openSearch();
        EXPECT_EQ(search->titleView()->frame().size.height, d.height);
        EXPECT_EQ(search->historyView()->frame().minY(), d.height);
        EXPECT_EQ(search->tabView()->frame().minY(), d.height);
        auto& field = *search->searchTF();
        EXPECT_TRUE(field.isFirstResponder()) << "the keyboard shows at once";
        EXPECT_EQ(field.returnKeyType(), platform::ReturnKeyType::Search);
        EXPECT_EQ(field.textRectForBounds(field.bounds()).minX(), 10);
        EXPECT_EQ(field.placeholder(), "课堂ID | 主页名称");
        EXPECT_EQ(search->cancelBtn()->titleForState(platform::ControlStateNormal), "取消");
        // The home screen has to be free again before the next pass presents another search screen
        // on it.
        search->dismissViewController(false);
        settle(0.1);
    }
}

TEST_F(SrchScreenTest, EmptyingTheFieldBringsTheHistoryBack) {
    openSearch();
    searchFor("abc");
    EXPECT_TRUE(search->historyView()->isHidden());
    EXPECT_TRUE(search->historyView()->tagsArr().empty()) << "tags refresh only when the field empties";
    auto& field = *search->searchTF();
    field.setText("abc");
    // deleteBackward reports whether it removed something, so the loop takes off "abc" character
    // by character and ends on the empty field.
    while (field.deleteBackward()) {
    }
    EXPECT_FALSE(search->historyView()->isHidden());
    EXPECT_TRUE(search->tabView()->isHidden());
    EXPECT_TRUE(field.isFirstResponder());
    // The search above stored "abc", but the tags were still empty after it; they are read again
    // at the moment the field becomes empty.
    ASSERT_EQ(search->historyView()->tagsArr().size(), 1u);
    EXPECT_EQ(search->historyView()->tagsArr()[0]->text(), "abc");
}

TEST_F(SrchScreenTest, CloseSearchVCAndCancelDismissAtOnce) {
    openSearch();
    EXPECT_EQ(home->presentedViewController(), search);
    platform::NotificationCenter::defaultCenter().post("CloseSearchVC");
    // Nothing lets the loop run between the post and this check, so the dismissal has to be
    // complete when the post returns. An animated or queued one would fail.
    EXPECT_FALSE(home->presentedViewController());
    openSearch();
    window->layoutIfNeeded();
    platform::touch::tap(*search->cancelBtn());
    EXPECT_FALSE(home->presentedViewController());
}

TEST_F(SrchScreenTest, PageTapPushesOnTheSelectedTabAndDismisses) {
    addPage("901", "demo page");
    openSearch();
    searchFor("demo");
    ASSERT_TRUE(search->tabView()->tapRow({0, 0}));
    settle();
    EXPECT_FALSE(home->presentedViewController());
    // The page goes onto the navigation stack below the search screen: the tab's root and the page
    // make two.
    ASSERT_EQ(homeNav->viewControllers().size(), 2u);
    auto page = std::dynamic_pointer_cast<OVTeacherDetailH5VC>(homeNav->viewControllers()[1]);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->model()->user_id, "901");
    EXPECT_TRUE(page->hidesBottomBarWhenPushed);
}

TEST_F(SrchScreenTest, ClassTapNeedsTheConnection) {
    addClass("Algebra", {{"course_chapter_id", 71}, {"course_chapter_alias", "C71"}, {"course_id", 71}});
    openSearch();
    searchFor("C71");
    connect->connecting = true;
    ASSERT_TRUE(search->tabView()->tapRow({0, 0}));
    settle();
    EXPECT_EQ(home->presentedViewController(), search);
    // The whole list of texts is compared, so a second message beside this one would fail as well.
    EXPECT_EQ(texts(*search->view()), (std::vector<std::string>{"正在链接媒体网络，请重新进入房间"}));

    connect->connecting = false;
    // The refused tap left the results in place, so the same row can be tapped again without a new
    // search.
    ASSERT_TRUE(search->tabView()->tapRow({0, 0}));
    settle(0.6);
    EXPECT_FALSE(home->presentedViewController()) << "dismissed, then the class is entered from the tab";
}

TEST_F(SrchScreenTest, AClassIsEnteredOnTheSelectedTabAndASeriesOpensItsChapters) {
    constexpr const char* kRoomInfo = "/orvi/api/course/list/info.do";
    // Counts only the requests whose body holds the given alias, which keeps the class and the
    // series apart although both go to the same path.
    auto infoFor = [&](const std::string& alias) {
        size_t n = 0;
        for (auto& r : api.server().requestsTo(kRoomInfo))
            if (r.body.find(alias) != std::string::npos) ++n;
        return n;
    };
    // A single class: after the dismissal the selected tab's screen asks for it by its ID.
    addClass("Algebra", {{"course_chapter_id", 71}, {"course_chapter_alias", "C71"}, {"course_id", 71}});
    // The course is registered twice: addClass lets the search find it, and addRoom gives the
    // service a room under the same alias and chapter ID for the request that follows the tap.
    Api::Room single;
    single.alias = "C71";
    single.chapterId = 71;
    api.addRoom(single);
    openSearch();
    searchFor("C71");
    ASSERT_TRUE(search->tabView()->tapRow({0, 0}));
    ASSERT_TRUE(loopback::runUntil([&] { return infoFor("C71") == 1; }));
    EXPECT_FALSE(home->presentedViewController());

    // A series course: the selected tab opens its chapter list instead of a class.
    addClass("Series", {{"course_chapter_id", 72},
                        {"course_chapter_alias", "C72"},
                        {"course_id", 3001},
                        {"course_is_series", 1}});
    Api::Room series;
    series.alias = "C72";
    series.chapterId = 72;
    series.isSeries = 1;
    api.addRoom(series);
    // Clears whatever entering the first class left on the stack, so a chapter list found on top
    // can only come from the second tap.
    homeNav->popToRootViewController(false);
    openSearch();
    searchFor("C72");
    ASSERT_TRUE(search->tabView()->tapRow({0, 0}));
    ASSERT_TRUE(loopback::runUntil([&] {
        return std::dynamic_pointer_cast<OVClassFestivalManagerViewController>(
                   homeNav->topViewController()) != nullptr;
    }));
    EXPECT_FALSE(home->presentedViewController());
    // A series is asked for by its alias like a single class, and exactly once.
    EXPECT_EQ(infoFor("C72"), 1u);
}

// A refused search shows the service's text, not an empty result; every road of the request ends
// its spinner and says why.
TEST_F(SrchScreenTest, ARefusedOrLostSearchSaysWhyAndListsNothingEmpty) {
    openSearch();
    ShortRequestTimeout timeout;
    auto roads = waitRoads();
    // The refusal is added in front of the shared roads and so runs first. Its text comes from the
    // reply and has to be shown word for word.
    roads.insert(roads.begin(),
                 {"refusal passed on", loopback::Reply::json({{"errorcode", 2}, {"errormsg", "搜索太频繁"}}),
                  "搜索太频繁"});
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        // Without this the text of the road before could satisfy the wait below.
        hideEveryHUD();
        api.server().on("POST", Api::kCourseAndPagePath, road.reply);
        const size_t before = requestsTo(Api::kCourseAndPagePath);
        // An earlier road may already have brought up the table, so its state is compared with the
        // one before this search and not with a fixed value.
        const bool listShown = !search->tabView()->isHidden();
        search->searchTF()->setText("C71");
        // searchFor is not used here because it waits for the request and settles; the spinner has
        // to be seen before the reply is handled.
        search->textFieldShouldReturn(*search->searchTF());
        EXPECT_TRUE(spinnerShown());
        EXPECT_TRUE(loopback::runUntil([&] { return !spinnerShown() && textShown(road.why); }))
            << shownTextLine();
        EXPECT_EQ(requestsTo(Api::kCourseAndPagePath), before + 1);
        const std::string name = road.name;
        if (name != "late" && name != "garbled") {  // no empty result list for a refusal
            EXPECT_EQ(!search->tabView()->isHidden(), listShown);
        }
        if (name == "refusal passed on") srchSnap("search-refused");
    }
}

TEST_F(SrchScreenTest, ATouchOutsideTheFieldEndsEditing) {
    openSearch();
    auto& field = *search->searchTF();
    ASSERT_TRUE(field.isFirstResponder());
    // On the field itself: the keyboard stays.
    platform::touch::tap(field);
    EXPECT_TRUE(field.isFirstResponder());
    // On the history below it: the keyboard goes, and the history still takes its touches.
    const auto history = search->historyView()->convertRectTo(search->historyView()->bounds(), nullptr);
    // The touch is given in window coordinates, which is why the history's bounds were converted
    // with a null target. The point lies 40 points above the view's lower edge, well away from the
    // field.
    platform::touch::tap(*window, {history.midX(), history.maxY() - 40});
    EXPECT_FALSE(field.isFirstResponder());
}

TEST_F(SrchScreenTest, PicturesOfTheHistoryAndHotList) {
    for (int i = 1; i <= 5; ++i) addPage(std::to_string(900 + i), "热门主页 " + std::to_string(i));
    search = nullptr;
    platform::UserDefaults::standardUserDefaults().setObject(
        platform::Json::array({"demo-room", "王老师", "C1024", "数学"}), "historyTagArr10001");
    openSearch();
    window->layoutIfNeeded();
    orvi::ViewSnapshot shot(*window, "search-history-hot");
    auto history = search->historyView();
    // Nothing in this test hands the tags to the view, so the four of them show that the screen
    // loads the stored history when it opens.
    ASSERT_EQ(history->tagsArr().size(), 4u);
    for (auto& tag : history->tagsArr()) EXPECT_TRUE(shot.showsContent(*tag)) << tag->text();
    EXPECT_TRUE(shot.showsContent(*search->titleView()));
}

}  // namespace
}  // namespace orvi::test
