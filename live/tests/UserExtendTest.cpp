// The room login's user extension: the two builders, the text they send (twelve keys, never the
// session token), how other members read it, and the privilege rewrite.
#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/log/MediaEngineFacts.h"
#include "live/tools/OVPrivilege.h"
#include "live/tools/OVUserExtend.h"
#include "platform/core/Log.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using platform::Json;
using Writer = OVUserExtend::PrivilegeWriter;

// Collects top-level names only, so the nested privilege object needs a call of its own. A set
// makes the comparison independent of key order.
std::set<std::string> keysOf(const Json& object) {
    std::set<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.insert(it.key());
    return keys;
}

// The id is fixed at 90001, which the texts carry as the string "90001" under both user_id and
// login_id. Passing std::nullopt leaves a field unset, and an unset field loses its key in the
// text.
OVUser signedInUser(std::optional<std::string> nickname, std::optional<std::string> avatar) {
    OVUser user;
    user.userId = 90001;
    user.userNickname = std::move(nickname);
    user.userAvatar = std::move(avatar);
    return user;
}

OVRoomModel room() {
    OVRoomModel r;
    r.room_id = "8812";
    r.room_name = "Lesson 3";
    return r;
}

// Compares the entry text as a whole, so a key that is added, dropped or sent as another type
// fails here.
TEST(UserExtendTest, NormalEntryText) {
    // The builder takes the channel from this singleton and not from its arguments, so it has to
    // be set before the record is built.
    OVApiRoomInManager::sharedInstance().setUserChannel("ns-7");
    auto record =
        OVUserExtend::forSignedInUser(2, signedInUser("Ann", "https://img.test/a.png"), room(), "tok-1");
    EXPECT_EQ(record.session_token, "tok-1");  // kept on the record, for the login body only
    const Json text = platform::parseJson(record.toJSONString()).value();
    const Json expected = {
        {"sdk", 4},
        {"role", 2},
        {"user_id", "90001"},
        {"user_nickname", "Ann"},
        {"user_avatar", "https://img.test/a.png"},
        {"login_id", "90001"},
        {"room_name", "Lesson 3"},
        {"privilege", {{"person_mute", 0}, {"person_authorization", 0}, {"person_cup", 0}, {"speak", 0}}},
        {"version_code", ""},
        {"os", ""},
        {"device", ""},
        {"channel", "ns-7"},
    };
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.size(), 12u);
    EXPECT_FALSE(text.contains("session_token"));
    // Looks for the token's value in the raw text, which would also catch it under some other key
    // name.
    EXPECT_EQ(record.toJSONString().find("tok-1"), std::string::npos);

    // No avatar (and no nickname) in the profile: those keys are left out; the empty texts stay.
    auto bare = OVUserExtend::forSignedInUser(1, signedInUser(std::nullopt, std::nullopt), room(), "tok")
                    .toJSONObject();
    EXPECT_FALSE(bare.contains("user_avatar"));
    EXPECT_FALSE(bare.contains("user_nickname"));
    EXPECT_EQ(bare.at("version_code"), "");
    EXPECT_EQ(bare.at("os"), "");
    EXPECT_EQ(bare.at("device"), "");
    // Twelve keys less user_avatar and user_nickname.
    EXPECT_EQ(bare.size(), 10u);
}

TEST(UserExtendTest, ChannelDefaultsToTheMediaNamespace) {
    // The manager is a per-process singleton that other tests of this file change: start from the
    // channel a fresh process has.
    OVApiRoomInManager::sharedInstance().setUserChannel(orvi::mediaEngineNamespace());
    EXPECT_EQ(OVUserExtend::init().channel, orvi::mediaEngineNamespace());
    EXPECT_EQ(orvi::mediaEngineNamespace(), "orvi");
    // Clearing the channel drops its key instead of sending an empty text. The singleton keeps
    // this state afterwards, so a test that expects a channel key sets its own first.
    OVApiRoomInManager::sharedInstance().setUserChannel(std::nullopt);
    EXPECT_FALSE(OVUserExtend::init().toJSONObject().contains("channel"));
}

// The member's id comes from the URL's login_id, here L7, and serves as both user_id and login_id,
// while room_name still comes from the room model.
TEST(UserExtendTest, AppURLEntryText) {
    OVApiRoomInManager::sharedInstance().setUserChannel("ns");
    struct Case {
        const char* name;
        const char* url;
        int32_t role;
        const char* nickname;  // nullptr: no key
    };
    // The nickname is decoded once with the URL and once more after that.
    // %25E5%25BC%25A0%2526role%253D1 becomes %E5%BC%A0%26role%3D1 and then 张&role=1; the role
    // stays 2, so the inner &role=1 is not read as a parameter. 50%25 becomes 50%, whose lone
    // percent sign is no escape, and %25FF becomes %FF, a byte that cannot occur in UTF-8. Both
    // lose the key. A URL without a role gives 0.
    const Case cases[] = {
        {"plain", "orviclient://?room_id=12&role=2&nickname=Ann&login_id=L7&token=T", 2, "Ann"},
        {"role 5 is sent as 5", "orviclient://?room_id=12&role=5&nickname=Bo&login_id=L7", 5, "Bo"},
        {"double-encoded nickname decoded twice in all",
         "orviclient://?room_id=1&role=2&login_id=L7&nickname=%25E5%25BC%25A0%2526role%253D1", 2,
         "张&role=1"},
        {"invalid escape after the first decoding: no key",
         "orviclient://?room_id=1&role=3&login_id=L7&nickname=50%25", 3, nullptr},
        {"second decoding not UTF-8: no key", "orviclient://?room_id=1&role=4&login_id=L7&nickname=%25FF", 4,
         nullptr},
        {"no nickname, no role", "orviclient://?room_id=1&login_id=L7", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ASSERT, because url is dereferenced below. It leaves the whole test, so later cases do
        // not run after a failed parse.
        auto url = OVURLRoomInfoModel::fromAppURL(c.url);
        ASSERT_TRUE(url.ok()) << url.error();
        const Json text =
            platform::parseJson(OVUserExtend::forAppURL(*url, room(), "tok").toJSONString()).value();
        EXPECT_EQ(text.at("sdk"), 4);
        EXPECT_EQ(text.at("role"), c.role);
        EXPECT_EQ(text.at("user_id"), "L7");
        EXPECT_EQ(text.at("login_id"), "L7");
        EXPECT_EQ(text.at("room_name"), "Lesson 3");
        EXPECT_EQ(text.at("privilege"), OVUserExtend::loginPrivilege());
        EXPECT_FALSE(text.contains("user_avatar"));
        EXPECT_FALSE(text.contains("session_token"));
        if (c.nickname != nullptr) {
            EXPECT_EQ(text.at("user_nickname"), c.nickname);
        } else {
            EXPECT_FALSE(text.contains("user_nickname"));
        }
        // These ten keys are expected whatever the URL holds. user_nickname is the one that
        // varies, so it is erased before the comparison; erasing it when absent does nothing.
        const std::set<std::string> always = {"sdk",       "role",         "user_id", "login_id", "room_name",
                                              "privilege", "version_code", "os",      "device",   "channel"};
        auto keys = keysOf(text);
        keys.erase("user_nickname");
        EXPECT_EQ(keys, always);
    }
}

// Reads a login text back as another member would. sdk leaves as the number 4 and is read as the
// text "4", while role stays a number.
TEST(UserExtendTest, OtherMembersReadTheText) {
    OVApiRoomInManager::sharedInstance().setUserChannel("ns");
    const std::string text =
        OVUserExtend::forSignedInUser(3, signedInUser("Ann", "a.png"), room(), "tok").toJSONString();
    const OrviUser member = OVUserExtend::readMember(text);
    EXPECT_EQ(member.user_id, "90001");
    EXPECT_EQ(member.role, 3);
    EXPECT_EQ(member.user_nickname, "Ann");
    EXPECT_EQ(member.user_avatar, "a.png");
    EXPECT_EQ(member.login_id, "90001");
    EXPECT_EQ(member.sdk, "4");
    EXPECT_EQ(member.session_token, "");
    EXPECT_EQ(member.sessionId, "");
    EXPECT_EQ(member.privilege, OVUserExtend::loginPrivilege());
    // The login's "speak" is not the chat ban the readers look at.
    EXPECT_FALSE(OVPrivilege::fromValue(member.privilege).bannedFromChat());

    // JSON that breaks off yields a record of default values, not an error.
    const OrviUser unreadable = OVUserExtend::readMember("{\"user_id\":");
    EXPECT_EQ(unreadable.role, 0);
    EXPECT_EQ(unreadable.user_id, "");
    // Fields of the wrong kind are skipped, the rest read.
    const OrviUser odd =
        OVUserExtend::readMember(R"({"user_id":77,"role":"x","sdk":{"a":1},"user_nickname":[1]})");
    // A number in place of text is converted, 77 to "77"; the text "x" is no number, so role falls
    // back to 0.
    EXPECT_EQ(odd.user_id, "77");
    EXPECT_EQ(odd.role, 0);
}

// Checks both the returned value and the one written into the new text. The inputs hold the
// privilege in four forms: the login's own, missing, with values of 2, and as JSON packed in a
// string.
TEST(UserExtendTest, PrivilegeRewriteTable) {
    const std::string login =
        OVUserExtend::forSignedInUser(2, signedInUser("Ann", std::nullopt), room(), "tok").toJSONString();
    const std::string noPrivilege = R"({"user_id":"501","role":2,"sdk":"4"})";
    const std::string withTwo =
        R"({"user_id":"501","role":2,"privilege":{"person_mute":2,"person_authorization":2,"person_speak":2}})";
    const std::string muted = R"({"user_id":"501","privilege":"{\"person_mute\":1,\"person_cup\":3}"})";

    struct Case {
        const char* name;
        const std::string* text;
        Writer writer;
        bool roomMute;
        const char* key;
        int64_t value;
        const char* notice;  // nullptr: none
    };
    // The mute, brush and chat writers are switches: 0 or a missing key becomes 1, while 1 and 2
    // both become 0. RoomWideMute follows the roomMute argument instead, and OffStage sets the
    // brush right to 0 even where the key was missing and a switch would give 1. These last two
    // carry no notice.
    const Case cases[] = {
        {"mute from login", &login, Writer::MuteSwitch, false, "person_mute", 1, "已静音"},
        {"mute without privilege", &noPrivilege, Writer::MuteSwitch, false, "person_mute", 1, "已静音"},
        {"mute from 2 goes to 0", &withTwo, Writer::MuteSwitch, false, "person_mute", 0, "已取消静音"},
        {"unmute a privilege given as text", &muted, Writer::MuteSwitch, false, "person_mute", 0,
         "已取消静音"},
        {"brush", &login, Writer::BrushGrant, false, "person_authorization", 1, "已授权"},
        {"brush off", &withTwo, Writer::BrushGrant, false, "person_authorization", 0, "已取消授权"},
        {"chat ban", &login, Writer::ChatBan, false, "person_speak", 1, "已禁言"},
        {"chat ban lifted", &withTwo, Writer::ChatBan, false, "person_speak", 0, "已取消禁言"},
        {"room-wide mute on", &login, Writer::RoomWideMute, true, "person_mute", 1, nullptr},
        {"room-wide mute off", &muted, Writer::RoomWideMute, false, "person_mute", 0, nullptr},
        {"off stage", &withTwo, Writer::OffStage, false, "person_authorization", 0, nullptr},
        {"off stage without privilege", &noPrivilege, Writer::OffStage, false, "person_authorization", 0,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rewrite = OVUserExtend::rewritePrivilege(*c.text, c.writer, c.roomMute);
        ASSERT_TRUE(rewrite);
        EXPECT_EQ(rewrite->value, c.value);
        if (c.notice != nullptr) {
            EXPECT_EQ(rewrite->notice, c.notice);
        } else {
            EXPECT_FALSE(rewrite->notice);
        }
        const Json text = platform::parseJson(rewrite->text).value();
        const Json& privilege = text.at("privilege");
        // All five keys are written whatever the input held: missing ones are filled in, and the
        // login's speak is dropped.
        EXPECT_EQ(keysOf(privilege),
                  (std::set<std::string>{"person_mute", "person_authorization", "person_cup", "person_speak",
                                         "person_video_hide"}));
        EXPECT_EQ(privilege.at(c.key), c.value);
        EXPECT_FALSE(text.contains("session_token"));
        EXPECT_FALSE(text.contains("room_name"));
        EXPECT_FALSE(text.contains("channel"));
        // Keeps the three absence checks above from passing on an empty object.
        EXPECT_TRUE(text.contains("user_id"));
    }
}

TEST(UserExtendTest, RewrittenLoginTextKeepsOrviUserKeysOnly) {
    OVApiRoomInManager::sharedInstance().setUserChannel("ns");
    const std::string login =
        OVUserExtend::forSignedInUser(2, signedInUser("Ann", "a.png"), room(), "tok").toJSONString();
    auto rewrite = OVUserExtend::rewritePrivilege(login, Writer::MuteSwitch);
    ASSERT_TRUE(rewrite);
    // Ten keys are left of the login's twelve, as room_name and channel are dropped. sdk came in
    // as the number 4 and goes out as text; person_speak and person_video_hide, which the login
    // lacks, are added as 0.
    const Json expected = {
        {"user_id", "90001"},
        {"role", 2},
        {"user_nickname", "Ann"},
        {"user_avatar", "a.png"},
        {"login_id", "90001"},
        {"privilege",
         {{"person_mute", 1},
          {"person_authorization", 0},
          {"person_cup", 0},
          {"person_speak", 0},
          {"person_video_hide", 0}}},
        {"version_code", ""},
        {"device", ""},
        {"os", ""},
        {"sdk", "4"},
    };
    EXPECT_EQ(platform::parseJson(rewrite->text).value(), expected);
    // Other members still see the iOS code through the integer value of the text.
    EXPECT_EQ(OVUserExtend::readMember(rewrite->text).sdk, "4");

    // A member text that carries a token (another client's) loses it in the rewrite.
    auto fromOther = OVUserExtend::rewritePrivilege(
        R"({"user_id":"9","session_token":"s3cr3t","sessionId":"x"})", Writer::ChatBan);
    ASSERT_TRUE(fromOther);
    EXPECT_EQ(fromOther->text.find("s3cr3t"), std::string::npos);
    // sessionId survives while session_token goes. The search string has no space after the colon,
    // so it relies on compact output.
    EXPECT_NE(fromOther->text.find("\"sessionId\":\"x\""), std::string::npos);

    // Nothing to rewrite in a text that is not a member record.
    for (const char* bad : {"", "not json", "[1,2]", "\"text\"", "42", "{\"user_id\":"}) {
        // Valid JSON that is not an object is refused like broken JSON. The result is empty, where
        // readMember returns a default record for a broken text.
        EXPECT_FALSE(OVUserExtend::rewritePrivilege(bad, Writer::MuteSwitch)) << bad;
    }
}

}  // namespace
