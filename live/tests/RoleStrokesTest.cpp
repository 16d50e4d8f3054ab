// Strokes drawn by each role, from the page messages of a document window and of the whiteboard to
// what another member of the loopback room receives: classroom message 4010 or a stroke package,
// and a package the socket refuses written down as 1020 with the log uploaded.
#include "live/roles/AssitantInteractiveViewController.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/tests/RoleRoomTestSupport.h"
#include "platform/web/WebViewTesting.h"

#include <gtest/gtest.h>

namespace {

using orvi::test::recordsOf;
using orvi::test::runUntil;
using platform::Json;

constexpr int64_t kTeacherView = 0;
constexpr int64_t kFollowerView = 1;

class RoleStrokes : public orvi::test::RoleRoomTest {
protected:
    // Draws on document "d1" and on the whiteboard, each stroke once as a message and once as a
    // package, then one stroke too long for a socket package.
    void draw(InteractiveViewController& room) {
        // A follower's document strokes count only with the brush and a prepared page.
        room.grantBrush = true;
        room.orviPreparedH5 = true;
        auto web = open(room, "d1")->webView();
        post(web, Json{{"pptPaint", "m1"}, {"pptPaintLive", "p1"}});
        auto board = room.interactiveView()->whiteBoardWebView();
        ASSERT_TRUE(scripted(board)->simulateLoadFinished());
        post(board, Json{{"pptPaint", "m2"}, {"pptPaintLive", "p2"}});
        post(board, Json{{"pptPaintLive", std::string(2000, 'x')}});
    }
    void expectForwarded(InteractiveViewController& room) {
        collector->setMode(orvi::loopback::LogCollector::Mode::Accept);
        draw(room);
        ASSERT_TRUE(runUntil([&] { return rpcs(4010).size() == 2 && packages().size() == 2; }))
            << testing::PrintToString(rpcs(4010)) << testing::PrintToString(packages());
        EXPECT_EQ(rpcs(4010), (std::vector<std::string>{R"({"id":"d1","data":"m1"})",
                                                        R"({"id":"whiteid","data":"m2"})"}));
        const auto package = [](const char* id, const char* data) {
            return Json{{"type", 4010}, {"message", Json{{"id", id}, {"data", data}}.dump()}};
        };
        ASSERT_EQ(packages().size(), 2u);
        EXPECT_EQ(Json::parse(packages()[0]), package("d1", "p1"));
        EXPECT_EQ(Json::parse(packages()[1]), package("whiteid", "p2"));
        // The long stroke's package was refused: written down and the log uploaded.
        ASSERT_TRUE(runUntil([&] { return !uploadedRecordsOf(1020).empty(); }));
        const auto refused = uploadedRecordsOf(1020);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_NE(refused[0].find("1019"), std::string::npos) << refused[0];
        // Strokes are not stored by the room.
        auto stored = service->rooms().snapshots(kRoom);
        EXPECT_TRUE(!stored || stored->empty()) << stored->dump();
    }
};

INSTANTIATE_TEST_SUITE_P(Tcp, RoleStrokes, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

TEST_P(RoleStrokes, TeacherForwardsEveryStroke) {
    expectForwarded(*enter<TeacherInteractiveViewController>(1, kTeacherView));
}

TEST_P(RoleStrokes, StudentForwardsEveryStroke) {
    expectForwarded(*enter<StudentInteractiveViewController>(2, kFollowerView));
}

TEST_P(RoleStrokes, AssistantForwardsEveryStroke) {
    expectForwarded(*enter<AssitantInteractiveViewController>(3, kFollowerView));
}

TEST_P(RoleStrokes, ListenerForwardsNoStroke) {
    auto room = enter<ListenerInteractiveViewController>(4, kFollowerView);
    draw(*room);
    // A message sent after them on the same socket marks the point by which they would have arrived.
    OrviSDKManager::getRpcManager()->sendBroadcastRpcWithSocket("mark", 4026, 0, nullptr);
    ASSERT_TRUE(runUntil([&] { return rpcs(4026).size() == 1; }));
    EXPECT_TRUE(rpcs(4010).empty());
    EXPECT_TRUE(packages().empty());
    EXPECT_TRUE(recordsOf(1020).empty());
}

TEST_P(RoleStrokes, WindowWithoutRecordSendsNoStroke) {
    auto room = enter<StudentInteractiveViewController>(2, kFollowerView);
    auto window = OVGestureWebView::create();
    room->brushChange("m", *window);
    room->pkgBrushChange("p", *window);
    // The whiteboard's stroke follows on the same socket.
    room->whiteBoardBrushChange("after");
    ASSERT_TRUE(runUntil([&] { return rpcs(4010).size() == 1; }));
    EXPECT_EQ(rpcs(4010), std::vector<std::string>{R"({"id":"whiteid","data":"after"})"});
    EXPECT_TRUE(packages().empty());
}

}  // namespace
