// The student's, the assistant's and the listener's reconnection, end to end on the loopback
// services with the signalling side killed and restarted on the virtual clock: the offline
// indicator and its notice, what a driven teacher changed meanwhile replayed, the bans read again,
// the stage restored from the stored stage snapshots, and a take-down that a later invitation
// overrode staying ignored.
#include "foundation/tools/ModelMapping.h"
#include "live/tests/FollowerReplayTestSupport.h"
#include "live/tools/OVClockView.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "media/OrviMediaManager.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"
#include "ui/popups/OVPopHUDView.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using orvi::test::FollowerReplayTest;
using orvi::test::FollowerRole;
using orvi::test::kFollowerOwnId;
using orvi::test::pageRecord;
using orvi::test::RoomMember;
using orvi::test::runUntil;
using platform::Json;

constexpr int64_t kReconnectClockTag = 2100;
constexpr const char* kTakenDown = "你已被下台";
constexpr const char* kMuted = "你已被静音";
constexpr const char* kRoomChatBan = "系统消息:课堂已开启全体禁言";
constexpr const char* kOwnChatBan = "系统消息:你已被禁言!";
constexpr const char* kOwnChatBanLifted = "系统消息:你已被取消禁言!";
constexpr uint8_t kReconnectUserChanged = 100;

class FollowerReconnection : public FollowerReplayTest {
protected:
    static bool noticeShown(FollowerInteractiveViewController& room) {
        auto hud = room.interactiveView()->popHud();
        return hud && hud->isShowing();
    }
    void invite(RoomMember& teacher) {
        store(teacher, startSpeak(), {{"user_id", kFollowerOwnId}});
        teacher.call("room/rpc/broadcast.do", {{"type", 1005}, {"message", ownSessionId()}});
    }
    // A take-down stored without a stream key, as a teacher that knows no stream sends it.
    void takeDown(RoomMember& teacher, bool live) {
        store(teacher, "stopSpeak_(null)", {{"user_id", kFollowerOwnId}, {"stream_id", ""}});
        if (live) teacher.call("room/rpc/broadcast.do", {{"type", 1006}, {"message", ownSessionId()}});
    }
    static std::string startSpeak() { return std::string("startSpeak_") + kFollowerOwnId; }
    static std::vector<std::string> systemRows(FollowerInteractiveViewController& room) {
        std::vector<std::string> rows;
        for (const auto& row : room.interactiveView()->chatView()->dataSource())
            if (row.messageType == OVChatModel::kSystem) rows.push_back(row.chat.message);
        return rows;
    }
    // The stage and replay steps traced since the reconnection.
    static std::vector<std::string> stepsAfter(FollowerInteractiveViewController& room, std::size_t before) {
        auto all = steps(room);
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()};
    }
    // The last privilege of the own record a member saw.
    Json ownPrivilegeSeenBy(const RoomMember& member) const {
        Json privilege;
        for (const auto& push : member.received(kReconnectUserChanged))
            if (push.value("session_id", "") == ownSessionId())
                privilege = Json::parse(push["user_extend"].get<std::string>()).value("privilege", Json());
        return privilege;
    }

    void resynchronises(FollowerRole role);
};

INSTANTIATE_TEST_SUITE_P(Tcp, FollowerReconnection, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

// While the link is down the teacher turns a page, starts a count-down, and invites then takes
// down this member; the room's bans changed too.
void FollowerReconnection::resynchronises(FollowerRole role) {
    const bool stage = role != FollowerRole::Listener;
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    store(teacher, "docpage_d1", pageRecord("d1", 1, 1));
    auto room = present(role);
    auto main = room->interactiveView();
    ASSERT_TRUE(main->searchFileView("d1"));
    // A window that no stored record names any more.
    main->addFile(orvi::modelWithJSONText<OVHtmlPptModel>(pageRecord("x9", 1, 1).dump()).value());
    ASSERT_TRUE(main->searchFileView("x9"));
    answerRoomStatus({{"courseproperty", Json::array({Json{{"room_speak", 1}, {"room_mute", 0}}})},
                      {"userproperty", Json::array({Json{{"person_speak", 1}}})}});
    const std::size_t stepsBefore = steps(*room).size();
    const auto statusRequests = api->requestsTo(orvi::test::kRoomStatusPath).size();
    orvi::test::HudLog huds;

    clock.emplace();
    dropLink(*room);
    store(teacher, "docpage_d1", pageRecord("d1", 1, 5));
    const auto now = static_cast<int64_t>(platform::Clock::shared().wallMs() / 1000);
    store(teacher, "timeCount", {{"currentTime", now}, {"time", 60}});
    invite(teacher);
    takeDown(teacher, true);

    // The notice only once the outage passed the sixth tick.
    clock->advance(5.5);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(noticeShown(*room));
    clock->advance(0.5);
    platform::RunLoop::main().drain();
    EXPECT_TRUE(noticeShown(*room));

    restoreLink(*room);
    EXPECT_FALSE(noticeShown(*room));
    EXPECT_FALSE(main->isOfflineTimerRunning());
    clock->advance(1.0);  // a window closes a second after it was found stale
    platform::RunLoop::main().drain();
    // The page turned meanwhile, the count-down with the time left, the stale window gone, the
    // drawings reloaded.
    EXPECT_EQ(main->searchFileView("d1")->pageView()->text(), "5/12");
    auto countDown = BusinessLogic::taggedSubview<OVClockView>(*main, kReconnectClockTag);
    ASSERT_TRUE(countDown);
    EXPECT_GT(countDown->allSec(), 0);
    EXPECT_LE(countDown->allSec(), 54);
    EXPECT_FALSE(main->searchFileView("x9"));
    ASSERT_TRUE(runUntil([&] {
        const auto scripts = scripted(main->searchFileView("d1")->webView())->evaluatedScripts();
        return std::count(scripts.begin(), scripts.end(), "orviLoadSnap()") == 1;
    }));

    if (!stage) {
        runUntil([] { return false; }, 0.3);
        EXPECT_EQ(stepsAfter(*room, stepsBefore), std::vector<std::string>{"synPlayStreams"});
        EXPECT_EQ(api->requestsTo(orvi::test::kRoomStatusPath).size(), statusRequests) << "no bans read";
        EXPECT_EQ(servers->requestCount(orvi::test::kFollowerPublishRequest), 0u);
        EXPECT_FALSE(room->allBan || room->oneBan);
        ASSERT_TRUE(leaveRoom(room));
        return;
    }
    // Bans read again; then both stage snapshots name this member: on stage, then off it.
    ASSERT_TRUE(runUntil([&] {
        huds.poll(*room->view());
        return std::find(huds.texts.begin(), huds.texts.end(), kTakenDown) != huds.texts.end();
    }));
    EXPECT_EQ(api->requestsTo(orvi::test::kRoomStatusPath).size(), statusRequests + 1);
    EXPECT_TRUE(room->allBan);
    // The own ban read again shows its row. The take-down then rewrites the own record, which in
    // this room carries no chat ban (only the scripted status does), so its change lifts the ban.
    const std::vector<std::string> rows{kRoomChatBan, kOwnChatBan, kOwnChatBanLifted};
    EXPECT_TRUE(runUntil([&] { return systemRows(*room) == rows; }))
        << ::testing::PrintToString(systemRows(*room));
    EXPECT_FALSE(room->oneBan);
    std::vector<std::string> expected;
    if (role == FollowerRole::Student) expected.push_back("synSnapShot:");
    expected.insert(expected.end(), {"synPlayStreams", "publish", "stopPublish"});
    ASSERT_TRUE(runUntil([&] { return stepsAfter(*room, stepsBefore).size() >= expected.size(); }));
    auto traced = stepsAfter(*room, stepsBefore);
    traced.resize(expected.size());
    EXPECT_EQ(traced, expected);
    EXPECT_TRUE(runUntil([&] { return servers->requestCount(orvi::test::kFollowerPublishRequest) == 1; }));
    // Taken down while its publication was under way: nothing stays published.
    EXPECT_TRUE(
        runUntil([&] { return !OrviMediaManager::sharedInstance()->isPublish() && !room->selfTempStatus; }));
    EXPECT_FALSE(room->isUP);
    ASSERT_TRUE(leaveRoom(room));
}

TEST_P(FollowerReconnection, StudentResynchronisesAfterTheLinkCameBack) {
    resynchronises(FollowerRole::Student);
}

TEST_P(FollowerReconnection, AssistantResynchronisesAfterTheLinkCameBack) {
    resynchronises(FollowerRole::Assistant);
}

TEST_P(FollowerReconnection, ListenerOnlyReplaysAfterTheLinkCameBack) {
    resynchronises(FollowerRole::Listener);
}

// While the link is down every member's leave push is missed: a student who came back with a new
// session is listed with it, and one who left for good is no longer listed.
TEST_P(FollowerReconnection, MemberListNamesTheRoomsSessionsAfterTheLinkCameBack) {
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    auto comesBack = std::make_unique<RoomMember>(service->rooms(), kRoom, 2, "sA");
    auto leaves = std::make_unique<RoomMember>(service->rooms(), kRoom, 2, "sB");
    auto room = present(FollowerRole::Assistant);
    const auto sessionOf = [&](const std::string& id) -> std::optional<std::string> {
        for (const auto& entry : room->userStatus)
            if (entry.userId() == id) return entry.user.session_id;
        return std::nullopt;
    };
    ASSERT_TRUE(runUntil([&] { return sessionOf("sA") && sessionOf("sB"); }));
    EXPECT_EQ(sessionOf("sA"), comesBack->sessionId());

    clock.emplace();
    dropLink(*room);
    comesBack->call("room/user/delete.do", Json::object());
    leaves->call("room/user/delete.do", Json::object());
    const auto oldSession = comesBack->sessionId();
    comesBack = std::make_unique<RoomMember>(service->rooms(), kRoom, 2, "sA");
    ASSERT_NE(comesBack->sessionId(), oldSession);
    restoreLink(*room);

    EXPECT_EQ(sessionOf("sA"), comesBack->sessionId());
    EXPECT_EQ(sessionOf("sB"), std::nullopt);
    EXPECT_EQ(sessionOf("t1"), teacher.sessionId());
    EXPECT_EQ(std::ranges::count_if(room->userStatus, [](const auto& e) { return e.userId() == "sA"; }), 1);
    ASSERT_TRUE(leaveRoom(room));
}

// Invited, taken down (the take-down stored under a name the publisher never deletes), invited
// again: a reconnection keeps the member on stage and announces its stream again, muted under a
// room-wide mute, which turns its microphone off with the mute notice. A take-down stored after that
// invitation still takes it down.
TEST_P(FollowerReconnection, OnlyATakeDownNewerThanTheLastInvitationTakesTheMemberDown) {
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    auto room = present(FollowerRole::Student);
    orvi::test::HudLog huds;
    invite(teacher);
    ASSERT_TRUE(runUntil([&] { return room->selfTempStatus != nullptr; }));
    takeDown(teacher, true);
    ASSERT_TRUE(runUntil([&] { return !room->isUP && !room->selfTempStatus; }));
    invite(teacher);
    ASSERT_TRUE(runUntil([&] { return room->selfTempStatus != nullptr && room->isUP; }));
    ASSERT_TRUE(runUntil([&] {
        auto stored = service->rooms().snapshots(kRoom);
        return stored && !stored->contains(startSpeak()) && stored->contains("stopSpeak_(null)");
    })) << "only the stale take-down stays stored";
    huds.poll(*room->view());
    const auto hudsBefore = huds.texts.size();
    answerRoomStatus({{"courseproperty", Json::array({Json{{"room_speak", 0}, {"room_mute", 1}}})}});

    clock.emplace();
    dropLink(*room);
    restoreLink(*room);
    ASSERT_TRUE(runUntil([&] {
        auto privilege = ownPrivilegeSeenBy(teacher);
        return privilege.is_object() && privilege.value("person_mute", -1) == 1;
    })) << "the stream announced again, muted under the room-wide mute";
    // Its own record comes back muted: the microphone goes off with its notice, and no take-down.
    EXPECT_TRUE(runUntil([&] {
        huds.poll(*room->view());
        return huds.texts.size() > hudsBefore;
    }));
    EXPECT_EQ(std::vector<std::string>(huds.texts.begin() + static_cast<std::ptrdiff_t>(hudsBefore),
                                       huds.texts.end()),
              std::vector<std::string>{kMuted});
    EXPECT_TRUE(room->isUP);
    EXPECT_TRUE(OrviMediaManager::sharedInstance()->isPublish());
    EXPECT_EQ(servers->requestCount(orvi::test::kFollowerPublishRequest), 2u) << "not published a third time";

    dropLink(*room);
    takeDown(teacher, false);
    restoreLink(*room);
    ASSERT_TRUE(runUntil([&] {
        huds.poll(*room->view());
        return !huds.texts.empty() && huds.texts.back() == kTakenDown;
    }));
    EXPECT_TRUE(
        runUntil([&] { return !OrviMediaManager::sharedInstance()->isPublish() && !room->selfTempStatus; }));
    EXPECT_FALSE(room->isUP);
    ASSERT_TRUE(leaveRoom(room));
}

}  // namespace
