// The member row asks the real user manager, logged into a loopback room, for the viewer before it
// reports a locked control's action.
#include "live/tests/MemberListTestSupport.h"
#include "live/tools/OVMemberTableViewCell.h"
#include "testing/loopback/RoomLogin.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace orvi::test;

namespace {

class MemberRowRights : public RoomTest {};

TEST_P(MemberRowRights, AssistantActsOnStudentsAndItsOwnRowOnly) {
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login(3, "a1"));
    std::vector<std::string> reported;
    auto rowFor = [&](int role, const std::string& id) {
        auto row = std::make_shared<OVMemberTableViewCell>();
        row->setModel(memberEntry({role, id, "4", false, true}));
        row->setBtnDidBlock([&reported](int64_t code, const OVUserSelectStatu& record) {
            reported.push_back(std::to_string(code) + ":" + record.userId());
        });
        return row;
    };
    auto otherAssistant = rowFor(3, "a2"), student = rowFor(2, "s1"), own = rowFor(3, "a1");
    otherAssistant->micBtn->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    student->micBtn->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    own->videoBtn->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // Room-wide controls are the teacher's alone.
    own->allMuteBtn->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_TRUE(reported.empty());  // reported in a later turn, never during the press
    ASSERT_TRUE(orvi::test::runUntil([&] { return reported.size() >= 2; }));
    // Answers keep their order, so the other assistant's press would have come first.
    EXPECT_EQ(reported, (std::vector<std::string>{"1:s1", "2:a1"}));
    // The record is read when the answer comes: a row given another member meanwhile reports that one.
    student->micBtn->setEnabled(true);
    student->micBtn->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    student->setModel(memberEntry({2, "s2", "4", false, true}));
    ASSERT_TRUE(orvi::test::runUntil([&] { return reported.size() >= 3; }));
    EXPECT_EQ(reported.back(), "1:s2");
}

INSTANTIATE_TEST_SUITE_P(Tcp, MemberRowRights, ::testing::Values(orvi::loopback::SignalTransport::Tcp),
                         [](const auto&) { return "Tcp"; });

}  // namespace
