// Trust between members (D3): the role a member commands with is the one the service and the room
// record vouch for, not the one its own record declares. A member of the loopback service plays the
// attacker with a modified client: it declares itself a teacher at room login, rewrites records.
#include "platform/core/Log.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/OrviUser.h"
#include "testing/loopback/RoomLogin.h"

#include <gtest/gtest.h>

namespace {

using orvi::loopback::SignalTransport;
using orvi::test::RoomMember;
using orvi::test::RoomTest;
using platform::Json;

struct Obeyed : OrviRpcIODelegate {
    std::vector<std::string> calls;
    void receiveRpcKick(const Rpc& r) override { calls.push_back("kick from " + r.send_session_id); }
    void receiveRpcOnStage(const Rpc&, bool on) override { calls.push_back(on ? "on stage" : "off stage"); }
    void receiveRpcAllBan(const Rpc& r) override { calls.push_back("ban " + r.message); }
    void receiveRpcAudioAllBan(const Rpc& r) override { calls.push_back("mute " + r.message); }
    void receiveRpcCountDown(const Rpc&, bool start) override {
        calls.push_back(start ? "clock" : "no clock");
    }
};

// The role the service keeps in a member's record, as the client reads it.
int roleOf(const std::vector<User>& members, const std::string& sessionId) {
    for (const auto& m : members)
        if (m.session_id == sessionId)
            return OrviUser::fromUserExtend(m.user_extend).value_or(OrviUser{}).role;
    return -1;
}

class MemberTrust : public RoomTest {
protected:
    void TearDown() override {
        OrviRpcIOManager::setRoomRoles({});
        RoomTest::TearDown();
    }
};

INSTANTIATE_TEST_SUITE_P(Tcp, MemberTrust, ::testing::Values(SignalTransport::Tcp));

// A member that declares "role":1 at room login is a student to the service and to every member;
// the same calls from the teacher the room names are obeyed.
TEST_P(MemberTrust, DeclaredTeacherIsRefusedAndTheRealOneObeyed) {
    service->rooms().setRoomRoles(kRoom, {{"t1", 1}});
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login(2, "me"));
    auto controller = std::make_shared<Obeyed>();
    OrviRpcIOManager::sharedInstance()->setDelegate(controller);
    RoomMember attacker(service->rooms(), kRoom, 1, "evil");
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    ASSERT_TRUE(orvi::test::runUntil([&] { return users->getUserArr().size() == 3; }));
    EXPECT_EQ(roleOf(users->getUserArr(), attacker.sessionId()), 2)
        << "the service keeps the role it assigned";
    EXPECT_EQ(roleOf(users->getUserArr(), teacher.sessionId()), 1);

    platform::ScopedLogCapture logs;
    const std::string me = ownSessionId();
    const auto commands = [&](RoomMember& from) {
        for (const auto& [type, message] :
             std::vector<std::pair<int, std::string>>{{4011, "{}"},
                                                      {1016, "{\"room_speak\":1}"},
                                                      {4029, "{\"room_mute\":1}"},
                                                      {1005, me},
                                                      {1015, ""}}) {
            from.call("room/rpc/unicast.do",
                      {{"type", type}, {"message", message}, {"delay", 0}, {"to_session_id", me}});
        }
    };
    commands(attacker);
    commands(teacher);
    ASSERT_TRUE(orvi::test::runUntil([&] { return controller->calls.size() == 5; }));
    orvi::test::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(controller->calls,
              (std::vector<std::string>{"clock", "ban {\"room_speak\":1}", "mute {\"room_mute\":1}",
                                        "on stage", "kick from " + teacher.sessionId()}));
    int refused = 0;
    for (const auto& line : logs.sink().lines()) {
        if (line.text.find("refused") == std::string::npos) continue;
        ++refused;
        EXPECT_NE(line.text.find(attacker.sessionId()), std::string::npos) << line.text;
        EXPECT_NE(line.text.find("\"evil\""), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("token"), std::string::npos) << line.text;
    }
    EXPECT_EQ(refused, 5);
}

// A member rewrites its own record but keeps its role, and cannot rewrite another's; the teacher
// writes a student's record (privileges, mutes).
TEST_P(MemberTrust, RecordsAreRewrittenOnlyByTheirOwnerOrTheTeacher) {
    service->rooms().setRoomRoles(kRoom, {{"t1", 1}});
    ASSERT_TRUE(connect());
    ASSERT_TRUE(login(2, "me"));
    RoomMember attacker(service->rooms(), kRoom, 2, "evil");
    RoomMember teacher(service->rooms(), kRoom, 1, "t1");
    ASSERT_TRUE(orvi::test::runUntil([&] { return users->getUserArr().size() == 3; }));
    const std::string me = ownSessionId();

    EXPECT_EQ(attacker.call("room/user/update.do", {{"user_extend", orvi::test::userExtend(1, "evil")}})
                  .value("errorcode", -1),
              0);
    EXPECT_EQ(attacker
                  .call("room/user/update.do",
                        {{"session_id", me}, {"user_extend", orvi::test::userExtend(4, "me", "pwned")}})
                  .value("errorcode", -1),
              7);
    Json muted = Json::parse(orvi::test::userExtend(1, "me", "n"));
    muted["privilege"] = {{"person_mute", 1}};
    EXPECT_EQ(teacher.call("room/user/update.do", {{"session_id", me}, {"user_extend", muted.dump()}})
                  .value("errorcode", -1),
              0);
    ASSERT_TRUE(orvi::test::runUntil([&] {
        for (const auto& m : users->getUserArr())
            if (m.session_id == me && m.user_extend.find("\"person_mute\":1") != std::string::npos)
                return true;
        return false;
    }));
    const auto members = users->getUserArr();
    EXPECT_EQ(roleOf(members, attacker.sessionId()), 2) << "its own record, its role kept";
    EXPECT_EQ(roleOf(members, me), 2) << "the teacher's write keeps the member's role";
    for (const auto& m : members) EXPECT_EQ(m.user_extend.find("pwned"), std::string::npos);
}

// The room record's roles decide over the record's own; without a room record the record's role
// (the service's) counts.
TEST(MemberTrustRoles, RoomRecordDecidesOverTheDeclaredRole) {
    const auto member = [](const char* id, int32_t role) {
        OrviUser u;
        u.user_id = id;
        u.role = role;
        return u;
    };
    OrviRpcIOManager::setRoomRoles({});
    EXPECT_TRUE(OrviRpcIOManager::senderMayCommand(1015, member("x", 1)));
    OrviRpcIOManager::setRoomRoles({{"t1", 1}, {"a1", 3}, {"c1", 6}});
    EXPECT_FALSE(OrviRpcIOManager::senderMayCommand(1015, member("x", 1)));
    EXPECT_FALSE(OrviRpcIOManager::senderMayCommand(1015, member("", 3)));
    EXPECT_EQ(OrviRpcIOManager::commandingRole(member("x", 4)), 4);
    EXPECT_TRUE(OrviRpcIOManager::senderMayCommand(1015, member("t1", 2)));
    EXPECT_TRUE(OrviRpcIOManager::senderMayCommand(4029, member("a1", 0)));
    EXPECT_TRUE(OrviRpcIOManager::senderMayCommand(4003, member("c1", 2)));
    OrviRpcIOManager::setRoomRoles({});
}

}  // namespace
