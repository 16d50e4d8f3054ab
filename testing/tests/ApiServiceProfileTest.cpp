// The loopback API's profile paths: the acknowledgement kept in the account's extension, the
// change of type, the area list, and what they refuse.
#include "testing/tests/ApiServiceTestSupport.h"

#include <gtest/gtest.h>

namespace {

using orvi::loopback::ApiService;
using orvi::loopback::postToApi;

// The extension is compared as parsed JSON, so key order and spacing in the stored string do not
// matter.
TEST(ApiServiceProfile, TheAcknowledgementKeepsTheIntroduction) {
    ApiService::Account account;
    // The request below never names user_intro, so a service that replaced the whole string
    // instead of merging into it would lose that key.
    account.userExtends = R"({"user_intro":"老师","window_flag":0})";
    ApiService api(true, account);
    api.useAsApiBase();
    const platform::Json token = {{"user_token", account.token}};
    auto body = token;
    body["window_flag"] = 1;
    EXPECT_EQ(postToApi(api, ApiService::kOpenWindowPath, body)["errorcode"], 0);
    EXPECT_EQ(platform::Json::parse(api.userExtends(account.userId)),
              (platform::Json{{"user_intro", "老师"}, {"window_flag", 1}}));

    // Each row spoils one thing. The unknown token comes with a valid flag, so 4 can only be about
    // the token; a missing flag, the text "1" and the number 7 come with a good token and give 3.
    const struct {
        platform::Json body;
        int64_t code;
    } refused[] = {
        {{{"user_token", "nobody"}, {"window_flag", 1}}, 4},
        {token, 3},
        {{{"user_token", account.token}, {"window_flag", "1"}}, 3},
        {{{"user_token", account.token}, {"window_flag", 7}}, 3},
    };
    for (const auto& c : refused)
        EXPECT_EQ(postToApi(api, ApiService::kOpenWindowPath, c.body)["errorcode"], c.code);
    // The refused 7 was not stored.
    EXPECT_EQ(platform::Json::parse(api.userExtends(account.userId))["window_flag"], 1);
}

TEST(ApiServiceProfile, TheChangeOfTypeNeedsANameAndTheAreaListItsType) {
    ApiService api;
    api.useAsApiBase();
    const std::string user = api.account().userId;
    // Seeded with a contact name so that the successful change can be seen to add to the record,
    // not rebuild it.
    api.certifications().setRecord(user, {{"contactName", "张三"}, {"authType", 1}});
    EXPECT_EQ(postToApi(api, ApiService::kChangeAuthTypePath,
                        {{"user_token", api.account().token}, {"organization_name", ""}})["errorcode"],
              3);
    // A refused change leaves the type as it was.
    EXPECT_EQ((*api.certifications().record(user))["authType"], 1);
    EXPECT_EQ(postToApi(api, ApiService::kChangeAuthTypePath,
                        {{"user_token", "nobody"}, {"organization_name", "橙子学堂"}})["errorcode"],
              4);
    EXPECT_EQ(
        postToApi(api, ApiService::kChangeAuthTypePath,
                  {{"user_token", api.account().token}, {"organization_name", "橙子学堂"}})["errorcode"],
        0);
    const auto record = *api.certifications().record(user);
    EXPECT_EQ(record["authType"], 2);
    EXPECT_EQ(record["organizationName"], "橙子学堂");
    EXPECT_EQ(record["contactName"], "张三");
    EXPECT_EQ(postToApi(api, "/orvi/api/usercenterauth/userstate.do",
                        {{"user_token", api.account().token}})["data"],
              1);

    const platform::Json token = {{"user_token", api.account().token}};
    auto areas = token;
    areas["type"] = "2";
    const auto list = postToApi(api, ApiService::kConfigSelectPath, areas);
    // A refusal is an object with an errorcode; stopping here keeps the loop from reading
    // parent_id out of it.
    ASSERT_TRUE(list.is_array());
    EXPECT_EQ(list, ApiService::defaultAreas());
    for (const auto& entry : list) {
        const auto parent = entry["parent_id"].get<int64_t>();
        // Parent 0 marks a top entry. Other parents are looked up in the whole list, so a child
        // may come before its parent.
        if (parent == 0) continue;
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const auto& e) { return e["id"] == parent; }))
            << entry.dump();
    }
    areas["type"] = "1";
    EXPECT_EQ(postToApi(api, ApiService::kConfigSelectPath, areas)["errorcode"], 3);
}

}  // namespace
