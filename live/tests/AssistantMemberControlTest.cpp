// The assistant's member control on the loopback services: privilege toggles written into the
// member's user extension without a notice, invitations and take-downs as RPCs, the removal's
// sheet, confirmation and RPC, a removal the service refuses, and the actions the assistant does
// not answer.
#include "live/roles/MemberControl.h"
#include "live/tests/MemberListTestSupport.h"
#include "live/tests/RoleRoomSupport.h"
#include "live/tools/OVMamberView.h"
#include "live/tools/OVMemberTableViewCell.h"
#include "platform/device/Device.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "sdk/v3/manager/RoomCalls.h"
#include "ui/popups/OVAlertView.h"
#include "ui/tests/ViewSnapshot.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using orvi::test::recordsOf;
using orvi::test::RoomMember;
using orvi::test::runUntil;
using platform::Json;
using Assistant = AssitantInteractiveViewController;

using orvi::test::kCourseActionPath;

class AssistantMemberControl : public orvi::test::FollowerRoomTest {
protected:
    void SetUp() override {
        FollowerRoomTest::SetUp();
        room = enter<Assistant>(3);
        student = std::make_unique<RoomMember>(service->rooms(), kRoom, 2, "s7");
        ASSERT_TRUE(listed(*student));
        // The count push follows the arrival; once it is in, no later push refreshes an open list.
        ASSERT_TRUE(runUntil([&] { return room->userNumCount == 2; }));
        room->updateUserStatuList();
    }
    void TearDown() override {
        if (room) {
            EXPECT_TRUE(leave(room));
        }
        student.reset();
        FollowerRoomTest::TearDown();
    }

    // The room's member-state entry of a user id.
    OVUserSelectStatu* entry(const std::string& userId) {
        for (auto& e : room->userStatus)
            if (e.userId() == userId) return &e;
        return nullptr;
    }
    // The member's user extension as the room last pushed it, read back.
    Json lastExtension(const RoomMember& member) {
        auto pushes = member.received(orvi::test::kUserChangedPush);
        return pushes.empty() ? Json() : Json::parse(pushes.back()["user_extend"].get<std::string>());
    }
    // The texts shown, but for the notices of the log uploads the fixture's collector refuses.
    std::vector<std::string> hudTexts() {
        std::vector<std::string> out;
        for (const auto& hud : platform::ProgressHUD::visibleHUDs())
            if (hud->labelText() != "网络异常") out.push_back(hud->labelText());
        return out;
    }
    // Waits a little for anything that should not come.
    static void settle() {
        runUntil([] { return false; }, 0.3);
    }
    // The window as the user sees it, without the upload notices.
    void snapshot(const std::string& name) {
        platform::ProgressHUD::hideAllHUDsForView(*window, false);
        window->layoutIfNeeded();
        orvi::ViewSnapshot shot(*window, name);
    }

    std::shared_ptr<Assistant> room;
    std::unique_ptr<RoomMember> student;
    std::shared_ptr<platform::View> row = platform::View::create({0, 0, 300, 40});
};

INSTANTIATE_TEST_SUITE_P(Tcp, AssistantMemberControl,
                         ::testing::Values(orvi::loopback::SignalTransport::Tcp));

TEST_P(AssistantMemberControl, PrivilegeTogglesRewriteTheMembersExtensionWithoutNotice) {
    struct Case {
        const char* name;
        int64_t code;
        const char* key;
        Json privilegeBefore;  // null: the member has no privilege record
        int64_t after;
    } cases[] = {
        {"mute from 0", kMemberActionMic, "person_mute", {{"person_mute", 0}}, 1},
        {"mute of 2 lifts it", kMemberActionMic, "person_mute", {{"person_mute", 2}}, 0},
        {"ban without a record", kMemberActionChatBan, "person_speak", nullptr, 1},
        {"ban lifted", kMemberActionChatBan, "person_speak", {{"person_speak", 1}, {"person_cup", 4}}, 0},
        {"grant without a record", kMemberActionBrush, "person_authorization", nullptr, 1},
        {"grant withdrawn", kMemberActionBrush, "person_authorization", {{"person_authorization", 1}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json extension = {
            {"sdk", "4"}, {"role", 2}, {"user_id", "s7"}, {"user_nickname", "s7"}, {"session_token", "leak"}};
        if (!c.privilegeBefore.is_null()) extension["privilege"] = c.privilegeBefore;
        auto record = orvi::test::memberEntry({.role = 2, .userId = "s7"});
        record.user.session_id = student->sessionId();
        record.user.user_extend = extension.dump();
        const auto pushes = student->received(orvi::test::kUserChangedPush).size();
        room->memberAction(c.code, record, *row);
        ASSERT_TRUE(student->waitFor(orvi::test::kUserChangedPush, pushes + 1));
        const auto sent = lastExtension(*student);
        EXPECT_EQ(sent["privilege"][c.key], c.after);
        EXPECT_EQ(sent["user_id"], "s7");
        EXPECT_FALSE(sent.contains("session_token"));
        if (c.privilegeBefore.contains("person_cup")) {
            EXPECT_EQ(sent["privilege"]["person_cup"], 4);
        }
    }
    // No notice on the assistant's screen, and the chat ban asked the API service for nothing.
    settle();
    EXPECT_EQ(hudTexts(), std::vector<std::string>{});
    EXPECT_TRUE(api->requestsTo(kCourseActionPath).empty());
    EXPECT_TRUE(recordsOf(1003).empty());
}

TEST_P(AssistantMemberControl, MuteFromTheMemberListRowRefreshesTheOpenList) {
    room->showMember();
    auto list = room->view()->viewWithTag<OVMamberView>(OVMamberView::kViewTag);
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->showTeacherStyle());
    runUntil([] { return false; }, 1.2);  // the list's opening animation
    room->view()->layoutIfNeeded();
    std::shared_ptr<OVMemberTableViewCell> studentRow;
    for (int64_t section = 0; section < 2 && !studentRow; ++section)
        for (int64_t i = 0; i < list->tableView()->numberOfRows(section); ++i) {
            auto cell =
                std::dynamic_pointer_cast<OVMemberTableViewCell>(list->tableView()->cellForRow({section, i}));
            if (cell && cell->model().userId() == "s7") studentRow = cell;
        }
    ASSERT_TRUE(studentRow);
    // A change of the member-state list the open list does not show yet: the refresh after the
    // accepted update brings it.
    entry("s7")->isHansUp = true;
    studentRow->audioAction();
    ASSERT_TRUE(student->waitFor(orvi::test::kUserChangedPush, 1));
    EXPECT_EQ(lastExtension(*student)["privilege"]["person_mute"], 1);
    ASSERT_TRUE(
        runUntil([&] { return list->studentGroup().size() == 1 && list->studentGroup()[0].isHansUp; }));
    snapshot("assistant-member-list");
}

TEST_P(AssistantMemberControl, RefusedUpdateIsLoggedAndChangesNothing) {
    service->rooms().answerNextCall("room/user/update.do", {{"errorcode", 9}, {"errormsg", "refused"}});
    auto* e = entry("s7");
    ASSERT_TRUE(e);
    const auto before = e->user.user_extend;
    room->userChatBan(*e);
    ASSERT_TRUE(runUntil([] { return !recordsOf(1003).empty(); }));
    EXPECT_NE(recordsOf(1003)[0].find("refused"), std::string::npos);
    EXPECT_EQ(entry("s7")->user.user_extend, before);
    EXPECT_TRUE(student->received(orvi::test::kUserChangedPush).empty());
    EXPECT_TRUE(hudTexts().empty());

    // A member whose extension is no record is not rewritten at all.
    auto broken = *e;
    broken.user.user_extend = "not json";
    room->enableMic(broken);
    settle();
    EXPECT_TRUE(student->received(orvi::test::kUserChangedPush).empty());
}

TEST_P(AssistantMemberControl, InvitationAndTakeDown) {
    room->showMember();
    auto list = room->view()->viewWithTag<OVMamberView>(OVMamberView::kViewTag);
    ASSERT_TRUE(list && list->studentGroup().size() == 1);
    auto* e = entry("s7");
    ASSERT_TRUE(e);
    ASSERT_FALSE(e->hasStream);
    room->memberAction(kMemberActionStage, *e, *row);
    // The snapshot and the command are separate requests: either may reach the room first.
    ASSERT_TRUE(
        runUntil([&] { return rpcsOf(*student, 1005).size() == 1 && rpcsOf(*student, 1040).size() == 1; }));
    EXPECT_EQ(rpcsOf(*student, 1005)[0]["message"], student->sessionId());
    EXPECT_EQ(Json::parse(rpcsOf(*student, 1040)[0]["message"].get<std::string>())["user_id"], "s7");
    EXPECT_TRUE(entry("s7")->hasStream);
    EXPECT_FALSE(list->studentGroup()[0].hasStream);  // the open list shows it at its next refresh

    room->memberAction(kMemberActionStage, *entry("s7"), *row);
    ASSERT_TRUE(
        runUntil([&] { return rpcsOf(*student, 1006).size() == 1 && rpcsOf(*student, 1041).size() == 1; }));
    EXPECT_EQ(rpcsOf(*student, 1006)[0]["message"], student->sessionId());
    EXPECT_EQ(Json::parse(rpcsOf(*student, 1041)[0]["message"].get<std::string>())["stream_id"], "");
    EXPECT_FALSE(entry("s7")->hasStream);
    settle();
    EXPECT_TRUE(hudTexts().empty());

    // A full stage refuses; the limit is the room's, compared for equality.
    room->maxInteractive = 0;  // no stream plays: the count is 0
    room->ownerInvited(*entry("s7"));
    EXPECT_EQ(hudTexts(), std::vector<std::string>{Assistant::kStageFull});
    EXPECT_FALSE(entry("s7")->hasStream);
    room->maxInteractive = 1000;
    room->ownerInvited(*entry("s7"));
    ASSERT_TRUE(runUntil([&] { return rpcsOf(*student, 1005).size() == 2; }));
    EXPECT_TRUE(entry("s7")->hasStream);
}

TEST_P(AssistantMemberControl, RemovalSheetConfirmationAndRpc) {
    room->showMember();
    auto* e = entry("s7");
    ASSERT_TRUE(e);
    room->memberAction(kMemberActionRemove, *e, *row);
    ASSERT_TRUE(runUntil([] { return platform::AlertController::presentedAlert() != nullptr; }));
    auto sheet = platform::AlertController::presentedAlert();
    EXPECT_EQ(sheet->preferredStyle(), platform::AlertControllerStyle::ActionSheet);
    EXPECT_EQ(sheet->alertTitle(), "s7");
    EXPECT_FALSE(sheet->message());
    ASSERT_EQ(sheet->actions().size(), 2u);
    EXPECT_EQ(sheet->actions()[0]->title(), "移除课堂");
    EXPECT_EQ(sheet->actions()[1]->title(), "取消");
    EXPECT_EQ(sheet->actions()[1]->style(), platform::AlertActionStyle::Cancel);
    EXPECT_TRUE(sheet->popoverSourceView.expired());  // a phone shows no popover
    snapshot("assistant-member-list-removal-sheet");

    ASSERT_TRUE(sheet->pressAction("移除课堂"));
    std::shared_ptr<OVAlertView> confirm;
    for (const auto& v : room->view()->subviews())
        if (auto a = std::dynamic_pointer_cast<OVAlertView>(v)) confirm = a;
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->content()->text(), "您确定将 s7 移出课堂吗？");
    EXPECT_EQ(confirm->doneBtn()->currentTitle(), "确定");
    EXPECT_EQ(confirm->cancelBtn()->currentTitle(), "取消");
    confirm->doneAction();
    ASSERT_TRUE(runUntil([&] { return !student->received(orvi::test::kRpcPush).empty(); }));
    auto kicks = rpcsOf(*student, 1015);
    ASSERT_EQ(kicks.size(), 1u);
    ASSERT_TRUE(runUntil([&] { return entry("s7") == nullptr; }));
    EXPECT_EQ(hudTexts(), std::vector<std::string>{Assistant::kRemoved});
    auto list = room->view()->viewWithTag<OVMamberView>(OVMamberView::kViewTag);
    ASSERT_TRUE(list);
    for (const auto& shown : list->studentGroup()) EXPECT_NE(shown.userId(), "s7");
}

TEST_P(AssistantMemberControl, OwnRowOffersOnlyCancelAndTheTabletSheetPointsAtTheRow) {
    platform::Device::current().setIdiom(platform::DeviceIdiom::Pad);
    auto own = orvi::test::memberEntry({.role = 3, .userId = "42"});
    own.user.session_id = orvi::currentSessionId();
    room->kickUser(own, *row);
    ASSERT_TRUE(runUntil([] { return platform::AlertController::presentedAlert() != nullptr; }));
    auto sheet = platform::AlertController::presentedAlert();
    ASSERT_EQ(sheet->actions().size(), 1u);
    EXPECT_EQ(sheet->actions()[0]->title(), "取消");
    EXPECT_EQ(sheet->popoverSourceView.lock(), row);
    EXPECT_EQ(sheet->popoverSourceRect, row->bounds());
    ASSERT_TRUE(sheet->pressAction("取消"));
    settle();
    EXPECT_TRUE(rpcsOf(*student, 1015).empty());
    platform::Device::current().setIdiom(platform::DeviceIdiom::Phone);
}

TEST_P(AssistantMemberControl, TheTeachersRoomWideActionsAndUnknownCodesDoNothing) {
    auto* e = entry("s7");
    ASSERT_TRUE(e);
    for (int64_t code : std::initializer_list<int64_t>{kMemberActionAllChatBan, kMemberActionAllMute,
                                                       kMemberActionVideoReset, 8, -1})
        room->memberAction(code, *e, *row);
    settle();
    EXPECT_TRUE(student->received(orvi::test::kRpcPush).empty());
    EXPECT_TRUE(student->received(orvi::test::kUserChangedPush).empty());
    EXPECT_TRUE(api->requestsTo(kCourseActionPath).empty());
    EXPECT_TRUE(hudTexts().empty());
    EXPECT_FALSE(platform::AlertController::presentedAlert());
}

// A removal the service refuses: the member stays, and the remover is told in the window instead of
// being shown nothing.
TEST_P(AssistantMemberControl, RefusedRemovalSaysSoAndKeepsTheMember) {
    service->rooms().answerNextCall("room/rpc/unicast.do", {{"errorcode", 9}, {"errormsg", "refused"}});
    auto* member = entry("s7");
    ASSERT_TRUE(member);
    orvi::confirmMemberRemoval(*room, *member, Assistant::kRemoved, Assistant::kRemoveFailed);
    std::shared_ptr<OVAlertView> confirm;
    for (const auto& v : room->view()->subviews())
        if (auto a = std::dynamic_pointer_cast<OVAlertView>(v)) confirm = a;
    ASSERT_TRUE(confirm);
    confirm->doneAction();
    auto shows = [&](const std::string& text) { return std::ranges::count(hudTexts(), text) > 0; };
    ASSERT_TRUE(runUntil([&] { return shows(Assistant::kRemoveFailed); }));
    EXPECT_FALSE(shows(Assistant::kRemoved));
    EXPECT_TRUE(entry("s7"));
    EXPECT_TRUE(rpcsOf(*student, 1015).empty());
}

}  // namespace
