// The student's and the assistant's stage, end to end on the loopback services: invitations and
// take-downs from a driven teacher (and what the room refuses), the publication with its retries
// against a refusing media service on the virtual clock, what a publication and leaving the stage
// change in the room, and the settings panel's video switch.
#include "live/roles/AssitantInteractiveViewController.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/room/OVLiveSetting.h"
#include "live/tests/LiveRoomFixture.h"
#include "live/tests/RoleRoomSupport.h"
#include "media/OrviMediaManager.h"
#include "media/V3_MediaManager.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Switch.h"
#include "testing/Fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace {

using orvi::loopback::MediaService;
using orvi::test::recordsOf;
using orvi::test::RoomMember;
using orvi::test::runUntil;
using platform::Json;
using Role = FollowerInteractiveViewController::FollowerRole;

constexpr uint8_t kUserChangedPush = 100;
constexpr uint8_t kPublishRequest = 0x50;
constexpr uint8_t kStopPublishRequest = 0x52;
constexpr const char* kOwnId = "42";  // the signed-in user of the room tests
constexpr const char* kOnStage = "你已被上台";
constexpr const char* kOffStage = "你已被下台";
constexpr const char* kGaveUp = "尝试3次发布失败，请检查本地网络是否正常";
constexpr const char* kTeacherArrived = "主讲老师进入了课堂~";

// The HUDs of the stage, without the teacher's arrival notice.
struct HudLog : orvi::test::HudLog {
    HudLog() { ignored = {kTeacherArrived}; }
};

using orvi::test::Counted;

class FollowerStage : public orvi::test::LiveRoomTest {
protected:
    void SetUp() override {
        LiveRoomTest::SetUp();
        ASSERT_TRUE(orvi::test::roomTestSession().saveRoot());
    }

    template <class Controller>
    std::shared_ptr<FollowerInteractiveViewController> present(int64_t role) {
        RoomControllerStart s;
        s.role = role;
        s.roomModel.room_id = kRoom;
        s.roomModel.room_name = "Physics";
        auto room = std::make_shared<Counted<Controller>>(s);
        screen->presentViewController(room, false);
        EXPECT_TRUE(runUntil([&] { return room->logins > 0; }));
        room->view()->layoutIfNeeded();
        return room;
    }
    std::shared_ptr<FollowerInteractiveViewController> enter(Role role) {
        switch (role) {
            case Role::Student:
                return present<StudentInteractiveViewController>(2);
            case Role::Assistant:
                return present<AssitantInteractiveViewController>(3);
            case Role::Listener:
                break;
        }
        return present<ListenerInteractiveViewController>(4);
    }

    // As a teacher invites a member (the stage snapshot, then 1005) or takes it down (1041 with the
    // stream key, then 1006); `target` is the session the on-stage RPC names.
    void invite(RoomMember& by, std::optional<std::string> target = std::nullopt) {
        by.call("room/rpc/broadcast.do",
                {{"type", 1040}, {"message", Json{{"user_id", kOwnId}}.dump()}, {"snapshot", startSpeak()}});
        by.call("room/rpc/broadcast.do", {{"type", 1005}, {"message", target.value_or(ownSessionId())}});
    }
    void takeDown(RoomMember& by, const std::string& streamKey) {
        by.call("room/rpc/broadcast.do",
                {{"type", 1041},
                 {"message", Json{{"user_id", kOwnId}, {"stream_id", streamKey}}.dump()},
                 {"snapshot", "stopSpeak_" + streamKey}});
        by.call("room/rpc/broadcast.do", {{"type", 1006}, {"message", ownSessionId()}});
    }
    static std::string startSpeak() { return std::string("startSpeak_") + kOwnId; }
    bool hasSnapshot(const std::string& name) const {
        auto stored = service->rooms().snapshots(kRoom);
        return stored && stored->contains(name);
    }
    static std::string keyOf(const OrviStatus& status) {
        return V3_MediaManager::getStreamKey(status.stream_info.aid, status.stream_info.vid);
    }
    // The privilege of the own record in the last user-changed push a member received.
    Json ownPrivilegeSeenBy(const RoomMember& member) const {
        Json privilege;
        for (const auto& push : member.received(kUserChangedPush))
            if (push.value("session_id", "") == ownSessionId())
                privilege = Json::parse(push["user_extend"].get<std::string>()).value("privilege", Json());
        return privilege;
    }
    // Waits until a member saw the own record with that privilege flag.
    bool waitForOwnPrivilege(const RoomMember& member, const char* flag, int value) const {
        return runUntil([&] {
            auto privilege = ownPrivilegeSeenBy(member);
            return privilege.is_object() && privilege.value(flag, -1) == value;
        });
    }
    // The messages of the RPCs of one type a member received.
    static std::vector<std::string> rpcs(const RoomMember& member, int64_t type) {
        std::vector<std::string> out;
        for (const auto& rpc : member.received(orvi::test::kRpcPush))
            if (rpc.value("type", int64_t{0}) == type) out.push_back(rpc.value("message", ""));
        return out;
    }
    static std::shared_ptr<OVLiveSetting> settingsPanel() {
        return platform::Window::keyWindow()->viewWithTag<OVLiveSetting>(OVLiveSetting::kWindowTag);
    }
    bool leave(const std::shared_ptr<FollowerInteractiveViewController>& room) {
        bool done = false;
        room->logoutRoom([&] { done = true; });
        return runUntil([&] { return done; });
    }

    // Invited by a teacher, on stage, then off it again: what each step changes in the room.
    void goesOnStageAndLeavesIt(Role role, bool roomWideMute);
    // Five refused publishes, the gave-up state and the way out of it.
    void retriesFourTimesThenGivesUp(Role role);
};

INSTANTIATE_TEST_SUITE_P(Tcp, FollowerStage, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

void FollowerStage::goesOnStageAndLeavesIt(Role role, bool roomWideMute) {
    auto room = enter(role);
    auto view = room->interactiveView();
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    room->audioAllBan = roomWideMute;
    room->showSetting();
    ASSERT_TRUE(settingsPanel());
    HudLog huds;

    invite(teacher);
    ASSERT_TRUE(runUntil([&] {
        huds.poll(*room->view());
        return room->selfTempStatus != nullptr;
    }));
    const auto status = room->selfTempStatus;
    EXPECT_EQ(huds.texts, std::vector<std::string>{kOnStage});
    EXPECT_TRUE(room->isUP);
    EXPECT_FALSE(room->isPublishing);
    EXPECT_EQ(room->rePublishTime, 3);
    EXPECT_EQ(status->user_extend.user_id, kOwnId);
    EXPECT_EQ(servers->requestCount(kPublishRequest), 1u);
    ASSERT_TRUE(view->getStreamView(kOwnId));
    EXPECT_EQ(view->getStreamView(kOwnId)->stream(), status);
    EXPECT_TRUE(runUntil([&] { return !hasSnapshot(startSpeak()); })) << "the invitation snapshot goes";
    const auto published = recordsOf(621);
    ASSERT_EQ(published.size(), 1u);
    const auto record = Json::parse(published[0]);
    EXPECT_EQ(record["view"], "");
    EXPECT_EQ(record["stream_info"]["aid"], status->stream_info.aid);
    EXPECT_EQ(record["user_extend"]["user_id"], kOwnId);
    EXPECT_TRUE(settingsPanel()->videoSwitch()->isEnabled()) << "the panel's switches are enabled";
    if (roomWideMute) {
        EXPECT_TRUE(waitForOwnPrivilege(teacher, "person_mute", 1))
            << "a new publisher under a room-wide mute";
    }

    // The teacher grants the brush; leaving the stage withdraws it.
    auto granted = Json::parse(orvi::test::userExtend(static_cast<int>(room->role), kOwnId, "Ann"));
    granted["privilege"]["person_authorization"] = 1;
    teacher.call("room/user/update.do", {{"session_id", ownSessionId()}, {"user_extend", granted.dump()}});
    ASSERT_TRUE(waitForOwnPrivilege(teacher, "person_authorization", 1));
    ASSERT_TRUE(runUntil([&] {
        for (const auto& user : OrviSDKManager::getUserManager()->getUserArr())
            if (user.session_id == ownSessionId())
                return user.user_extend.find("\"person_authorization\":1") != std::string::npos;
        return false;
    }));
    room->hasPublishVideo = false;
    room->hasSelfPublishMic = false;
    view->setHoverButtonType(2);
    // The teacher's take-down snapshot; the stop deletes it.
    teacher.call("room/rpc/broadcast.do",
                 {{"type", 1041}, {"message", "{}"}, {"snapshot", "stopSpeak_" + keyOf(*status)}});
    ASSERT_TRUE(runUntil([&] { return hasSnapshot("stopSpeak_" + keyOf(*status)); }));

    room->stopPublish();
    // The assistant's tile goes before the stop is asked, the student's once it answered.
    EXPECT_EQ(view->getStreamView(kOwnId) == nullptr, role == Role::Assistant);
    EXPECT_FALSE(room->isUP);
    EXPECT_TRUE(room->hasPublishVideo && room->hasSelfPublishMic && room->hasPublishAudio);
    EXPECT_TRUE(settingsPanel()->videoSwitch()->isOn());
    EXPECT_FALSE(settingsPanel()->videoSwitch()->isEnabled());
    EXPECT_EQ(view->hoverButtonType(), 1);
    ASSERT_TRUE(runUntil([&] { return room->selfTempStatus == nullptr; }));
    EXPECT_FALSE(view->getStreamView(kOwnId));
    EXPECT_FALSE(OrviMediaManager::sharedInstance()->isPublish());
    EXPECT_TRUE(runUntil([&] { return !hasSnapshot("stopSpeak_" + keyOf(*status)); }));
    EXPECT_TRUE(waitForOwnPrivilege(teacher, "person_authorization", 0));
    ASSERT_TRUE(leave(room));
}

TEST_P(FollowerStage, StudentGoesOnStageAndLeavesIt) {
    goesOnStageAndLeavesIt(Role::Student, false);
}

TEST_P(FollowerStage, AssistantGoesOnStageMutedUnderARoomWideMuteAndLeavesIt) {
    goesOnStageAndLeavesIt(Role::Assistant, true);
}

// A take-down (here from an assistant) while nothing is published still runs every step; the
// stream key is then "0_0".
TEST_P(FollowerStage, TakeDownWithoutAPublicationStillLeavesTheStage) {
    auto room = enter(Role::Student);
    RoomMember assistant(service->rooms(), kRoom, 3, "a1");
    room->hasPublishVideo = false;
    HudLog huds;
    takeDown(assistant, "0_0");
    ASSERT_TRUE(huds.waitForAny(*room->view()));
    EXPECT_EQ(huds.texts, std::vector<std::string>{kOffStage});
    EXPECT_TRUE(room->hasPublishVideo);
    EXPECT_EQ(room->interactiveView()->hoverButtonType(), 1);
    EXPECT_TRUE(runUntil([&] { return !hasSnapshot("stopSpeak_0_0"); }));
    EXPECT_TRUE(waitForOwnPrivilege(assistant, "person_authorization", 0))
        << "the brush is withdrawn, granted or not";
    EXPECT_EQ(servers->requestCount(kStopPublishRequest), 0u);
    ASSERT_TRUE(leave(room));
}

// Only a teacher or an assistant moves a member on or off the stage, and only the member whose
// session its RPC names; a listener never goes on stage.
TEST_P(FollowerStage, InvitationsFromStudentsOrForOthersAndToListenersAreIgnored) {
    {
        auto room = enter(Role::Student);
        RoomMember teacher(service->rooms(), kRoom, 1, "t1");
        RoomMember student(service->rooms(), kRoom, 2, "s2");
        HudLog huds;
        invite(student);
        invite(teacher, student.sessionId());
        // A take-down from the teacher marks the end of what the room received.
        takeDown(teacher, "0_0");
        ASSERT_TRUE(huds.waitForAny(*room->view()));
        EXPECT_EQ(huds.texts, std::vector<std::string>{kOffStage});
        EXPECT_FALSE(room->isUP);
        EXPECT_FALSE(room->isPublishing);
        EXPECT_EQ(servers->requestCount(kPublishRequest), 0u);
        ASSERT_TRUE(leave(room));
    }
    {
        auto room = enter(Role::Listener);
        RoomMember teacher(service->rooms(), kRoom, 1, "t1");
        invite(teacher);
        ASSERT_TRUE(teacher.waitFor(orvi::test::kRpcPush, 2));
        platform::RunLoop::main().runFor(0.3);
        EXPECT_FALSE(room->isUP);
        EXPECT_FALSE(room->isPublishing);
        HudLog huds;
        huds.poll(*room->view());
        EXPECT_TRUE(huds.texts.empty());
        EXPECT_EQ(servers->requestCount(kPublishRequest), 0u);
        ASSERT_TRUE(leave(room));
    }
}

// A second invitation while the first publication is on its way shows its HUD and marks the member
// on stage, but starts no second one; nor does anything once the room is being left.
TEST_P(FollowerStage, NoPublishStartsWhileOneIsUnderWayOrTheRoomIsLeaving) {
    auto room = enter(Role::Student);
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    servers->scriptNext(kPublishRequest, MediaService::Script{.delaySeconds = 0.3});
    HudLog huds;
    invite(teacher);
    ASSERT_TRUE(runUntil([&] { return room->isPublishing.load(); }));
    invite(teacher);
    ASSERT_TRUE(runUntil([&] {
        huds.poll(*room->view());
        return room->selfTempStatus != nullptr && huds.texts.size() == 2;
    }));
    EXPECT_EQ(huds.texts, (std::vector<std::string>{kOnStage, kOnStage}));
    EXPECT_TRUE(room->isUP);
    EXPECT_EQ(servers->requestCount(kPublishRequest), 1u);

    // Nothing publishes once leaving has begun.
    bool left = false;
    room->logoutRoom([&] { left = true; });
    room->publish();
    EXPECT_FALSE(room->isPublishing);
    ASSERT_TRUE(runUntil([&] { return left; }));
    EXPECT_EQ(servers->requestCount(kPublishRequest), 1u);
}

void FollowerStage::retriesFourTimesThenGivesUp(Role role) {
    const bool student = role == Role::Student;
    const std::string retry = student ? "发布失败，2秒后尝试重新播放" : "发布失败，2秒后尝试重新发布";
    const std::string failure = student ? "学生推流失败" : "助教推流失败";
    auto room = enter(role);
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    servers->setScript(kPublishRequest, MediaService::Script{.result = -1});
    HudLog huds;
    // The HUDs of the stage, without the broadcast failure message the assistant also receives.
    const auto stageHuds = [&] {
        huds.poll(*room->view());
        std::vector<std::string> out;
        for (const auto& text : huds.texts)
            if (text != failure) out.push_back(text);
        return out;
    };
    orvi::loopback::VirtualClockScope clock;

    invite(teacher);
    std::vector<std::string> expected{kOnStage};
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        expected.push_back(attempt < 5 ? retry : kGaveUp);
        ASSERT_TRUE(runUntil([&] { return stageHuds() == expected; }))
            << ::testing::PrintToString(huds.texts);
        EXPECT_EQ(servers->requestCount(kPublishRequest), static_cast<size_t>(attempt));
        // The counter read at the failures is 3, 2, 1, 0, -1; only a negative one gives up.
        EXPECT_EQ(room->rePublishTime, std::max(3 - attempt, -1));
        EXPECT_FALSE(room->isPublishing);
        clock.advance(2.0);
    }
    ASSERT_TRUE(runUntil([&] { return rpcs(teacher, 1009).size() == 1; }));
    EXPECT_EQ(rpcs(teacher, 1009), std::vector<std::string>{failure});
    EXPECT_EQ(servers->requestCount(kPublishRequest), 5u) << "no attempt after giving up";
    EXPECT_TRUE(room->isUP) << "giving up leaves the stage mark as it was";
    EXPECT_EQ(recordsOf(1011).size(), student ? 5u : 0u);

    // Once given up, the next failed invitation gives up at once.
    invite(teacher);
    expected.insert(expected.end(), {kOnStage, kGaveUp});
    ASSERT_TRUE(runUntil([&] { return stageHuds() == expected; }));
    ASSERT_TRUE(runUntil([&] { return rpcs(teacher, 1009).size() == 2; }));
    EXPECT_EQ(servers->requestCount(kPublishRequest), 6u);

    // A success restores the retries.
    servers->setScript(kPublishRequest, MediaService::Script{});
    invite(teacher);
    ASSERT_TRUE(runUntil([&] { return room->selfTempStatus != nullptr; }));
    EXPECT_EQ(room->rePublishTime, 3);
    ASSERT_TRUE(leave(room));
}

TEST_P(FollowerStage, StudentRetriesFourTimesThenGivesUp) {
    retriesFourTimesThenGivesUp(Role::Student);
}

TEST_P(FollowerStage, AssistantRetriesFourTimesThenGivesUp) {
    retriesFourTimesThenGivesUp(Role::Assistant);
}

// A member that gave up publishing tells the room; the assistant shows it.
TEST_P(FollowerStage, AssistantShowsAStudentsPublishFailure) {
    auto room = enter(Role::Assistant);
    RoomMember student(service->rooms(), kRoom, 2, "s2");
    HudLog huds;
    student.call("room/rpc/broadcast.do", {{"type", 1009}, {"message", "学生推流失败"}});
    ASSERT_TRUE(huds.waitForAny(*room->view()));
    EXPECT_EQ(huds.texts, std::vector<std::string>{"学生推流失败"});
    ASSERT_TRUE(leave(room));
}

// The video switch stops the publication and publishes again without video; the microphone switch
// is kept, the stage and its snapshots are not touched.
TEST_P(FollowerStage, VideoSwitchRepublishesWithVideoOff) {
    auto room = enter(Role::Student);
    auto view = room->interactiveView();
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    invite(teacher);
    ASSERT_TRUE(runUntil([&] { return room->selfTempStatus != nullptr; }));
    const auto first = room->selfTempStatus;
    EXPECT_EQ(first->stream_info.video_type, 3);
    room->showSetting();
    room->changePublishAudioStat();  // the microphone switched off
    ASSERT_FALSE(room->hasSelfPublishMic);

    room->changePublishVideoStat();
    ASSERT_TRUE(runUntil(
        [&] { return view->getStreamView(kOwnId) && view->getStreamView(kOwnId)->stream() != first; }));
    const auto second = room->selfTempStatus;
    EXPECT_NE(second, first);
    EXPECT_EQ(second->stream_info.video_type, 1) << "audio only";
    EXPECT_EQ(servers->requestCount(kStopPublishRequest), 1u);
    EXPECT_EQ(servers->requestCount(kPublishRequest), 2u);
    EXPECT_FALSE(room->hasPublishVideo);
    EXPECT_FALSE(room->hasSelfPublishMic) << "the microphone stays off";
    EXPECT_FALSE(settingsPanel()->videoSwitch()->isOn());
    EXPECT_FALSE(settingsPanel()->audioSwitch()->isOn());
    EXPECT_TRUE(settingsPanel()->videoSwitch()->isEnabled());
    EXPECT_TRUE(room->isUP);
    EXPECT_EQ(recordsOf(621).size(), 2u);
    ASSERT_TRUE(leave(room));
}

}  // namespace
