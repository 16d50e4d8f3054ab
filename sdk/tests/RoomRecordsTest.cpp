// The member and status records: reading them from the service's JSON, their conversions, and the
// member description decoded from a user_extend text.
#include "sdk/JsonUtils.h"
#include "sdk/v3/manager/OrviUser.h"
#include "sdk/v3/manager/Status.h"
#include "sdk/v3/manager/User.h"
#include "sdk/v3/manager/V3_UserAddResBean.h"

#include <gtest/gtest.h>

namespace {

using platform::Json;

// Feeds literal JSON through JsonUtils::parser into the member and status beans, then checks the
// records those beans build or modify. A bean that makes a record keeps it and hands out the same
// object on later calls, while an update bean writes into a record its caller owns and returns
// that very object. The last test decodes a user_extend text into an OrviUser and also builds one
// from separate arguments. The tests share no state, so they can run in any order.
TEST(RoomRecords, UserInBeanReadsAndMakesOneUser) {
    auto bean = JsonUtils::parser<V3_UserInBean>(Json{{"room_sdk_id", "r1"},
                                                      {"session_id", "s1"},
                                                      {"session_extend", nullptr},
                                                      {"user_extend", "{\"role\":2}"},
                                                      {"login_time", "1700000000000"},
                                                      {"other", 1}});
    // The service sends the time as text; parsing turns it into a number.
    EXPECT_EQ(bean.login_time, 1700000000000);
    const User& first = bean.toUser();
    // The null session_extend becomes an empty text in the fourth field instead of failing the
    // parse.
    EXPECT_EQ(first, (User{"s1", "r1", "{\"role\":2}", ""}));
    // The record was made by the first toUser call, so a later change to the bean does not reach
    // it.
    bean.session_id = "changed";
    EXPECT_EQ(&bean.toUser(), &first);  // made once, the same record afterwards
    EXPECT_EQ(bean.toUser().session_id, "s1");
}

TEST(RoomRecords, UpdateAndCountBeans) {
    User member{"s1", "r1", "old", "ext"};
    V3_UserUpdateBean update =
        JsonUtils::parser<V3_UserUpdateBean>(Json{{"session_id", "s1"}, {"user_extend", "new"}});
    User& changed = update.changeUser(member);
    EXPECT_EQ(&changed, &member);
    // Only user_extend is replaced: "old" becomes "new", while "ext" stays because the update does
    // not carry it.
    EXPECT_EQ(member, (User{"s1", "r1", "new", "ext"}));

    auto num = JsonUtils::parser<V3_NumBean>(Json{{"value", 7}});
    EXPECT_EQ(num.toNum().value, 7);
    EXPECT_EQ(&num.toNum(), &num.toNum());
    // A body that is not an object gives a record with no fields set.
    EXPECT_EQ(JsonUtils::parser<V3_NumBean>(Json::array()).value, 0);
}

TEST(RoomRecords, LoginReplyKeepsItsContainersAsTheyCame) {
    auto reply = JsonUtils::parser<V3_UserAddResBean>(Json::parse(
        R"({"user_list":[{"session_id":"a"},null,3],"status_map":"x","snapshot_map":{"videomain":{"type":4020}}})"));
    ASSERT_TRUE(reply.user_list.is_array());
    // The null and the 3 are kept beside the object, so code that walks this list has to check the
    // kind of each element.
    EXPECT_EQ(reply.user_list.size(), 3U);
    EXPECT_TRUE(reply.status_map.is_string());  // not of the stated kind: the user manager skips it
    EXPECT_EQ(reply.snapshot_map["videomain"]["type"], 4020);
    auto empty = JsonUtils::parser<V3_UserAddResBean>(Json::object());
    // A missing key leaves a null Json, not an empty array or object.
    EXPECT_TRUE(empty.user_list.is_null());
    EXPECT_TRUE(empty.snapshot_map.is_null());
}

TEST(RoomRecords, StatusBeans) {
    auto added = JsonUtils::parser<V3_StatusAddBean>(
        Json{{"tag", "stream"}, {"status_id", "9"}, {"status_extend", "{\"aid\":1}"}, {"session_id", "s1"}});
    EXPECT_EQ(added.toStatus(), (Status{"9", "stream", "{\"aid\":1}", "s1"}));
    EXPECT_EQ(&added.toStatus(), &added.toStatus());

    // The delete push carries the tag and the id only.
    auto deleted = JsonUtils::parser<V3_StatusDeleteBean>(
        Json{{"tag", "stream"}, {"status_id", 9}, {"status_extend", "ignored"}, {"session_id", "ignored"}});
    // The numeric id 9 becomes the text "9", and the two extra keys are not read although the JSON
    // has them.
    EXPECT_EQ(deleted.toStatus(), (Status{"9", "stream", "", ""}));

    Status stored{"9", "stream", "old", "s1"};
    auto update = JsonUtils::parser<V3_StatusUpdateBean>(Json{{"status_id", "9"}, {"status_extend", "new"}});
    EXPECT_EQ(&update.changeStatus(stored), &stored);
    EXPECT_EQ(stored, (Status{"9", "stream", "new", "s1"}));

    // The comparison is on text, so the order of the keys counts too.
    EXPECT_EQ(JsonUtils::toJson(Status{"1", "rtmp", "{}", "s2"}),
              R"({"status_id":"1","tag":"rtmp","status_extend":"{}","session_id":"s2"})");
}

TEST(RoomRecords, OrviUserFromUserExtend) {
    auto user = OrviUser::fromUserExtend(
        R"({"sdk":"4","role":"3","user_id":12,"user_nickname":"李","login_id":"L","room_name":"x",)"
        R"("privilege":{"person_mute":0,"speak":1},"version_code":3,"os":"ios","device":"ios","channel":"c"})");
    ASSERT_TRUE(user);
    // Conversion works both ways: the text "3" becomes the number 3, and below the number 12
    // becomes the text "12".
    EXPECT_EQ(user->role, 3);
    EXPECT_EQ(user->user_id, "12");
    EXPECT_EQ(user->user_nickname, "李");
    EXPECT_EQ(user->version_code, "3");
    EXPECT_EQ(user->privilege["speak"], 1);
    EXPECT_EQ(user->sessionId, "");  // the user-extend record has no such key
    EXPECT_EQ(user->user_avatar, "");

    // Valid JSON is not enough: the array, the number and the quoted text parse, but only an
    // object can give a user.
    for (const char* bad : {"", "not json", "[1,2]", "5", "\"text\""}) {
        EXPECT_FALSE(OrviUser::fromUserExtend(bad)) << bad;
    }

    auto made =
        OrviUser::initWithUserId("u", 1, "nick", "s", "l", Json{{"speak", 1}}, "t", "3", "d", "o", "4");
    EXPECT_EQ(made.user_id, "u");
    EXPECT_EQ(made.role, 1);
    EXPECT_EQ(made.sessionId, "s");
    EXPECT_EQ(made.sdk, "4");
    EXPECT_EQ(made.user_avatar, "");
}

}  // namespace
