// The home tab's row tools: the panel's items, the delete calls by series and role, the delete
// with its confirmation, refusals and a reload in between, and the editor.
#include "app/home/OVBaseShareViewController.h"
#include "app/rooms/OVEditeCourseViewController.h"
#include "app/tests/HomeTabTestSupport.h"
#include "platform/core/Clock.h"
#include "ui/popups/OVAlertView.h"
#include "ui/tests/ViewSnapshot.h"

namespace orvi::test {
namespace {

// Drives the home tab's rows with real taps against the loopback service and checks three things:
// the requests that go out, the rows that stay and the messages shown. The helpers build on each
// other: openTools taps a row's button and hands back the panel, tapTool taps an item in it, and
// deleteRow runs both and then confirms the alert. They reach the screen through `home`, so the
// tests call open() before using them. The service's classes, scripted replies and request counts
// last for a whole test, so a loop over cases has to allow for what earlier passes left.
class RowToolsTest : public HomeTabFixture {
protected:
    std::shared_ptr<OVV53RoomCell> cell(int64_t row) {
        return std::dynamic_pointer_cast<OVV53RoomCell>(home->tableView()->cellForRow({0, row}));
    }
    // Opens the row's panel as its tool button does.
    std::shared_ptr<OVPopToolView> openTools(int64_t row) {
        // Layout comes first, so that the cell and its button have their places when the tap is
        // aimed.
        window->layoutIfNeeded();
        auto c = cell(row);
        if (!c) return nullptr;
        auto button = findById(*c, "toolBtn");
        if (!button) return nullptr;
        platform::touch::tap(*button);
        // The tap is handled on the run loop; the panel is read only after that has had time to
        // happen.
        settle(0.1);
        // The panel is taken from the screen, not from the row, so the result alone does not tell
        // which row it sits in; the confirmed-delete test compares its superview with the cell for
        // that.
        return home->toolView();
    }
    // Items are found by "tool" plus their image name, so "删除53" is looked up as "tool删除53". A
    // null panel gives null, which lets callers check one pointer.
    std::shared_ptr<platform::View> tool(const std::shared_ptr<OVPopToolView>& panel,
                                         const std::string& image) {
        return panel ? findById(*panel, "tool" + image) : nullptr;
    }
    // A room without a name yields an empty entry, so the number of titles stays the number of
    // rooms.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (auto& room : home->rooms()) out.push_back(room.room_name.value_or(""));
        return out;
    }
    // A tool of the open panel, tapped.
    void tapTool(const std::shared_ptr<OVPopToolView>& panel, const std::string& image) {
        window->layoutIfNeeded();
        auto button = tool(panel, image);
        // A fatal assertion leaves only this helper: the calling test goes on, so look at the
        // first failure when several are reported.
        ASSERT_TRUE(button) << image;
        platform::touch::tap(*button);
    }
    // Chooses delete on the row and confirms (messages that would take the taps gone first).
    void deleteRow(int64_t row) {
        platform::ProgressHUD::hideAllHUDsForView(*home->view(), false);
        platform::ProgressHUD::hideAllHUDsForView(*window, false);
        auto panel = openTools(row);
        ASSERT_TRUE(panel);
        tapTool(panel, "删除53");
        // The alert is the answer to the tap, so it is looked up only after the run loop has
        // worked, and it is laid out before its button is tapped.
        settle();
        auto alert = popUp<OVAlertView>();
        ASSERT_TRUE(alert);
        window->layoutIfNeeded();
        platform::touch::tap(*alert->doneBtn());
    }
    // room_id is text while course_id is a number, so a chapter delete has to turn "31" into 31
    // before it is sent. The course id is fixed at 4001, which tells the two ids apart in a
    // request body.
    static OVRoomModel record(const char* role, int32_t series, const char* roomId = "31") {
        OVRoomModel room;
        room.role = role;
        room.course_is_series = series;
        room.room_id = roomId;
        room.course_id = 4001;
        return room;
    }
};

// Calls toolItems directly, without a screen. In each case the reduced list is the full one
// without "分享53", and the vectors are compared with their order.
TEST(RowToolsItems, ByOwnerStateAndVariant) {
    // Class times are in seconds, the clock in milliseconds. The cases lie at least 600 seconds
    // from now, so none changes state while the test runs.
    const int64_t now = platform::Clock::shared().wallMs() / 1000;
    struct Case {
        const char* name;
        const char* role;
        const char* creator;
        int64_t start, end;
        std::vector<std::string> full, reduced;
    };
    // The speaker is "138" throughout, so the creator column decides whether the speaker made the
    // class. With role "1" from 600 seconds ago to 3600 ahead, creator "138" gets neither edit nor
    // delete, but creator "139" gets delete. Edit appears only for role "1" with creator "138"
    // before the start, and an end of 0 counts as no end, not as one long past.
    const std::vector<Case> cases = {
        {"owner, not begun",
         "1",
         "138",
         now + 600,
         now + 3600,
         {"分享53", "编辑53", "删除53", "关闭53"},
         {"编辑53", "删除53", "关闭53"}},
        {"owner, no end",
         "1",
         "138",
         now + 600,
         0,
         {"分享53", "编辑53", "删除53", "关闭53"},
         {"编辑53", "删除53", "关闭53"}},
        {"owner, in progress", "1", "138", now - 600, now + 3600, {"分享53", "关闭53"}, {"关闭53"}},
        {"owner, ended",
         "1",
         "138",
         now - 7200,
         now - 3600,
         {"分享53", "删除53", "关闭53"},
         {"删除53", "关闭53"}},
        {"speaker, not the creator",
         "1",
         "139",
         now - 600,
         now + 3600,
         {"分享53", "删除53", "关闭53"},
         {"删除53", "关闭53"}},
        {"creator role",
         "6",
         "138",
         now + 600,
         now + 3600,
         {"分享53", "删除53", "关闭53"},
         {"删除53", "关闭53"}},
        {"student", "2", "139", now + 600, now + 3600, {"分享53", "删除53", "关闭53"}, {"删除53", "关闭53"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OVRoomModel room;
        room.role = c.role;
        room.speaker_user_num = "138";
        room.course_create_user_num = c.creator;
        room.course_chapter_start_time = c.start;
        room.course_chapter_end_time = c.end;
        EXPECT_EQ(OVV53RoomViewController::toolItems(room, false), c.full);
        EXPECT_EQ(OVV53RoomViewController::toolItems(room, true), c.reduced);
    }
}

// Roles "2", "4" and "5" leave through the join path with the course id, and for "2" and "4" a
// series makes no difference. Roles "1", "3" and "6" delete the course when series is 0, but only
// the chapter when it is 1: there room_id "31" goes out as course_chapter_id 31.
TEST_F(RowToolsTest, TheDeleteCallFitsTheSeriesAndTheRole) {
    open();
    const struct {
        const char* role;
        int32_t series;
        const char* path;
        platform::Json body;
    } cases[] = {
        {"2", 0, Api::kDeleteJoinPath, {{"course_id", 4001}}},
        {"5", 0, Api::kDeleteJoinPath, {{"course_id", 4001}}},
        {"4", 0, Api::kDeleteJoinPath, {{"course_id", 4001}}},
        {"3", 0, Api::kDeleteCoursePath, {{"course_id", 4001}}},
        {"6", 0, Api::kDeleteCoursePath, {{"course_id", 4001}}},
        {"1", 0, Api::kDeleteCoursePath, {{"course_id", 4001}}},
        {"6", 1, Api::kDeleteChapterPath, {{"course_chapter_id", 31}}},
        {"1", 1, Api::kDeleteChapterPath, {{"course_chapter_id", 31}}},
        {"3", 1, Api::kDeleteChapterPath, {{"course_chapter_id", 31}}},
        {"2", 1, Api::kDeleteJoinPath, {{"course_id", 4001}}},
        {"4", 1, Api::kDeleteJoinPath, {{"course_id", 4001}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.role << " series " << c.series);
        // Cases share paths, so the count is taken anew each time: the third case already finds
        // two requests on the join path.
        const size_t before = requestsTo(c.path);
        std::optional<bool> accepted;
        home->removeRoom(record(c.role, c.series), [&](bool ok) { accepted = ok; });
        // The optional tells "no answer yet" from "refused", so the wait ends on either outcome.
        ASSERT_TRUE(loopback::runUntil([&] { return accepted.has_value(); }));
        ASSERT_EQ(requestsTo(c.path), before + 1);
        auto body = bodies(c.path).back();
        for (auto& [key, value] : c.body.items()) EXPECT_EQ(body[key], value) << key;  // numbers, not texts
        EXPECT_EQ(body.value("user_token", ""), api.account().token);
        EXPECT_FALSE(*accepted);  // the service holds no such class: 10 "课程不存在"
    }
}

// A chapter id has to be a whole number within range: "12a" has a trailing letter, and the row of
// nines is beyond 64 bits.
TEST_F(RowToolsTest, AChapterIdThatIsNoIntegerSendsNothing) {
    open();
    for (const char* id : {"12a", "", "99999999999999999999"}) {
        std::optional<bool> accepted;
        home->removeRoom(record("6", 1, id), [&](bool ok) { accepted = ok; });
        // There is no wait here: the refusal has to reach the callback before removeRoom returns.
        // A callback that never ran would leave the optional empty and fail as well.
        EXPECT_EQ(accepted, false) << id;
    }
    // Gives a request sent by mistake time to arrive before the count of zero is trusted.
    settle(0.2);
    EXPECT_EQ(requestsTo(Api::kDeleteChapterPath), 0u);
    EXPECT_TRUE(logs.contains("no integer"));
}

TEST_F(RowToolsTest, AConfirmedDeleteRemovesTheRowAndTheClass) {
    // The newest class comes first in the list, so row 1 is "Class 5", the title missing from the
    // expected list further down.
    for (int i = 1; i <= 6; ++i) addClass(("Class " + std::to_string(i)).c_str(), {{"role", "6"}});
    open();
    ASSERT_EQ(titles().size(), 6u);
    auto panel = openTools(1);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->superview(), cell(1)->contentView());
    window->layoutIfNeeded();
    {
        ViewSnapshot shot(*window, "row-tools-panel");
        EXPECT_TRUE(shot.showsContent(*tool(panel, "分享53")));
        EXPECT_TRUE(shot.showsContent(*tool(panel, "删除53")));
    }
    tapTool(panel, "删除53");
    settle();
    // Passes whether the screen has dropped the panel or still holds it detached from the cell.
    EXPECT_FALSE(home->toolView() && home->toolView()->superview());  // the panel closes on a choice
    auto alert = popUp<OVAlertView>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->content()->text(), "课堂删除后不可恢复,\n 你确定要删除此课堂吗?");
    window->layoutIfNeeded();
    {
        ViewSnapshot shot(*window, "row-tools-delete-alert");
        EXPECT_TRUE(shot.showsContent(*alert->content()));
    }
    // Cancelling only closes.
    window->layoutIfNeeded();
    // The row must survive this, as the same row 1 is opened again below for the delete that is
    // confirmed.
    platform::touch::tap(*alert->cancelBtn());
    settle();
    EXPECT_EQ(requestsTo(Api::kDeleteCoursePath), 0u);

    deleteRow(1);
    ASSERT_TRUE(waitForRequests(Api::kDeleteCoursePath, 1));
    // The request's arrival says nothing about its reply, so the shorter list is awaited
    // separately.
    ASSERT_TRUE(loopback::runUntil([&] { return titles().size() == 5; }));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Class 6", "Class 4", "Class 3", "Class 2", "Class 1"}));
    EXPECT_EQ(home->tableView()->numberOfRows(0), 5);
    EXPECT_EQ(homeTexts(), std::vector<std::string>{"删除成功"});
    EXPECT_EQ(api.classes(api.account().userId).size(), 5u);
    // That is 650 against 704, so the rows fit; the six rows before the delete came to 780.
    EXPECT_TRUE(footer()->isHidden());  // 5 × 130 is not more than 812 − 108
}

TEST_F(RowToolsTest, RefusedOrFailedDeletesKeepTheRow) {
    addClass("Kept", {{"role", "6"}});
    open();
    // A case without a reply has the service refuse with `code` and the text `shown`; the others
    // put a raw reply on the delete path. A null `shown` means that no particular text is
    // demanded.
    const struct {
        const char* name;
        std::optional<loopback::Reply> reply;
        int64_t code;
        const char* shown;
    } cases[] = {
        {"2", std::nullopt, 2, "不能删除"},
        {"200002", std::nullopt, 200002, "稍后再删"},
        {"transport", loopback::Reply::withStatus(500), 0, nullptr},
        {"not JSON", loopback::Reply::text("oops", "text/plain"), 0, "网络异常"},
    };
    // Requests add up over the cases, so the third case waits for the third request.
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's message, which could otherwise be read as this one's.
        platform::ProgressHUD::hideAllHUDsForView(*home->view(), false);
        if (c.reply) {
            api.scriptRooms(0);
            api.server().on("POST", Api::kDeleteCoursePath, *c.reply);
        } else {
            api.scriptRooms(c.code, c.shown);
        }
        deleteRow(0);
        ASSERT_TRUE(waitForRequests(Api::kDeleteCoursePath, ++sent));
        settle();
        // The next case depends on this too, since it chooses delete on row 0 again.
        EXPECT_EQ(titles(), std::vector<std::string>{"Kept"});
        if (c.shown) {
            EXPECT_EQ(homeTexts(), std::vector<std::string>{c.shown});
        } else {
            // For the transport failure no message, or one other than the success text, will do.
            EXPECT_TRUE(homeTexts().empty() || homeTexts() != std::vector<std::string>{"删除成功"});
        }
    }
}

// The row has to be found again by its class when the reply comes. Going by the old index 2 would
// take "Class 2" out of the reloaded list of 4, 3, 2, 1, instead of "Class 1".
TEST_F(RowToolsTest, AReloadBetweenChoiceAndReplyRemovesTheRightRow) {
    for (int i = 1; i <= 3; ++i) addClass(("Class " + std::to_string(i)).c_str(), {{"role", "6"}});
    open();
    // The delete is accepted late; meanwhile a new class comes and the list reloads, so the chosen
    // row ("Class 1", third) now stands fourth.
    auto late = loopback::Reply::json({{"errorcode", 0}, {"errormsg", "ok"}});
    // The delay has to outlast the reload; with a prompt reply the row would go before the list
    // had moved.
    late.delaySeconds = 0.8;
    api.server().on("POST", Api::kDeleteCoursePath, late);
    deleteRow(2);
    // The delete must be on its way before the class is added, or the choice would be made on the
    // list already moved.
    ASSERT_TRUE(waitForRequests(Api::kDeleteCoursePath, 1));
    addClass("Class 4", {{"role", "6"}});
    platform::NotificationCenter::defaultCenter().post("roomRefesh");
    // Four titles show that the reload came in while the deleted row was still listed.
    ASSERT_TRUE(loopback::runUntil([&] { return titles().size() == 4; }));
    ASSERT_TRUE(loopback::runUntil([&] { return !homeTexts().empty(); }, 5));
    settle();
    EXPECT_EQ(homeTexts(), std::vector<std::string>{"删除成功"});
    EXPECT_EQ(titles(), (std::vector<std::string>{"Class 4", "Class 3", "Class 2"}));
    EXPECT_EQ(home->tableView()->numberOfRows(0), 3);
}

TEST_F(RowToolsTest, EditOpensTheEditorWhateverTheFunctions) {
    addClass("Mine", {{"course_chapter_end_time", 0}});
    // Having 1 among the functions gives ishide 1; a list without it gives 0, and so does an
    // object that is no list at all.
    const struct {
        platform::Json functions;
        int32_t ishide;
    } cases[] = {
        {platform::Json::array({3, 1}), 1}, {platform::Json::array({3}), 0}, {{{"errorcode", 0}}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.functions.dump());
        api.setUserFunctions(api.account().userId, c.functions);
        // The tab is opened afresh in each pass, after the functions are set, so that it loads
        // with the ones under test.
        open();
        auto panel = openTools(0);
        ASSERT_TRUE(panel);
        tapTool(panel, "编辑53");
        // Either the tab's screen or the tab bar controller may present the editor, so both are
        // asked. It is looked up on each call and is null while something else, or nothing, is
        // shown.
        auto editor = [&] {
            auto vc = home->presentedViewController() ? home->presentedViewController()
                                                      : tabs->presentedViewController();
            return std::dynamic_pointer_cast<OVEditeCourseViewController>(vc);
        };
        ASSERT_TRUE(loopback::runUntil([&] { return editor() != nullptr; }));
        EXPECT_EQ(editor()->ishide, c.ishide);
        EXPECT_EQ(editor()->roomModel->room_name, "Mine");
    }
}

TEST_F(RowToolsTest, ThePanelClosesWhenTheTabActs) {
    addClass("Mine");
    addClass("Other");
    open();
    const std::vector<std::pair<const char*, std::function<void()>>> acts = {
        {"another row's tools", [&] { openTools(1); }},
        {"a reload of the rows", [&] { home->tableView()->reloadData(); }},
        {"search", [&] { home->showSearchVC(); }},
        {"create", [&] { home->creatRoom(); }},
    };
    for (const auto& [name, act] : acts) {
        SCOPED_TRACE(name);
        // An earlier act may have left a screen presented over the rows; it has to go before row 0
        // can be tapped again.
        if (home->presentedViewController()) home->dismissViewController(false);
        if (tabs->presentedViewController()) tabs->dismissViewController(false);
        settle(0.1);
        // This pointer keeps the first panel alive after the screen lets go of it. In the first
        // act a second panel opens, and the check must still be on this one.
        auto panel = openTools(0);
        ASSERT_TRUE(panel);
        act();
        settle(0.1);
        EXPECT_FALSE(panel->superview());
    }
}

}  // namespace
}  // namespace orvi::test
