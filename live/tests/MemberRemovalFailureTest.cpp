// A removal from the member list that the service refuses: the member stays, and the remover is
// told in the window instead of being shown nothing.
#include "live/roles/MemberControl.h"
#include "live/tests/MemberListTestSupport.h"
#include "live/tests/RoleRoomSupport.h"
#include "platform/ui/ProgressHUD.h"
#include "ui/popups/OVAlertView.h"

#include <gtest/gtest.h>

namespace {

using orvi::test::RoomMember;
using orvi::test::runUntil;
using Assistant = AssitantInteractiveViewController;

// An assistant (role 3) and a driven student "s7" share one room on the loopback service, so the
// test can script the service's answer and also see what reaches the student.
class MemberRemovalFailure : public orvi::test::FollowerRoomTest {
protected:
    void SetUp() override {
        FollowerRoomTest::SetUp();
        room = enter<Assistant>(3);
        student = std::make_unique<RoomMember>(service->rooms(), kRoom, 2, "s7");
        ASSERT_TRUE(listed(*student));
        // Two counts the assistant and the student. The list is refreshed only after that, so that
        // userStatus can include s7.
        ASSERT_TRUE(runUntil([&] { return room->userNumCount == 2; }));
        room->updateUserStatuList();
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp stopped it early, so the room may not
        // exist yet.
        if (room) {
            EXPECT_TRUE(leave(room));
        }
        // The student was built on service->rooms(), so it goes before the base fixture is torn
        // down.
        student.reset();
        FollowerRoomTest::TearDown();
    }
    bool listedInRoom(const std::string& userId) const {
        for (const auto& e : room->userStatus)
            if (e.userId() == userId) return true;
        return false;
    }
    static bool hudShows(const std::string& text) {
        for (const auto& hud : platform::ProgressHUD::visibleHUDs())
            if (hud->labelText() == text) return true;
        return false;
    }

    std::shared_ptr<Assistant> room;
    std::unique_ptr<RoomMember> student;
};

INSTANTIATE_TEST_SUITE_P(Tcp, MemberRemovalFailure, ::testing::Values(orvi::loopback::SignalTransport::Tcp));

TEST_P(MemberRemovalFailure, RefusedRemovalSaysSoAndKeepsTheMember) {
    // The refusal has to be queued before the dialog is confirmed, because it answers the next
    // unicast call.
    service->rooms().answerNextCall("room/rpc/unicast.do", {{"errorcode", 9}, {"errormsg", "refused"}});
    OVUserSelectStatu member;
    for (const auto& e : room->userStatus)
        if (e.userId() == "s7") member = e;
    ASSERT_EQ(member.userId(), "s7");
    orvi::confirmMemberRemoval(*room, member, Assistant::kRemoved, Assistant::kRemoveFailed);
    std::shared_ptr<OVAlertView> confirm;
    // The confirmation is looked up among the room view's direct subviews; if there were several
    // alerts, the last one would win.
    for (const auto& v : room->view()->subviews())
        if (auto a = std::dynamic_pointer_cast<OVAlertView>(v)) confirm = a;
    ASSERT_TRUE(confirm);
    confirm->doneAction();
    // The failure text appears only after the answer has come back, so the checks below wait for
    // it; made earlier, they would pass without proving anything.
    ASSERT_TRUE(runUntil([] { return hudShows(Assistant::kRemoveFailed); }));
    EXPECT_FALSE(hudShows(Assistant::kRemoved));
    EXPECT_TRUE(listedInRoom("s7"));
    // 1015 is the removal command, and a refused call must not deliver it to the student.
    EXPECT_TRUE(rpcsOf(*student, 1015).empty());
}

}  // namespace
