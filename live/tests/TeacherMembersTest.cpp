// The teacher's member management on the loopback services, the course properties served by the
// loopback API: a member's microphone, brush and chat ban with their notices once taken, the
// stage, removal, the room-wide chat ban and mute, and refusals that change nothing.
#include "live/roles/MemberControl.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/room/RoomTimings.h"
#include "live/tests/MemberListTestSupport.h"
#include "live/tests/RoleRoomSupport.h"
#include "live/tools/OVMamberView.h"
#include "live/tools/OVMemberTableViewCell.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ProgressHUD.h"
#include "sdk/SdkTimings.h"
#include "sdk/v3/manager/BaseUserManager.h"
#include "sdk/v3/manager/RoomCalls.h"
#include "testing/loopback/ApiService.h"
#include "ui/popups/OVAlertView.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace {

using orvi::test::recordsOf;
using orvi::test::RoomMember;
using orvi::test::runUntil;
using platform::Json;
using Teacher = TeacherInteractiveViewController;

using orvi::test::kCourseActionPath;

class TeacherMembers : public orvi::test::FollowerRoomTest {
protected:
    void SetUp() override {
        FollowerRoomTest::SetUp();
        courses.serve(*api);
        student = std::make_unique<RoomMember>(service->rooms(), kRoom, 2, "s7");
        room = enterTeacher();
    }
    void TearDown() override {
        if (room) {
            EXPECT_TRUE(leave(room));
        }
        student.reset();
        FollowerRoomTest::TearDown();
    }

    // A teacher in the room, its member-state list filled.
    std::shared_ptr<Teacher> enterTeacher() {
        auto teacher = enter<Teacher>(1);
        teacher->updateUserStatuList();
        return teacher;
    }

    // Waits until the member's entry is there (the list read again each time).
    bool awaitEntry(const std::string& userId) {
        return runUntil([&] {
            room->updateUserStatuList();
            return entry(userId) != nullptr;
        });
    }
    OVUserSelectStatu* entry(const std::string& userId) {
        for (auto& e : room->userStatus)
            if (e.userId() == userId) return &e;
        return nullptr;
    }
    // The student's entry with this user extension.
    OVUserSelectStatu studentWith(const Json& privilege) {
        Json extension = {{"sdk", "4"}, {"role", 2}, {"user_id", "s7"}, {"user_nickname", "Sam"}};
        if (!privilege.is_null()) extension["privilege"] = privilege;
        auto record = orvi::test::memberEntry({.role = 2, .userId = "s7"});
        record.user.session_id = student->sessionId();
        record.user.user_extend = extension.dump();
        return record;
    }
    Json lastExtension() const {
        auto pushes = student->received(orvi::test::kUserChangedPush);
        return pushes.empty() ? Json() : Json::parse(pushes.back()["user_extend"].get<std::string>());
    }
    // The texts shown, but for the notices of the log uploads the fixture refuses.
    static std::vector<std::string> hudTexts() {
        std::vector<std::string> out;
        for (const auto& hud : platform::ProgressHUD::visibleHUDs())
            if (hud->labelText() != "网络异常") out.push_back(hud->labelText());
        return out;
    }
    void clearHuds() {
        platform::ProgressHUD::hideAllHUDsForView(*room->view(), false);
        platform::ProgressHUD::hideAllHUDsForView(*window, false);
    }
    static void settle() {
        runUntil([] { return false; }, 0.3);
    }
    // The course properties as the API answers them for the room and that member.
    Json roomStatusFor(const std::string& loginId) {
        std::optional<Json> reply;
        OVBasePost::singlePostWithParameters({{"course_id", kRoom}, {"login_id", loginId}},
                                             api->baseUrl() + orvi::test::kRoomStatusPath,
                                             [&](std::optional<Json> r, std::optional<platform::NetError>) {
                                                 reply = r.value_or(Json("failed"));
                                             });
        EXPECT_TRUE(runUntil([&] { return reply.has_value(); }));
        return reply.value_or(Json());
    }
    std::shared_ptr<OVMamberView> openList() {
        room->showMember();
        auto list = room->view()->viewWithTag<OVMamberView>(OVMamberView::kViewTag);
        runUntil([] { return false; }, 1.2);  // the list's opening animation
        room->view()->layoutIfNeeded();
        return list;
    }
    // The list's row of that member.
    static std::shared_ptr<OVMemberTableViewCell> rowOf(OVMamberView& list, const std::string& userId) {
        for (int64_t section = 0; section < 2; ++section)
            for (int64_t i = 0; i < list.tableView()->numberOfRows(section); ++i) {
                auto cell = std::dynamic_pointer_cast<OVMemberTableViewCell>(
                    list.tableView()->cellForRow({section, i}));
                if (cell && cell->model().userId() == userId) return cell;
            }
        return nullptr;
    }

    orvi::loopback::CourseProperties courses;
    std::unique_ptr<RoomMember> student;
    std::shared_ptr<Teacher> room;
};

INSTANTIATE_TEST_SUITE_P(Tcp, TeacherMembers, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

TEST_P(TeacherMembers, PrivilegeTogglesShowTheirNoticeOnceTheChangeIsTaken) {
    struct Case {
        const char* name;
        int64_t code;
        const char* key;
        Json privilegeBefore;  // null: the member has no privilege record
        int64_t after;
        const char* notice;
    } cases[] = {
        {"mute without a record", kMemberActionMic, "person_mute", nullptr, 1, "已静音"},
        {"mute lifted", kMemberActionMic, "person_mute", {{"person_mute", 1}}, 0, "已取消静音"},
        {"grant without a record", kMemberActionBrush, "person_authorization", nullptr, 1, "已授权"},
        {"grant withdrawn",
         kMemberActionBrush,
         "person_authorization",
         {{"person_authorization", 1}},
         0,
         "已取消授权"},
        {"chat ban without a record", kMemberActionChatBan, "person_speak", nullptr, 1, "已禁言"},
        {"chat ban lifted",
         kMemberActionChatBan,
         "person_speak",
         {{"person_speak", 1}, {"person_cup", 3}},
         0,
         "已取消禁言"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearHuds();
        const auto pushes = student->received(orvi::test::kUserChangedPush).size();
        const auto actions = api->requestsTo(kCourseActionPath).size();
        room->memberAction(c.code, studentWith(c.privilegeBefore));
        ASSERT_TRUE(student->waitFor(orvi::test::kUserChangedPush, pushes + 1));
        const auto sent = lastExtension();
        EXPECT_EQ(sent["privilege"][c.key], c.after);
        EXPECT_EQ(sent["user_id"], "s7");
        EXPECT_FALSE(sent.contains("session_token"));
        if (c.privilegeBefore.contains("person_cup")) {
            EXPECT_EQ(sent["privilege"]["person_cup"], 3);
        }
        ASSERT_TRUE(runUntil([&] { return !hudTexts().empty(); }));
        EXPECT_EQ(hudTexts(), std::vector<std::string>{c.notice});
        // Only the chat ban asks the course, before the member's record changes.
        const auto courseActions = api->requestsTo(kCourseActionPath);
        if (c.code != kMemberActionChatBan) {
            EXPECT_EQ(courseActions.size(), actions);
            continue;
        }
        ASSERT_EQ(courseActions.size(), actions + 1);
        EXPECT_EQ(courseActions.back().json(), (Json{{"course_id", kRoom},
                                                     {"flag_user", 1},
                                                     {"key", Json::array({"person_speak"})},
                                                     {"target_user_id", "s7"},
                                                     {"value", Json::array({c.after})}}));
        // The API keeps the member's key for the member's own room status.
        EXPECT_EQ(roomStatusFor("s7")["userproperty"], Json::array({{{"person_speak", c.after}}}));
        EXPECT_EQ(roomStatusFor("42")["userproperty"], Json::array());
    }
    EXPECT_TRUE(recordsOf(1003).empty());
}

TEST_P(TeacherMembers, RefusalsChangeNothing) {
    auto list = openList();
    ASSERT_TRUE(list);
    courses.refuseActions(2);

    // The one-member chat ban: the course refused, so the member keeps its record.
    room->userChatBan(studentWith(nullptr));
    ASSERT_TRUE(runUntil([] { return !recordsOf(1003).empty(); }));
    EXPECT_EQ(Json::parse(recordsOf(1003)[0]), (Json{{"errorcode", 2}, {"errormsg", "操作失败"}}));

    // The room-wide switches: the switch, the list's head and the room stay as they were.
    room->allCanChat();
    room->allEnableMic();
    ASSERT_TRUE(runUntil([&] { return api->requestsTo(kCourseActionPath).size() == 3; }));
    settle();
    EXPECT_FALSE(room->allBan);
    EXPECT_FALSE(room->hasAllAudio);
    EXPECT_FALSE(list->isAllBan());
    EXPECT_FALSE(list->isAllMute());
    EXPECT_TRUE(student->received(orvi::test::kUserChangedPush).empty());
    EXPECT_TRUE(rpcsOf(*student, 1016).empty());
    EXPECT_TRUE(rpcsOf(*student, 4029).empty());
    EXPECT_EQ(hudTexts(), std::vector<std::string>{});
    EXPECT_EQ(roomStatusFor("s7"), (Json{{"errorcode", 0},
                                         {"errormsg", "ok"},
                                         {"courseproperty", Json::array()},
                                         {"userproperty", Json::array()}}));

    // A refused user-extension update after an accepted course action: logged, nothing shown.
    courses.refuseActions(0);
    service->rooms().answerNextCall("room/user/update.do", {{"errorcode", 9}, {"errormsg", "refused"}});
    room->userChatBan(studentWith(nullptr));
    ASSERT_TRUE(runUntil([] { return recordsOf(1003).size() == 2; }));
    EXPECT_NE(recordsOf(1003)[1].find("refused"), std::string::npos);
    EXPECT_TRUE(student->received(orvi::test::kUserChangedPush).empty());
    EXPECT_EQ(hudTexts(), std::vector<std::string>{});
}

// The list's video reset is the layout's own (its records are the layout tests' concern).
TEST_P(TeacherMembers, VideoResetFromTheListResetsTheTiles) {
    clearHuds();
    room->memberAction(kMemberActionVideoReset, studentWith(nullptr));
    ASSERT_TRUE(runUntil([&] { return !hudTexts().empty(); }));
    EXPECT_EQ(hudTexts(), std::vector<std::string>{Teacher::kVideoResetText});
}

TEST_P(TeacherMembers, RoomWideSwitchesFollowTheCourseAndTheNextSetUpReadsThem) {
    auto list = openList();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->showTeacherStyle());
    EXPECT_FALSE(list->isAllBan());
    EXPECT_FALSE(list->isAllMute());
    // The teacher's own row carries the room-wide switches.
    auto own = rowOf(*list, "42");
    ASSERT_TRUE(own);
    own->resetVideoAction();  // the row's all-chat-ban control
    ASSERT_TRUE(runUntil([&] { return room->allBan; }));
    ASSERT_TRUE(runUntil([&] { return rpcsOf(*student, 1016).size() == 1; }));
    EXPECT_EQ(Json::parse(rpcsOf(*student, 1016)[0]["message"].get<std::string>()),
              (Json{{"room_speak", 1}}));
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"全体禁言"});
    EXPECT_TRUE(list->isAllBan());
    EXPECT_FALSE(list->isAllMute());
    EXPECT_EQ(api->requestsTo(kCourseActionPath).back().json(), (Json{{"course_id", kRoom},
                                                                      {"flag_user", 0},
                                                                      {"key", Json::array({"room_speak"})},
                                                                      {"value", Json::array({1})},
                                                                      {"login_id", "42"}}));

    clearHuds();
    room->allEnableMic();
    ASSERT_TRUE(runUntil([&] { return rpcsOf(*student, 4029).size() == 1; }));
    ASSERT_TRUE(runUntil([&] { return room->hasAllAudio; }));
    EXPECT_EQ(Json::parse(rpcsOf(*student, 4029)[0]["message"].get<std::string>()), (Json{{"room_mute", 1}}));
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"全体静音"});
    EXPECT_TRUE(list->isAllMute());
    room->view()->layoutIfNeeded();
    {
        platform::ProgressHUD::hideAllHUDsForView(*room->view(), false);
        window->layoutIfNeeded();
        orvi::ViewSnapshot shot(*window, "teacher-member-list-room-wide-switches");
    }

    // The second use lifts the chat ban.
    clearHuds();
    room->allCanChat();
    ASSERT_TRUE(runUntil([&] { return rpcsOf(*student, 1016).size() == 2; }));
    ASSERT_TRUE(runUntil([&] { return !room->allBan; }));
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"取消全体禁言"});
    EXPECT_FALSE(list->isAllBan());
    EXPECT_TRUE(list->isAllMute());

    // A new set-up reads back what the teacher set.
    ASSERT_TRUE(leave(room));
    room = enterTeacher();
    ASSERT_TRUE(runUntil([&] { return room->hasAllAudio; }));
    EXPECT_FALSE(room->allBan);
}

TEST_P(TeacherMembers, InvitationTakeDownAndTheFullStage) {
    auto list = openList();
    ASSERT_TRUE(list);
    auto* e = entry("s7");
    ASSERT_TRUE(e && !e->hasStream);
    room->memberAction(kMemberActionStage, *e);
    ASSERT_TRUE(
        runUntil([&] { return rpcsOf(*student, 1005).size() == 1 && rpcsOf(*student, 1040).size() == 1; }));
    EXPECT_EQ(rpcsOf(*student, 1005)[0]["message"], student->sessionId());
    EXPECT_EQ(Json::parse(rpcsOf(*student, 1040)[0]["message"].get<std::string>())["user_id"], "s7");
    EXPECT_TRUE(service->rooms().snapshots(kRoom)->contains("startSpeak_s7"));
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"已上台"});
    EXPECT_TRUE(entry("s7")->hasStream);
    ASSERT_EQ(list->studentGroup().size(), 1u);
    EXPECT_TRUE(list->studentGroup()[0].hasStream) << "the open list is refreshed";

    clearHuds();
    room->memberAction(kMemberActionStage, *entry("s7"));
    ASSERT_TRUE(
        runUntil([&] { return rpcsOf(*student, 1006).size() == 1 && rpcsOf(*student, 1041).size() == 1; }));
    EXPECT_EQ(rpcsOf(*student, 1006)[0]["message"], student->sessionId());
    EXPECT_EQ(Json::parse(rpcsOf(*student, 1041)[0]["message"].get<std::string>())["stream_id"], "");
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"已下台"});
    EXPECT_FALSE(entry("s7")->hasStream);
    EXPECT_FALSE(list->studentGroup()[0].hasStream);

    // The limit is the room's, compared for equality: no member's stream plays, so 0 is full.
    clearHuds();
    room->maxInteractive = 0;
    room->ownerInvited(*entry("s7"));
    settle();
    EXPECT_EQ(hudTexts(), std::vector<std::string>{orvi::kStageFullText});
    EXPECT_FALSE(entry("s7")->hasStream);
    EXPECT_EQ(rpcsOf(*student, 1005).size(), 1u);
}

TEST_P(TeacherMembers, RemovalAsksFirstOnlyForAnotherMember) {
    RoomMember other(service->rooms(), kRoom, 2, "s8");
    ASSERT_TRUE(awaitEntry("s8"));
    auto list = openList();
    ASSERT_TRUE(list);
    // The newest confirmation shown.
    auto confirmation = [&]() -> std::shared_ptr<OVAlertView> {
        std::shared_ptr<OVAlertView> newest;
        for (const auto& v : room->view()->subviews())
            if (auto a = std::dynamic_pointer_cast<OVAlertView>(v)) newest = a;
        return newest;
    };

    // The own row: nothing asks, nothing is sent.
    room->memberAction(kMemberActionRemove, *entry("42"));
    settle();
    EXPECT_FALSE(confirmation());

    // A confirmation other than `previous` once it shows.
    auto nextConfirmation = [&](const std::shared_ptr<OVAlertView>& previous) {
        runUntil([&] { return confirmation() && confirmation() != previous; });
        return confirmation() != previous ? confirmation() : nullptr;
    };

    // Cancel keeps the member.
    room->memberAction(kMemberActionRemove, *entry("s7"));
    auto asked = nextConfirmation(nullptr);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->content()->text(), "您确定将 s7 移出课堂吗？");
    EXPECT_EQ(asked->doneBtn()->currentTitle(), "确定");
    EXPECT_EQ(asked->cancelBtn()->currentTitle(), "取消");
    asked->cancelAction();
    settle();
    EXPECT_TRUE(rpcsOf(*student, 1015).empty());
    ASSERT_TRUE(entry("s7"));

    room->memberAction(kMemberActionRemove, *entry("s7"));
    auto confirmed = nextConfirmation(asked);
    ASSERT_TRUE(confirmed);
    confirmed->doneAction();
    ASSERT_TRUE(runUntil([&] { return entry("s7") == nullptr; }));
    EXPECT_EQ(rpcsOf(*student, 1015).size(), 1u);
    EXPECT_TRUE(rpcsOf(other, 1015).empty()) << "the removal goes to that member only";
    EXPECT_EQ(hudTexts(), std::vector<std::string>{"移除成功"});
    for (const auto& shown : list->studentGroup()) EXPECT_NE(shown.userId(), "s7");

    // The own member cannot be looked up: nothing asks.
    auto users = std::dynamic_pointer_cast<BaseUserManager>(OrviSDKManager::getUserManager());
    ASSERT_TRUE(users);
    users->removeUser(orvi::currentSessionId());
    service->rooms().answerNextCall("room/user/select.do",
                                    {{"errorcode", 4}, {"errormsg", "no such session"}});
    ASSERT_TRUE(runUntil([&] { return confirmation() == nullptr; }));  // the last one has gone
    room->kickUser(*entry("s8"));
    settle();
    EXPECT_FALSE(confirmation());
    EXPECT_TRUE(rpcsOf(other, 1015).empty());
}

// The service freezes on the removal longer than the call may wait: the call times out while the
// removal may still be delivered. "Not confirmed" shows, and what the room shows next settles it:
// the member's leave as a removal (the list refreshed, the success shown), a member still there
// at the bound as a failure.
TEST_P(TeacherMembers, RemovalThatTimesOutIsSettledByTheMembersLeave) {
    auto sdk = orvi::SdkTimings::current();
    sdk.signalCallTimeoutSeconds = 0.3;
    orvi::SdkTimings::set(sdk);
    auto roomTimings = orvi::RoomTimings::current();
    roomTimings.unconfirmedRemovalSeconds = 2.0;
    orvi::RoomTimings::set(roomTimings);
    RoomMember other(service->rooms(), kRoom, 2, "s8");
    ASSERT_TRUE(awaitEntry("s8"));
    auto list = openList();
    ASSERT_TRUE(list);
    const auto confirmRemoval = [&](const std::string& userId) {
        room->memberAction(kMemberActionRemove, *entry(userId));
        std::shared_ptr<OVAlertView> asked;
        runUntil([&] {
            for (const auto& v : room->view()->subviews())
                if (auto a = std::dynamic_pointer_cast<OVAlertView>(v)) asked = a;
            return asked != nullptr;
        });
        if (asked) asked->doneAction();
        return asked != nullptr;
    };

    // Delivered after the time-out; the member then leaves.
    service->holdRpc(1015, 1.0);
    ASSERT_TRUE(confirmRemoval("s7"));
    ASSERT_TRUE(
        runUntil([&] { return hudTexts() == std::vector<std::string>{orvi::kRemovalUnconfirmedText}; }));
    EXPECT_TRUE(entry("s7")) << "not removed before it is confirmed";
    {
        window->layoutIfNeeded();
        orvi::ViewSnapshot shot(*window, "teacher-removal-not-confirmed");
        for (const auto& hud : platform::ProgressHUD::visibleHUDs()) {
            if (hud->labelText() == orvi::kRemovalUnconfirmedText) {
                EXPECT_TRUE(shot.showsContent(*hud->label()));
            }
        }
    }
    ASSERT_TRUE(runUntil([&] { return rpcsOf(*student, 1015).size() == 1; })) << "the held removal arrives";
    clearHuds();
    student->call("room/user/delete.do", Json::object());
    ASSERT_TRUE(runUntil([&] { return entry("s7") == nullptr; }));
    ASSERT_TRUE(runUntil([&] { return hudTexts() == std::vector<std::string>{"移除成功"}; }));
    for (const auto& shown : list->studentGroup()) EXPECT_NE(shown.userId(), "s7");

    // Held past the bound: the member is still in the room, so it was not removed.
    clearHuds();
    service->holdRpc(1015, 5.0);
    ASSERT_TRUE(confirmRemoval("s8"));
    ASSERT_TRUE(
        runUntil([&] { return hudTexts() == std::vector<std::string>{orvi::kRemovalUnconfirmedText}; }));
    clearHuds();
    ASSERT_TRUE(runUntil([&] { return hudTexts() == std::vector<std::string>{"移除失败"}; }, 5.0));
    EXPECT_TRUE(entry("s8"));
    EXPECT_TRUE(rpcsOf(other, 1015).empty());
}

}  // namespace
