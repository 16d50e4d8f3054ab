// The per-user state records: privileges read from a member's user extension (with the two
// rules "not 0" and "equals 1"), the member-state entry and the tool-state conversions.
#include "live/tools/OVPrivilege.h"
#include "live/tools/OVToolStateModel.h"
#include "live/tools/OVUserSelectStatu.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>
#include <string>

namespace {

OVUserSelectStatu entryFor(const std::string& userExtend) {
    OVUserSelectStatu statu;
    statu.user.session_id = "s-1";
    statu.user.user_extend = userExtend;
    return statu;
}

std::string extensionWithPrivilege(const platform::Json& privilege) {
    platform::Json ext = {{"user_id", "501"}, {"role", 2}, {"user_nickname", "Ann"}, {"sdk", 4}};
    if (!privilege.is_null()) ext["privilege"] = privilege;
    return platform::dumpJson(ext);
}

TEST(UserStateRecordsTest, PrivilegeRulesNotZeroVersusEqualsOne) {
    struct Case {
        int64_t value;
        bool notZero;    // chat ban, brush, row's unmute image
        bool equalsOne;  // muted tile, hidden video
    };
    const Case cases[] = {{0, false, false}, {1, true, true}, {2, true, false}, {-1, true, false}};
    for (const auto& c : cases) {
        const platform::Json privilege = {{"person_mute", c.value},
                                          {"person_authorization", c.value},
                                          {"person_cup", c.value},
                                          {"person_speak", c.value},
                                          {"person_video_hide", c.value}};
        const OVPrivilege p = entryFor(extensionWithPrivilege(privilege)).privilege();
        SCOPED_TRACE(c.value);
        EXPECT_EQ(p.bannedFromChat(), c.notZero);
        EXPECT_EQ(p.holdsBrush(), c.notZero);
        EXPECT_EQ(p.rowShowsUnmute(), c.notZero);
        EXPECT_EQ(p.tileMuted(), c.equalsOne);
        EXPECT_EQ(p.videoHidden(), c.equalsOne);
        EXPECT_EQ(p.person_cup, c.value);
    }
}

TEST(UserStateRecordsTest, PrivilegeReading) {
    // The key table's five keys round-trip as numbers.
    const platform::Json fixture = {{"person_mute", 1},
                                    {"person_authorization", 0},
                                    {"person_cup", 7},
                                    {"person_speak", 1},
                                    {"person_video_hide", 0}};
    EXPECT_EQ(OVPrivilege::fromValue(fixture).toJSONObject(), fixture);

    struct Case {
        const char* name;
        platform::Json privilege;  // null: no privilege key in the extension
        OVPrivilege expected;
    };
    const Case cases[] = {
        {"no privilege object", nullptr, {}},
        {"login form: speak is not person_speak",
         {{"person_mute", 0}, {"person_authorization", 0}, {"person_cup", 0}, {"speak", 1}},
         {}},
        {"numbers as texts",
         {{"person_mute", "1"}, {"person_cup", "12"}, {"person_speak", " 3"}},
         {1, 0, 12, 3, 0}},
        {"object inside a JSON text", R"({"person_authorization":1,"person_video_hide":1})", {0, 1, 0, 0, 1}},
        {"wrong kinds read as 0",
         {{"person_mute", {{"x", 1}}}, {"person_cup", platform::Json::array({1})}, {"person_speak", "yes?"}},
         {}},
        {"privilege that is a number", 5, {}},
        {"privilege text that is not JSON", "person_mute=1", {}},
        {"out of range saturates", {{"person_cup", 1e30}}, {0, 0, INT64_MAX, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entryFor(extensionWithPrivilege(c.privilege)).privilege(), c.expected);
    }
    // A member text that is not JSON reads as a member without id or privileges.
    auto broken = entryFor("{not json");
    EXPECT_EQ(broken.userId(), "");
    EXPECT_EQ(broken.member().role, 0);
    EXPECT_EQ(broken.privilege(), OVPrivilege{});
}

TEST(UserStateRecordsTest, ToolStateConversions) {
    OVUserSelectStatu statu = entryFor(extensionWithPrivilege(nullptr));
    statu.cupCount = 3;
    statu.audioStatus = true;
    statu.grantStatus = false;
    statu.allMuteStatus = true;
    statu.hasStream = true;

    OVToolStateModel state;
    EXPECT_EQ(&state.userSelectStatuToToolState(statu), &state);
    EXPECT_EQ(state.userId, "501");
    EXPECT_EQ(state.cupCount, 3);
    EXPECT_EQ(state.micState, 1);
    EXPECT_EQ(state.penState, 0);
    EXPECT_EQ(state.muteAll, 1);
    EXPECT_EQ(platform::dumpJson(platform::writeRecord(state)),
              R"({"cupCount":3,"micState":1,"muteAll":1,"penState":0,"userId":"501"})");

    // Back onto a cleared entry of the same member: the four values return, other flags stay.
    OVUserSelectStatu cleared = entryFor(statu.user.user_extend);
    cleared.hasStream = true;
    state.stateToUserSelectStatu(cleared);
    EXPECT_EQ(cleared.cupCount, 3);
    EXPECT_TRUE(cleared.audioStatus);
    EXPECT_FALSE(cleared.grantStatus);
    EXPECT_TRUE(cleared.allMuteStatus);
    EXPECT_TRUE(cleared.hasStream);

    // Switch values other than 0 count as on.
    state.penState = 2;
    state.stateToUserSelectStatu(cleared);
    EXPECT_TRUE(cleared.grantStatus);

    // Another member's entry, or a record without a user id, changes nothing.
    OVUserSelectStatu other = entryFor(R"({"user_id":"502"})");
    state.stateToUserSelectStatu(other);
    EXPECT_EQ(other.cupCount, 0);
    EXPECT_FALSE(other.audioStatus || other.grantStatus || other.allMuteStatus);
    OVToolStateModel empty;
    OVUserSelectStatu noId = entryFor("{}");
    empty.cupCount = 9;
    empty.stateToUserSelectStatu(noId);
    EXPECT_EQ(noId.cupCount, 0);
}

}  // namespace
