// The loopback API's class table: the forms' bodies checked key by key, the caller found by token,
// updates only of the caller's own classes, the list page newest first, scripted refusals.
#include "testing/tests/ApiServiceTestSupport.h"

#include <gtest/gtest.h>

namespace {

using orvi::loopback::ApiService;
using orvi::loopback::postToApi;

// A complete body that the API accepts, sent as the account whose classes are read back under user
// id 10001. Each test case changes one key of a fresh copy, so a refusal can only come from that
// key.
platform::Json createBody() {
    return {{"user_token", "tok-loopback-1"},
            {"user_device", "d"},
            {"title", "物理课"},
            {"original_price", 1230},
            {"now_price", 1230},
            {"type_id", 1},
            {"speaker_user_num", "13800000000"},
            {"assistant_user_list", {"13900000005"}},
            {"is_shared", 0},
            {"is_series", 0},
            {"encryption", 4},
            {"pwd", ""},
            {"start_time", 100},
            {"end_time", 5500},
            {"join_end_time", 100},
            {"auto_upstage", 1}};
}

TEST(ApiServiceClasses, CreateChecksTheBodyAndStoresTheClass) {
    ApiService api;
    api.useAsApiBase();
    struct Case {
        const char* key;
        // Null works as the marker for removal, so this table can't test a key that is sent as
        // null.
        platform::Json value;  // null: the key left out
        int64_t code;
        const char* message;
    };
    // In order: a missing key, a fractional price, a price sent as a string, a list holding a
    // number instead of a string, and a token no account has. The first four answer 3 and name the
    // key; the unknown caller answers 4.
    const Case cases[] = {
        {"title", nullptr, 3, "参数错误: title"},
        {"now_price", 12.3, 3, "参数错误: now_price"},
        {"original_price", "1230", 3, "参数错误: original_price"},
        {"assistant_user_list", {1}, 3, "参数错误: assistant_user_list"},
        {"user_token", "tok-unknown", 4, "账号不存在"},
    };
    for (const auto& c : cases) {
        auto body = createBody();
        if (c.value.is_null())
            body.erase(c.key);
        else
            body[c.key] = c.value;
        auto reply = postToApi(api, ApiService::kCreateClassPath, body);
        // The default of 0 differs from every code in the table, so a reply without an errorcode
        // fails the check.
        EXPECT_EQ(reply.value("errorcode", int64_t(0)), c.code) << c.key;
        EXPECT_EQ(reply.value("errormsg", std::string()), c.message) << c.key;
    }
    // None of the five refused bodies left a class behind.
    EXPECT_TRUE(api.classes("10001").empty());

    // Success is 0, so the default here is -1; a reply without an errorcode can't pass as a
    // success.
    EXPECT_EQ(postToApi(api, ApiService::kCreateClassPath, createBody()).value("errorcode", -1), 0);
    auto second = createBody();
    second["title"] = "化学课";
    EXPECT_EQ(postToApi(api, ApiService::kCreateClassPath, second).value("errorcode", -1), 0);
    auto stored = api.classes("10001");
    ASSERT_EQ(stored.size(), 2u);
    // The five refusals used up no id: the first class stored gets 5001, and its alias is C
    // followed by that id. classes() lists the oldest first, unlike the list page below.
    EXPECT_EQ(stored[0]["course_chapter_id"], 5001);
    EXPECT_EQ(stored[0]["course_chapter_alias"], "C5001");
    EXPECT_EQ(stored[0]["course_now_price"], 1230);
    EXPECT_EQ(stored[0]["course_chapter_encryption"], 4);
    // Sent as the number 1 but stored as a string, while the encryption above stays a number.
    EXPECT_EQ(stored[0]["auto_upstage"], "1");

    // With one class to a page, page 1 must hold the later class and page 2 the earlier one, which
    // checks both the order and the paging.
    auto page = postToApi(api, ApiService::kClassListPath,
                          {{"user_token", "tok-loopback-1"}, {"page", 1}, {"cnt", 1}});
    ASSERT_EQ(page["data"].size(), 1u);
    EXPECT_EQ(page["data"][0]["course_chapter_title"], "化学课");
    page = postToApi(api, ApiService::kClassListPath,
                     {{"user_token", "tok-loopback-1"}, {"page", 2}, {"cnt", 1}});
    ASSERT_EQ(page["data"].size(), 1u);
    EXPECT_EQ(page["data"][0]["course_chapter_title"], "物理课");

    // Updates: the caller's own class only; a scripted refusal stores nothing.
    platform::Json update = createBody();
    // An update is built from the create body: these two keys go, and three that identify the
    // class are added.
    for (const char* key : {"type_id", "is_shared"}) update.erase(key);
    update["course_id"] = 5001;
    update["alias"] = "C5001";
    update["course_chapter_id"] = 5001;
    update["title"] = "物理课（新）";
    // The same body is sent under the scripted refusal and again after it is cleared, so the
    // script alone explains the different outcomes. The title read in between shows that the
    // refused update wasn't stored.
    api.setClassAnswer({ApiService::ClassAnswer::Kind::Refuse, 200002, "审核中"});
    EXPECT_EQ(postToApi(api, ApiService::kUpdateClassPath, update).value("errorcode", 0), 200002);
    EXPECT_EQ(api.classes("10001")[0]["course_chapter_title"], "物理课");
    api.setClassAnswer({});
    EXPECT_EQ(postToApi(api, ApiService::kUpdateClassPath, update).value("errorcode", -1), 0);
    EXPECT_EQ(api.classes("10001")[0]["course_chapter_title"], "物理课（新）");
    // Only the chapter id changes; course_id and alias still name class 5001, yet the update is
    // refused with code 10.
    update["course_chapter_id"] = 9999;
    EXPECT_EQ(postToApi(api, ApiService::kUpdateClassPath, update).value("errorcode", 0), 10);
}

}  // namespace
