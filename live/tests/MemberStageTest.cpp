// Trust between members on the stage (D3): which members' streams a room plays, and the roles the
// room record vouches for. Members driven by the loopback service play the attacker with a
// modified client: it declares itself a teacher, writes the teacher's user id into its own stream
// status, and stores stage records of its own.
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/room/RoomRoster.h"
#include "live/tests/LiveRoomFixture.h"
#include "media/MediaLinkDatagram.h"
#include "media/OrviMediaManager.h"
#include "platform/core/Log.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "testing/loopback/StreamPublisher.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>

namespace member_stage {

namespace ml = orvi::medialink;
using orvi::test::Counted;
using orvi::test::RoomMember;
using orvi::test::runUntil;
using orvi::test::StreamPublisher;
using platform::Json;

constexpr int kTeacher = 1, kStudent = 2;

class MemberStage : public orvi::test::LiveRoomTest {
protected:
    void SetUp() override {
        LiveRoomTest::SetUp();
        auto session = orvi::test::roomTestSession();
        session.user->phoneNum = "13900000042";
        ASSERT_TRUE(session.saveRoot());
        // The room record's roles as the service keeps them: "t1" teaches.
        service->rooms().setRoomRoles(kRoom, {{"t1", kTeacher}});
    }
    void TearDown() override {
        OrviRpcIOManager::setRoomRoles({});
        LiveRoomTest::TearDown();
    }

    std::shared_ptr<Counted<StudentInteractiveViewController>> enter(
        RoomControllerStart s = roleStart(kStudent)) {
        auto room = std::make_shared<Counted<StudentInteractiveViewController>>(s);
        screen->presentViewController(room, false);
        EXPECT_TRUE(runUntil([&] { return room->logins > 0; }));
        room->view()->layoutIfNeeded();
        return room;
    }
    bool leave(const std::shared_ptr<InteractiveViewController>& room) {
        bool done = false;
        room->logoutRoom([&] { done = true; });
        return runUntil([&] { return done; });
    }
    // A driven member publishing a real stream, whose status names `userId` and `role`.
    std::unique_ptr<StreamPublisher> publish(RoomMember& member, int role, const std::string& userId,
                                             int32_t content = StreamPublisher::kCameraContent) {
        auto stream = std::make_unique<StreamPublisher>(member, *servers, kRoom, role, userId);
        EXPECT_TRUE(stream->publish(content));
        return stream;
    }
    static void invite(RoomMember& by, const std::string& userId) {
        by.call("room/rpc/broadcast.do", {{"type", 1040},
                                          {"message", Json{{"user_id", userId}}.dump()},
                                          {"snapshot", "startSpeak_" + userId}});
    }
    std::vector<int64_t> playedVideoIds() const {
        std::vector<int64_t> ids;
        for (const auto& r : servers->requests())
            if (r.type == ml::kStartPlay) ids.push_back(r.json.value("r_v_sid", int64_t{-1}));
        std::ranges::sort(ids);
        return ids;
    }
    static bool known(const StreamPublisher& stream) {
        for (const auto& s : OrviMediaManager::sharedInstance()->getStreamArr())
            if (s->stream_info.vid == stream.vid()) return true;
        return false;
    }
    static void settle() {
        runUntil([] { return false; }, 0.5);
    }
};

INSTANTIATE_TEST_SUITE_P(Tcp, MemberStage, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

// A member never invited announces streams that claim the teacher's id and role: nothing plays, one
// log line each names its session. The teacher's invitation plays a stream announced before it
// came; the teacher's own camera plays; once maxInteractive members' streams play, a later invited
// one waits.
TEST_P(MemberStage, OnlyStreamsOfTheStageTheTeacherGavePlay) {
    RoomMember t1(service->rooms(), kRoom, kTeacher, "t1"), evil(service->rooms(), kRoom, kTeacher, "evil"),
        s2(service->rooms(), kRoom, kStudent, "s2"), s3(service->rooms(), kRoom, kStudent, "s3");
    auto room = enter();
    room->maxInteractive = 1;

    platform::ScopedLogCapture logs;
    auto fakeCamera = publish(evil, kTeacher, "t1");
    auto fakeShared = publish(evil, kTeacher, "t1", 3);
    auto early = publish(s2, kStudent, "s2");
    ASSERT_TRUE(runUntil([&] { return known(*fakeCamera) && known(*fakeShared) && known(*early); }));
    settle();
    EXPECT_TRUE(playedVideoIds().empty());
    int refusals = 0;
    for (const auto& line : logs.sink().lines())
        if (line.text.find("not played") != std::string::npos &&
            line.text.find(evil.sessionId()) != std::string::npos)
            ++refusals;
    EXPECT_EQ(refusals, 2);

    invite(t1, "s2");
    auto teacher = publish(t1, kTeacher, "t1");
    ASSERT_TRUE(runUntil([&] { return playedVideoIds().size() == 2; }));
    std::vector<int64_t> expected{early->vid(), teacher->vid()};
    std::ranges::sort(expected);
    EXPECT_EQ(playedVideoIds(), expected);

    invite(t1, "s3");
    auto beyond = publish(s3, kStudent, "s3");
    ASSERT_TRUE(runUntil([&] { return known(*beyond); }));
    settle();
    EXPECT_EQ(playedVideoIds(), expected) << "one member's stream plays already";
    EXPECT_TRUE(room->interactiveView()->getStreamView("s2"));
    EXPECT_FALSE(room->interactiveView()->getStreamView("evil"));
    ASSERT_TRUE(leave(room));
}

// A member who joins later plays the streams announced before it came (it cannot learn how they got
// on stage: the publisher deletes its "startSpeak_" record once it publishes); a stream announced
// after its login needs an invitation, and a stage record a student stored for itself is none.
TEST_P(MemberStage, ALateJoinerPlaysWhatWasAnnouncedAndLaterOnlyTheTeachersStage) {
    RoomMember t1(service->rooms(), kRoom, kTeacher, "t1"), evil(service->rooms(), kRoom, kTeacher, "evil"),
        s2(service->rooms(), kRoom, kStudent, "s2"), s3(service->rooms(), kRoom, kStudent, "s3");
    invite(t1, "s3");
    invite(evil, "evil");
    auto before = publish(s2, kStudent, "s2");
    auto teacher = publish(t1, kTeacher, "t1");
    auto room = enter();
    ASSERT_TRUE(runUntil([&] { return playedVideoIds().size() >= 2; }));
    auto planted = publish(evil, kStudent, "evil");
    auto invited = publish(s3, kStudent, "s3");
    ASSERT_TRUE(runUntil([&] { return playedVideoIds().size() >= 3; }));
    ASSERT_TRUE(runUntil([&] { return known(*planted); }));
    settle();
    std::vector<int64_t> expected{before->vid(), teacher->vid(), invited->vid()};
    std::ranges::sort(expected);
    EXPECT_EQ(playedVideoIds(), expected);
    ASSERT_TRUE(leave(room));
}

// The room record's roles reach the SDK for as long as the room is open: the own number names the
// teacher, the creator's number an assistant, and a member they do not name commands nothing
// whatever it declares.
TEST_P(MemberStage, TheRoomRecordsRolesJudgeSendersWhileTheRoomIsOpen) {
    auto start = roleStart(kStudent);
    start.roomModel.speaker_user_num = "13900000042";
    start.roomModel.course_create_user_id = 7;
    start.roomModel.course_create_user_num = "13900000007";
    start.roomModel.assistant_users = Json::array({"13900000007"});
    auto room = enter(start);
    OrviUser stranger;
    stranger.user_id = "evil";
    stranger.role = kTeacher;
    OrviUser creator;
    creator.user_id = "7";
    creator.role = kStudent;
    EXPECT_EQ(OrviRpcIOManager::commandingRole(stranger), kStudent);
    EXPECT_EQ(OrviRpcIOManager::commandingRole(creator), 3);
    ASSERT_TRUE(leave(room));
    EXPECT_EQ(OrviRpcIOManager::commandingRole(stranger), kTeacher) << "the roster ends with the room";
}

// A role an app URL declares vouches for nothing by itself (D3): where the service assigns roles in
// every room, a member that declares a teacher without a token that grants it is a student there,
// and its room mute, stage invitation and removal command nobody; the teacher the service vouched
// for does.
TEST_P(MemberStage, ADeclaredTeacherTheServiceDidNotVouchForCommandsNobody) {
    service->rooms().setRoomRoles(kRoom, {});
    service->rooms().assignRolesInEveryRoom(true);
    service->rooms().vouchRole(kRoom, "t1", kTeacher);
    RoomMember declared(service->rooms(), kRoom, kTeacher, "url-teacher"),
        t1(service->rooms(), kRoom, kTeacher, "t1");
    auto room = enter();
    platform::ScopedLogCapture logs;
    const auto mute = [](RoomMember& by) {
        by.call("room/rpc/broadcast.do", {{"type", 4029}, {"message", R"({"room_mute":1})"}});
    };
    mute(declared);
    declared.call("room/rpc/broadcast.do", {{"type", 1005}, {"message", ownSessionId()}});
    declared.call("room/rpc/unicast.do",
                  {{"type", 1015}, {"message", ""}, {"to_session_id", ownSessionId()}});
    settle();
    EXPECT_FALSE(room->audioAllBan);
    EXPECT_FALSE(OrviMediaManager::sharedInstance()->isPublish());
    EXPECT_TRUE(OrviSDKManager::getUserManager()->isLogin()) << "not removed";
    for (int type : {4029, 1005, 1015})
        EXPECT_TRUE(logs.contains(fmt::format(R"(RPC {} from "url-teacher" (session {}, role 2) refused)",
                                              type, declared.sessionId())))
            << type;
    mute(t1);
    EXPECT_TRUE(runUntil([&] { return room->audioAllBan; }));
    ASSERT_TRUE(leave(room));
}

// What the room record can vouch for: ids it gives, and numbers that map to an id (the own number,
// the creator's). A record that leaves any commanding member unknown vouches for nobody.
TEST(RoomRoster, RecordsNumbersMapToIdsOrTheRosterStaysEmpty) {
    using Roster = std::map<std::string, int32_t>;
    const orvi::RosterSelf self{"42", "139-own", 0};
    const auto record = [](const char* speaker, Json assistants, const char* speakerId = nullptr) {
        OVRoomModel r;
        if (speaker) r.speaker_user_num = speaker;
        if (speakerId) r.course_chapter_speaker_user_id = speakerId;
        r.assistant_users = std::move(assistants);
        r.course_create_user_id = 7;
        r.course_create_user_num = "139-creator";
        return r;
    };
    const struct {
        const char* name;
        OVRoomModel room;
        orvi::RosterSelf self;
        Roster expected;
    } cases[] = {
        {"the own number teaches", record("139-own", Json::array()), self, {{"42", 1}, {"7", 6}}},
        {"the creator teaches, the own member assists",
         record("139-creator", Json::array({"139-own"})),
         self,
         {{"7", 1}, {"42", 3}}},
        {"a teacher by id, its assistant a number",
         record(nullptr, Json::array({"139-creator"}), "9"),
         self,
         {{"9", 1}, {"7", 3}}},
        {"an assistant nobody can map", record("139-own", Json::array({"139-other"})), self, {}},
        {"no list of assistants", record("139-own", Json()), self, {}},
        {"a teacher nobody can map", record("139-other", Json::array()), self, {}},
        {"no teacher", record(nullptr, Json::array()), self, {}},
        {"an app-URL member has no number", record("139-own", Json::array()), {"42", "", 0}, {}},
        {"the role look-up names the own member",
         record("139-creator", Json::array()),
         {"42", "139-own", 3},
         {{"7", 1}, {"42", 3}}},
    };
    for (const auto& c : cases) EXPECT_EQ(orvi::roomRoster(c.room, c.self), c.expected) << c.name;
}

}  // namespace member_stage
