// The teacher's room controller answering the room on the loopback services: members entering,
// leaving and changing (chat notices, the member-state list), the hands count and its badge, chat
// rows, a member's failed publish and leaving announcement, failed member look-ups, the loss and
// return of the signalling link, and phone calls raised on the call centre's own thread.
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/LayoutRecords.h"
#include "live/room/OVLiveSubView.h"
#include "live/tests/LiveRoomFixture.h"
#include "live/tools/OVHandsView.h"
#include "live/tools/OVMamberView.h"
#include "live/tools/OVRespondView.h"
#include "media/MediaLinkDatagram.h"
#include "media/OrviMediaManager.h"
#include "media/V3_MediaManager.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Device.h"
#include "platform/device/Telephony.h"
#include "platform/ui/ProgressHUD.h"
#include "sdk/JsonUtils.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/RoomCalls.h"
#include "testing/loopback/StreamPublisher.h"
#include "ui/tests/ViewSnapshot.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

namespace ml = orvi::medialink;
using orvi::loopback::Reply;
using orvi::test::recordsOf;
using orvi::test::RoomMember;
using orvi::test::runUntil;
using orvi::test::StreamPublisher;
using platform::Json;
using Teacher = TeacherInteractiveViewController;

constexpr int kStudent = 2;
constexpr int kCallbacksMethodRecord = 643;
constexpr uint8_t kCallbacksStatusAddPush = 105;
constexpr int64_t kHandUp = 1004, kHandDown = 1011, kStageError = 1009, kUserOut = 1020;

class TeacherCallbacks : public orvi::test::LiveRoomTest {
protected:
    void SetUp() override {
        LiveRoomTest::SetUp();
        ASSERT_TRUE(orvi::test::roomTestSession().saveRoot());
        platform::Device::current().setModelIdentifier("x86_64");
        platform::Settings::shared().set("app", "apiBaseProduction", service->http(0)->baseUrl());
        service->http(0)->on(
            "POST", "/orvi/api/course/select.do",
            Reply::json(
                {{"errorcode", 0}, {"courseproperty", Json::array()}, {"userproperty", Json::array()}}));
    }

    // The teacher in the room, its own stream published. Students are on stage from their login
    // (auto_upstage "2"), so the teacher plays their streams (D3).
    std::shared_ptr<Teacher> enter() {
        auto start = roleStart(1);
        start.roomModel.auto_upstage = "2";
        auto room = std::make_shared<Teacher>(start);
        screen->presentViewController(room, false);
        room->view()->layoutIfNeeded();
        EXPECT_TRUE(runUntil([&] { return room->selfTempStatus != nullptr; }));
        return room;
    }
    // The teacher in the room with student "s2" publishing a real stream, which the teacher plays.
    std::shared_ptr<Teacher> enterWithPlayingStudent() {
        student = std::make_unique<RoomMember>(service->rooms(), kRoom, kStudent, "s2");
        studentStream = std::make_unique<StreamPublisher>(*student, *servers, kRoom, kStudent, "s2");
        EXPECT_TRUE(studentStream->publish());
        auto room = enter();
        EXPECT_TRUE(runUntil([&] {
            return room->interactiveView()->getStreamView("s2") && playing(*studentStream) &&
                   entryOf(*room, "s2");
        }));
        return room;
    }
    void TearDown() override {
        studentStream.reset();
        student.reset();
        LiveRoomTest::TearDown();
    }
    bool leave(const std::shared_ptr<Teacher>& room) {
        bool done = false;
        room->logoutRoom([&] { done = true; });
        return runUntil([&] { return done; });
    }
    // An open member list in the room's view, as the menu shows it.
    static std::shared_ptr<OVMamberView> openMemberList(Teacher& room) {
        auto list = OVMamberView::initWithFrame();
        list->setTag(OVMamberView::kViewTag);
        room.view()->addSubview(list);
        return list;
    }
    static const std::vector<OVChatModel>& rows(Teacher& room) {
        return room.interactiveView()->chatView()->dataSource();
    }
    static bool hasRow(Teacher& room, const std::string& text) {
        return std::ranges::any_of(rows(room), [&](const auto& r) { return r.chat.message == text; });
    }
    static const OVUserSelectStatu* entryOf(const Teacher& room, const std::string& userId) {
        for (const auto& entry : room.userStatus)
            if (entry.userId() == userId) return &entry;
        return nullptr;
    }
    static void rpc(RoomMember& from, int64_t type, const std::string& message = "") {
        EXPECT_EQ(
            from.call("room/rpc/broadcast.do", {{"type", type}, {"message", message}}).value("errorcode", -1),
            0);
    }
    // A chat message from the member, and the wait for its row. An RPC sent before it may still be
    // one main-queue hop behind (the SDK reads the own member first), so the queue is drained.
    static bool chatAndWait(Teacher& room, RoomMember& from, const std::string& text) {
        from.call("room/chat/broadcast.do", {{"message", text}});
        if (!runUntil([&] { return hasRow(room, text); })) return false;
        platform::RunLoop::main().drain();
        return true;
    }
    static bool playing(const StreamPublisher& stream) {
        for (const auto& s : OrviMediaManager::sharedInstance()->getStreamArr())
            if (s->stream_info.vid == stream.vid()) return OrviMediaManager::sharedInstance()->isPlay(s);
        return false;
    }
    static std::shared_ptr<OrviStatus> statusOf(const StreamPublisher& stream) {
        for (const auto& s : OrviMediaManager::sharedInstance()->getStreamArr())
            if (s->stream_info.vid == stream.vid()) return s;
        return nullptr;
    }
    // The names of the teacher's method records, in order.
    static std::vector<std::string> marks() {
        std::vector<std::string> out;
        const std::string prefix = "MARK: -[TeacherInteractiveViewController ";
        for (const auto& m : recordsOf(kCallbacksMethodRecord))
            if (m.starts_with(prefix)) out.push_back(m.substr(prefix.size(), m.find(']') - prefix.size()));
        return out;
    }
    static std::vector<std::string> huds(Teacher& room) {
        std::vector<std::string> out;
        for (const auto& hud : platform::ProgressHUD::HUDsForView(*room.view()))
            out.push_back(hud->labelText());
        return out;
    }
    static bool near(const platform::Rect& a, const platform::Rect& b) {
        return std::abs(a.origin.x - b.origin.x) < 1 && std::abs(a.origin.y - b.origin.y) < 1 &&
               std::abs(a.size.width - b.size.width) < 1 && std::abs(a.size.height - b.size.height) < 1;
    }

    std::unique_ptr<RoomMember> student;
    std::unique_ptr<StreamPublisher> studentStream;
};

INSTANTIATE_TEST_SUITE_P(Tcp, TeacherCallbacks, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

// ---- Members ----------------------------------------------------------------------------------------

TEST_P(TeacherCallbacks, MembersEnteringChangingLeavingAndTheOwnReentry) {
    auto room = enter();
    auto list = openMemberList(*room);
    {
        RoomMember s2(service->rooms(), kRoom, kStudent, "s2");
        ASSERT_TRUE(runUntil([&] { return hasRow(*room, "s2 进入课堂了"); }));
        EXPECT_EQ(rows(*room).back().messageType, OVChatModel::kSystem);
        // The entry comes with the count push, which the list's head shows.
        ASSERT_TRUE(runUntil([&] { return entryOf(*room, "s2") && room->userNumCount == 2; }));
        EXPECT_EQ(list->num(), 2);
        EXPECT_EQ(list->studentGroup().size(), 1u);

        // A changed member keeps its entry with the new record.
        s2.call("room/user/update.do", {{"user_extend", orvi::test::userExtend(kStudent, "s2", "Bo")}});
        ASSERT_TRUE(runUntil([&] { return entryOf(*room, "s2")->member().user_nickname == "Bo"; }));

        s2.call("room/user/delete.do", Json::object());
        ASSERT_TRUE(runUntil([&] { return hasRow(*room, "Bo 离开了课堂"); }));
        EXPECT_FALSE(entryOf(*room, "s2"));
        EXPECT_TRUE(list->studentGroup().empty()) << "the open list is refreshed";
    }
    {
        // A member whose connection closes drops out the same way.
        RoomMember s3(service->rooms(), kRoom, kStudent, "s3");
        ASSERT_TRUE(runUntil([&] { return entryOf(*room, "s3") != nullptr; }));
        service->rooms().closeSession(s3.sessionId());
        ASSERT_TRUE(runUntil([&] { return hasRow(*room, "s3 离开了课堂"); }));
        EXPECT_FALSE(entryOf(*room, "s3"));
    }

    // The own member entering again replaces the own entry, without a notice.
    const auto members = OrviSDKManager::getUserManager()->getUserArr();
    auto own =
        std::ranges::find_if(members, [](const User& u) { return u.session_id == orvi::currentSessionId(); });
    ASSERT_NE(own, members.end());
    User again = *own;
    auto extend = Json::parse(again.user_extend);
    extend["user_nickname"] = "Ann again";
    again.user_extend = extend.dump();
    const auto rowsBefore = rows(*room).size();
    room->onUserIn(again);
    EXPECT_EQ(rows(*room).size(), rowsBefore);
    EXPECT_EQ(std::ranges::count_if(room->userStatus, [](const auto& e) { return e.userId() == "42"; }), 1);
    EXPECT_EQ(entryOf(*room, "42")->member().user_nickname, "Ann again");
    EXPECT_EQ(list->teacherGroup().size(), 1u);
    ASSERT_TRUE(leave(room));
}

// ---- Hands-up ---------------------------------------------------------------------------------------

TEST_P(TeacherCallbacks, HandsCountAndItsBadge) {
    enum Kind { Up, Down, Leave };
    struct Step {
        Kind kind;
        int who;  // 0 or 1: the case's first or second student
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int32_t count;
        bool firstRaised, secondRaised;
    } cases[] = {
        {"two ups from one student count two", {{Up, 0}, {Up, 0}}, 2, true, false},
        {"a lowered hand hides the badge", {{Up, 0}, {Down, 0}}, 0, false, false},
        {"a down at 0 stays 0 and still clears the entry", {{Up, 0}, {Down, 1}, {Down, 0}}, 0, false, false},
        {"a leaver with a raised hand lowers the count", {{Up, 0}, {Up, 1}, {Leave, 0}}, 1, false, true},
        {"a leaver without one does not", {{Up, 1}, {Leave, 0}}, 1, false, true},
        {"a leaver's raised hand at 0 leaves 0", {{Up, 0}, {Down, 1}, {Leave, 0}}, 0, false, false},
    };
    auto room = enter();
    const auto& badge = *room->interactiveView()->handsView();
    EXPECT_TRUE(badge.isHidden());
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        room->handsCount = 0;
        const std::string ids[] = {"a" + std::to_string(n), "b" + std::to_string(n)};
        ++n;
        std::unique_ptr<RoomMember> members[] = {
            std::make_unique<RoomMember>(service->rooms(), kRoom, kStudent, ids[0]),
            std::make_unique<RoomMember>(service->rooms(), kRoom, kStudent, ids[1])};
        ASSERT_TRUE(runUntil([&] { return entryOf(*room, ids[0]) && entryOf(*room, ids[1]); }));
        for (const auto& step : c.steps) {
            auto& member = *members[step.who];
            if (step.kind == Leave) {
                member.call("room/user/delete.do", Json::object());
                ASSERT_TRUE(runUntil([&] { return !entryOf(*room, ids[step.who]); }));
            } else {
                rpc(member, step.kind == Up ? kHandUp : kHandDown);
            }
        }
        // The other student's message comes after every step was handled; the count push after the
        // leave has redrawn the badge by then.
        ASSERT_TRUE(chatAndWait(*room, *members[1], "sync " + std::to_string(n)));
        EXPECT_EQ(room->handsCount, c.count);
        EXPECT_EQ(badge.isHidden(), c.count < 1);
        EXPECT_EQ(badge.handLabel()->text(), std::to_string(c.count));
        if (c.count == 2) {
            // Without the notices of the log uploads the fixture's collector refuses.
            platform::ProgressHUD::hideAllHUDsForView(*window, false);
            room->view()->layoutIfNeeded();
            orvi::ViewSnapshot shot(*window, "teacher-hands-badge-two");
            EXPECT_TRUE(shot.showsContent(badge)) << "the hand and its count are drawn";
        }
        if (auto first = entryOf(*room, ids[0])) {
            EXPECT_EQ(first->isHansUp, c.firstRaised);
        }
        EXPECT_EQ(entryOf(*room, ids[1])->isHansUp, c.secondRaised);
        for (auto& m : members) m->call("room/user/delete.do", Json::object());
        ASSERT_TRUE(runUntil([&] { return !entryOf(*room, ids[1]); }));
    }

    // The badge follows a leaver's lowered hand only at the next count push.
    RoomMember c1(service->rooms(), kRoom, kStudent, "c1");
    ASSERT_TRUE(runUntil([&] { return entryOf(*room, "c1") != nullptr; }));
    room->handsCount = 0;
    rpc(c1, kHandUp);
    ASSERT_TRUE(runUntil([&] { return room->handsCount == 1; }));
    const User leaver = entryOf(*room, "c1")->user;
    room->onUserOut(leaver);
    EXPECT_EQ(room->handsCount, 0);
    EXPECT_EQ(badge.handLabel()->text(), "1");
    room->onUserNumChanged(Num{room->userNumCount});
    EXPECT_EQ(badge.handLabel()->text(), "0");
    EXPECT_TRUE(badge.isHidden());

    // A hand raised just before its owner leaves, both in one burst of pushes (a loaded machine
    // reads them together): the hand is counted before the leave takes it off again.
    RoomMember c2(service->rooms(), kRoom, kStudent, "c2");
    ASSERT_TRUE(runUntil([&] { return entryOf(*room, "c2") != nullptr; }));
    Rpc up;
    up.send_session_id = c2.sessionId();
    up.type = kHandUp;
    OrviRpcIOManager::sharedInstance()->onRpcReceive(up);
    room->onUserOut(entryOf(*room, "c2")->user);
    platform::RunLoop::main().drain();
    EXPECT_EQ(room->handsCount, 0);
    EXPECT_FALSE(entryOf(*room, "c2"));
    ASSERT_TRUE(leave(room));
}

// ---- Chat, stage errors, leaving announcements, failed look-ups ----------------------------------------

TEST_P(TeacherCallbacks, ChatRowsByTheirSender) {
    auto room = enter();
    RoomMember s2(service->rooms(), kRoom, kStudent, "s2");
    ASSERT_TRUE(runUntil([&] { return entryOf(*room, "s2") != nullptr; }));

    OrviSDKManager::getChatManager()->sendBroadcastChat("大家好");
    ASSERT_TRUE(runUntil([&] { return hasRow(*room, "大家好"); }));
    ASSERT_TRUE(chatAndWait(*room, s2, "老师好"));
    struct Expected {
        const char* text;
        int64_t type;
        std::string session;
    } expected[] = {{"大家好", OVChatModel::kOwn, orvi::currentSessionId()},
                    {"老师好", OVChatModel::kOther, s2.sessionId()}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text);
        auto row = std::ranges::find_if(rows(*room), [&](const auto& r) { return r.chat.message == e.text; });
        EXPECT_EQ(row->messageType, e.type);
        EXPECT_EQ(row->iconName, "avatar");
        ASSERT_TRUE(row->user);
        EXPECT_EQ(row->user->session_id, e.session);
        EXPECT_EQ(row->chat.send_session_id, e.session);
    }
    ASSERT_TRUE(leave(room));
}

TEST_P(TeacherCallbacks, StageErrorTextAndLeavingAnnouncement) {
    auto room = enterWithPlayingStudent();
    auto view = room->interactiveView();

    // The stage error shows the sender's text as it came.
    rpc(*student, kStageError, "学生推流失败 (s2)");
    ASSERT_TRUE(runUntil([&] { return !huds(*room).empty(); }));
    EXPECT_EQ(huds(*room).back(), "学生推流失败 (s2)");
    // A notice of any length is cut to 300 UTF-16 units before the HUD lays it out.
    rpc(*student, kStageError, std::string(90000, 'n'));
    ASSERT_TRUE(runUntil([&] { return huds(*room).size() == 2; }));
    EXPECT_EQ(huds(*room).back(), std::string(300, 'n'));

    // A leaving announcement takes the member's entry; its tile goes with the member-out push.
    auto list = openMemberList(*room);
    rpc(*student, kUserOut);
    ASSERT_TRUE(runUntil([&] { return !entryOf(*room, "s2"); }));
    EXPECT_TRUE(list->studentGroup().empty());
    EXPECT_TRUE(view->getStreamView("s2"));
    EXPECT_TRUE(playing(*studentStream));

    // A stream listed among the interactive streams goes at once, tile and play.
    room->interactiveStreams.push_back(statusOf(*studentStream));
    rpc(*student, kUserOut);
    ASSERT_TRUE(runUntil([&] { return !view->getStreamView("s2") && !playing(*studentStream); }));
    ASSERT_TRUE(leave(room));
}

TEST_P(TeacherCallbacks, FailedLookUpsAreRecordedAndChangeNothing) {
    auto room = enter();
    RoomMember s2(service->rooms(), kRoom, kStudent, "s2");
    ASSERT_TRUE(runUntil([&] { return entryOf(*room, "s2") != nullptr; }));
    // A session outside the room reaches the teacher directly; the room does not know it.
    RoomMember stranger(service->rooms(), kRoom, kStudent, "x9");
    stranger.call("room/user/delete.do", Json::object());
    for (int64_t type : {kHandUp, kUserOut}) {
        EXPECT_EQ(stranger
                      .call("session/rpc/unicast.do",
                            {{"to_session_id", orvi::currentSessionId()}, {"type", type}, {"message", ""}})
                      .value("errorcode", -1),
                  0);
    }
    ASSERT_TRUE(runUntil([&] { return recordsOf(1002).size() == 2; }));
    ASSERT_TRUE(chatAndWait(*room, s2, "sync"));
    EXPECT_EQ(room->handsCount, 0);
    EXPECT_TRUE(room->interactiveView()->handsView()->isHidden());
    EXPECT_TRUE(entryOf(*room, "s2"));
    EXPECT_GE(collector->attempts(), 1u) << "the log is uploaded";
    ASSERT_TRUE(leave(room));
}

// ---- Reconnection -------------------------------------------------------------------------------------

TEST_P(TeacherCallbacks, ReconnectionReplaysTheRoomAndAnnouncesTheOwnStreamAgain) {
    RoomMember watcher(service->rooms(), kRoom, kStudent, "w1");
    auto comesBack = std::make_unique<RoomMember>(service->rooms(), kRoom, kStudent, "w2");
    auto room = enterWithPlayingStudent();
    auto view = room->interactiveView();
    const auto own = room->selfTempStatus;
    const auto sessionOf = [&](const std::string& id) -> std::optional<std::string> {
        for (const auto& entry : room->userStatus)
            if (entry.userId() == id) return entry.user.session_id;
        return std::nullopt;
    };
    ASSERT_TRUE(runUntil([&] { return sessionOf("w2") == comesBack->sessionId(); }));

    // The student's tile was placed freely and its record stored, in the room and in the teacher's
    // store.
    const auto size = view->bounds().size;
    const auto place = orvi::test::freeTilePlace(
        V3_MediaManager::getStreamKey(studentStream->aid(), studentStream->vid()), size);
    const std::string record = orvi::layoutRecordJSON(place).dump();
    orvi::test::Outcome stored;
    OrviRpcIOManager::sharedInstance()->sendRpcUpdateVideoSnapShot(
        record, orvi::videoPosSnapshotName(place.ID), stored.receipt());
    ASSERT_TRUE(stored.wait());
    OVSnapShotModel kept;
    kept.message = record;
    kept.type = 4020;
    room->videoFrameArr = {kept};
    view->videoMove(place, true);
    const auto tile = view->getStreamView("s2");
    ASSERT_TRUE(runUntil([&] { return near(tile->frame(), {300, 120, 160, 90}); }));

    const auto ownAnnouncements = [&] {
        size_t n = 0;
        for (const auto& push : watcher.received(kCallbacksStatusAddPush)) {
            if (push.value("tag", "") != "stream") continue;
            const auto extend = Json::parse(push.value("status_extend", "{}"));
            const auto info = Json::parse(extend.value("stream_info", "{}"));
            if (info.value("vid", int64_t{0}) == own->stream_info.vid) ++n;
        }
        return n;
    };
    ASSERT_TRUE(runUntil([&] { return ownAnnouncements() == 1; }));
    const auto statusReads = service->http(0)->requestsTo("/orvi/api/course/select.do").size();
    const auto publishes = servers->requestCount(ml::kStartPublish);
    const auto marksBefore = marks();

    // The link goes: the offline indicator runs. Meanwhile the tile is moved elsewhere.
    service->killSignal(0);
    ASSERT_TRUE(runUntil([&] { return view->isOfflineTimerRunning(); }));
    EXPECT_TRUE(view->offlineActivity()->isAnimating());
    tile->setFrame({10, 10, 160, 90});
    // A member leaves and comes back with a new session: both pushes are missed.
    comesBack->call("room/user/delete.do", Json::object());
    comesBack = std::make_unique<RoomMember>(service->rooms(), kRoom, kStudent, "w2");

    // It comes back: the room login's reply is replayed and the own stream announced again.
    service->restartSignal(0);
    ASSERT_TRUE(runUntil([&] { return ownAnnouncements() == 2; }));
    EXPECT_FALSE(view->isOfflineTimerRunning());
    EXPECT_FALSE(view->offlineActivity()->isAnimating());
    EXPECT_TRUE(runUntil([&] {
        return near(tile->frame(), {300, 120, 160, 90});
    })) << "the stored place is taken again";
    EXPECT_EQ(view->getStreamView("s2"), tile);
    EXPECT_TRUE(playing(*studentStream));
    EXPECT_EQ(view->getStreamView("42")->stream(), own) << "the own tile stays";
    EXPECT_EQ(sessionOf("w2"), comesBack->sessionId()) << "the member list names the new session";

    auto after = marks();
    after.erase(after.begin(), after.begin() + marksBefore.size());
    // The replay writes no trace of its own; its effect is the stored place taken again above.
    EXPECT_EQ(after, (std::vector<std::string>{"newSynPlayStreams"}));
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(servers->requestCount(ml::kStartPublish), publishes) << "announced, not published again";
    EXPECT_EQ(service->http(0)->requestsTo("/orvi/api/course/select.do").size(), statusReads)
        << "the room status is not read again";
    ASSERT_TRUE(leave(room));
}

// A reconnection that completes while the teacher leaves replays nothing and announces nothing.
TEST_P(TeacherCallbacks, AReconnectionDuringTheLeaveChangesNothing) {
    auto room = enter();
    const auto marksBefore = marks().size();
    bool done = false;
    room->logoutRoom([&] { done = true; });
    room->onSelfConnect(Room{});
    ASSERT_TRUE(runUntil([&] { return done; }));
    auto after = marks();
    after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(marksBefore));
    EXPECT_EQ(std::ranges::count(after, std::string("newSynPlayStreams")), 0) << "no replay while leaving";
}

// A room logout that never answers: the leave ends at its one deadline, not a bound per step, and records the
// logout's silence.
TEST_P(TeacherCallbacks, ALeaveWhoseLogoutNeverAnswersEndsAtItsOneDeadline) {
    auto room = enterWithPlayingStudent();
    const auto logoutErrors = recordsOf(1004).size();
    Reply silent = Reply::json({{"errorcode", 0}});
    silent.delaySeconds = 60;  // cut short when the service stops
    service->http(0)->on("*", "/room/user/delete.do", silent);
    {
        orvi::loopback::VirtualClockScope clock;
        bool done = false;
        room->logoutRoom([&] { done = true; });
        runUntil([] { return false; }, 0.3);
        EXPECT_FALSE(done);
        clock.advance(orvi::RoomTimings::current().leaveStepBoundSeconds);
        EXPECT_TRUE(runUntil([&] { return done; })) << "a step waited a bound of its own";
    }
    const auto errors = recordsOf(1004);
    ASSERT_EQ(errors.size(), logoutErrors + 1) << "the logout's silence is recorded";
    EXPECT_NE(errors.back().find("room logout timed out"), std::string::npos) << errors.back();
}

// Stops of played streams that the media server never answers: the leave ends without the clock moving at all
// (each stop used to hold the main thread for the whole reply wait, one after another; on the still clock,
// for good).
TEST_P(TeacherCallbacks, ALeaveWhosePlayStopsNeverAnswerEndsWithoutWaitingForThem) {
    RoomMember third(service->rooms(), kRoom, kStudent, "s3");
    StreamPublisher thirdStream(third, *servers, kRoom, kStudent, "s3");
    ASSERT_TRUE(thirdStream.publish());
    auto room = enterWithPlayingStudent();
    ASSERT_TRUE(
        runUntil([&] { return room->interactiveView()->getStreamView("s3") && playing(thirdStream); }));
    const auto stops = servers->requestCount(ml::kStopPlay);
    servers->setScript(ml::kStopPlay, {.silent = true});
    {
        orvi::loopback::VirtualClockScope clock;
        bool done = false;
        room->logoutRoom([&] { done = true; });
        EXPECT_TRUE(runUntil([&] { return done; })) << "a stop waited for its reply";
    }
    EXPECT_TRUE(runUntil([&] { return servers->requestCount(ml::kStopPlay) == stops + 2; }))
        << "both plays were stopped";
}

// ---- Phone calls --------------------------------------------------------------------------------------

TEST_P(TeacherCallbacks, PhoneCallStopsTheMediaAndItsEndRestoresIt) {
    struct Case {
        const char* name;
        bool stopRefused;
    } cases[] = {{"stop accepted", false}, {"stop refused", true}};
    auto room = enterWithPlayingStudent();
    auto view = room->interactiveView();
    auto facade = OrviMediaManager::sharedInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(runUntil(
            [&] { return view->getStreamView("s2") && playing(*studentStream) && facade->isPublish(); }));
        const auto own = room->selfTempStatus;
        ASSERT_TRUE(view->getStreamView("42"));
        if (c.stopRefused)
            service->http(0)->on("POST", "/room/status/delete.do",
                                 Reply::json({{"errorcode", 1}, {"errormsg", "refused"}}));
        const auto failedStops = recordsOf(1012).size();

        platform::CallCenter::simulateCallEvent({"call-1", platform::kCallStateIncoming});
        ASSERT_TRUE(runUntil([&] {
            return !playing(*studentStream) && !facade->isPublish() && !view->getStreamView("42") &&
                   !view->getStreamView("s2");
        }));
        // The plays stop before the own publication.
        const auto requests = servers->requests();
        const auto last = [&](uint8_t type) {
            return std::ranges::find_if(requests.rbegin(), requests.rend(),
                                        [&](const auto& r) { return r.type == type; });
        };
        ASSERT_NE(last(ml::kStopPlay), requests.rend());
        ASSERT_NE(last(ml::kStopPublish), requests.rend());
        EXPECT_GT(last(ml::kStopPlay) - last(ml::kStopPublish), 0) << "stop-play arrives first";
        if (c.stopRefused) {
            ASSERT_TRUE(runUntil([&] { return recordsOf(1012).size() == failedStops + 1; }));
        }
        EXPECT_EQ(recordsOf(1012).size(), failedStops + (c.stopRefused ? 1 : 0));
        const auto afterStart = marks();
        EXPECT_EQ(afterStart.back(), "callStart");

        // The call ends: the streams play again and the own stream is published anew.
        platform::CallCenter::simulateCallEvent({"call-1", platform::kCallStateDisconnected});
        ASSERT_TRUE(runUntil([&] {
            return playing(*studentStream) && room->selfTempStatus != own && view->getStreamView("42") &&
                   view->getStreamView("s2");
        }));
        auto after = marks();
        after.erase(after.begin(), after.begin() + afterStart.size());
        ASSERT_GE(after.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 3),
                  (std::vector<std::string>{"callEnd", "newSynPlayStreams", "publish"}));
    }
    ASSERT_TRUE(leave(room));
}

}  // namespace
