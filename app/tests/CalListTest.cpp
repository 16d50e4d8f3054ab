// The calendar class list against the loopback service, at a fixed instant (Wednesday 2027-01-06
// 10:00 in Beijing): the two lists and their replies, the day groups and marks, the day filter and
// its placeholder, the week/month drag, the row actions with their gate and deletes, the header,
// the scanner's roads, "presentLive", and pictures of the screen.
#include "app/home/OVNewRoomViewController.h"
#include "app/home/OVSearchViewController.h"
#include "app/profile/OVPersonalAndInstitutionViewController.h"
#include "app/rooms/OVCreatUpdateRoomViewController.h"
#include "app/rooms/OVEditeCourseViewController.h"
#include "app/rooms/OVRoom4TableViewCell.h"
#include "app/tests/HomeTabTestSupport.h"
#include "app/tests/WaitRoadsSupport.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "platform/av/CaptureAccess.h"
#include "platform/core/Clock.h"
#include "platform/ui/AlertController.h"
#include "ui/controls/OVScanBarView.h"
#include "ui/popups/OVAlertView.h"
#include "ui/tests/ViewSnapshot.h"

#include <optional>
#include <unicode/timezone.h>

namespace orvi::test {
namespace {

// The test clock is set to this instant, and class times and calendar days are offsets from it.
// The expected dates, weekday names and row orders below follow from it, so moving it means
// working them out again: 2027-01-07 and 星期四 are this instant plus one day.
constexpr int64_t kCalNow = 1799200800;  // Wednesday 2027-01-06 10:00 in Beijing
// Whole multiples keep the time at 10:00, because the test zone, Asia/Shanghai, has no summer time
// in 2027; an offset of one day is the same hour on the next date.
constexpr int64_t kCalDay = 86400;
constexpr const char* kCalInfoPath = "/orvi/api/course/list/info.do";

// Holds one screen inside a navigation controller, with the clock and the default time zone under
// the test's control. Tests fill the account's class table through cls() first and then call
// openList(), since the screen sees a class only after a load that follows its adding.
class CalListTest : public HomeTabFixture {
protected:
    void SetUp() override {
        HomeTabFixture::SetUp();
        // createDefault() returns a copy that the caller owns. It has to be taken before the next
        // line replaces the default, or TearDown would put Shanghai back instead of the machine's
        // own zone.
        previousZone.reset(icu::TimeZone::createDefault());
        // adoptDefault() takes ownership of the new zone. Day grouping and weekday names depend on
        // the default zone, so without this the results would vary with the machine that runs the
        // test.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Shanghai"));
        // The virtual clock is set in milliseconds, whereas advance() is given seconds.
        platform::Clock::shared().useVirtual(kCalNow * 1000);
        // Camera permission is state outside the fixture that one test sets to refused; the reset
        // keeps that from reaching the scanner test, which starts from "not asked".
        platform::CaptureAccess::reset();
    }
    void TearDown() override {
        platform::Clock::shared().useReal();
        // setDefault() copies the zone, so previousZone still owns its object and frees it with
        // the fixture.
        icu::TimeZone::setDefault(*previousZone);
        HomeTabFixture::TearDown();
    }

    // A class of the account's table: start and end as offsets from now (end 0: no end).
    void cls(const std::string& title, int64_t start, std::optional<int64_t> end, platform::Json extra = {}) {
        // Offsets are seconds: start -600 and end 3000 make a class from 09:50 to 10:50. A missing
        // end is stored as time 0, which the screen treats as a class without end.
        platform::Json record = {{"course_chapter_title", title},
                                 {"course_chapter_start_time", kCalNow + start},
                                 {"course_chapter_end_time", end ? kCalNow + *end : 0},
                                 {"speaker_user_name", "王老师"},
                                 {"role", "1"}};
        // Keys in extra replace the defaults above, so {"role", "2"} turns an own class into a
        // joined one. Anything that is not an object adds nothing.
        if (extra.is_object())
            for (auto& [k, v] : extra.items()) record[k] = v;
        api.addClass(api.account().userId, record);
    }
    // Ended yesterday, ended, in progress and coming today, coming tomorrow, one without end.
    void week() {
        // The six offsets give one class per case of the day filter and the marks. Three of them
        // start today, at 08:00, 09:50 and 11:00; the one without end started on 3 January, so it
        // can appear in today's rows only through its missing end.
        cls("昨天", -kCalDay, -kCalDay + 3600);
        cls("已结束", -7200, -3600);
        cls("进行中", -600, 3000);
        cls("未开始", 3600, 7200);
        cls("明天", kCalDay, kCalDay + 3600);
        cls("不限时", -3 * kCalDay, std::nullopt);
    }
    // Builds a new screen and stack on each call and makes it the window's root, which lets a test
    // open the list several times. The first layout comes before the wait, and the second places
    // whatever the reply changed.
    std::shared_ptr<OVNewRoomViewController> openList() {
        screen = std::make_shared<OVNewRoomViewController>();
        nav = OVNavigationController::create(screen);
        window->setRootViewController(nav);
        window->layoutIfNeeded();
        EXPECT_TRUE(loopback::runUntil([&] { return !screen->loading(); }));
        settle(0.1);
        window->layoutIfNeeded();
        return screen;
    }
    static std::vector<std::string> titles(const std::vector<OVRoomModel>& rooms) {
        std::vector<std::string> out;
        // A class without a title becomes an empty string rather than being skipped, so positions
        // here match those in dataSourceArr and can serve as row numbers.
        for (auto& r : rooms) out.push_back(r.course_chapter_title.value_or(""));
        return out;
    }
    std::vector<std::string> rows() const { return titles(screen->dataSourceArr); }
    std::shared_ptr<platform::CalendarDayCell> day(int64_t offsetDays) const {
        // Counts from kCalNow and not from the clock: after the clock has moved on, day(0) is
        // still 6 January. The result can be null when the calendar's current page has no cell for
        // the date.
        return screen->calendar->cellForDate(double(kCalNow + offsetDays * kCalDay));
    }
    bool choose(int64_t offsetDays) {
        return screen->calendar->tapDate(double(kCalNow + offsetDays * kCalDay));
    }
    // Waits for the list request that leaves on `act`.
    void reload(const std::function<void()>& act) {
        // The action has to start its load before it returns. Otherwise loading() is still false
        // when the wait first looks, and the wait can end before any reply has come.
        act();
        EXPECT_TRUE(loopback::runUntil([&] { return !screen->loading(); }));
        settle(0.1);
    }
    std::vector<std::string> screenTexts() const { return texts(*screen->view()); }
    bool searched(const std::string& alias) {
        // Looks for the alias as a plain substring of the request bodies sent so far. An empty
        // alias would match any body, so callers make sure theirs has text.
        for (auto& r : api.server().requestsTo(kCalInfoPath))
            if (r.body.find(alias) != std::string::npos) return true;
        return false;
    }
    // Lets presentations and dismissals end.
    void pass(double seconds = 1) {
        // The clock is virtual and has to be moved by hand; the run of the loop after it lets work
        // that has fallen due take place.
        platform::Clock::shared().advance(seconds);
        settle(0.1);
    }

    std::unique_ptr<icu::TimeZone> previousZone;
    std::shared_ptr<OVNewRoomViewController> screen;
    std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(CalListTest, LoadGroupsTodayAndMarksTheStartDays) {
    week();
    openList();
    auto body = bodies(Api::kClassListPath).at(0);
    // The fallback of -1 makes a missing field fail just as a wrong value does: the request must
    // carry the four fields, each as 0.
    for (const char* key : {"begintime", "endtime", "page", "cnt"}) EXPECT_EQ(body.value(key, -1), 0) << key;
    EXPECT_EQ(body.value("user_token", ""), api.account().token);
    // The order is in progress, coming, without end, ended. Yesterday's and tomorrow's classes are
    // left out of the rows, yet totalArr keeps all six, which is what lets another day be chosen
    // without a new load.
    EXPECT_EQ(rows(), (std::vector<std::string>{"进行中", "未开始", "不限时", "已结束"}));
    EXPECT_EQ(screen->totalArr.size(), 6u);

    // Dots: grey before red; none for classes in progress or without end.
    struct Mark {
        int64_t day;
        int64_t dots;
        std::optional<platform::Color> colour;
    };
    // Traced for today: the 08:00 class has ended and asks for grey, the 11:00 one is coming and
    // asks for red, the 09:50 one gives nothing. Grey wins and there is one dot, not two. Day -3
    // has just the class without end and stays bare.
    const Mark marks[] = {{-1, 1, platform::Color::gray()},
                          {0, 1, platform::Color::gray()},  // ended and coming today
                          {1, 1, platform::Color::red()},
                          {-3, 0, std::nullopt},
                          {2, 0, std::nullopt}};
    for (const auto& m : marks) {
        SCOPED_TRACE(m.day);
        const double date = double(kCalNow + m.day * kCalDay);
        EXPECT_EQ(screen->numberOfEventsForDate(*screen->calendar, date), m.dots);
        auto colours = screen->eventDefaultColorsForDate(*screen->calendar, date);
        // A day without marks may return no colour list at all, so the comparison is between
        // optionals; front() is reached only when there is a list.
        EXPECT_EQ(colours ? std::optional(colours->front()) : std::nullopt, m.colour);
    }
    // The checks above ask the screen's own answers; these look at the calendar cells, to see that
    // the answers reach the dots that are drawn.
    EXPECT_FALSE(day(1)->dots()[0]->isHidden());
    EXPECT_EQ(day(1)->dots()[0]->backgroundColor(), platform::Color::red());
    EXPECT_TRUE(day(2)->dots()[0]->isHidden());

    // Geometry: a week strip (rows a sixth of the 300-pt month) under the bar, the table from its
    // bottom down to 44 above the bottom.
    EXPECT_EQ(screen->calendar->scope(), platform::CalendarScope::Week);
    const auto cal = screen->calendar->frame();
    // With the 300-point month this is 64 + 236 / 6, about 103.3 points. The fraction does not
    // end, hence the comparison for doubles.
    EXPECT_DOUBLE_EQ(cal.height(), 64 + (OVNewRoomViewController::kCalendarHeight - 64) / 6);
    EXPECT_DOUBLE_EQ(cal.y(), nav->navigationBar()->frame().maxY());
    EXPECT_DOUBLE_EQ(screen->tableView->frame().y(), cal.maxY());
    EXPECT_EQ(screen->tableView->frame().maxY(), screen->view()->bounds().height() - 44);
    EXPECT_EQ(screen->switchBtn->bounds().size, (platform::Size{180, 30}));
    EXPECT_EQ(screen->switchBtn->superviewPtr(), nav->navigationBar().get());

    // Today is selected (red, white title) and bordered red; another day is not filled.
    EXPECT_EQ(day(0)->shape()->backgroundColor(), platform::Color::red());
    EXPECT_EQ(day(0)->titleLabel()->textColor(), platform::Color::white());
    EXPECT_EQ(day(0)->shape()->layer().borderWidth, 1);
    EXPECT_EQ(day(0)->shape()->layer().borderColor, platform::Color::red());
    // Choosing another day separates two things that coincide on today's cell: the fill follows
    // the selection, while the red border does not.
    ASSERT_TRUE(choose(1));
    EXPECT_FALSE(day(0)->shape()->backgroundColor().has_value());
    EXPECT_EQ(day(0)->titleLabel()->textColor(), platform::Color::black());
    EXPECT_EQ(day(0)->shape()->layer().borderColor, platform::Color::red());  // the build day keeps it
    EXPECT_EQ(day(1)->shape()->layer().borderWidth, 0);

    // After midnight the border stays on the day the views were built.
    platform::Clock::shared().advance(double(kCalDay));
    screen->calendar->reloadData();
    EXPECT_EQ(day(0)->shape()->layer().borderWidth, 1);
    EXPECT_EQ(day(1)->shape()->layer().borderWidth, 0);
}

TEST_F(CalListTest, PushedOnAStackItStylesTheBarAndLeavesItAsFound) {
    // The list is pushed above a plain page here instead of being the root, so that popping it
    // leaves a bar whose look can be compared.
    nav = OVNavigationController::create(std::make_shared<platform::ViewController>());
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    screen = std::make_shared<OVNewRoomViewController>();
    nav->pushViewController(screen, false);
    window->layoutIfNeeded();
    settle(0.2);
    EXPECT_EQ(screen->switchBtn->superviewPtr(), nav->navigationBar().get());
    EXPECT_FALSE(screen->switchBtn->isHidden());
    // Kept so that the image found after the pop can be compared with it; the bar is shared by the
    // pages of the stack and outlives this screen.
    auto styled = nav->navigationBar()->backgroundImage();
    ASSERT_TRUE(styled);
    EXPECT_EQ(styled->name(), "title");
    EXPECT_DOUBLE_EQ(screen->calendar->frame().y(), nav->navigationBar()->frame().maxY());
    nav->popViewController(false);
    settle(0.2);
    // The switch sits in the shared bar and not in the screen's own view, so leaving the screen
    // has to hide it explicitly or it would stand over the page below.
    EXPECT_TRUE(screen->switchBtn->isHidden());
    EXPECT_NE(nav->navigationBar()->backgroundImage(), styled);
}

TEST_F(CalListTest, TheDayFilterAndThePlaceholder) {
    // Neither class falls on today, so the load succeeds with two classes and the day's list is
    // still empty: the placeholder depends on the rows and not on the reply.
    cls("昨天", -kCalDay, -kCalDay + 3600);
    cls("明天", kCalDay, kCalDay + 3600);
    openList();
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(screen->imgView->isHidden());
    EXPECT_EQ(screen->imgView->frame(),
              (platform::Rect{107.5, screen->calendar->frame().maxY() + 120, 160, 128}));
    EXPECT_EQ(screen->label->frame().y(), screen->imgView->frame().maxY() + 18);
    EXPECT_EQ(screen->label->text(), "亲，暂未加入课堂...");

    {
        ViewSnapshot shot(*window, "calendar-list-empty-day");
        EXPECT_TRUE(shot.showsContent(*screen->label));
        EXPECT_TRUE(shot.showsContent(*screen->imgView));
    }
    // No request is needed for this: the day's rows are picked from the classes already loaded,
    // and the placeholder goes as soon as there is a row.
    ASSERT_TRUE(choose(1));
    EXPECT_EQ(rows(), (std::vector<std::string>{"明天"}));
    EXPECT_TRUE(screen->imgView->isHidden());
    EXPECT_TRUE(screen->label->isHidden());
    window->layoutIfNeeded();
    ASSERT_TRUE(screen->yearMonthDayL);
    EXPECT_EQ(screen->yearMonthDayL->text(), "2027-01-07");
    EXPECT_EQ(screen->weekL->text(), "星期四");

    // A reload lists today again, whatever day is selected.
    reload([&] { screen->headerWithRefresh(); });
    EXPECT_TRUE(rows().empty());

    // A class without end stands in every day's list, once, also on its own start day.
    cls("不限时", 0, std::nullopt);
    // The new class exists only in the service's table until a load fetches it. The notification
    // is one of the roads to a load; its name has to match the screen's spelling exactly.
    reload([&] { platform::NotificationCenter::defaultCenter().post("roomRefesh"); });
    EXPECT_EQ(rows(), (std::vector<std::string>{"不限时"}));
    ASSERT_TRUE(choose(-1));
    EXPECT_EQ(rows(), (std::vector<std::string>{"不限时", "昨天"}));  // no end before ended

    // Back to today: the calendar, the labels and the rows.
    window->layoutIfNeeded();
    // One call moves the selection, the rows and both header labels together, whereas the reload
    // above brought back today's rows without regard to the selection.
    screen->backTodayBtn();
    EXPECT_EQ(screen->calendar->selectedDate(), screen->calendar->today());
    EXPECT_EQ(rows(), (std::vector<std::string>{"不限时"}));
    EXPECT_EQ(screen->yearMonthDayL->text(), "2027-01-06");
    EXPECT_EQ(screen->weekL->text(), "星期三");
}

TEST_F(CalListTest, TheSwitchLoadsTheJoinedListAndTakesNoTouchWhileALoadRuns) {
    cls("我的课", 3600, 7200);
    // The created list's reply holds both classes and the joined list's only this one, so the rows
    // tell which list has been loaded.
    cls("加入的课", 3600, 7200, {{"role", "2"}});
    openList();
    EXPECT_EQ(rows(), (std::vector<std::string>{"加入的课", "我的课"}));  // newest first

    // The delay of half a second keeps the load running long enough for the taps and the checks on
    // the disabled switch to happen before the reply.
    api.scriptRooms(0, "", 0.5);  // the joined list answers late
    auto buttons = screen->switchBtn->btnArr();
    platform::touch::tap(*buttons[1]);
    EXPECT_TRUE(screen->loading());
    EXPECT_FALSE(screen->switchBtn->isUserInteractionEnabled());
    platform::touch::tap(*buttons[0]);  // no effect while the list loads
    EXPECT_FALSE(screen->isMyRoom);
    EXPECT_TRUE(loopback::runUntil([&] { return !screen->loading(); }));
    // One request on each path shows that the second tap, made while the switch was disabled, sent
    // nothing.
    EXPECT_EQ(requestsTo(Api::kJoinListPath), 1u);
    EXPECT_EQ(requestsTo(Api::kClassListPath), 1u);
    EXPECT_EQ(rows(), (std::vector<std::string>{"加入的课"}));
    EXPECT_TRUE(screen->switchBtn->isUserInteractionEnabled());
    auto joinBody = bodies(Api::kJoinListPath).at(0);
    EXPECT_EQ(joinBody.size(), 2u);  // only the device and the token
    // Takes the delay away again before the created list is loaded below.
    api.scriptRooms(0);

    // insertRoom on the joined side goes back to the created list; on it, the class becomes row 1.
    reload([&] { screen->insertRoom(platform::NotificationObject::value(OVRoomModel{})); });
    EXPECT_TRUE(screen->isMyRoom);
    EXPECT_EQ(screen->switchBtn->selectedIndex(), 0);
    OVRoomModel added;
    added.course_chapter_title = "新课";
    added.room_id = "77";
    // On the created side the row is put in at the front at once, which is why there is no wait
    // before the check.
    screen->insertRoom(platform::NotificationObject::value(added));
    EXPECT_EQ(rows().front(), "新课");
    added.course_chapter_title = "改过的课";
    // The row to replace is found by room_id, here "77"; the changed title shows that the whole
    // model is taken over and no second row is added.
    screen->updateRoom(platform::NotificationObject::value(added));
    EXPECT_EQ(rows().front(), "改过的课");
    // The observer is handed whatever the notification carries, so an object that holds no class
    // must leave the rows as they are.
    screen->updateRoom(platform::NotificationObject("not a class"));
    EXPECT_EQ(rows().front(), "改过的课");
}

TEST_F(CalListTest, ListRepliesThatCannotBeReadChangeNothing) {
    openList();
    const platform::Json record = {{"course_chapter_title", "课"}, {"course_chapter_start_time", 10}};
    struct Case {
        const char* name;
        platform::Json reply;
        // No value means that the reply could not be read as a list, which also puts a message on
        // the screen; a count means that it could, even if some entries were dropped.
        std::optional<size_t> records;
        const char* shown;
    };
    // Two rules show here. An unusable entry costs only itself: of the three in "times as words",
    // the one with "soon" and the bare 5 go and one stays. A refusal shows the service's own
    // message, while an unreadable reply gives the general one.
    const Case cases[] = {
        {"bare list", platform::Json::array({record, record}), 2, nullptr},
        {"object with data", {{"errorcode", 0}, {"data", platform::Json::array({record})}}, 1, nullptr},
        {"object without data", {{"errorcode", 0}}, std::nullopt, "网络异常"},
        {"refusal", {{"errorcode", 2}, {"errormsg", "不行"}}, std::nullopt, "不行"},
        {"text", "oops", std::nullopt, "网络异常"},
        {"times as words", platform::Json::array({{{"course_chapter_start_time", "soon"}}, record, 5}), 1,
         nullptr},
        {"time as decimal text", platform::Json::array({{{"course_chapter_end_time", "1800000000"}}}), 1,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the message of the case before, which would otherwise still be among the texts
        // read below.
        platform::ProgressHUD::hideAllHUDsForView(*screen->view(), false);
        auto records = screen->listRecords(c.reply);
        EXPECT_EQ(records ? std::optional(records->size()) : std::nullopt, c.records);
        EXPECT_EQ(screenTexts(), c.shown ? std::vector<std::string>{c.shown} : std::vector<std::string>{});
    }

    // A refused load keeps the rows and the marks.
    cls("今天", 3600, 7200);
    reload([&] { screen->headerWithRefresh(); });
    ASSERT_EQ(rows().size(), 1u);
    api.setClassAnswer({Api::ClassAnswer::Kind::Refuse, 7, "列表失败"});
    reload([&] { screen->headerWithRefresh(); });
    EXPECT_EQ(rows().size(), 1u);
    // The class starts at 11:00 today and so gives one red day. The refused load must not clear
    // the marks while it keeps the rows.
    EXPECT_EQ(screen->redDatesWithEvent.size(), 1u);
    EXPECT_FALSE(screen->switchBtn->btnArr().empty());
    // The switch is disabled while a load runs, so a refused load has to enable it again too, or
    // the user could not change lists any more.
    EXPECT_TRUE(screen->switchBtn->isUserInteractionEnabled());
}

TEST_F(CalListTest, ALoadStartedWhileOneRunsSupersedesIt) {
    cls("我的课", 3600, 7200);
    cls("加入的课", 3600, 7200, {{"role", "2"}});
    openList();
    api.scriptRooms(0, "", 0.6);  // the joined list answers after the created one
    // Setting the flag directly goes round the switch, which takes no touch during a load, and so
    // lets two loads overlap.
    screen->isMyRoom = false;
    screen->headerWithRefresh();
    screen->isMyRoom = true;
    screen->headerWithRefresh();
    EXPECT_TRUE(loopback::runUntil([&] { return requestsTo(Api::kJoinListPath) == 1; }));
    // The joined reply comes 0.6 seconds after its request, so one second is enough for it to
    // arrive. Checking earlier would pass even if the late reply overwrote the rows.
    settle(1.0);
    EXPECT_EQ(rows(), (std::vector<std::string>{"加入的课", "我的课"}));  // the older joined reply dropped
    EXPECT_FALSE(screen->loading());
}

TEST_F(CalListTest, SwipeRightsAndActionsByListAndTime) {
    cls("进行中", -600, 3000);
    cls("未开始", 3600, 7200);
    cls("不限时", 0, std::nullopt);
    cls("已结束", -7200, -3600);
    openList();
    ASSERT_EQ(rows(), (std::vector<std::string>{"进行中", "未开始", "不限时", "已结束"}));
    // Indexed by row, in the order asserted above. A class in progress allows nothing, one that is
    // coming or has no end allows delete and edit, and an ended one can only be deleted. The class
    // without end has already begun, at 10:00, and is still editable.
    const std::vector<std::vector<std::string>> own = {{}, {"删除", "编辑"}, {"删除", "编辑"}, {"删除"}};
    for (int64_t row = 0; row < 4; ++row) {
        SCOPED_TRACE(rows()[size_t(row)]);
        EXPECT_EQ(screen->canEditRow(*screen->tableView, {0, row}), row != 0);
        if (row != 0) {
            EXPECT_EQ(screen->tableView->swipeActionTitles({0, row}), own[size_t(row)]);
        }
    }
    auto actions = screen->editActionsForRow(*screen->tableView, {0, 1});
    EXPECT_EQ(actions[0].backgroundColor, platform::Color::fromHex("cd3131"));
    EXPECT_EQ(actions[1].backgroundColor, platform::Color::fromHex("c8c8c8"));
    // Only the flag changes and nothing is loaded, so the same four rows are judged by the joined
    // list's rule, in which time plays no part.
    screen->isMyRoom = false;  // the joined list: every row, delete only
    for (int64_t row = 0; row < 4; ++row) {
        EXPECT_TRUE(screen->canEditRow(*screen->tableView, {0, row}));
        EXPECT_EQ(screen->editActionsForRow(*screen->tableView, {0, row}).size(), 1u);
    }
    // The table can ask about a row that has just gone, so an index past the end must give "no"
    // and an empty list instead of reading the array.
    screen->dataSourceArr.clear();
    EXPECT_FALSE(screen->canEditRow(*screen->tableView, {0, 0}));
    EXPECT_TRUE(screen->editActionsForRow(*screen->tableView, {0, 0}).empty());
}

TEST_F(CalListTest, DeletesByListAndSeriesCountOnlyWhenAccepted) {
    openList();
    std::vector<std::string> posted;
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        "", {}, nullptr, [&](const platform::Notification& n) {
            // Keeps the two deletion notifications in the order they arrive, so a missing, doubled
            // or wrong one shows up in the comparison with a single name.
            if (n.name == "deleteLiveRoom" || n.name == "deleteInteractiveRoom") posted.push_back(n.name);
        });
    struct Case {
        const char* name;
        bool own;
        int series;
        const char* roomType;
        const char* path;
        platform::Json body;
        const char* notification;
    };
    // An own series is deleted by its chapter id, the other three by the course id, with joined
    // classes going to a path of their own. The type "3" case posts deleteLiveRoom, the type "1"
    // cases deleteInteractiveRoom.
    const Case cases[] = {
        {"own series",
         true,
         1,
         "3",
         Api::kDeleteChapterPath,
         {{"course_chapter_id", 1024}},
         "deleteLiveRoom"},
        {"joined series", false, 1, "1", Api::kDeleteJoinPath, {{"course_id", 88}}, "deleteInteractiveRoom"},
        {"own lesson", true, 0, "1", Api::kDeleteCoursePath, {{"course_id", 88}}, "deleteInteractiveRoom"},
        {"joined lesson", false, 0, "1", Api::kDeleteJoinPath, {{"course_id", 88}}, "deleteInteractiveRoom"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the account's table, so that the class added next is the only row and row 0 is
        // known to be it.
        api.removeClasses(api.account().userId, [](const platform::Json&) { return true; });
        cls("课", 3600, 7200,
            {{"course_chapter_id", 1024},
             {"course_id", 88},
             {"course_is_series", c.series},
             {"course_type_id", c.roomType},
             {"role", c.own ? "1" : "2"}});
        // The flag decides which list the reload asks for, so it has to be set first; the role
        // above has to agree with it or the row would not appear.
        screen->isMyRoom = c.own;
        reload([&] { screen->headerWithRefresh(); });
        ASSERT_EQ(rows().size(), 1u);
        posted.clear();
        // Two cases use the same path, so the wait is for one request more than before and not for
        // a fixed number.
        const size_t before = requestsTo(c.path);
        ASSERT_TRUE(screen->tableView->tapSwipeAction({0, 0}, 0));
        auto confirm = popUp<OVAlertView>();
        ASSERT_TRUE(confirm);
        confirm->doneBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        ASSERT_TRUE(waitForRequests(c.path, before + 1));
        auto body = bodies(c.path).back();
        // The token and the device are taken out so that the rest can be compared as a whole: an
        // extra field fails as well as a missing one.
        body.erase("user_token");
        body.erase("user_device");
        EXPECT_EQ(body, c.body);
        EXPECT_TRUE(loopback::runUntil([&] { return rows().empty(); }));
        EXPECT_EQ(screenTexts(), std::vector<std::string>{"删除成功"});
        EXPECT_EQ(posted, std::vector<std::string>{c.notification});
        // Clears the success message and lets the dismissal end, so that the next case finds
        // neither the old text nor the old confirmation.
        platform::ProgressHUD::hideAllHUDsForView(*screen->view(), false);
        pass();
    }
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(CalListTest, ARefusedDeleteKeepsTheRowAndABadIdSendsNothing) {
    cls("课", 3600, 7200, {{"course_id", 88}});
    openList();
    // Starts as true so that the wait can end only when the callback has reported a refusal.
    bool accepted = true;
    api.scriptRooms(2, "没有权限");
    screen->removeRoom(screen->dataSourceArr[0], [&](bool ok) { accepted = ok; });
    EXPECT_TRUE(loopback::runUntil([&] { return !accepted; }));
    EXPECT_EQ(screenTexts(), std::vector<std::string>{"没有权限"});
    EXPECT_EQ(rows().size(), 1u);

    OVRoomModel bad = screen->dataSourceArr[0];
    // As an own series the class is deleted by its room_id, which has to be a whole number: "12a"
    // and "1.5" are turned down.
    bad.course_is_series = 1;
    for (const char* id : {"12a", "", "1.5"}) {
        bad.room_id = id;
        // Empty until the callback runs, which tells "not called" from "called with false". No
        // loop runs before the check, so the answer has to come within the call itself.
        std::optional<bool> told;
        screen->removeRoom(bad, [&](bool ok) { told = ok; });
        EXPECT_EQ(told, false) << id;
    }
    EXPECT_EQ(requestsTo(Api::kDeleteChapterPath), 0u);
}

TEST_F(CalListTest, TheCertificationGateStandsBeforeBothActionsForTypeTwo) {
    cls("课", 3600, 7200, {{"course_type_id", "2"}});
    openList();
    // Also drops a state that the check at load may have brought, so that both actions start
    // without one.
    screen->stateModel.reset();  // no state counts as 0
    // Action 0 is delete and 1 is edit, the order in which the row offers them.
    for (size_t action : {0u, 1u}) {
        SCOPED_TRACE(action);
        ASSERT_TRUE(screen->tableView->tapSwipeAction({0, 0}, action));
        auto prompt = popUp<OVAlertView>();
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->content()->text(),
                  "亲，您还没有提交认证资料，认证通过后将可无限创建课堂、编辑课堂，录制管理等权限！");
        prompt->doneBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        pass();
        EXPECT_TRUE(
            std::dynamic_pointer_cast<OVPersonalAndInstitutionViewController>(nav->topViewController()));
        // The certification page was pushed onto the stack; the list has to be on top again before
        // the next swipe action.
        nav->popViewController(false);
        pass();
    }
    // The gate stands before the request for the user functions, so an edit that it stops must not
    // have sent one.
    EXPECT_EQ(requestsTo(Api::kUserFunctionPath), 0u);

    // Approved: the edit asks for the user functions and opens the editor.
    screen->stateModel = OVAuthUserState{};
    // State 2 is the approved one that lets the same edit action pass the gate.
    screen->stateModel->data = 2;
    api.setUserFunctions(api.account().userId, platform::Json::array({1}));
    ASSERT_TRUE(screen->tableView->tapSwipeAction({0, 0}, 1));
    EXPECT_TRUE(loopback::runUntil([&] {
        return std::dynamic_pointer_cast<OVEditeCourseViewController>(screen->presentedViewController()) !=
               nullptr;
    }));
    auto editor = std::dynamic_pointer_cast<OVEditeCourseViewController>(screen->presentedViewController());
    EXPECT_EQ(editor->ishide, 1);
    EXPECT_EQ(editor->roomModel->course_chapter_title, "课");
}

TEST_F(CalListTest, TheHeaderAndItsWeekdayInTheDeviceZone) {
    cls("课", 3600, 7200);
    openList();
    auto header = screen->tableView->headerView(0);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame().height(), 40);
    EXPECT_EQ(header->backgroundColor(), platform::Color::fromHex("F8F8F8"));
    // The button keeps 10 points from the right edge: 375 - 10 - 88 puts its left side at 277.
    EXPECT_EQ(screen->todayBtn->frame(), (platform::Rect{375 - 10 - 88, 3, 88, 40}));
    EXPECT_EQ(screen->todayBtn->titleLabel()->text(), "查看今天");
    EXPECT_EQ(screen->yearMonthDayL->frame().origin, (platform::Point{10, 12}));
    EXPECT_EQ(screen->weekL->frame().x(), screen->yearMonthDayL->frame().maxX() + 10);

    // 23:30 on a Wednesday in New York is Thursday in Beijing: the name follows the device's zone.
    const double lateWednesday = double(kCalNow) + 3.5 * 3600 + 24 * 3600 - 13 * 3600 + 1800;
    const struct {
        const char* zone;
        const char* weekday;
    } zones[] = {{"America/New_York", "星期三"}, {"Asia/Shanghai", "星期四"}};
    for (const auto& z : zones) {
        // The default zone is replaced for each entry, because weekdayStringFromDate() takes only
        // the time and gets the zone from there.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(z.zone));
        EXPECT_EQ(OVNewRoomViewController::weekdayStringFromDate(lateWednesday), z.weekday) << z.zone;
    }
}

TEST_F(CalListTest, TheDragOpensAndClosesTheMonthOnlyFromTheTablesTop) {
    cls("课", 3600, 7200);
    openList();
    auto& root = *window;
    const double top = screen->tableView->frame().y();
    const auto weekStrip = screen->calendar->frame();
    // Positions are measured from the table's top in week mode, and the drag begins inside the
    // table. Dragging down opens the month.
    platform::touch::pan(root, {180, top + 40}, {180, top + 200});
    window->layoutIfNeeded();
    EXPECT_EQ(screen->calendar->scope(), platform::CalendarScope::Month);
    EXPECT_EQ(screen->calendar->frame().height(), 300);
    // Twenty days on is 26 January, which is in the month but not in the week of 6 January, so its
    // cell shows that the month is really laid out.
    EXPECT_EQ(screen->calendar->cellForDate(double(kCalNow + 20 * kCalDay)) != nullptr, true);
    EXPECT_EQ(screen->tableView->frame().y(), screen->calendar->frame().maxY());
    platform::touch::pan(root, {180, top + 300}, {180, top + 320});  // down again: stays a month
    EXPECT_EQ(screen->calendar->scope(), platform::CalendarScope::Month);
    // In month mode the table's top lies about 196.7 points lower (300 - 103.3), so a drag from
    // top + 200 starts just inside the table. A start higher up would fall on the calendar.
    platform::touch::pan(root, {180, top + 200}, {180, top + 40});
    EXPECT_EQ(screen->calendar->scope(), platform::CalendarScope::Week);
    window->layoutIfNeeded();
    EXPECT_EQ(screen->calendar->frame(), weekStrip);  // the strip the list opened with
    EXPECT_DOUBLE_EQ(screen->tableView->frame().y(), top);

    // A table scrolled away from its top keeps the calendar as it is.
    screen->tableView->setContentOffset({0, 20});
    // Asks the condition directly: with the table at offset 20 a drag has to scroll the rows, and
    // opening the month would take the movement away from it.
    EXPECT_FALSE(screen->scopeGestureShouldBegin());

    // A page change sets the labels only.
    window->layoutIfNeeded();
    const auto before = rows();
    screen->calendar->swipePage(1);
    // Weeks begin on Sunday, so the page after 3 to 9 January starts on the 10th. The labels show
    // the first day of that page although no day has been chosen.
    EXPECT_EQ(screen->yearMonthDayL->text(), "2027-01-10");
    EXPECT_EQ(screen->weekL->text(), "星期日");
    EXPECT_EQ(rows(), before);
}

TEST_F(CalListTest, TheScannerEntersClassAddressesOnly) {
    openList();
    const std::string base = OVOutdoorApiManager::shareInstance().liveOnlineH5URL();
    const struct {
        std::string text;
        // The address has to stand at the very start, and then each occurrence of it is removed,
        // which is how the third entry gives "ab". The address alone gives an empty key, which is
        // not the same as no key.
        std::optional<std::string> key;
    } keys[] = {{base + "demo-room", "demo-room"},
                {base, ""},
                {base + "a" + base + "b", "ab"},
                {"https://other.example/" + base + "x", std::nullopt},
                {"demo-room", std::nullopt}};
    for (const auto& k : keys) EXPECT_EQ(OVNewRoomViewController::classKeyOf(k.text, base), k.key) << k.text;

    // Not asked counts as given: the form-sheet scanner, QR only, with the overlay and no extras.
    screen->scanBarAction();
    pass();
    auto scanner =
        std::dynamic_pointer_cast<platform::QRScannerViewController>(screen->presentedViewController());
    ASSERT_TRUE(scanner);
    EXPECT_EQ(scanner->modalPresentationStyle, platform::ModalPresentationStyle::FormSheet);
    EXPECT_EQ(scanner->metadataTypes(), std::vector<platform::MetadataType>{platform::MetadataType::QRCode});
    EXPECT_TRUE(std::dynamic_pointer_cast<OVScanBarView>(scanner->overlay()));
    EXPECT_FALSE(scanner->switchCameraButton());
    EXPECT_FALSE(scanner->torchButton());
    EXPECT_EQ(scanner->cancelButton()->titleLabel()->text(), "取消");
    // Delivering the code closes the scanner, and the text after the address becomes the alias
    // that the class search sends.
    ASSERT_TRUE(scanner->deliverCode(base + "demo-room"));
    pass();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(loopback::runUntil([&] { return searched("demo-room"); }));

    // Another address: refused in the window.
    screen->scanBarAction();
    pass();
    scanner = std::dynamic_pointer_cast<platform::QRScannerViewController>(screen->presentedViewController());
    ASSERT_TRUE(scanner);
    scanner->deliverCode("https://other.example/room");
    pass();
    // The message is looked for in the window and not in the screen's view.
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"不是有效的课堂地址"});

    // Cancel closes it.
    screen->scanBarAction();
    pass();
    ASSERT_TRUE(screen->presentedViewController());
    std::dynamic_pointer_cast<platform::QRScannerViewController>(screen->presentedViewController())->cancel();
    pass();
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(CalListTest, ARefusedCameraOffersTheSettings) {
    openList();
    // Both states lead to the same alert, since the user cannot be asked again in either.
    for (auto status :
         {platform::CaptureAuthorizationStatus::Denied, platform::CaptureAuthorizationStatus::Restricted}) {
        platform::CaptureAccess::setAuthorizationStatus(platform::CaptureMediaType::Video, status);
        screen->scanBarAction();
        pass();
        auto alert = std::dynamic_pointer_cast<platform::AlertController>(screen->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle(), "相机访问受限");
        EXPECT_EQ(alert->message(), "需要您允许相机权限才能扫描二维码");
        ASSERT_EQ(alert->actions().size(), 2u);
        EXPECT_EQ(alert->actions()[0]->title(), "设置");
        EXPECT_EQ(alert->actions()[1]->title(), "取消");
        // The log of opened addresses goes on growing through both rounds, so the check is on the
        // difference.
        const size_t opened = platform::Application::shared().openedURLs().size();
        alert->pressAction("设置");
        pass();
        EXPECT_EQ(platform::Application::shared().openedURLs().size(), opened + 1);
        EXPECT_FALSE(
            std::dynamic_pointer_cast<platform::QRScannerViewController>(screen->presentedViewController()));
    }
}

TEST_F(CalListTest, PresentLiveSetsTheFormsModeOnlyWhileVisible) {
    // The value true gives form style 0; false and a notification without a value both give 1, so
    // leaving the value out is not an error.
    openList();
    api.setUserFunctions(api.account().userId, platform::Json::array());
    const struct {
        const char* name;
        platform::NotificationObject object;
        int64_t style;
    } cases[] = {{"true", platform::NotificationObject::value(true), 0},
                 {"false", platform::NotificationObject::value(false), 1},
                 {"none", {}, 1}};
    OVChangeLogoManager::shareInstance().setIsChange(true);  // the form without the certification step
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::NotificationCenter::defaultCenter().post("presentLive", c.object);
        EXPECT_TRUE(loopback::runUntil([&] { return screen->presentedViewController() != nullptr; }));
        auto form =
            std::dynamic_pointer_cast<OVCreatUpdateRoomViewController>(screen->presentedViewController());
        ASSERT_TRUE(form);
        EXPECT_EQ(form->creatUpdateStyle(), c.style);
        // The form has to be gone before the next round, whose wait looks for any presented screen
        // and would be satisfied by the old one.
        screen->dismissViewController(false);
        pass();
    }
    nav->pushViewController(std::make_shared<platform::ViewController>(), false);
    pass();
    platform::NotificationCenter::defaultCenter().post("presentLive",
                                                       platform::NotificationObject::value(true));
    // There is no event to wait for when nothing should happen, so the loop gets a fixed time in
    // which a form could have appeared.
    settle(0.3);
    EXPECT_FALSE(screen->presentedViewController());
}

TEST_F(CalListTest, TheRecordingsRoadSendsTheCourseAsANumber) {
    cls("课", 3600, 7200, {{"course_chapter_id", 4096}});
    openList();
    // Doubles as an index below: after this many requests, the one at position "before" is the one
    // that the notification caused.
    const size_t before = requestsTo(Api::kVideoSelectPath);
    platform::NotificationCenter::defaultCenter().post(
        "kJumpRecording", platform::NotificationObject::value(screen->dataSourceArr[0]));
    ASSERT_TRUE(waitForRequests(Api::kVideoSelectPath, before + 1));
    auto body = bodies(Api::kVideoSelectPath).at(before);  // the list that opens asks again
    // The chapter id 4096 is what goes out as course_id. The comparison is with a number, so the
    // text "4096" would fail.
    EXPECT_EQ(body.value("course_id", platform::Json()), 4096);
    EXPECT_EQ(body.value("tag", ""), "media");
    EXPECT_EQ(body.value("user_token", ""), api.account().token);
    EXPECT_FALSE(body.contains("role"));
}

TEST_F(CalListTest, RowsEnterOnlyWhileTheLinkIsUp) {
    cls("课", 3600, 7200);
    openList();
    const std::string alias = screen->dataSourceArr.at(0).room_alias.value_or("");
    // An empty alias would be found in any request body and make the last wait of this test
    // meaningless.
    ASSERT_FALSE(alias.empty());
    // Without the media link the tap ends in a message; the same row is tapped again below with
    // the link up.
    connect->connected = false;
    screen->tableView->tapRow({0, 0});
    EXPECT_EQ(screenTexts(), std::vector<std::string>{"正在链接媒体网络，请重新进入房间"});
    connect->connected = true;
    screen->tableView->tapRow({0, 0});
    EXPECT_TRUE(loopback::runUntil([&] { return searched(alias); }));
    EXPECT_TRUE(screen->tableView->indexPathForSelectedRow().has_value());  // the row stays selected
}

// The certification check at load: every road of its request ends its spinner and says why, and
// the list and its switch are usable.
TEST_F(CalListTest, EveryRoadOfTheReviewCheckEndsItsSpinnerAndSaysWhy) {
    // Added once before the loop: the table keeps its classes, and adding them for each road would
    // double the rows.
    week();
    for (const auto& road : waitRoads()) {
        SCOPED_TRACE(road.name);
        // The request layer's time-out is shortened only for the road whose reply comes after it:
        // it holds for every request the screen sends, the list's too, which a slow build under
        // load does not answer within it (both then said "请求超时" and the list had no rows).
        std::optional<ShortRequestTimeout> timeout;
        if (road.name == std::string("late")) timeout.emplace();
        // Messages of the road before would still be counted as shown and could end the wait below
        // too early.
        hideEveryHUD();
        // Has to be in place before openList(), because the check is sent while the screen loads.
        api.server().on("POST", "/orvi/api/usercenterauth/userstate.do", road.reply);
        openList();
        EXPECT_TRUE(loopback::runUntil([&] { return !spinnerShown() && textShown(road.why); }))
            << shownTextLine();
        // The list's rows come with an answer of their own, which may follow the check's.
        EXPECT_TRUE(loopback::runUntil([&] { return !rows().empty() && !screen->loading(); }));
        EXPECT_FALSE(screen->loading());
        ASSERT_TRUE(screen->switchBtn);
        EXPECT_TRUE(screen->switchBtn->isUserInteractionEnabled());
        EXPECT_FALSE(rows().empty());
        // None of these replies gives a usable state, so the model stays empty, and the gate then
        // counts it as 0.
        EXPECT_FALSE(screen->stateModel);
        if (road.name == std::string("late")) {
            window->layoutIfNeeded();
            ViewSnapshot shot(*window, "calendar-list-review-late");
        }
    }
}

TEST_F(CalListTest, PicturesOfTheList) {
    week();
    openList();
    settle(0.4);
    {
        ViewSnapshot shot(*window, "calendar-list-week");
        EXPECT_TRUE(shot.showsContent(*screen->calendar->headerLabel()));
        EXPECT_TRUE(shot.showsContent(*screen->yearMonthDayL));
        auto cell = screen->tableView->cellForRow({0, 0});
        ASSERT_TRUE(cell);
        auto row = std::dynamic_pointer_cast<OVRoom4TableViewCell>(cell);
        EXPECT_TRUE(shot.showsContent(*row->roomName()));
        EXPECT_TRUE(shot.showsContent(*row->timeLength()));
    }
    // Set without animation, so that one layout pass is enough for the picture to show the month
    // at its full height.
    screen->calendar->setScope(platform::CalendarScope::Month, false);
    window->layoutIfNeeded();
    ViewSnapshot month(*window, "calendar-list-month");
}

}  // namespace
}  // namespace orvi::test
