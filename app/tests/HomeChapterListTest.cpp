// The chapter list of a series course and the recordings road (its four openers) against the
// loopback service's room table.
#include "app/home/OVBaseShareViewController.h"
#include "app/home/OVClassFestivalManagerViewController.h"
#include "app/home/OVHomePageModel.h"
#include "app/rooms/OVRecordingManagerViewController.h"
#include "app/rooms/RecordingsRoad.h"
#include "app/tests/HomeTestSupport.h"
#include "live/room/OVPasswordView.h"
#include "ui/tests/ViewSnapshot.h"

#include <atomic>

namespace orvi::test {
namespace {

// Tests the chapter list of a series course and the recordings road, a chain of requests that ends
// in the recordings screen, a password pop-up, a message or posted notifications. The road first
// sends a pre-check to the video list path, then finds the user's role, and then the lesson's
// encryption decides whether a password or a paid check follows. Tests set the role with relate(),
// load the list, run road() on a row and look at the top of otherNav, the texts and posted.
// Handlers put on the server stay until replaced, so the steps inside a test depend on their
// order.
class HomeChapterListTest : public HomeFixture {
protected:
    void SetUp() override {
        HomeFixture::SetUp();
        // Rows 0, 1 and 2 of the list: an open lesson, one with a password and a paid one. Tests
        // pick lessons by these indexes, so the order matters.
        const struct {
            int64_t id;
            int64_t encryption;
            const char* password;
            bool paid;
        } rooms[] = {{3101, 0, "", false}, {3102, 1, "abc123", false}, {3103, 4, "", true}};
        std::vector<platform::Json> chapters;
        for (const auto& r : rooms) {
            Api::Room room;
            // relate() names a lesson by this alias, for example "S3101", and not by its id.
            room.alias = "S" + std::to_string(r.id);
            room.chapterId = r.id;
            room.encryption = r.encryption;
            room.password = r.password;
            room.paid = r.paid;
            room.isSeries = 1;
            api.addRoom(room);
            // Each lesson is stored twice, as a room of the service and as a row of the chapter
            // reply. Both are built from the same values, so the list and the road's checks speak
            // of the same lesson.
            chapters.push_back({{"course_chapter_id", r.id},
                                {"course_chapter_alias", room.alias},
                                {"course_chapter_title", "Lesson " + std::to_string(r.id - 3100)},
                                {"course_chapter_encryption", r.encryption},
                                {"course_chapter_start_time", 1798761600},
                                {"course_chapter_end_time", 1798765200},
                                {"speaker_user_name", "Teacher"},
                                {"pwd", r.password}});
        }
        // The id must match the course_id that open() gives the screen, or the list would ask for
        // another course.
        api.setCourseChapters(3001, chapters);
    }
    std::shared_ptr<OVClassFestivalManagerViewController> open(bool fromHomePage = false) {
        auto list = std::make_shared<OVClassFestivalManagerViewController>();
        OVRoomModel course;
        course.course_id = 3001;
        course.course_title = "Series course";
        list->model = course;
        // The mere presence of this model changes the title from the fixed text to the course's
        // own title.
        if (fromHomePage) list->homePageModel = OVHomePageModel{};
        show(list);
        return list;
    }
    std::shared_ptr<OVClassFestivalManagerViewController> openLoaded() {
        auto list = open();
        // GoogleTest's ASSERT macros need a function returning void, so a helper with a result
        // uses EXPECT and goes on after a failure.
        EXPECT_TRUE(loopback::runUntil([&] { return list->dataSourceArr().size() == 3; }));
        list->tableView()->layoutIfNeeded();
        return list;
    }
    OVRoomModel chapter(const OVClassFestivalManagerViewController& list, size_t i) {
        // at() throws when the list is not loaded yet, instead of reading past its end.
        return list.dataSourceArr().at(i);
    }
    std::shared_ptr<OVRecordingManagerViewController> recordings() const {
        // Null when another screen is on top, so the tests also use it to tell that the road has
        // opened something.
        return std::dynamic_pointer_cast<OVRecordingManagerViewController>(otherNav->topViewController());
    }
    // Looks through the direct subviews only. The parent is a parameter because the calendar list
    // puts its pop-up on the window and the chapter list in its own view.
    std::shared_ptr<OVPasswordView> passwordPopUp(platform::View& in) const {
        for (auto& v : in.subviews())
            if (auto p = std::dynamic_pointer_cast<OVPasswordView>(v)) return p;
        return nullptr;
    }
    void relate(const char* alias, int64_t relation) {
        api.setRelation(api.account().userId, alias, relation);
    }
    // Runs the road and waits until it has settled (the last SDK reply handled).
    void road(const std::shared_ptr<platform::ViewController>& screen, const OVRoomModel& room,
              RecordingsRoad::Opener opener = RecordingsRoad::Opener::ChapterList) {
        RecordingsRoad::requestVerification(screen, room, opener);
        settle(0.8);
    }
};

TEST_F(HomeChapterListTest, TheListLoadsTheChaptersOfTheCourse) {
    auto list = open();
    EXPECT_EQ(list->navigationItem().title(), "课节管理");
    ASSERT_TRUE(loopback::runUntil([&] { return list->dataSourceArr().size() == 3; }));
    EXPECT_EQ(lastBody(Api::kChapterListPath)["course_id"], 3001);
    EXPECT_EQ(lastBody(Api::kChapterListPath)["user_token"], api.account().token);
    list->tableView()->layoutIfNeeded();
    EXPECT_EQ(list->tableView()->rowHeight, 130);
    const auto cells = list->tableView()->visibleCells();
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[1]->frame().height(), 130);
    EXPECT_EQ(chapter(*list, 1).room_alias, "S3102");
    // The reply carries the encryption as a number; the model gives it both as text here and as
    // the number checked for the next row.
    EXPECT_EQ(chapter(*list, 1).room_encryption, "1");
    EXPECT_EQ(chapter(*list, 2).course_chapter_encryption, 4);
    EXPECT_EQ(open(true)->navigationItem().title(), "Series course");
}

TEST_F(HomeChapterListTest, AReplyThatIsNoArrayKeepsTheListAndSaysSo) {
    api.server().on("POST", Api::kChapterListPath, loopback::Reply::json({{"errorcode", 0}, {"data", {}}}));
    auto list = open();
    // The second argument is the index of the awaited request on this path: 0 here for the first
    // list and 1 below for the second.
    ASSERT_TRUE(waitForRequest(Api::kChapterListPath, 0));
    ASSERT_TRUE(loopback::runUntil([&] { return !texts(*list->view()).empty(); }));
    EXPECT_EQ(texts(*list->view()), std::vector<std::string>{"网络异常"});
    EXPECT_TRUE(list->dataSourceArr().empty());
    // The content type promises JSON but the body cannot be parsed; the outcome has to be the same
    // as for a wrong shape.
    api.server().on("POST", Api::kChapterListPath, loopback::Reply::text("not json", "application/json"));
    // A new screen is opened because the first one still shows its message, which would end the
    // wait at once.
    auto second = open();
    ASSERT_TRUE(waitForRequest(Api::kChapterListPath, 1));
    ASSERT_TRUE(loopback::runUntil([&] { return !texts(*second->view()).empty(); }));
    EXPECT_EQ(texts(*second->view()), std::vector<std::string>{"网络异常"});
    EXPECT_TRUE(second->dataSourceArr().empty());
}

TEST_F(HomeChapterListTest, TheToolPopUpOffersThePosterOnlyInTheFullVariant) {
    auto list = openLoaded();
    auto cell = std::dynamic_pointer_cast<OVV53RoomCell>(list->tableView()->visibleCells().at(0));
    ASSERT_NE(cell, nullptr);
    // In the reduced variant the press leaves no tool pop-up at all; the flag is then set back so
    // the same cell can be pressed in the full variant.
    OVChangeLogoManager::shareInstance().setIsChange(true);
    cell->toolBtnAction();
    EXPECT_EQ(list->toolView(), nullptr);
    OVChangeLogoManager::shareInstance().setIsChange(false);
    cell->toolBtnAction();
    auto tools = list->toolView();
    ASSERT_NE(tools, nullptr);
    settle(0.1);
    ViewSnapshot shot(*window, "home-chapter-list-tools");
    EXPECT_TRUE(shot.showsContent(*tools));
    tools->arrBtn()->subviews();
    cell->toolBtnAction();  // a second press replaces the pop-up
    // The test still holds the first pop-up, so a new one cannot have the same address and the
    // comparison proves a replacement.
    EXPECT_NE(list->toolView(), tools);
    list->showShare(chapter(*list, 0));
    settle();
    auto poster = std::dynamic_pointer_cast<OVBaseShareViewController>(list->presentedViewController());
    ASSERT_NE(poster, nullptr);
    EXPECT_EQ(poster->model()->room_alias, "S3101");
}

TEST_F(HomeChapterListTest, ARowTapWithoutTheSignallingLinkOnlySaysSo) {
    auto list = openLoaded();
    // The test sets up no signalling link, so the tap must stop at the message and push nothing.
    list->didSelectRow(*list->tableView(), {0, 0});
    EXPECT_EQ(texts(*list->view()), std::vector<std::string>{"正在链接媒体网络，请重新进入课堂"});
    EXPECT_EQ(otherNav->topViewController(), list);
}

TEST_F(HomeChapterListTest, TheRoadOpensTheRecordingsForTheRoleItFinds) {
    relate("S3101", 2);
    relate("S3103", 1);
    auto list = openLoaded();
    // The student of row 0 has no further check to pass, and the speaker of row 2 skips the paid
    // check that a student would meet.
    struct Case {
        const char* what;
        size_t row;
        int64_t role;
    } cases[] = {{"a student of an open lesson", 0, 2}, {"the speaker of a paid lesson, at once", 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        road(list, chapter(*list, c.row));
        auto shown = recordings();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->userRole, c.role);
        EXPECT_EQ(shown->loginid, api.account().userId);
        EXPECT_EQ(shown->room->room_alias, chapter(*list, c.row).room_alias);
        // Puts the list back on top; otherwise recordings() would find this case's screen in the
        // next one.
        otherNav->popViewController(false);
    }
    EXPECT_EQ(requestsTo("/orvi/api/course/chaptervalidate.do"), 0u) << "no paid check for the speaker";
    // The first request on this path is the road's pre-check for row 0, as the recordings screen
    // asks the same path only later. Its role is a fixed 1, although the user is a student with
    // relation 2.
    const auto body = api.server().requestsTo(Api::kVideoSelectPath).front().json().value();
    EXPECT_EQ(body["role"], 1);
    EXPECT_EQ(body["course_id"], "3101");
    EXPECT_EQ(body["tag"], "media");
    EXPECT_EQ(body["login_id"], api.account().userId);
}

TEST_F(HomeChapterListTest, TheRoadWithoutAPreCheckReplyOpensWithRoleZeroAndARefusedRoleOpensNothing) {
    auto list = openLoaded();
    // The road's pre-check is refused; the recordings screen's own list (the same path) is not.
    auto asked = std::make_shared<std::atomic<int>>(0);
    // The counter is held by a shared pointer copied into the handler and so lives as long as the
    // handler. The first request, the pre-check, gets 500; later ones get an empty array.
    api.server().on("POST", Api::kVideoSelectPath, [asked](const loopback::RecordedRequest&) {
        return ++*asked == 1 ? loopback::Reply::withStatus(500)
                             : loopback::Reply::json(platform::Json::array());
    });
    road(list, chapter(*list, 0));
    ASSERT_NE(recordings(), nullptr);
    // The failed pre-check does not stop the road: the screen opens, but with 0 in place of a
    // found role.
    EXPECT_EQ(recordings()->userRole, 0);
    // The request layer's own text for the refusal, which can follow the screen on a slow machine.
    ASSERT_TRUE(loopback::runUntil([&] { return std::ranges::count(windowTexts(), "网络异常") == 1; }));
    otherNav->popViewController(false);
    // The failure text would otherwise still be among the window's texts, which are compared as a
    // whole list below.
    platform::ProgressHUD::hideAllHUDsForView(*window, false);

    // From here the pre-check succeeds, so the refusal that follows comes from the role step.
    api.server().on("POST", Api::kVideoSelectPath, loopback::Reply::json(platform::Json::array()));
    OVRoomModel unknown = chapter(*list, 0);
    // Only the id is changed, to one the service's table does not have.
    unknown.room_id = "9999";
    road(list, unknown);
    EXPECT_EQ(otherNav->topViewController(), list);
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"课程不存在"});

    // A pre-check reply the request layer keeps to itself ends the road without a HUD left behind.
    api.server().on("POST", Api::kVideoSelectPath,
                    loopback::Reply::json({{"errorcode", -1}, {"errormsg", "x"}}));
    // Unlike the 500 above, which still led to the screen, this code ends the road at the
    // pre-check.
    road(list, chapter(*list, 0));
    EXPECT_EQ(otherNav->topViewController(), list);
    EXPECT_TRUE(platform::ProgressHUD::HUDsForView(*list->view()).empty());
}

TEST_F(HomeChapterListTest, AStudentOfAPaidLessonIsSentToTheCourseOrToTheRecordingsOnlyOnSuccess) {
    relate("S3103", 2);
    auto list = openLoaded();
    road(list, chapter(*list, 2));
    // The service's own answer for this student leads to these two notifications, in this order,
    // and to no push.
    EXPECT_EQ(posted, (std::vector<std::string>{"CloseSearchVC", "OrderVC"}));
    EXPECT_EQ(otherNav->topViewController(), list);
    const auto login = lastBody("/orvi/api/course/chaptervalidate.do");
    EXPECT_EQ(login["course_chapter_id"], 3103);
    EXPECT_EQ(login["encryption"], 4);
    // The signed-in user is unchanged by the check.
    EXPECT_EQ(OrviLoginManager::sharedInstance().orviUserModel()->user_id, api.account().userId);

    // Emptied so that the checks below speak only of notifications posted by the later runs.
    posted.clear();
    api.server().on("POST", "/orvi/api/course/chaptervalidate.do",
                    loopback::Reply::json({{"errorcode", 7}, {"errormsg", "课程已下架"}}));
    road(list, chapter(*list, 2));
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(otherNav->topViewController(), list) << "only errorcode 0 opens the recordings";
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"课程已下架"});

    // Only the integer 0 opens them (D12): no code, a null or a text "0" is a refusal.
    for (const platform::Json& reply :
         {platform::Json{{"room_id", "3103"}}, platform::Json{{"errorcode", nullptr}},
          platform::Json{{"errorcode", "0"}, {"errormsg", "请先购买"}}}) {
        SCOPED_TRACE(reply.dump());
        platform::ProgressHUD::hideAllHUDsForView(*window, false);
        api.server().on("POST", "/orvi/api/course/chaptervalidate.do", loopback::Reply::json(reply));
        road(list, chapter(*list, 2));
        EXPECT_TRUE(posted.empty());
        EXPECT_EQ(otherNav->topViewController(), list);
        // The message comes from the reply when it has one; the first two replies have none and
        // get the general network text.
        EXPECT_EQ(windowTexts(),
                  std::vector<std::string>{reply.contains("errormsg") ? "请先购买" : "网络异常"});
    }
    // The same for the role: a role reply without a code opens nothing.
    platform::ProgressHUD::hideAllHUDsForView(*window, false);
    // Relation 1 would open the paid lesson without a further check, so only the missing code can
    // be what stops the road here.
    api.server().on("POST", "/orvi/api/course/courseuser/role.do",
                    loopback::Reply::json({{"user_relation", 1}}));
    road(list, chapter(*list, 2));
    EXPECT_EQ(otherNav->topViewController(), list);
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"网络异常"});
    // Restores a complete role reply with relation 2, so that the paid check alone decides the
    // last run.
    api.server().on("POST", "/orvi/api/course/courseuser/role.do",
                    loopback::Reply::json({{"errorcode", 0}, {"user_relation", 2}}));

    api.server().on("POST", "/orvi/api/course/chaptervalidate.do", loopback::Reply::json({{"errorcode", 0}}));
    road(list, chapter(*list, 2));
    ASSERT_NE(recordings(), nullptr);
    EXPECT_EQ(recordings()->userRole, 2);
}

TEST_F(HomeChapterListTest, APasswordLessonOpensOnlyForItsPassword) {
    relate("S3102", 4);
    auto list = openLoaded();
    road(list, chapter(*list, 1));
    auto pop = passwordPopUp(*list->view());
    ASSERT_NE(pop, nullptr) << "in the screen's view";
    settle(0.4);
    ViewSnapshot shot(*window, "home-chapter-list-password");
    EXPECT_TRUE(shot.showsContent(*pop->titleLB()));
    // The password is compared when the pop-up is confirmed; a wrong one gives a message on the
    // window and pushes nothing.
    pop->textInput()->setText("wrong");
    pop->doneAction();
    settle(0.4);
    EXPECT_EQ(otherNav->topViewController(), list);
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"密码错误"});

    road(list, chapter(*list, 1));
    pop = passwordPopUp(*list->view());
    ASSERT_NE(pop, nullptr);
    pop->textInput()->setText("abc123");
    pop->doneAction();
    settle(0.4);
    ASSERT_NE(recordings(), nullptr);
    // The role found before the pop-up is kept through the password step and handed to the screen.
    EXPECT_EQ(recordings()->userRole, 4);
    otherNav->popViewController(false);

    OVRoomModel noPassword = chapter(*list, 1);
    // Only the model's copy is cleared while the service's room keeps "abc123". That "anything"
    // then opens the list shows that the comparison uses the model.
    noPassword.room_password.reset();
    road(list, noPassword);
    pop = passwordPopUp(*list->view());
    ASSERT_NE(pop, nullptr);
    pop->textInput()->setText("anything");
    pop->doneAction();
    settle(0.4);
    EXPECT_NE(recordings(), nullptr) << "without the class's password any text opens";
}

TEST_F(HomeChapterListTest, TheOpenersDifferInTheirBodiesPopUpsAndWhereTheListOpens) {
    OVRoomModel room;
    room.room_id = "3102";
    // The calendar list sends the id as a number and leaves out role and login_id; the other
    // openers send it as text with both.
    EXPECT_EQ(RecordingsRoad::preCheckBody(room, RecordingsRoad::Opener::CalendarList, 10001),
              (platform::Json{{"course_id", 3102}, {"tag", "media"}}));
    // A number that is not a whole number is never sent as 0.
    for (const char* id : {"", "31a", "3.5", " 3102"}) {
        OVRoomModel odd;
        odd.room_id = id;
        // No body is made at all for such an id: "31a" is not cut to 31, nor "3.5" to 3, and a
        // leading space is refused too.
        EXPECT_FALSE(RecordingsRoad::preCheckBody(odd, RecordingsRoad::Opener::CalendarList, 10001)) << id;
    }
    for (auto opener : {RecordingsRoad::Opener::HomeTab, RecordingsRoad::Opener::ChapterList,
                        RecordingsRoad::Opener::SearchResults})
        EXPECT_EQ(
            RecordingsRoad::preCheckBody(room, opener, 10001),
            (platform::Json{{"role", 1}, {"course_id", "3102"}, {"tag", "media"}, {"login_id", "10001"}}));

    // The calendar list: its password pop-up on the window, its confirmation passing role 0.
    relate("S3102", 2);
    auto list = openLoaded();
    road(list, chapter(*list, 1), RecordingsRoad::Opener::CalendarList);
    // The same difference as sent: a number here, while the road from the chapter list sent the
    // text "3101".
    EXPECT_EQ(lastBody(Api::kVideoSelectPath)["course_id"], 3102);
    EXPECT_EQ(passwordPopUp(*list->view()), nullptr);
    auto pop = passwordPopUp(*window);
    ASSERT_NE(pop, nullptr);
    pop->textInput()->setText("abc123");
    pop->doneAction();
    settle(0.4);
    ASSERT_NE(recordings(), nullptr);
    // The user's relation is 2, but this opener passes 0 after the password, where the chapter
    // list passes on the role it found.
    EXPECT_EQ(recordings()->userRole, 0);
    otherNav->popViewController(false);

    // The search results: the search screen goes first, then the list opens on the selected tab.
    relate("S3101", 3);
    auto search = std::make_shared<platform::ViewController>();
    // Presented over the tabs, because the road has to take this screen away before the list can
    // be seen on a tab.
    tabs->presentViewController(search, false);
    road(search, chapter(*list, 0), RecordingsRoad::Opener::SearchResults);
    // Extra time after the road's own wait, for the dismissal and the push that follows it.
    settle(0.4);
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
    ASSERT_NE(recordings(), nullptr);
    // The search results pass the found role on, unlike the calendar list.
    EXPECT_EQ(recordings()->userRole, 3);
}

}  // namespace
}  // namespace orvi::test
