// The student's, the assistant's and the listener's start in a class, end to end on the loopback
// services: the login steps in order, the stored snapshots replayed (documents, window places and
// stacking, tile records, the video layout, a running count-down), the page-change counter seeded
// once, and the stage taken at the login in a room that puts everybody on stage.
#include "foundation/tools/ModelMapping.h"
#include "live/room/LayoutRecords.h"
#include "live/tests/FollowerReplayTestSupport.h"
#include "live/tools/OVClockView.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "media/OrviMediaManager.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Render.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using orvi::test::FollowerReplayTest;
using orvi::test::FollowerRole;
using orvi::test::pageRecord;
using orvi::test::RoomMember;
using orvi::test::runUntil;
using platform::Json;

constexpr int64_t kClockTag = 2100;

// The ids of the open document windows, in the order they were opened.
std::vector<std::string> openDocuments(FollowerInteractiveViewController& room) {
    std::vector<std::string> ids;
    for (const auto& window : room.interactiveView()->getAllFileView())
        if (window->pptModel()) ids.push_back(window->pptModel()->ID.value_or(""));
    return ids;
}

// The record ids of a store, in store order.
std::vector<std::string> idsOf(const std::vector<OVSnapShotModel>& store) {
    std::vector<std::string> ids;
    for (const auto& stored : store)
        ids.push_back(Json::parse(stored.message.value_or("{}")).value("id", ""));
    return ids;
}

class FollowerLogin : public FollowerReplayTest {
protected:
    // A window record of d1 in a main view of 2000 × 1125 points.
    Json d1Place() const {
        return {{"id", "d1"},   {"action", 0},   {"x", 100},       {"y", 60},
                {"width", 400}, {"height", 300}, {"pWidth", 2000}, {"pHeight", 1125}};
    }

    void startsTheClass(FollowerRole role);
    void replaysDocuments(FollowerRole role, bool stacking);
};

INSTANTIATE_TEST_SUITE_P(Tcp, FollowerLogin, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

void FollowerLogin::startsTheClass(FollowerRole role) {
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    // Stored in this order, so each later page record is the newer one.
    store(teacher, "docpage_d1", pageRecord("d1", 1, 7));
    store(teacher, "docpage_d2", pageRecord("d2", 1, 4));
    store(teacher, "docpage_d3", pageRecord("d3", 2, 1));
    store(teacher, "docpos_d1", d1Place());
    store(teacher, "videopos_1_2",
          {{"id", "1_2"}, {"type", 1}, {"valid", true}, {"pWidth", 100}, {"pHeight", 50}});
    store(teacher, "videopos_3_4", {{"id", "3_4"}, {"type", 1}, {"valid", false}});
    store(teacher, "videomain", {{"id", "0"}, {"lastLayout", 2}});
    store(teacher, "videomain_full", {{"id", "0"}, {"lastLayout", 3}});
    const auto now = static_cast<int64_t>(platform::Clock::shared().wallMs() / 1000);
    store(teacher, "timeCount", {{"currentTime", now - 10}, {"time", 120}});
    // A broken tile record is not kept.
    teacher.call("room/rpc/broadcast.do",
                 {{"type", 4020}, {"message", "{not json"}, {"snapshot", "videopos_5_6"}});

    auto room = present(role, "2");
    const auto main = room->interactiveView();

    // The login's steps in order: only the student traces the first two.
    const bool student = role == FollowerRole::Student;
    const bool stage = role != FollowerRole::Listener;
    ASSERT_TRUE(runUntil([&] { return !steps(*room).empty() && (!stage || room->selfTempStatus); }));
    std::vector<std::string> expected;
    if (student) expected = {"loginSuccess:", "synSnapShot:"};
    expected.push_back("synPlayStreams");
    if (stage) expected.push_back("publish");
    EXPECT_EQ(steps(*room), expected);
    EXPECT_FALSE(main->isOfflineTimerRunning());
    EXPECT_TRUE(std::ranges::any_of(room->userStatus, [&](const auto& entry) {
        return entry.user.session_id == teacher.sessionId();
    })) << "the member-state list holds the teacher";

    // Stores: every page and window record; only the valid tile record; both arrangements.
    EXPECT_EQ(idsOf(room->docPagesArr), (std::vector<std::string>{"d1", "d2", "d3"}));
    EXPECT_EQ(idsOf(room->docPosArr), std::vector<std::string>{"d1"});
    EXPECT_TRUE(room->docsmainArr.empty());
    EXPECT_EQ(idsOf(room->videoFrameArr), std::vector<std::string>{"1_2"});
    EXPECT_EQ(room->videomainFrameArr.size(), 2u);
    // The student and the listener take the stored arrangements' layouts in turn; the assistant 0.
    EXPECT_EQ(main->topLeftBottomCenterType(), role == FollowerRole::Assistant ? 0 : 3);

    // Without a stacking record the newest page record opens first; the closed one opens nothing.
    EXPECT_EQ(openDocuments(*room), (std::vector<std::string>{"d2", "d1"}));
    EXPECT_EQ(room->rpcNums, 4) << "the newest open document's page";
    EXPECT_FALSE(room->firstSnapShot);
    // The window record, scaled from the teacher's main view.
    auto frame = orvi::getNewFileFrame(*orvi::modelWithJSONText<OVFileViewMoveModel>(d1Place().dump()),
                                       main->bounds().size);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(runUntil([&] { return main->searchFileView("d1")->frame() == *frame; }))
        << ::testing::PrintToString(main->searchFileView("d1")->frame()) << " "
        << ::testing::PrintToString(*frame);
    EXPECT_EQ(frame->size.width, main->bounds().size.width / 5);

    // auto_upstage "2": the student and the assistant publish at once, the listener never.
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(room->isUP.load(), stage);
    EXPECT_EQ(servers->requestCount(orvi::test::kFollowerPublishRequest), stage ? 1u : 0u);
    EXPECT_EQ(OrviMediaManager::sharedInstance()->isPublish(), stage);

    const auto countDown = BusinessLogic::taggedSubview<OVClockView>(*main, kClockTag);
    ASSERT_TRUE(countDown) << "the running count-down";
    // 110 s were left when it was stored; since then it ran on the wall clock (which a slow
    // machine stretches), so what it shows follows the seconds passed, not a fixed allowance.
    const auto passed = static_cast<int64_t>(platform::Clock::shared().wallMs() / 1000) - now;
    EXPECT_GE(countDown->allSec(), 110 - passed - 1);
    EXPECT_LE(countDown->allSec(), 110);

    // The picture without the class-status page, as once the teacher streams.
    main->hideRoomStatusView(true);
    main->layoutIfNeeded();
    platform::saveSnapshot(*room->view(), std::string("follower-login-") + (student ? "student"
                                                                            : stage ? "assistant"
                                                                                    : "listener"));
    ASSERT_TRUE(leave(room));
}

// A late joiner whose room login answers before its view was laid out: the replay lays the view out
// first, as the teacher's does; and a view that has no size yet then (its frame still empty) gets
// the replayed windows placed once it has one, as they would have been opened into it: the stored
// place for d1, the opening place for d2, each page fitted at 16:9 inside its window and, once it is
// ready, turned to its page. Layout passes meanwhile warn of the missing sizes once per view, not at every
// pass.
TEST_P(FollowerLogin, ReplayedWindowsArePlacedOnceTheMainViewHasASize) {
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    store(teacher, "docpage_d1", pageRecord("d1", 1, 7));
    store(teacher, "docpage_d2", pageRecord("d2", 1, 4));
    store(teacher, "docpos_d1", d1Place());
    const auto place = *orvi::modelWithJSONText<OVFileViewMoveModel>(d1Place().dump());
    for (const bool sizeless : {false, true}) {
        SCOPED_TRACE(sizeless ? "no size until after the replay" : "not laid out before the replay");
        platform::ScopedLogCapture log;
        const auto warnings = [&] {
            size_t n = 0;
            for (const auto& line : log.sink().lines())
                n +=
                    line.level == platform::LogLevel::Warn && line.text.find("negative") != std::string::npos;
            return n;
        };
        auto room = std::make_shared<StudentInteractiveViewController>(roleStart(2));
        screen->presentViewController(room, false);
        const auto shown = room->view()->frame();
        if (sizeless) room->view()->setFrame({});
        const auto main = room->interactiveView();
        ASSERT_TRUE(runUntil([&] { return main->getAllFileView().size() == 2; }));
        if (sizeless) {
            EXPECT_TRUE(main->bounds().isEmpty());
            room->view()->layoutIfNeeded();
            const size_t warned = warnings();
            for (int pass = 0; pass < 5; ++pass) {
                main->setNeedsLayout();
                for (const auto& window : main->getAllFileView()) window->setNeedsLayout();
                room->view()->layoutIfNeeded();
            }
            EXPECT_EQ(warnings(), warned) << "later passes warn of nothing new";
            room->view()->setFrame(shown);
            room->view()->layoutIfNeeded();
            platform::RunLoop::main().drain();
        }
        room->view()->layoutIfNeeded();
        ASSERT_FALSE(main->bounds().isEmpty());
        const auto d1 = main->searchFileView("d1");
        const auto d2 = main->searchFileView("d2");
        ASSERT_TRUE(d1 && d2);
        EXPECT_EQ(d1->frame(), orvi::getNewFileFrame(place, main->bounds().size));
        EXPECT_EQ(d2->frame().size,
                  (platform::Size{main->bounds().width() * 0.625, main->bounds().height() * 0.625}))
            << ::testing::PrintToString(d2->frame());
        for (const auto& [window, page] : {std::pair{d1, 7}, std::pair{d2, 4}}) {
            SCOPED_TRACE(window->pptModel()->ID.value_or(""));
            const auto web = window->webView()->frame();
            EXPECT_GT(web.width(), 0);
            EXPECT_NEAR(web.height(), web.width() * 9 / 16, 0.01);
            EXPECT_TRUE(window->bounds().contains(web)) << ::testing::PrintToString(web);
            platform::RunLoop::main().drain();
            EXPECT_TRUE(scripted(window->webView())->simulateLoadFinished());
            EXPECT_TRUE(scripted(window->webView())->simulateScriptMessage("orvi", {{"orviPrepared", "1"}}));
            platform::RunLoop::main().drain();
            const auto scripts = scripted(window->webView())->evaluatedScripts();
            EXPECT_NE(std::ranges::find(scripts, "orviPage(" + std::to_string(page) + ")"), scripts.end())
                << ::testing::PrintToString(scripts);
            EXPECT_EQ(window->pageView()->text(), std::to_string(page) + "/12");
        }
        // The picture without the class-status page, as once the teacher streams.
        main->hideRoomStatusView(true);
        room->view()->layoutIfNeeded();
        platform::saveSnapshot(*room->view(),
                               std::string("follower-login-late-") + (sizeless ? "sizeless" : "unlaid"));
        ASSERT_TRUE(leave(room));
    }
}

TEST_P(FollowerLogin, StudentStartsTheClassFromTheStoredSnapshots) {
    startsTheClass(FollowerRole::Student);
}

TEST_P(FollowerLogin, AssistantStartsTheClassFromTheStoredSnapshots) {
    startsTheClass(FollowerRole::Assistant);
}

TEST_P(FollowerLogin, ListenerStartsTheClassFromTheStoredSnapshotsButStaysOffStage) {
    startsTheClass(FollowerRole::Listener);
}

// A later replay with documents (here after a login that found none): with a stacking record the
// page records open in the order their names were met and the stacking applies after the window
// places; without one they open newest first, and the listener also closes the windows of closed
// documents.
void FollowerLogin::replaysDocuments(FollowerRole role, bool stacking) {
    auto room = present(role);
    auto main = room->interactiveView();
    ASSERT_TRUE(room->firstSnapShot) << "a login without page records seeds nothing";
    main->addFile(orvi::modelWithJSONText<OVHtmlPptModel>(pageRecord("d3", 1, 1).dump()).value());
    Json data = Json::object();
    data["docpage_d1"] = delivered("docpage_d1", pageRecord("d1", 1, 2).dump(), 100);
    data["docpage_d2"] = delivered("docpage_d2", pageRecord("d2", 1, 3).dump(), 300);
    data["docpage_d3"] = delivered("docpage_d3", pageRecord("d3", 2, 1).dump(), 400);
    data["docpos_d1"] = delivered("docpos_d1", d1Place().dump(), 200);
    // Every window filling the room: applied after d1's place, it wins.
    if (stacking)
        data["docsmain"] = delivered("docsmain", Json{{"id", "0"}, {"action", 1}, {"full", true}}.dump(), 50);
    {
        orvi::loopback::VirtualClockScope clock;
        room->synSnapShot(Room{data});
        clock.advance(1.0);  // a window closes a second after its record
    }
    const bool closesD3 = role == FollowerRole::Listener && !stacking;
    std::vector<std::string> opened = {"d3"};
    for (const char* id :
         stacking ? std::vector<const char*>{"d1", "d2"} : std::vector<const char*>{"d2", "d1"})
        opened.push_back(id);
    if (closesD3) opened.erase(opened.begin());
    EXPECT_TRUE(runUntil([&] { return openDocuments(*room) == opened; }))
        << ::testing::PrintToString(openDocuments(*room));
    EXPECT_EQ(room->rpcNums, 3) << "the newest open document's page";
    const auto place = orvi::getNewFileFrame(*orvi::modelWithJSONText<OVFileViewMoveModel>(d1Place().dump()),
                                             main->bounds().size);
    EXPECT_TRUE(runUntil(
        [&] { return main->searchFileView("d1")->frame() == (stacking ? main->bounds() : *place); }));
    ASSERT_TRUE(leave(room));
}

TEST_P(FollowerLogin, ListenerWithAStackingRecordOpensInNameOrderAndKeepsClosedWindows) {
    replaysDocuments(FollowerRole::Listener, true);
}

TEST_P(FollowerLogin, ListenerWithoutAStackingRecordClosesClosedDocuments) {
    replaysDocuments(FollowerRole::Listener, false);
}

TEST_P(FollowerLogin, StudentWithoutAStackingRecordKeepsClosedDocuments) {
    replaysDocuments(FollowerRole::Student, false);
}

// Later replays (after reconnections) never move the page-change counter again; a room login
// without snapshots, broken stored records and a broken snapshot list change nothing but the
// stores.
TEST_P(FollowerLogin, PageCounterIsSeededOnceAndBrokenSnapshotsAreSkipped) {
    auto room = present(FollowerRole::Student);
    auto main = room->interactiveView();
    Json first = Json::object();
    first["docpage_d1"] = delivered("docpage_d1", pageRecord("d1", 1, 9).dump(), 10);
    first["docpos_d1"] = delivered("docpos_d1", "{broken", 11);
    first["videomain"] = delivered("videomain", "[1]", 12);
    first["videopos_1_2"] = delivered("videopos_1_2", Json{{"id", "1_2"}, {"valid", 1}}.dump(), 13);
    first["docsmain"] = Json("not a snapshot");
    main->setVideoLayout(2);
    room->synSnapShot(Room{first});
    EXPECT_EQ(room->rpcNums, 9);
    EXPECT_FALSE(room->firstSnapShot);
    EXPECT_EQ(idsOf(room->docPagesArr), std::vector<std::string>{"d1"});
    EXPECT_EQ(room->docPosArr.size(), 1u) << "kept, but moves nothing";
    EXPECT_TRUE(room->docsmainArr.empty());
    EXPECT_EQ(main->topLeftBottomCenterType(), 2) << "an unreadable arrangement sets no layout";
    EXPECT_EQ(idsOf(room->videoFrameArr), std::vector<std::string>{"1_2"});

    room->rpcNums = 12;  // as the page changes since left it
    Json later = Json::object();
    later["docpage_d1"] = delivered("docpage_d1", pageRecord("d1", 1, 3).dump(), 20);
    room->synSnapShot(Room{later});
    EXPECT_EQ(room->rpcNums, 12);

    for (const auto& none :
         {std::optional<Room>{}, std::optional<Room>{Room{}}, std::optional<Room>{Room{Json(7)}}}) {
        room->synSnapShot(none);
        EXPECT_TRUE(room->docPagesArr.empty() && room->docPosArr.empty() && room->videoFrameArr.empty() &&
                    room->videomainFrameArr.empty() && room->docsmainArr.empty());
        EXPECT_FALSE(room->firstSnapShot);
        EXPECT_EQ(room->rpcNums, 12);
        EXPECT_EQ(openDocuments(*room), std::vector<std::string>{"d1"});
    }
    ASSERT_TRUE(leave(room));
}

// The clock starts with the whole seconds left (29.6 → 29); a count-down that has run out adds no
// clock and leaves a showing one alone.
TEST_P(FollowerLogin, ReplayedCountDownStartsWithTheWholeSecondsLeft) {
    auto room = present(FollowerRole::Listener);
    auto main = room->interactiveView();
    constexpr int64_t kStart = 1'700'000'000;
    const auto replayAt = [&](double secondsAfterStart) {
        orvi::loopback::VirtualClockScope clock(static_cast<int64_t>((kStart + secondsAfterStart) * 1000));
        Json data = Json::object();
        data["timeCount"] = delivered("timeCount", Json{{"currentTime", kStart}, {"time", 60}}.dump(), 1);
        room->synSnapShot(Room{data});
    };
    const auto clock = [&] { return BusinessLogic::taggedSubview<OVClockView>(*main, kClockTag); };
    replayAt(60);
    EXPECT_FALSE(clock()) << "none once the time is up";
    replayAt(30.4);
    ASSERT_TRUE(clock());
    EXPECT_EQ(clock()->allSec(), 29);
    EXPECT_TRUE(clock()->timer());
    const auto shown = clock();
    replayAt(75);
    EXPECT_EQ(clock(), shown) << "a count-down that has run out leaves the clock";
    ASSERT_TRUE(leave(room));
}

}  // namespace
