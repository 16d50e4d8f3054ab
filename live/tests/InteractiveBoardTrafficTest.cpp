// The room controller's board traffic, presented on the loopback services with the real SDK: page
// messages of the document windows and of the whiteboard reach the role's hooks by user type, a
// prepared page is brought to the current page and tool, and the page changes and strokes other
// members send are applied (numbers checked, own echoes and unprivileged senders' dropped).
#include "live/room/InteractiveViewController.h"
#include "live/tests/LiveRoomFixture.h"
#include "platform/core/RunLoop.h"
#include "platform/web/WebViewTesting.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "testing/Fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace {

using orvi::test::recordsOf;
using orvi::test::RoomMember;
using platform::Json;
using Window = OVNewInteractiveView::Window;

constexpr uint8_t kRpcPush = 104;
constexpr int64_t kTeacher = 0;
constexpr int64_t kFollower = 1;

// A room wired as the role controllers wire it: the received page changes, strokes and stroke
// packages go to the appliers, and every hook the page messages reach is written down.
class BoardRoom : public InteractiveViewController {
public:
    BoardRoom(const RoomControllerStart& start, int64_t userType)
        : InteractiveViewController(start), userType(userType) {}
    void viewDidLoad() override {
        InteractiveViewController::viewDidLoad();
        interactiveView()->setInteractiveUserType(userType);
    }
    void loginSuccess(const std::optional<Room>&) override { ++logins; }
    void receiveRpcFilePageChange(const Rpc& rpc) override {
        ++pageChangesDelivered;
        h5PPTRpc(rpc);
    }
    void receiveRpcFileAction(const Rpc& rpc) override {
        ++strokesDelivered;
        H5ActionRpc(rpc);
    }
    void recivePkgAction(const std::string& body) override {
        ++packages;
        pkgH5ActionRpc(body);
    }

    void h5PageChange(const std::string& page, const std::shared_ptr<platform::WebView>& web,
                      OVGestureWebView& window) override {
        EXPECT_EQ(web, window.webView());
        hooks.push_back("page " + page + " @" + idOf(window));
    }
    void brushChange(const std::string& stroke, OVGestureWebView& window) override {
        hooks.push_back("brush " + stroke + " @" + idOf(window));
    }
    void pkgBrushChange(const std::string& stroke, OVGestureWebView& window) override {
        hooks.push_back("live " + stroke + " @" + idOf(window));
    }
    void whiteBoardBrushChange(const std::string& stroke) override { hooks.push_back("brush " + stroke); }
    void pkgWhiteBoardBrushChange(const std::string& stroke) override { hooks.push_back("live " + stroke); }

    static std::string idOf(OVGestureWebView& window) {
        return window.pptModel() ? window.pptModel()->ID.value_or("") : "";
    }

    const int64_t userType;
    int logins = 0, pageChangesDelivered = 0, strokesDelivered = 0, packages = 0;
    std::vector<std::string> hooks;
};

OVHtmlPptModel page(const std::string& id, int64_t slide, int32_t number) {
    OVHtmlPptModel r;
    r.ID = id;
    r.url = "https://d.example/" + id;
    r.view = OVHtmlPptModel::kViewOpen;
    r.page = slide;
    r.count = 9;
    r.rpcNums = number;
    return r;
}

Rpc rpcFrom(const std::string& session, int64_t type, const std::string& message) {
    Rpc rpc;
    rpc.send_session_id = session;
    rpc.type = type;
    rpc.message = message;
    return rpc;
}

std::vector<std::string> scriptsOf(const std::shared_ptr<platform::WebView>& web) {
    return scripted(web)->evaluatedScripts();
}

// The scripts a web view evaluated from the index on.
std::vector<std::string> scriptsSince(const std::shared_ptr<platform::WebView>& web, size_t from) {
    auto all = scripted(web)->evaluatedScripts();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

bool contains(const std::vector<std::string>& scripts, const std::string& script) {
    return std::ranges::find(scripts, script) != scripts.end();
}

class BoardTraffic : public orvi::test::LiveRoomTest {
protected:
    void SetUp() override {
        LiveRoomTest::SetUp();
        ASSERT_TRUE(orvi::test::roomTestSession().saveRoot());
    }
    std::shared_ptr<BoardRoom> enter(int64_t userType, int32_t role) {
        RoomControllerStart s;
        s.role = role;
        s.roomModel.room_id = kRoom;
        s.roomModel.room_name = "Physics";
        auto room = std::make_shared<BoardRoom>(s, userType);
        screen->presentViewController(room, false);
        EXPECT_TRUE(orvi::test::runUntil([&] { return room->logins > 0; }));
        return room;
    }
    // A document window opened in the room, its page loaded.
    static Window open(const std::shared_ptr<BoardRoom>& room, const OVHtmlPptModel& record) {
        room->interactiveView()->addFile(record);
        auto window = room->interactiveView()->searchFileView(record.ID.value_or(""));
        platform::RunLoop::main().drain();
        EXPECT_TRUE(window && scripted(window->webView())->simulateLoadFinished());
        return window;
    }
    static void post(const std::shared_ptr<platform::WebView>& web, const Json& body) {
        ASSERT_TRUE(scripted(web)->simulateScriptMessage("orvi", body));
        platform::RunLoop::main().drain();
    }
    // Waits until the client knows the member, so its RPCs are checked in the order they come.
    bool listed(const RoomMember& member) {
        return orvi::test::runUntil([&] {
            for (const auto& user : OrviSDKManager::getUserManager()->getUserArr())
                if (user.session_id == member.sessionId()) return true;
            return false;
        });
    }
};

INSTANTIATE_TEST_SUITE_P(Tcp, BoardTraffic, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

// ---- Page messages --------------------------------------------------------------------------------

TEST_P(BoardTraffic, TeachersDocumentPageMessages) {
    auto room = enter(kTeacher, 1);
    auto window = open(room, page("d1", 1, 0));
    auto web = window->webView();
    room->interactiveView()->setBoardStatus(OVNewInteractiveView::kPenBoard);

    // Every key at once: taken in the teacher's order; the report goes to the hook as JSON text.
    post(web, Json::parse(R"({"orviPrepared": "1", "pptSnapUploaded": 1, "pptPaintLive": "l1",
                               "pptPaint": "s1", "pptChanged": {"slide": "2"}, "orviLogger": "hi"})"));
    EXPECT_EQ(room->hooks,
              (std::vector<std::string>{R"(page {"slide":"2"} @d1)", "brush s1 @d1", "live l1 @d1"}));
    EXPECT_EQ(recordsOf(631), std::vector<std::string>{"hi"});
    EXPECT_TRUE(room->orviPreparedH5);
    EXPECT_FALSE(room->loadingEnd);
    // The page goes to its first page, then the pen is sent again to every board.
    const auto scripts = scriptsOf(web);
    auto first = std::ranges::find(scripts, "orviPage(1)");
    ASSERT_NE(first, scripts.end());
    ASSERT_NE(first + 1, scripts.end());
    EXPECT_EQ(*(first + 1), "orviPen()");
    EXPECT_TRUE(contains(scriptsOf(room->interactiveView()->whiteBoardWebView()), "orviPen()"));

    room->hooks.clear();
    post(web, Json{{"pptChanged", "loadingEnd"}});
    post(web, Json{{"pptSnapUploaded", "x"}});
    post(web, Json::object());
    EXPECT_TRUE(room->loadingEnd);
    EXPECT_TRUE(room->hooks.empty());
}

TEST_P(BoardTraffic, FollowersDocumentPageMessages) {
    auto room = enter(kFollower, 2);
    auto view = room->interactiveView();
    auto window = open(room, page("d1", 4, 0));
    auto web = window->webView();

    // Strokes are forwarded only with the grant and once a page was prepared.
    room->grantBrush = true;
    post(web, Json{{"pptPaint", "early"}, {"pptPaintLive", "early"}});
    room->grantBrush = false;
    view->setHoverButtonType(1);
    const size_t before = scriptsOf(web).size();
    post(web, Json{{"orviPrepared", "1"}, {"pptPaint", "ungranted"}, {"pptChanged", {{"slide", "2"}}}});
    EXPECT_TRUE(room->hooks.empty());
    EXPECT_TRUE(room->orviPreparedH5);
    // The window's own record brings the page to page 4, then the page is flipped and closed.
    EXPECT_EQ(scriptsSince(web, before),
              (std::vector<std::string>{"orviPageCount(9)", "orviPage(4)", R"(orviJump("4","0"))",
                                        "orviFilp(0)", "orviClose()"}));

    room->grantBrush = true;
    post(web, Json{{"pptPaint", "s2"}, {"pptPaintLive", "l2"}});
    EXPECT_EQ(room->hooks, (std::vector<std::string>{"brush s2 @d1", "live l2 @d1"}));

    // What follows the flip by the hover-button type: the tool again only for type 2.
    struct Case {
        int64_t hover;
        int64_t tool;
        std::vector<std::string> after;
    } cases[] = {
        {2, OVNewInteractiveView::kWipeBoard, {"orviFilp(0)", "orviWipe()"}},
        {2, OVNewInteractiveView::kEditBoard, {"orviFilp(0)", "orviClose()"}},
        {2, OVNewInteractiveView::kPointerBoard, {"orviFilp(0)"}},
        {3, OVNewInteractiveView::kWipeBoard, {"orviFilp(0)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hover * 10000 + c.tool);
        view->setHoverButtonType(c.hover);
        view->setBoardStatus(c.tool);
        post(web, Json{{"orviPrepared", "1"}});
        auto all = scriptsOf(web);
        auto flip = std::ranges::find(all.rbegin(), all.rend(), std::string("orviFilp(0)"));
        ASSERT_NE(flip, all.rend());
        EXPECT_EQ(std::vector<std::string>(flip.base() - 1, all.end()), c.after);
    }
}

// Strokes go to the role's hooks whatever the grant (the role decides); a prepared whiteboard is
// flipped to its page for a follower and gets the tool again from the teacher.
void whiteboardMessages(const std::shared_ptr<BoardRoom>& room, const std::string& afterPrepared) {
    auto board = room->interactiveView()->whiteBoardWebView();
    platform::RunLoop::main().drain();
    ASSERT_TRUE(scripted(board)->simulateLoadFinished());
    room->interactiveView()->setBoardStatus(OVNewInteractiveView::kWipeBoard);
    const size_t before = scriptsOf(board).size();
    ASSERT_TRUE(scripted(board)->simulateScriptMessage(
        "orvi", Json{{"orviPrepared", "1"}, {"pptPaintLive", "l"}, {"pptPaint", "s"}, {"orviLogger", "wb"}}));
    platform::RunLoop::main().drain();
    EXPECT_EQ(room->hooks, (std::vector<std::string>{"brush s", "live l"}));
    EXPECT_EQ(scriptsSince(board, before), std::vector<std::string>{afterPrepared});
    EXPECT_FALSE(room->orviPreparedH5);  // only document pages count
    EXPECT_EQ(recordsOf(631), std::vector<std::string>{"wb"});
}

TEST_P(BoardTraffic, TeachersWhiteboardPageMessages) {
    whiteboardMessages(enter(kTeacher, 1), "orviWipe()");
}

TEST_P(BoardTraffic, FollowersWhiteboardPageMessages) {
    whiteboardMessages(enter(kFollower, 2), "orviFilp(0)");
}

// ---- Page changes ---------------------------------------------------------------------------------

// The collector refuses (the fixture's mode), so every record stays in the log file; each gap's
// record must reach the collector in an upload. Uploads of one file do not overlap: a gap that comes
// while one is in flight (the room's own entry uploads one too) is carried by the next, which starts
// from the main loop once the earlier one ends. So the test waits for the gap records on the main
// loop instead of counting uploads, and a collector slow to answer makes the gaps meet uploads in
// flight on every run.
TEST_P(BoardTraffic, PageChangeNumbersAreCheckedAndEveryPageApplied) {
    collector->setReplyDelay(0.1);
    auto room = enter(kFollower, 2);
    struct Case {
        std::vector<int32_t> numbers;
        std::vector<std::string> gaps;  // 636 records
        int32_t expected;
    } cases[] = {
        {{0, 1, 2}, {}, 3},
        {{0, 1, 3, 4}, {R"({"currentNums":3,"lastNums":2})"}, 5},
        {{0, 2, 1}, {R"({"currentNums":2,"lastNums":1})", R"({"currentNums":1,"lastNums":3})"}, 2},
    };
    // The gap records the collector was sent, refused uploads included.
    const auto uploadedGaps = [&] {
        std::set<std::string> out;
        for (const auto& request : collector->server().requestsTo(orvi::loopback::LogCollector::kPath))
            if (auto body = request.json(); body && body->is_array())
                for (const auto& record : *body)
                    if (record.value("type", 0) == 636) out.insert(record.value("msg", ""));
        return out;
    };
    size_t gapsBefore = 0;
    std::set<std::string> gapsSent;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        room->rpcNums = 0;
        const std::string id = "doc" + std::to_string(c.expected);
        for (int32_t n : c.numbers)
            room->h5PPTRpc(rpcFrom("teacher-session", 4003, page(id, 10 + n, n).toJSONString()));
        EXPECT_EQ(room->rpcNums, c.expected);
        auto gaps = recordsOf(636);
        EXPECT_EQ(
            std::vector<std::string>(gaps.begin() + static_cast<std::ptrdiff_t>(gapsBefore), gaps.end()),
            c.gaps);
        gapsBefore = gaps.size();
        // Every page was applied, gap or not: the window ends on the last one.
        auto window = room->interactiveView()->searchFileView(id);
        ASSERT_TRUE(window);
        auto scripts = scriptsOf(window->webView());
        EXPECT_EQ(
            std::ranges::count_if(scripts, [](const std::string& s) { return s.starts_with("orviPage("); }),
            static_cast<std::ptrdiff_t>(c.numbers.size() - 1));  // the first one opened it
        EXPECT_TRUE(contains(scripts, "orviPage(" + std::to_string(10 + c.numbers.back()) + ")"));
        // Each gap uploads the log.
        gapsSent.insert(c.gaps.begin(), c.gaps.end());
        EXPECT_TRUE(orvi::test::runUntil([&] { return std::ranges::includes(uploadedGaps(), gapsSent); }));
    }
    EXPECT_EQ(recordsOf(635).size(), 10u);

    // A message that is no page record changes nothing, not even the count.
    room->rpcNums = 7;
    for (const char* bad : {"not json", "[1]", "\"text\"", "\xff\xfe"})
        room->h5PPTRpc(rpcFrom("teacher-session", 4003, bad));
    EXPECT_EQ(room->rpcNums, 7);
    EXPECT_EQ(recordsOf(635).size(), 10u);
    EXPECT_EQ(recordsOf(636).size(), gapsBefore);
}

// A follower's window opens on the first page record while its page still loads; the turns and
// the stroke that come before the page is ready are what the page shows once it says it is ready.
TEST_P(BoardTraffic, APageStillLoadingGetsTheNewestPageAndTheHeldStrokesOnceLoaded) {
    auto room = enter(kFollower, 2);
    auto view = room->interactiveView();
    room->h5PPTRpc(rpcFrom("teacher-session", 4003, page("d1", 2, 0).toJSONString()));
    auto window = view->searchFileView("d1");
    ASSERT_TRUE(window);
    auto web = window->webView();
    platform::RunLoop::main().drain();
    ASSERT_TRUE(web->isLoading());
    room->h5PPTRpc(rpcFrom("teacher-session", 4003, page("d1", 3, 1).toJSONString()));
    EXPECT_EQ(window->pptModel()->page, 3);
    EXPECT_EQ(window->pageView()->text(), "3/9");
    OVBrashModel stroke;
    stroke.ID = "d1";
    stroke.data = R"({"points":[[1,2]]})";
    view->updateBrush(stroke);
    EXPECT_FALSE(contains(scriptsOf(web), R"(orviAction("{\"points\":[[1,2]]}"))"));

    // The page says it is ready from its load handler, before its load has ended: it is told the
    // newest page at once; the held stroke follows when the load ends.
    ASSERT_TRUE(scripted(web)->simulateCommit("lesson"));
    const size_t before = scriptsOf(web).size();
    post(web, Json{{"orviPrepared", "1"}});
    ASSERT_TRUE(web->isLoading());
    EXPECT_TRUE(contains(scriptsSince(web, before), "orviPage(3)"))
        << "told the newest page, not the one it opened on";
    ASSERT_TRUE(scripted(web)->simulateFinish());
    EXPECT_TRUE(contains(scriptsSince(web, before), R"(orviAction("{\"points\":[[1,2]]}"))"))
        << "the held stroke";
    const auto drawn = [&] {
        return std::ranges::count(scriptsOf(web), std::string(R"(orviAction("{\"points\":[[1,2]]}"))"));
    };
    // Held once: a second ready page draws nothing again; a loaded page draws at once.
    post(web, Json{{"orviPrepared", "1"}});
    EXPECT_EQ(drawn(), 1);
    view->updateBrush(stroke);
    EXPECT_EQ(drawn(), 2);
}

// ---- Through the room -----------------------------------------------------------------------------

TEST_P(BoardTraffic, RoomPageChangesAndStrokesReachTheAppliersOnlyFromPrivilegedOthers) {
    auto room = enter(kTeacher, 1);
    auto d1 = open(room, page("d1", 1, 0));
    RoomMember student(service->rooms(), kRoom, 2, "s2");
    RoomMember assistant(service->rooms(), kRoom, 3, "a3");
    ASSERT_TRUE(listed(student) && listed(assistant));

    // The teacher's own page change and stroke come back from the server.
    auto rpcs = OrviRpcIOManager::sharedInstance();
    rpcs->sendRpcFilePageChange(page("d1", 6, 0).toJSONString(), std::nullopt, nullptr);
    rpcs->sendRpcFileAction(R"({"id":"d1","data":"own"})", std::nullopt, nullptr);
    ASSERT_TRUE(assistant.waitFor(kRpcPush, 2));
    // A student may send neither; the assistant may send both.
    student.call("room/rpc/broadcast.do", {{"type", 4003}, {"message", page("d1", 5, 0).toJSONString()}});
    student.call("room/rpc/broadcast.do", {{"type", 4010}, {"message", R"({"id":"d1","data":"student"})"}});
    const std::string stroke = R"x({"id":"d1","data":"\"); evil(\""})x";
    assistant.call("room/rpc/broadcast.do", {{"type", 4003}, {"message", page("d2", 3, 0).toJSONString()}});
    assistant.call("room/rpc/broadcast.do", {{"type", 4010}, {"message", stroke}});
    ASSERT_TRUE(
        orvi::test::runUntil([&] { return room->pageChangesDelivered == 2 && room->strokesDelivered == 2; }));

    // The echoes reached the appliers and were dropped there; the student's never reached them.
    EXPECT_TRUE(room->interactiveView()->searchFileView("d2"));
    EXPECT_EQ(room->rpcNums, 1);
    EXPECT_EQ(recordsOf(635), std::vector<std::string>{page("d2", 3, 0).toJSONString()});
    EXPECT_TRUE(recordsOf(636).empty());
    const auto scripts = scriptsOf(d1->webView());
    for (const char* absent :
         {"orviPage(5)", "orviPage(6)", R"(orviAction("own"))", R"(orviAction("student"))"})
        EXPECT_FALSE(contains(scripts, absent)) << absent;
    // The stroke's data stays one JSON string in the script.
    EXPECT_TRUE(contains(scripts, R"(orviAction("\"); evil(\""))")) << testing::PrintToString(scripts);
}

TEST_P(BoardTraffic, StrokePackagesOfType4010AreApplied) {
    auto room = enter(kFollower, 2);
    auto d1 = open(room, page("d1", 1, 0));
    ASSERT_TRUE(scripted(room->interactiveView()->whiteBoardWebView())->simulateLoadFinished());
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    const auto strokePackage = [](int type, const std::string& data) {
        return Json{{"type", type}, {"message", Json{{"id", "d1"}, {"data", data}}.dump()}}.dump();
    };
    for (const auto& body :
         {strokePackage(4011, "other type"), std::string("not json"),
          std::string(R"({"type":4010,"message":"not a stroke"})"), strokePackage(4010, "p1"),
          Json{{"type", 4010}, {"message", R"({"id":"whiteid","data":"p2"})"}}.dump()})
        teacher.call("room/pkg/broadcast.do", {{"body", body}});
    ASSERT_TRUE(orvi::test::runUntil([&] { return room->packages == 5; }));
    std::vector<std::string> actions;
    for (const auto& s : scriptsOf(d1->webView()))
        if (s.starts_with("orviAction(")) actions.push_back(s);
    EXPECT_EQ(actions, std::vector<std::string>{R"(orviAction("p1"))"});
    EXPECT_TRUE(contains(scriptsOf(room->interactiveView()->whiteBoardWebView()), R"(orviAction("p2"))"));
}

}  // namespace
