// The room and user side records: role lookup reply, app URL reading, room-wide ban merge, head-row
// switch state, and the record definitions' key tables.
#include "foundation/tools/ModelMapping.h"
#include "live/room/OVBanJsonModel.h"
#include "live/room/OVEnableMicModel.h"
#include "live/room/OVOneBanModel.h"
#include "live/room/OVRoomBanModel.h"
#include "live/room/OVUserInfoModel.h"
#include "live/room/OVUserRelation.h"
#include "live/tools/OVURLRoomInfoModel.h"
#include "live/tools/URLQuery.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>
#include <string>
#include <variant>

namespace {

using platform::Json;

// Each reply goes through stepForReply, whose result holds one of three alternatives: a Notice
// with text, a relation number, or monostate when there is nothing to do. A row therefore expects
// exactly one outcome.
TEST(RoomSideRecordsTest, RoleLookupReply) {
    struct Case {
        const char* reply;
        int64_t relation;    // 0: nothing to do
        // An empty string differs from nullptr here: "" expects a Notice whose text is empty, as
        // for {"errorcode":1}, while nullptr expects that no Notice is made.
        const char* notice;  // nullptr: no notice
    };
    // The code may be a number or numeric text, so "2" fails just like 40. With code 0, relations
    // 1 and "3" pass, while 0, 6, -2, a word, an object or a missing key give nothing. An array as
    // the whole reply also gives nothing, although an object without a code gives an empty notice.
    const Case cases[] = {
        {R"({"errorcode":0,"user_relation":1})", 1, nullptr},
        {R"({"errorcode":0,"user_relation":"3"})", 3, nullptr},
        {R"({"user_relation":5})", 0, ""},  // no code is no success (D12)
        {R"({"errorcode":0,"user_relation":6})", 0, nullptr},
        {R"({"errorcode":0,"user_relation":0})", 0, nullptr},
        {R"({"errorcode":0})", 0, nullptr},
        {R"({"errorcode":0,"user_relation":"teacher"})", 0, nullptr},
        {R"({"errorcode":0,"user_relation":{"v":1}})", 0, nullptr},
        {R"({"errorcode":0,"user_relation":-2})", 0, nullptr},
        {R"({"errorcode":40,"errormsg":"课程不存在","user_relation":1})", 0, "课程不存在"},
        {R"({"errorcode":"2","errormsg":"no"})", 0, "no"},
        {R"({"errorcode":1})", 0, ""},
        {R"([1,2])", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        auto step = OVUserRelation::stepForReply(platform::parseJson(c.reply).value());
        // The notice is tested first because notice rows also carry relation 0 and would otherwise
        // fall into the last branch, which expects monostate.
        if (c.notice != nullptr) {
            // The alternative is asserted before std::get, since std::get on the wrong one throws
            // instead of reporting the row.
            ASSERT_TRUE(std::holds_alternative<OVUserRelation::Notice>(step));
            EXPECT_EQ(std::get<OVUserRelation::Notice>(step).text, c.notice);
        } else if (c.relation != 0) {
            ASSERT_TRUE(std::holds_alternative<int64_t>(step));
            EXPECT_EQ(std::get<int64_t>(step), c.relation);
        } else {
            EXPECT_TRUE(std::holds_alternative<std::monostate>(step));
        }
    }
}

// Fields are filled by position, and those a row leaves out keep "-". A row that expects only a
// late field must spell out the dashes before it: the login_id row writes five of them.
struct UrlCase {
    const char* name;
    const char* url;
    bool ok;
    // Expected fields when ok ("-" = absent).
    const char* room_id = "-";
    const char* role = "-";
    const char* nickname = "-";
    const char* pwd = "-";
    const char* token = "-";
    const char* login_id = "-";
    const char* phone_num = "-";
};

// Turns an absent value into the table's "-". An empty but present value stays "", so it fails
// against "-" and the two states are not confused.
std::string shown(const std::optional<std::string>& v) {
    return v ? *v : "-";
}

TEST(RoomSideRecordsTest, AppURLTable) {
    // The query is split on '&' and '=' before anything is decoded, so nickname=Eve%26role%3D1
    // stays one value, "Eve&role=1", and cannot add a role. Each value is decoded once: %2520
    // becomes %20, not a blank. A piece such as pwd=a=b=c is dropped whole rather than cut, yet a
    // bad escape in an unknown key still refuses the URL. The long room id has 19 digits and would
    // still fit a signed 64-bit integer, so the limit is on digits, not on overflow.
    const UrlCase cases[] = {
        {"all keys",
         "orviclient://?room_id=12&role=2&nickname=Ann&token=t0k&login_id=L9&pwd=p1&phone_num=138", true,
         "12", "2", "Ann", "p1", "t0k", "L9", "138"},
        {"pwd with two '=' is dropped", "orviclient://?room_id=12&role=2&nickname=Ann&pwd=a=b=c", true, "12",
         "2", "Ann"},
        {"encoded '&' and '=' stay in the value", "orviclient://?room_id=12&pwd=a%26b%3Dc&nickname=x%3Dy",
         true, "12", "-", "x=y", "a&b=c"},
        {"a nickname cannot inject a role", "orviclient://?room_id=7&role=2&nickname=Eve%26role%3D1", true,
         "7", "2", "Eve&role=1"},
        {"injection before the role key too", "orviclient://?nickname=Eve%26role%3D1&room_id=7", true, "7",
         "-", "Eve&role=1"},
        {"double-encoded nickname decoded once", "orviclient://?room_id=3&nickname=%25E5%25BC%25A0%2520A",
         true, "3", "-", "%E5%BC%A0%20A"},
        {"UTF-8 nickname", "orviclient://?room_id=3&nickname=%E5%BC%A0%E4%B8%89", true, "3", "-", "张三"},
        {"repeated key: last wins", "orviclient://?room_id=1&role=3&role=4&room_id=2", true, "2", "4"},
        {"pieces without '=' dropped", "orviclient://?room_id=5&flag&&=x&role=1", true, "5", "1"},
        {"missing keys stay absent", "orviclient://?login_id=abc", true, "-", "-", "-", "-", "-", "abc"},
        {"'+' is not a blank", "orviclient://?room_id=5&nickname=a+b", true, "5", "-", "a+b"},
        {"empty query", "orviclient://?", true},
        {"scheme in any case", "OrviClient://?room_id=9", true, "9"},
        {"encoded key", "orviclient://?room%5Fid=44", true, "44"},
        {"missing '?'", "orviclient://room_id=12&role=2", false},
        {"text before '?'", "orviclient://host?room_id=12", false},
        {"other scheme", "orvicallapp://?room_id=12", false},
        {"not a URL", "room_id=12&role=2", false},
        {"bad escape in value", "orviclient://?room_id=12&nickname=%zz", false},
        {"truncated escape", "orviclient://?room_id=12&nickname=ab%4", false},
        {"bad escape in a dropped key's value still refuses", "orviclient://?x=%G1&room_id=1", false},
        {"bad escape in key", "orviclient://?room%_id=12", false},
        {"decodes to invalid UTF-8", "orviclient://?room_id=12&nickname=%C3%28", false},
        {"non-numeric room id", "orviclient://?room_id=12a&role=2", false},
        {"negative room id", "orviclient://?room_id=-12", false},
        {"empty room id", "orviclient://?room_id=&role=2", false},
        {"encoded blank in room id", "orviclient://?room_id=%2012", false},
        {"room id beyond 18 digits", "orviclient://?room_id=1234567890123456789", false},
        {"role 0", "orviclient://?room_id=1&role=0", false},
        {"role 6 (creator is not an entry role)", "orviclient://?room_id=1&role=6", false},
        {"non-numeric role", "orviclient://?room_id=1&role=teacher", false},
        {"role with a sign", "orviclient://?room_id=1&role=+1", false},
        {"role 02", "orviclient://?room_id=1&role=02", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = OVURLRoomInfoModel::fromAppURL(c.url);
        // The conditional keeps error() from being called on a successful result, because the
        // streamed message needs a string in both cases.
        ASSERT_EQ(parsed.ok(), c.ok) << (parsed.ok() ? std::string() : parsed.error());
        // A refused URL has no record to read, so the row ends here once a non-empty error text is
        // confirmed.
        if (!c.ok) {
            EXPECT_FALSE(parsed.error().empty());
            continue;
        }
        EXPECT_EQ(shown(parsed->room_id), c.room_id);
        EXPECT_EQ(shown(parsed->role), c.role);
        EXPECT_EQ(shown(parsed->user_nickname), c.nickname);
        EXPECT_EQ(shown(parsed->room_password), c.pwd);
        EXPECT_EQ(shown(parsed->token), c.token);
        EXPECT_EQ(shown(parsed->login_id), c.login_id);
        EXPECT_EQ(shown(parsed->phone_num), c.phone_num);
    }
}

// Errors have to say which part of the URL is wrong without repeating what the user supplied,
// since the value can be a password.
TEST(RoomSideRecordsTest, AppURLErrorsNameTheFaultNotTheValue) {
    auto missing = OVURLRoomInfoModel::fromAppURL("orviclient://room_id=1");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("?"), std::string::npos);
    // The value is secret%ZZ, so the fault lies in the escape after the readable part. The message
    // must contain the key pwd and none of the text "secret".
    auto bad = OVURLRoomInfoModel::fromAppURL("orviclient://?room_id=1&pwd=secret%ZZ");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("pwd"), std::string::npos);
    EXPECT_EQ(bad.error().find("secret"), std::string::npos);
    // The part before the nickname adds 23 characters to kMaxURLLength letters, so the URL is over
    // the limit by that much. Its escapes and keys are otherwise fine, which leaves the length as
    // the reason for refusal.
    EXPECT_FALSE(OVURLRoomInfoModel::fromAppURL("orviclient://?nickname=" +
                                                std::string(OVURLRoomInfoModel::kMaxURLLength, 'a'))
                     .ok());
    // Another scheme can be asked for.
    EXPECT_TRUE(OVURLRoomInfoModel::fromAppURL("otherapp://?room_id=1", "otherapp").ok());
}

TEST(RoomSideRecordsTest, PercentDecodeOnce) {
    // Hex digits are accepted in both cases: %2F and %2f each give a slash.
    EXPECT_EQ(orvi::percentDecode("a%20b%2Fc%2fd").value(), "a b/c/d");
    // %25 gives a percent sign, and the 41 after it is left as plain text. A second pass would
    // wrongly turn the result into "A".
    EXPECT_EQ(orvi::percentDecode("%2541").value(), "%41");
    EXPECT_EQ(orvi::percentDecode("").value(), "");
    // The first five are broken escapes; in "%%41" the first percent sign is followed by another
    // one instead of a hex digit. The last two are well-formed escapes whose bytes are not valid
    // UTF-8: FF never occurs in it, and ED A0 80 would encode a surrogate.
    for (const char* bad : {"%", "%4", "%g0", "abc%", "%%41", "%FF", "%ED%A0%80"}) {
        EXPECT_FALSE(orvi::percentDecode(bad).ok()) << bad;
    }
}

// room_id is written under course_chapter_id, while token and login_id keep their own names.
// Reading the written object back must use the same mapping, or room_id would come back absent.
TEST(RoomSideRecordsTest, URLRecordKeepsRoomFieldsAndMapsItsOwn) {
    auto url = OVURLRoomInfoModel::fromAppURL("orviclient://?room_id=12&role=5&token=T&login_id=L").value();
    const Json written = orvi::modelToJSONObject(url);
    // The base record's key map applies to the base fields; token and login_id follow.
    EXPECT_EQ(written.at("course_chapter_id"), "12");
    EXPECT_EQ(written.at("role"), "5");
    EXPECT_EQ(written.at("token"), "T");
    EXPECT_EQ(written.at("login_id"), "L");
    auto back = orvi::modelWithJSON<OVURLRoomInfoModel>(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->room_id, "12");
    EXPECT_EQ(back->token, "T");
    EXPECT_EQ(back->login_id, "L");
}

// readRoomStatusProperties walks the list in order and merges entries key by key, so a later entry
// replaces only the keys it holds. In the first row room_speak goes from true to false while
// room_mute stays true from the first entry.
TEST(RoomSideRecordsTest, RoomWideBanMerge) {
    struct Case {
        const char* name;
        const char* reply;
        // Separates "no state known" from "nothing banned": an empty list gives no ban record, but
        // a list holding the text "{}" gives one with both flags false.
        bool hasBan;
        bool speak, mute;
        bool hasPrivilege;
        // Compared only when hasPrivilege is true; the other rows carry 0 as filler.
        int64_t personSpeak;
    };
    // An entry counts if it is an object or a text that parses to one. The text "[1]" is valid
    // JSON but no object, so it is skipped like 5, null and "not json", and the usable entry after
    // them still applies. The list itself may not be given as text.
    const Case cases[] = {
        {"later entry wins",
         R"({"courseproperty":["{\"room_speak\":true,\"room_mute\":true}","{\"room_speak\":false}"]})", true,
         false, true, false, 0},
        {"objects and texts mixed", R"({"courseproperty":[{"room_speak":1},"{\"live\":\"x\"}"]})", true, true,
         false, false, 0},
        {"flag words and numeric texts",
         R"({"courseproperty":["{\"room_speak\":\"yes\",\"room_mute\":\"1\"}"]})", true, true, true, false,
         0},
        {"unusable entries skipped", R"({"courseproperty":[5,"not json","[1]",null,"{\"room_mute\":true}"]})",
         true, false, true, false, 0},
        {"only unusable entries: no state", R"({"courseproperty":[5,"nope"]})", false, false, false, false,
         0},
        {"empty list: no state", R"({"courseproperty":[]})", false, false, false, false, 0},
        {"not a list: no state", R"({"courseproperty":"{\"room_speak\":true}"})", false, false, false, false,
         0},
        {"missing keys read false", R"({"courseproperty":["{}"]})", true, false, false, false, 0},
        {"userproperty merged into the privilege",
         R"({"userproperty":["{\"person_speak\":1,\"person_mute\":1}","{\"person_speak\":2}"]})", false,
         false, false, true, 2},
        {"wrong-kind flag leaves false", R"({"courseproperty":[{"room_speak":{"a":1},"room_mute":[1]}]})",
         true, false, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto props = orvi::readRoomStatusProperties(platform::parseJson(c.reply).value());
        // Presence is asserted before the record is reached through the optional, because
        // dereferencing an empty one is undefined.
        ASSERT_EQ(props.ban.has_value(), c.hasBan);
        if (c.hasBan) {
            EXPECT_EQ(props.ban->room_speak, c.speak);
            EXPECT_EQ(props.ban->room_mute, c.mute);
        }
        ASSERT_EQ(props.privilege.has_value(), c.hasPrivilege);
        if (c.hasPrivilege) {
            // The two userproperty entries set person_speak to 1 and then 2, so the merged value
            // is 2, with person_mute still 1 from the first.
            EXPECT_EQ(props.privilege->person_speak, c.personSpeak);
            EXPECT_TRUE(props.privilege->bannedFromChat());
        }
    }
    // A reply whose root is an array has no keys to look up and must give no ban rather than fail.
    EXPECT_FALSE(orvi::readRoomStatusProperties(Json::array()).ban);

    // The room-wide mute message reads as the same record.
    auto message =
        OVRoomBanModel::modelWithJSON(platform::parseJson(R"({"room_mute":true,"live":1})").value());
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->room_mute);
    // The number 1 sent for live is read as the text "1".
    EXPECT_EQ(message->live, "1");
}

// Builds a list entry whose user details sit in user_extend as JSON text. audioStatus and
// grantStatus keep their defaults, which the copying checks below rely on.
OVUserSelectStatu member(const char* userExtend, bool videoStatus = false) {
    OVUserSelectStatu s;
    s.user.user_extend = userExtend;
    s.videoStatus = videoStatus;
    return s;
}

// The microphone switch is on when person_mute is 0 or missing, and off for both 1 and 2.
// Authorization is on for 1 and 2 and off for 0 or missing. The video switch comes from the
// entry's videoStatus, not from the JSON. The fourth member has no privilege at all and a numeric
// user_id, which is read as "4".
TEST(RoomSideRecordsTest, HeadRowSwitchState) {
    const std::vector<OVUserSelectStatu> list = {
        member(R"({"user_id":"1","privilege":{"person_mute":0,"person_authorization":1}})", true),
        member(R"({"user_id":"2","privilege":{"person_mute":1,"person_authorization":0}})"),
        member(R"({"user_id":"3","privilege":{"person_mute":2,"person_authorization":2}})"),
        member(R"({"user_id":4})"),
    };
    auto states = OVEnableMicModel::headRowStates(list);
    // The size is asserted first because the loop indexes expected by position and the later steps
    // use states[0].
    ASSERT_EQ(states.size(), 4u);
    struct Expect {
        const char* id;
        bool enabled, video, authorized;
    };
    const Expect expected[] = {{"1", true, true, true},
                               {"2", false, false, false},
                               {"3", false, false, true},
                               {"4", true, false, false}};
    for (size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(states[i].userId, expected[i].id);
        EXPECT_EQ(states[i].enabled, expected[i].enabled);
        EXPECT_EQ(states[i].enabledVideo, expected[i].video);
        EXPECT_EQ(states[i].enabledAuthorized, expected[i].authorized);
    }

    // Copying back: only the entry of the same user id changes.
    OVUserSelectStatu target = member(R"({"user_id":"1"})");
    // The id "10" starts with "1", so this entry would be changed if ids were compared by prefix
    // instead of in full.
    OVUserSelectStatu other = member(R"({"user_id":"10"})");
    EXPECT_TRUE(states[0].applyTo(target));
    EXPECT_TRUE(target.audioStatus);
    EXPECT_TRUE(target.videoStatus);
    // The state is authorized, yet applyTo leaves grantStatus alone and copies only audio and
    // video. The grant is copied by applyBrushTo alone, so a caller that wants all three must call
    // both.
    EXPECT_FALSE(target.grantStatus);
    EXPECT_TRUE(states[0].applyBrushTo(target));
    EXPECT_TRUE(target.grantStatus);
    EXPECT_FALSE(states[0].applyTo(other));
    EXPECT_FALSE(states[0].applyBrushTo(other));
    // A call that returns false for another user's entry must also leave that entry's flags
    // untouched.
    EXPECT_FALSE(other.audioStatus || other.videoStatus || other.grantStatus);
}

// Each record read from a fixture of its key table and written back gives the same object.
template <class T>
void expectRoundTrip(const char* fixture) {
    // The comparison is exact, so a fixture must use the kinds the record writes: text fields as
    // strings and flags as booleans. A text field given as the number 12 would be read but written
    // back as "12", and the check would fail.
    const Json value = platform::parseJson(fixture).value();
    auto record = orvi::modelWithJSON<T>(value);
    ASSERT_TRUE(record) << fixture;
    EXPECT_EQ(orvi::modelToJSONObject(*record), value) << fixture;
    // Anything but an object gives no record.
    EXPECT_FALSE(orvi::modelWithJSON<T>(Json::array()));
    EXPECT_FALSE(orvi::modelWithJSON<T>(Json("text")));
}

TEST(RoomSideRecordsTest, KeyTableRoundTrips) {
    expectRoundTrip<OVUserRelation>(R"({"user_relation":2})");
    expectRoundTrip<OVRoomBanModel>(R"({"room_speak":true,"room_mute":false,"live":"on"})");
    expectRoundTrip<OVEnableMicModel>(
        R"({"userId":"501","enabled":true,"enabledVideo":false,"enabledAuthorized":true})");
    expectRoundTrip<OVOneBanModel>(R"({"id":"501","speak":true})");
    expectRoundTrip<OVBanJsonModel>(R"({"speak":false})");
    expectRoundTrip<OVUserConfigJson>(R"({"server_group":"east-2"})");
    // All values are strings, including ids, counts and times, except user_config_json, which is
    // written back as a nested object rather than as text.
    expectRoundTrip<OVUserInfoModel>(R"({
        "room_description":"d","phone_num":"138","organization_id":"9","room_name":"Lesson","room_id":"12",
        "role":"1","user_nickname":"Ann","user_id":"501","user_birthday":"2000-01-01","user_sex":"1",
        "room_alias":"ab","room_create_time":"1700000000000","room_ban":"0","room_ban_json":"{}",
        "user_area":"3","room_type":"2","room_encryption":"0","user_identity":"1","room_sdk_id":"s12",
        "user_avatar_url":"https://img.test/a.png","user_room_max_user_num":"50",
        "relationship_room_role_user_room_id":"77","room_like_num":"4","room_sign_json":"[]",
        "user_config_json":{"server_group":"g1"}})");

    // The "id" key map: the field is not read from a key "ID".
    auto ban = orvi::modelWithJSON<OVOneBanModel>(Json{{"ID", "x"}, {"speak", "true"}});
    // An unknown key does not spoil the record: it is still made, its ID stays absent, and the
    // text "true" is read as the flag.
    ASSERT_TRUE(ban);
    EXPECT_FALSE(ban->ID);
    EXPECT_TRUE(ban->speak);
}

TEST(RoomSideRecordsTest, LenientCoercionAndWrongKinds) {
    // Numbers for texts, texts for numbers, flags from numbers and words; absent texts left out.
    auto info = orvi::modelWithJSON<OVUserInfoModel>(Json{{"room_id", 12},
                                                          {"user_id", 9007199254740993LL},
                                                          {"room_ban", true},
                                                          {"room_sign_json", {{"a", 1}}},
                                                          {"user_config_json", R"({"server_group":7})"},
                                                          {"unknown", 1},
                                                          {"room_name", nullptr}});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->room_id, "12");
    // This is 2^53 + 1, which a double cannot hold. The exact digits show that the number reaches
    // its text as an integer; through a double it would end in 992.
    EXPECT_EQ(info->user_id, "9007199254740993");
    EXPECT_EQ(info->room_ban, "1");
    // An object given for a text field is kept as its compact JSON text.
    EXPECT_EQ(info->room_sign_json, R"({"a":1})");
    // The configuration came as a text holding an object, which is parsed into the nested record,
    // where the number 7 becomes "7".
    ASSERT_TRUE(info->user_config_json);
    EXPECT_EQ(info->user_config_json->server_group, "7");
    EXPECT_FALSE(info->room_name);
    const Json written = orvi::modelToJSONObject(*info);
    // A null is treated as absent, so writing leaves the key out instead of sending null or an
    // empty text. Unknown keys are not carried over either.
    EXPECT_FALSE(written.contains("room_name"));
    EXPECT_FALSE(written.contains("unknown"));
    EXPECT_FALSE(written.contains("phone_num"));

    struct Case {
        const char* json;
        int64_t relation;
    };
    // The fraction is cut off, not rounded, so 4.9 gives 4. Unusable kinds leave 0, and the list
    // [4] is not unwrapped. The record exists in every case, so a caller has to check the number
    // rather than the presence of the record.
    for (const Case& c : {Case{R"({"user_relation":"4"})", 4}, Case{R"({"user_relation":4.9})", 4},
                          Case{R"({"user_relation":"x"})", 0}, Case{R"({"user_relation":[4]})", 0},
                          Case{R"({"user_relation":null})", 0}, Case{R"({"user_relation":true})", 1}}) {
        auto r = orvi::modelWithJSON<OVUserRelation>(platform::parseJson(c.json).value());
        ASSERT_TRUE(r) << c.json;
        EXPECT_EQ(r->user_relation, c.relation) << c.json;
    }
    // A configuration that is neither an object nor its text stays absent.
    auto odd = orvi::modelWithJSON<OVUserInfoModel>(Json{{"user_config_json", 5}});
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->user_config_json);
}

}  // namespace
