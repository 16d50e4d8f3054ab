// The classroom RPC catalogue's routing: type × own role × sender role, with the receiver's own
// session and the sender's privileges (D3), as one table.
#include "sdk/v3/manager/OrviRpcIOManager.h"

#include <gtest/gtest.h>

namespace {

using Action = OrviRpcIOManager::Action;
using Route = OrviRpcIOManager::Route;

constexpr int32_t kTeacher = 1, kStudent = 2, kAssistant = 3, kListener = 4, kStudent5 = 5, kCreator = 6;

struct Case {
    int64_t type;
    int32_t ownRole;
    int32_t senderRole;
    bool toOwnSession;          // the message names the receiver's session
    std::optional<Route> want;  // none: dropped (by the table or refused by D3)
    bool brush = false;         // the sender holds the brush grant
};

std::optional<Route> decide(const Case& c) {
    auto route = OrviRpcIOManager::route(c.type, c.ownRole, c.toOwnSession);
    if (!route) return std::nullopt;
    OrviUser sender;
    sender.role = c.senderRole;
    if (c.brush) sender.privilege = platform::Json{{"person_authorization", 1}};
    if (!OrviRpcIOManager::senderMayCommand(c.type, sender)) return std::nullopt;
    return route;
}

TEST(RpcCatalogue, RoutesByTypeOwnRoleAndSenderRole) {
    const Case cases[] = {
        // Open to every role.
        {1004, kTeacher, kStudent, false, Route{Action::HandsUp, 1}},
        {1011, kTeacher, kStudent5, false, Route{Action::HandsUp, 0}},
        {1009, kTeacher, kStudent, false, Route{Action::OnStageError}},
        {1020, kStudent, kListener, false, Route{Action::UserOut}},
        {4026, kTeacher, kStudent, false, Route{Action::AnswerData}},
        {9999, kStudent, kStudent, false, Route{Action::CustemDefine}},
        {1007, kStudent, kListener, false, Route{Action::CustemDefine}},
        {4030, kTeacher, kStudent, false, Route{Action::CustemDefine}},
        // Stage invitations: only for a non-teacher whose session the message names.
        {1005, kStudent, kTeacher, true, Route{Action::OnStage, 1}},
        {1006, kStudent, kAssistant, true, Route{Action::OnStage, 0}},
        {1005, kStudent, kTeacher, false, std::nullopt},
        {1005, kTeacher, kTeacher, true, std::nullopt},
        {1006, kTeacher, kCreator, true, std::nullopt},
        // Removal from the class: never for a teacher.
        {1015, kStudent, kTeacher, true, Route{Action::Kick}},
        {1015, kListener, kCreator, false, Route{Action::Kick}},
        {1015, kTeacher, kAssistant, true, std::nullopt},
        // D3: privileged types from a student or listener are refused.
        {1015, kStudent, kStudent, true, std::nullopt},
        {1005, kStudent, kStudent, true, std::nullopt},
        {1006, kStudent, kListener, true, std::nullopt},
        {1016, kStudent, kStudent, false, std::nullopt},
        {4029, kTeacher, kStudent, false, std::nullopt},
        {4020, kStudent, kStudent5, false, std::nullopt},
        {4031, kStudent, kListener, false, std::nullopt},
        {4003, kStudent, kStudent, false, std::nullopt},
        {1040, kTeacher, kStudent, false, std::nullopt},
        {4011, kStudent, kStudent, false, std::nullopt},
        {4027, kStudent, kStudent, false, std::nullopt},
        {1036, kStudent, kStudent, false, std::nullopt},
        {4010, kTeacher, kStudent, false, std::nullopt},
        // … and obeyed from a teacher, assistant or creator, with their arguments.
        {1016, kStudent, kAssistant, false, Route{Action::AllBan}},
        {4029, kStudent, kCreator, false, Route{Action::AudioAllBan}},
        {4020, kStudent, kTeacher, false, Route{Action::VideoSnapShot}},
        {4031, kAssistant, kTeacher, false, Route{Action::FileSnapShot}},
        {4003, kStudent, kTeacher, false, Route{Action::FilePageChange}},
        {1040, kStudent, kTeacher, false, Route{Action::OnStageSnapShot, 1}},
        {1041, kStudent, kAssistant, false, Route{Action::OnStageSnapShot, 0}},
        {4011, kStudent, kTeacher, false, Route{Action::CountDown, 1}},
        {4012, kStudent, kTeacher, false, Route{Action::CountDown, 0}},
        {4027, kStudent, kTeacher, false, Route{Action::AnswerClose}},
        {1035, kStudent, kTeacher, false, Route{Action::Lotter, 0}},
        {1036, kStudent, kTeacher, false, Route{Action::Lotter, 1}},
        {1037, kStudent, kCreator, false, Route{Action::Lotter, 2}},
        {4010, kStudent, kTeacher, false, Route{Action::FileAction}},
        // Strokes also from a member holding the brush grant.
        {4010, kTeacher, kStudent, false, Route{Action::FileAction}, true},
        {4020, kStudent, kStudent, false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decide(c), c.want) << "type " << c.type << " own role " << c.ownRole << " sender role "
                                     << c.senderRole << (c.toOwnSession ? " to own session" : "");
    }
}

TEST(RpcCatalogue, UnknownSenderMayCommandNothingPrivileged) {
    EXPECT_FALSE(OrviRpcIOManager::senderMayCommand(1015, std::nullopt));
    EXPECT_TRUE(OrviRpcIOManager::senderMayCommand(1004, std::nullopt));
    // A brush grant given as a JSON text, or as a numeric text, counts too.
    OrviUser student;
    student.role = kStudent;
    student.privilege = "{\"person_authorization\":\"1\"}";
    EXPECT_TRUE(OrviRpcIOManager::senderMayCommand(4010, student));
    student.privilege = platform::Json{{"person_authorization", 0}};
    EXPECT_FALSE(OrviRpcIOManager::senderMayCommand(4010, student));
}

}  // namespace
