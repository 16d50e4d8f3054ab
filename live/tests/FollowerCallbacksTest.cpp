// The student's, assistant's and listener's member callbacks on the loopback services: the
// teacher's comings and goings, the own privileges pushed by a driven teacher, the trophy on the
// virtual clock, and the chat rows.
#include "live/tests/RoleRoomSupport.h"
#include "live/tools/OVChatModel.h"
#include "live/tools/OVRespondView.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ProgressHUD.h"
#include "testing/Fixtures.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using orvi::test::RoomMember;
using orvi::test::runUntil;
using platform::Json;
using Role = FollowerInteractiveViewController::FollowerRole;

constexpr const char* kCallbacksOwnId = "42";  // the signed-in user of the room tests

class FollowerCallbacks : public orvi::test::FollowerRoomTest {
protected:
    std::shared_ptr<FollowerInteractiveViewController> enterAs(Role role) {
        if (role == Role::Student) return enter<StudentInteractiveViewController>(2);
        if (role == Role::Assistant) return enter<AssitantInteractiveViewController>(3);
        return enter<ListenerInteractiveViewController>(4);
    }

    // The texts of the HUDs on the room's view, oldest first (on the virtual clock none goes).
    static std::vector<std::string> huds(FollowerInteractiveViewController& room) {
        std::vector<std::string> out;
        for (const auto& hud : platform::ProgressHUD::HUDsForView(*room.view()))
            out.push_back(hud->labelText());
        return out;
    }
    static std::vector<std::string> systemMessages(FollowerInteractiveViewController& room) {
        std::vector<std::string> out;
        for (const auto& row : room.interactiveView()->chatView()->dataSource())
            if (row.messageType == OVChatModel::kSystem) out.push_back(row.chat.message);
        return out;
    }
    static bool inStatusList(FollowerInteractiveViewController& room, const std::string& userId) {
        return std::ranges::any_of(room.userStatus,
                                   [&](const auto& entry) { return entry.userId() == userId; });
    }

    // `by` rewrites a member's record with this privilege and a fresh nickname; returns once the
    // client has the record and the callbacks it started have run.
    void pushRecord(RoomMember& by, const std::string& sessionId, int role, const std::string& userId,
                    const Json& privilege) {
        const std::string nickname = "n" + std::to_string(++pushes_);
        auto extend = Json::parse(orvi::test::userExtend(role, userId, nickname));
        extend["privilege"] = privilege;
        by.call("room/user/update.do", {{"session_id", sessionId}, {"user_extend", extend.dump()}});
        ASSERT_TRUE(runUntil([&] {
            for (const auto& user : OrviSDKManager::getUserManager()->getUserArr())
                if (user.session_id == sessionId && user.user_extend.find(nickname) != std::string::npos)
                    return true;
            return false;
        }));
        // The callback's own-record lookup answers on the main queue.
        platform::RunLoop::main().drain();
        platform::RunLoop::main().drain();
    }

    int pushes_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Tcp, FollowerCallbacks, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

// A teacher entering and leaving is announced in every role; other members come and go silently;
// the member-state list and the count follow.
TEST_P(FollowerCallbacks, TeacherArrivalAndDepartureByRole) {
    for (Role role : {Role::Student, Role::Assistant, Role::Listener}) {
        SCOPED_TRACE(static_cast<int>(role));
        auto room = enterAs(role);
        if (room->takesTheStage()) room->showMember();
        platform::ProgressHUD::hideAllHUDsForView(*room->view(), false);
        orvi::loopback::VirtualClockScope clock;
        {
            RoomMember teacher(service->rooms(), kRoom, 1, "t1");
            ASSERT_TRUE(runUntil([&] { return inStatusList(*room, "t1"); }));
            RoomMember student(service->rooms(), kRoom, 2, "s2");
            ASSERT_TRUE(runUntil([&] { return inStatusList(*room, "s2") && room->userNumCount == 3; }));
            {
                // The teacher's account a second time, which leaves again: the teacher is still
                // there, in its first session.
                RoomMember again(service->rooms(), kRoom, 1, "t1");
                ASSERT_TRUE(runUntil([&] { return room->userNumCount == 4; }));
                again.call("room/user/delete.do", Json::object());
                ASSERT_TRUE(runUntil([&] { return room->userNumCount == 3; }));
                EXPECT_TRUE(inStatusList(*room, "t1"));
                EXPECT_EQ(huds(*room),
                          (std::vector<std::string>{"主讲老师进入了课堂~", "主讲老师进入了课堂~"}));
            }

            teacher.call("room/user/delete.do", Json::object());
            ASSERT_TRUE(runUntil([&] { return !inStatusList(*room, "t1"); }));
            service->rooms().pushToRoom(kRoom, 103, {{"session_id", student.sessionId()}});
            ASSERT_TRUE(runUntil([&] { return !inStatusList(*room, "s2"); }));
            EXPECT_EQ(huds(*room), (std::vector<std::string>{"主讲老师进入了课堂~", "主讲老师进入了课堂~",
                                                             "主讲老师离开了课堂~"}));
            EXPECT_EQ(room->userNumCount, 2) << "the count of the last count push";
            if (auto list = room->view()->viewWithTag<OVMamberView>(OVMamberView::kViewTag))
                EXPECT_EQ(list->num(), 2);
            else
                EXPECT_EQ(role, Role::Listener) << "the member list stays open";
            student.call("room/user/delete.do", Json::object());
        }
        ASSERT_TRUE(leave(room));
    }
}

// The own record's privileges, pushed one after another by a teacher: the microphone and the brush
// apply only on stage, the chat ban always, and each change once.
TEST_P(FollowerCallbacks, OwnPrivilegesApplyOncePerChange) {
    struct Step {
        Json privilege;
        std::vector<std::string> onStageHuds;  // new HUDs while on stage (none off stage)
        bool onStageAudio;
        int64_t onStageHover;
        std::vector<std::string> systemMessages;  // new ones, in every role and state
    };
    const std::vector<Step> steps = {
        {{{"person_mute", 1}}, {"你已被静音"}, false, 1, {}},
        // Muted again (by a value the tile's own rule does not count as muted): nothing shown.
        {{{"person_mute", 2}}, {}, false, 1, {}},
        {{{"person_mute", 0}}, {"你已被取消静音"}, true, 1, {}},
        {{{"person_authorization", 1}}, {"你已被授权"}, true, 2, {}},
        {{{"person_authorization", 1}}, {}, true, 2, {}},
        {{{"person_authorization", 0}}, {"你已被取消授权"}, true, 1, {}},
        {{{"person_speak", 1}}, {}, true, 1, {"系统消息:你已被禁言!"}},
        {{{"person_speak", 1}}, {}, true, 1, {}},
        {{{"person_speak", 0}}, {}, true, 1, {"系统消息:你已被取消禁言!"}},
    };
    struct Case {
        Role role;
        bool onStage;
    };
    for (const Case c : {Case{Role::Student, true}, Case{Role::Assistant, true}, Case{Role::Student, false},
                         Case{Role::Listener, false}}) {
        SCOPED_TRACE(::testing::Message()
                     << "role " << static_cast<int>(c.role) << " on stage " << c.onStage);
        auto room = enterAs(c.role);
        const auto view = room->interactiveView();
        RoomMember teacher(service->rooms(), kRoom, 1, "t1");
        ASSERT_TRUE(listed(teacher));
        if (c.onStage) {
            teacher.call("room/rpc/broadcast.do", {{"type", 1005}, {"message", ownSessionId()}});
            ASSERT_TRUE(runUntil([&] { return room->selfTempStatus != nullptr; }));
        }
        const int64_t hoverOffStage = view->hoverButtonType();
        platform::ProgressHUD::hideAllHUDsForView(*room->view(), false);
        orvi::loopback::VirtualClockScope clock;
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = steps[i];
            const size_t hudsBefore = huds(*room).size();
            const size_t messagesBefore = systemMessages(*room).size();
            pushRecord(teacher, ownSessionId(), static_cast<int>(room->role), kCallbacksOwnId,
                       step.privilege);
            const auto shown = huds(*room);
            const auto messages = systemMessages(*room);
            EXPECT_EQ(std::vector<std::string>(shown.begin() + long(hudsBefore), shown.end()),
                      c.onStage ? step.onStageHuds : std::vector<std::string>{});
            EXPECT_EQ(std::vector<std::string>(messages.begin() + long(messagesBefore), messages.end()),
                      step.systemMessages);
            EXPECT_EQ(room->hasPublishAudio, c.onStage ? step.onStageAudio : true);
            EXPECT_EQ(view->hoverButtonType(), c.onStage ? step.onStageHover : hoverOffStage);
            EXPECT_EQ(room->grantBrush, c.onStage && step.onStageHover == 2);
            if (c.onStage) {
                // The student's own rule shows the muted icon for any muting value; the assistant's
                // tile keeps the room's rule (muted only for 1).
                const int64_t mute = step.privilege.value("person_mute", int64_t{0});
                const bool icon = c.role == Role::Student ? mute != 0 : mute == 1;
                ASSERT_TRUE(view->getStreamView(kCallbacksOwnId));
                EXPECT_EQ(view->getStreamView(kCallbacksOwnId)->voiceStat(), icon);
            }
        }
        EXPECT_FALSE(room->oneBan);
        teacher.call("room/user/delete.do", Json::object());
        ASSERT_TRUE(leave(room));
    }
}

// A cup change starts the trophy at the centre with one sound; changes while it runs start
// nothing; after its flight the next change flies to that member's tile.
TEST_P(FollowerCallbacks, TrophyOncePerAnimation) {
    for (Role role : {Role::Student, Role::Assistant, Role::Listener}) {
        SCOPED_TRACE(static_cast<int>(role));
        auto room = enterAs(role);
        const auto main = room->interactiveView();
        const auto trophy = room->imgView();
        RoomMember student(service->rooms(), kRoom, 2, "s2");
        ASSERT_TRUE(listed(student));
        main->layoutIfNeeded();
        auto trophyIndex = [&] {
            const auto& subviews = main->subviews();
            return std::ranges::find(subviews, trophy) - subviews.begin();
        };
        const auto indexBefore = trophyIndex();
        auto growing = [] {
            return std::ranges::count_if(platform::blockAnimationsInFlight(),
                                         [](const auto& a) { return a.duration == 0.5; });
        };
        orvi::loopback::VirtualClockScope clock;

        pushRecord(student, student.sessionId(), 2, "s2", {{"person_cup", 1}});
        ASSERT_TRUE(room->annimation);
        const auto sound = room->cupPlayer();
        EXPECT_TRUE(sound);
        EXPECT_FALSE(trophy->isHidden());
        EXPECT_EQ(trophy->transform(), platform::AffineTransform::scale(1.8, 1.8));
        EXPECT_EQ(room->rect, platform::Rect{}) << "a member without a tile";
        EXPECT_EQ(growing(), 1);
        if (role == Role::Assistant)
            EXPECT_EQ(trophyIndex(), indexBefore);
        else
            EXPECT_EQ(trophyIndex() + 1, static_cast<long>(main->subviews().size()))
                << "brought to the front";

        pushRecord(student, student.sessionId(), 2, "s2", {{"person_cup", 2}});
        EXPECT_EQ(room->cupPlayer(), sound) << "no second sound";
        EXPECT_EQ(growing(), 1) << "no second animation";

        clock.advance(0.5);
        EXPECT_TRUE(room->makeTimer.isRunning());
        clock.advance(0.3);
        EXPECT_EQ(trophy->transform(), platform::AffineTransform::scale(0.01, 0.01)) << "flying";
        clock.advance(1.0);
        EXPECT_FALSE(room->annimation);

        // The member now has a tile: the next change aims at it.
        auto status = std::make_shared<OrviStatus>();
        status->user_extend.user_id = "s2";
        status->stream_info.aid = 71;
        status->stream_info.vid = 72;
        status->stream_info.content_type = 2;
        main->addStream(status);
        main->layoutIfNeeded();
        const auto tile = main->getStreamView("s2");
        ASSERT_TRUE(tile);
        pushRecord(student, student.sessionId(), 2, "s2", {{"person_cup", 3}});
        EXPECT_TRUE(room->annimation);
        EXPECT_NE(room->cupPlayer(), sound);
        EXPECT_EQ(room->rect, tile->convertRectTo(tile->bounds(), main.get()));
        EXPECT_NE(room->rect, platform::Rect{});
        clock.advance(2.0);
        student.call("room/user/delete.do", Json::object());
        ASSERT_TRUE(leave(room));
    }
}

// Chat rows: the own messages as type 0 and the others' as type 1, each with its sender; the
// listener shows none.
TEST_P(FollowerCallbacks, ChatRowsByRole) {
    for (Role role : {Role::Student, Role::Assistant, Role::Listener}) {
        SCOPED_TRACE(static_cast<int>(role));
        auto room = enterAs(role);
        RoomMember teacher(service->rooms(), kRoom, 1, "t1");
        ASSERT_TRUE(listed(teacher));
        OrviSDKManager::getChatManager()->sendBroadcastChat("早上好");
        ASSERT_TRUE(teacher.waitFor(102, 1));
        teacher.call("room/chat/broadcast.do", {{"message", "请打开课本"}});
        ASSERT_TRUE(teacher.waitFor(102, 2));

        auto rows = [&] {
            std::vector<std::tuple<std::string, int64_t, std::string>> out;
            for (const auto& row : room->interactiveView()->chatView()->dataSource())
                if (row.messageType != OVChatModel::kSystem)
                    out.emplace_back(row.chat.message, row.messageType, row.user ? row.user->session_id : "");
            return out;
        };
        const decltype(rows()) expected = {{"早上好", OVChatModel::kOwn, ownSessionId()},
                                           {"请打开课本", OVChatModel::kOther, teacher.sessionId()}};
        if (role == Role::Listener) {
            platform::RunLoop::main().runFor(0.3);
            EXPECT_TRUE(rows().empty());
        } else {
            ASSERT_TRUE(runUntil([&] { return rows().size() == 2; }));
            EXPECT_EQ(rows(), expected);
            for (const auto& row : room->interactiveView()->chatView()->dataSource())
                if (row.messageType != OVChatModel::kSystem) {
                    EXPECT_EQ(row.iconName, "avatar");
                }
        }
        teacher.call("room/user/delete.do", Json::object());
        ASSERT_TRUE(leave(room));
    }
}

}  // namespace
