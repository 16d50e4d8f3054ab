// The loopback service's rooms, driven through their calls: late joiners see the stored snapshots
// and statuses, stream ids are fresh, and bad calls answer their error codes.
#include "testing/loopback/SignalRooms.h"

#include <gtest/gtest.h>

namespace {

using orvi::loopback::SignalRooms;
using platform::Json;

// One member's view of the rooms. It owns neither the rooms nor the inbox, so both must outlive
// it.
struct Caller {
    SignalRooms& rooms;
    SignalRooms::Member member;
    std::vector<std::pair<uint8_t, Json>>* inbox;
    // Takes the body by value and puts the member's token in, replacing any already there. A call
    // with a wrong token therefore has to go to rooms.call directly, as the bad-call cases do.
    Json call(const std::string& path, Json body) {
        body["session_token"] = member.token;
        return rooms.call(path, body);
    }
};

class SignalRoomsTest : public ::testing::Test {
protected:
    // Creates a session, then logs it into the room; addMember alone leaves it outside any room.
    // The callback holds the inbox by reference, so the inbox must live as long as packages can
    // still arrive for this member.
    Caller join(const std::string& room, std::vector<std::pair<uint8_t, Json>>& inbox) {
        auto m = rooms.addMember(
            [&inbox](uint8_t type, const std::string& body) { inbox.emplace_back(type, Json::parse(body)); });
        Caller c{rooms, m, &inbox};
        EXPECT_EQ(c.call("room/user/add.do", {{"room_sdk_id", room}, {"user_extend", "{}"}})["errorcode"], 0);
        return c;
    }
    SignalRooms rooms;
};

TEST_F(SignalRoomsTest, LateJoinerGetsSnapshotsAndStatusesUntilDeleted) {
    std::vector<std::pair<uint8_t, Json>> a, b, c;
    auto teacher = join("r", a);
    teacher.call("room/rpc/broadcast.do",
                 {{"type", 4020}, {"message", "one"}, {"delay", 0}, {"snapshot", "videomain"}});
    // Same snapshot name as the broadcast before, so this message replaces the stored one: a late
    // joiner sees "two" and not "one".
    teacher.call("room/rpc/broadcast.do",
                 {{"type", 4020}, {"message", "two"}, {"delay", 0}, {"snapshot", "videomain"}});
    auto status = teacher.call("room/status/add.do", {{"tag", "stream"}, {"status_extend", "s"}});
    auto late = join("r", b);
    // join() checks the login reply but does not return it, so the member logs in again to read
    // it. The repeat adds no second entry: the user list below still has two.
    auto login = late.call("room/user/add.do", {{"room_sdk_id", "r"}, {"user_extend", "{}"}});
    EXPECT_EQ(login["snapshot_map"]["videomain"]["message"], "two");
    EXPECT_EQ(login["snapshot_map"]["videomain"]["send_session_id"], teacher.member.sessionId);
    EXPECT_EQ(login["status_map"]["stream"][0]["status_id"], status["status_id"]);
    EXPECT_EQ(login["user_list"].size(), 2U);

    EXPECT_EQ(teacher.call("room/snapshot/delete.do", {{"snapshot", "videomain"}})["errorcode"], 0);
    // The first delete removed the snapshot, so the same call now answers 5, the code for
    // something that does not exist.
    EXPECT_EQ(teacher.call("room/snapshot/delete.do", {{"snapshot", "videomain"}})["errorcode"], 5);
    // The teacher leaves: its status goes with it, the others hear 101 and the count.
    teacher.call("room/user/delete.do", Json::object());
    auto third = join("r", c);
    // Both maps are empty for different reasons: the snapshot was deleted by a call, the status
    // went when its owner left.
    auto again = third.call("room/user/add.do", {{"room_sdk_id", "r"}, {"user_extend", "{}"}});
    EXPECT_TRUE(again["snapshot_map"].empty());
    EXPECT_TRUE(again["status_map"].empty());
    // Looks in the inbox of the member who stayed. Any position will do, since other packages
    // arrive there too.
    EXPECT_TRUE(std::any_of(b.begin(), b.end(), [](const auto& p) { return p.first == 101; }));
}

// The role the service assigns at room login: a room's roster; else the role it vouched for (the
// role look-up, an app URL's token); else, where it assigns roles in every room, the declared one
// unless it commands; without that, the declared one.
TEST_F(SignalRoomsTest, RolesAreAssignedAtRoomLogin) {
    rooms.setRoomRoles("roster", {{"t", 1}});
    rooms.vouchRole("url", "u", 3);
    // In "roster", t declares 2 but gets the listed 1, while x, not listed, declares 1 and gets 2.
    // In "url", u gets the vouched 3; x declaring 1 or 6 gets 2 and keeps 4, and with everyRoom
    // off keeps even 1. The vouching holds for that room only: in "other", u declaring 1 gets 2.
    const struct {
        const char* room;
        const char* userId;
        int declared;
        bool everyRoom;
        int assigned;
    } cases[] = {
        {"roster", "t", 2, false, 1}, {"roster", "x", 1, false, 2}, {"roster", "x", 4, false, 4},
        {"url", "u", 1, true, 3},     {"url", "x", 1, true, 2},     {"url", "x", 6, true, 2},
        {"url", "x", 4, true, 4},     {"url", "x", 1, false, 1},    {"other", "u", 1, true, 2},
    };
    for (const auto& c : cases) {
        // The switch stays set on the shared rooms, so each case sets it again, and does so before
        // the login that assigns the role.
        rooms.assignRolesInEveryRoom(c.everyRoom);
        std::vector<std::pair<uint8_t, Json>> inbox;
        auto m = rooms.addMember([](uint8_t, const std::string&) {});
        Caller member{rooms, m, &inbox};
        // user_extend is a string holding JSON, not a nested object: it is dumped here and parsed
        // again below to read the assigned role.
        const auto login = member.call(
            "room/user/add.do", {{"room_sdk_id", c.room},
                                 {"user_extend", Json{{"user_id", c.userId}, {"role", c.declared}}.dump()}});
        // Stays -1 if the member is missing from its own login reply; no case expects that value,
        // so the check then fails.
        int assigned = -1;
        for (const auto& u : login["user_list"])
            if (u["session_id"] == m.sessionId)
                assigned = Json::parse(u["user_extend"].get<std::string>())["role"];
        EXPECT_EQ(assigned, c.assigned)
            << c.room << " " << c.userId << " " << c.declared << " " << c.everyRoom;
        // Several cases use the same room; leaving it keeps this member out of the next case's
        // user list.
        member.call("room/user/delete.do", Json::object());
    }
}

TEST_F(SignalRoomsTest, StreamIdsAreFresh) {
    std::vector<std::pair<uint8_t, Json>> a;
    auto m = join("r", a);
    auto first = m.call("only/index.do", {{"tag", "media"}, {"num", 2}, {"index_extend", ""}});
    auto second = m.call("only/index.do", {{"tag", "media"}, {"num", 2}, {"index_extend", ""}});
    ASSERT_TRUE(first.is_array());
    ASSERT_EQ(first.size(), 2U);
    EXPECT_NE(first[0], first[1]);
    // The second block starts above the end of the first, so ids keep rising from call to call and
    // are not handed out twice.
    EXPECT_GT(second[0].get<int64_t>(), first[1].get<int64_t>());
}

TEST_F(SignalRoomsTest, BadCallsAnswerTheirErrorCodes) {
    std::vector<std::pair<uint8_t, Json>> a, outside;
    auto m = join("r", a);
    auto stranger = rooms.addMember(
        [&outside](uint8_t type, const std::string& body) { outside.emplace_back(type, Json::parse(body)); });
    // This member has a valid token but never logs into a room, so its calls reach the room check
    // (code 2) instead of failing on the token (code 1).
    Caller lonely{rooms, stranger, &outside};
    struct Case {
        const char* name;
        Json reply;
        int code;
    };
    // The calls run while this table is built, in the order written, and the loop below only
    // compares the stored replies.
    const Case cases[] = {
        {"unknown token", rooms.call("room/chat/broadcast.do", {{"session_token", "nope"}, {"message", "x"}}),
         1},
        {"body not an object", rooms.call("room/chat/broadcast.do", Json::array()), 3},
        {"not in a room", lonely.call("room/chat/broadcast.do", {{"message", "x"}}), 2},
        {"login without room", m.call("room/user/add.do", {{"user_extend", "{}"}}), 3},
        {"untagged status", m.call("room/status/add.do", {{"status_extend", "x"}}), 6},
        {"empty tag", m.call("room/status/add.do", {{"tag", ""}, {"status_extend", "x"}}), 6},
        {"unknown status", m.call("room/status/delete.do", {{"status_id", "77"}}), 5},
        {"unknown member", m.call("room/user/select.do", {{"session_id", "nobody"}}), 4},
        {"unicast to a stranger",
         m.call("room/rpc/unicast.do", {{"type", 1}, {"message", ""}, {"to_session_id", stranger.sessionId}}),
         4},
        {"rpc type as words", m.call("room/rpc/broadcast.do", {{"type", "ten"}, {"message", ""}}), 3},
        {"too many ids", m.call("only/index.do", {{"tag", "media"}, {"num", 1000}}), 3},
        {"unknown call", m.call("room/nothing.do", Json::object()), 3},
    };
    // A reply without an errorcode counts as 0, so a call that wrongly succeeds fails its case and
    // prints the reply.
    for (const auto& c : cases)
        EXPECT_EQ(c.reply.value("errorcode", 0), c.code) << c.name << ": " << c.reply.dump();
    // Socket broadcasts from outside a room are dropped; the room hears nothing of them.
    const auto heard = a.size();
    rooms.socketPackage(stranger.sessionId, 85, R"({"body":"x"})");
    rooms.socketPackage(stranger.sessionId, 83, R"({"type":1,"message":"x"})");
    // The inbox is read at once, without a wait or a lock, which relies on the rooms running the
    // callbacks within the call itself.
    EXPECT_EQ(a.size(), heard);
    // Outside a room, the session paths still reach one session.
    EXPECT_EQ(
        lonely.call("session/rpc/unicast.do",
                    {{"type", 1}, {"message", "hi"}, {"to_session_id", m.member.sessionId}})["errorcode"],
        0);
    // The same kind of call through room/rpc/unicast.do answered 4 above, because there both sides
    // must share a room. Here the package arrives as type 104.
    EXPECT_EQ(a.back().first, 104);
}

}  // namespace
