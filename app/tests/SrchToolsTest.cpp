// The class tools of the search results: which delete call fits a class, the delete with its
// confirmation (the table stays consistent when the class row was a section of its own), a
// refusal, the editor, and a picture of the tool pop-up.
#include "app/rooms/OVEditeCourseViewController.h"
#include "app/tests/SrchTestSupport.h"
#include "ui/popups/OVAlertView.h"

namespace orvi::test {
namespace {

// Drives the search screen from a search result through the class's tools to what the api records.
// A test stores a class with a role, searches for it, taps the tool button of the first row and
// then a tool in the pop-up; a delete also needs the alert confirmed. The checks then compare the
// requests sent, the table's sections and the texts shown. The choice of delete call is tested
// apart, on plain models without a screen.
class SrchToolsTest : public SrchFixture {
protected:
    // The search screen showing the class "C71" (role as given) and, when asked, a home page.
    void openWithClass(const char* role, bool withPage) {
        // Stored before the search runs, so that the search can find it. Both ids are 71 here;
        // SeriesByChapterOthersByRole uses 31 and 4001 where the two must be told apart.
        addClass(
            "Algebra",
            {{"course_chapter_id", 71}, {"course_chapter_alias", "C71"}, {"course_id", 71}, {"role", role}});
        if (withPage) addPage("901", "C71 teacher");
        openSearch();
        searchFor("C71");
    }
    // Looks at row {0, 0}, so the class has to be the first section. Gives null when that row is
    // no class cell or has no tool button, which is why callers assert the result before using it.
    std::shared_ptr<OVPopToolView> openTools() {
        auto cell = std::dynamic_pointer_cast<OVV53RoomCell>(search->tabView()->cellForRow({0, 0}));
        if (!cell) return nullptr;
        auto button = findById(*cell, "toolBtn");
        if (!button) return nullptr;
        platform::touch::tap(*button);
        settle(0.1);
        return search->toolView();
    }
    // Keeps the order of the buttons, so comparing the result checks their sequence as well as
    // their presence.
    std::vector<std::string> toolNames(const std::shared_ptr<OVPopToolView>& tools) {
        std::vector<std::string> out;
        for (auto& b : tools->arrBtn()->btnArr()) out.push_back(b->identifier());
        return out;
    }
    // The image name completes the identifier: "删除53" finds "tool删除53". A failed ASSERT_TRUE
    // leaves just this helper, and the calling test goes on.
    void tapTool(const std::shared_ptr<OVPopToolView>& tools, const std::string& image) {
        window->layoutIfNeeded();
        auto button = findById(*tools, "tool" + image);
        ASSERT_TRUE(button) << image;
        platform::touch::tap(*button);
        settle();
    }
    // Returns right after the tap without settling; the callers wait for the delete request
    // themselves.
    void confirm() {
        auto alert = popUp<OVAlertView>();
        ASSERT_TRUE(alert);
        window->layoutIfNeeded();
        platform::touch::tap(*alert->doneBtn());
    }
};

// The series flag is decided before the role: role "2" with series 1 deletes chapter 31, while the
// same role with series 0 leaves course 4001 through the join path. Without the flag, roles 2, 4
// and 5 use the join path, and 1, 3 and an empty role delete the course.
TEST(SrchToolsCalls, SeriesByChapterOthersByRole) {
    struct Case {
        const char* role;
        int32_t series;
        const char* path;
        platform::Json body;
    };
    const Case cases[] = {
        {"2", 1, "api/course/deletechapter.do", {{"course_chapter_id", 31}}},
        {"6", 1, "api/course/deletechapter.do", {{"course_chapter_id", 31}}},
        {"2", 0, "api/join/delete.do", {{"course_id", 4001}}},
        {"5", 0, "api/join/delete.do", {{"course_id", 4001}}},
        {"4", 0, "api/join/delete.do", {{"course_id", 4001}}},
        {"1", 0, "api/course/delete.do", {{"course_id", 4001}}},
        {"3", 0, "api/course/delete.do", {{"course_id", 4001}}},
        {"", 0, "api/course/delete.do", {{"course_id", 4001}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.role) + (c.series ? " series" : ""));
        OVRoomModel room;
        room.role = c.role;
        room.course_is_series = c.series;
        // The chapter id is text in the model but a number in the expected body, so the call has
        // to convert it.
        room.room_id = "31";
        room.course_id = 4001;
        auto call = OVSearchViewController::deleteCall(room);
        ASSERT_TRUE(call);
        EXPECT_TRUE(call->path.ends_with(c.path)) << call->path;
        EXPECT_EQ(call->body, c.body);
    }
    // "31x" starts with digits, so a parse that stops at the first other character would yield 31
    // and delete the wrong chapter; the whole text must be an integer.
    OVRoomModel bad;
    bad.course_is_series = 1;
    bad.room_id = "31x";
    EXPECT_FALSE(OVSearchViewController::deleteCall(bad)) << "a chapter id that is no integer sends nothing";
}

TEST_F(SrchToolsTest, DeletingTheClassOfTwoSectionsLeavesTheHomePages) {
    openWithClass("1", true);
    ASSERT_EQ(search->tabView()->numberOfSections(), 2);
    // One deletion must post exactly one refresh, so the count catches a missing post and a
    // doubled one.
    int refreshes = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        "roomRefesh", {}, nullptr, [&](const platform::Notification&) { ++refreshes; });
    auto tools = openTools();
    ASSERT_TRUE(tools);
    EXPECT_EQ(toolNames(tools),
              (std::vector<std::string>{"tool分享53", "tool编辑53", "tool删除53", "tool关闭53"}));
    window->layoutIfNeeded();
    orvi::ViewSnapshot shot(*window, "search-class-tools");
    EXPECT_TRUE(shot.showsContent(*tools->arrBtn()));
    tapTool(tools, "删除53");
    confirm();
    EXPECT_TRUE(waitForRequests(Api::kDeleteCoursePath, 1));
    EXPECT_EQ(bodies(Api::kDeleteCoursePath)[0]["course_id"], 71);
    EXPECT_EQ(texts(*search->view()), (std::vector<std::string>{"删除成功"}));
    EXPECT_TRUE(search->courseDataSource.empty());
    auto& table = *search->tabView();
    // The class was section 0 and the home pages section 1. With the class section gone the pages
    // move up, so {0, 0} now names the page's row, and its height and header must be asked for
    // under the new index.
    ASSERT_EQ(table.numberOfSections(), 1);
    EXPECT_EQ(table.numberOfRows(0), 1);
    EXPECT_NEAR(table.rectForRow({0, 0}).size.height, 118.5, 1e-9);
    EXPECT_TRUE(table.headerView(0)) << "the home pages keep their header";
    EXPECT_EQ(refreshes, 1);
    // The class must be gone from the account's list in the api too, not just from the screen.
    EXPECT_TRUE(api.classes(api.account().userId).empty());
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

// Role 2 takes the join path, and with no home page beside the class the table loses its last row,
// which must bring up the empty text.
TEST_F(SrchToolsTest, DeletingTheOnlyClassShowsTheEmptyPage) {
    openWithClass("2", false);
    auto tools = openTools();
    ASSERT_TRUE(tools);
    tapTool(tools, "删除53");
    confirm();
    EXPECT_TRUE(waitForRequests(Api::kDeleteJoinPath, 1));
    EXPECT_EQ(search->tabView()->totalRows(), 0);
    EXPECT_EQ(emptyText(), "抱歉，暂无搜索结果！");
}

TEST_F(SrchToolsTest, ARefusalKeepsTheRowAndShowsItsMessage) {
    openWithClass("1", true);
    // Set after the search has run, so the refusal is there for the delete.
    api.scriptRooms(2, "课堂进行中，不能删除");  // a code the request layer hands on
    auto tools = openTools();
    ASSERT_TRUE(tools);
    tapTool(tools, "删除53");
    confirm();
    EXPECT_TRUE(waitForRequests(Api::kDeleteCoursePath, 1));
    // The request's arrival does not mean its reply has been handled. Without this pause the
    // checks for an unchanged table could pass before the refusal had any effect.
    settle(0.3);
    EXPECT_EQ(search->courseDataSource.size(), 1u);
    EXPECT_EQ(search->tabView()->numberOfSections(), 2);
    EXPECT_EQ(texts(*search->view()), (std::vector<std::string>{"课堂进行中，不能删除"}));
}

TEST_F(SrchToolsTest, ReducedVariantHidesShareAndEditOpensWithUserFunctions) {
    OVChangeLogoManager::shareInstance().setIsChange(true);
    api.setUserFunctions(api.account().userId, platform::Json::array({1}));
    openWithClass("1", false);
    auto tools = openTools();
    ASSERT_TRUE(tools);
    // Three names instead of the four in the full form: the share tool is missing and the others
    // keep their order.
    EXPECT_EQ(toolNames(tools), (std::vector<std::string>{"tool编辑53", "tool删除53", "tool关闭53"}));
    tapTool(tools, "关闭53");
    // Closing may either drop the pop-up or keep it hidden; both count as closed.
    EXPECT_TRUE(!search->toolView() || !search->toolView()->isShowing());

    OVChangeLogoManager::shareInstance().setIsChange(false);  // the reduced form hides the paid part anyway
    tools = openTools();
    ASSERT_TRUE(tools);
    tapTool(tools, "编辑53");
    EXPECT_TRUE(loopback::runUntil([&] { return search->presentedViewController() != nullptr; }));
    auto editor = std::dynamic_pointer_cast<OVEditeCourseViewController>(search->presentedViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->ishide, 1);
    EXPECT_EQ(editor->roomModel->room_alias.value_or(""), "C71");
}

}  // namespace
}  // namespace orvi::test
