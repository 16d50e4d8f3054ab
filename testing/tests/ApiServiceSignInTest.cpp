// The loopback API's sign-in reply, through the SDK's own sign-in call: the token, the nested user
// and every flat session field of the account the client's session reads from the top level
// (without "user_phone_num" the app never learns the last phone number); a wrong password is
// refused with errorcode 2.
#include "sdk/OrviLoginManager.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"

#include <gtest/gtest.h>

namespace {

using orvi::loopback::ApiService;

std::optional<platform::Json> signIn(const std::string& phone, const std::string& password) {
    std::optional<platform::Json> out;
    bool done = false;
    OrviLoginManager::sharedInstance().loginOrviUserSystem(
        phone, password, "dev-1",
        [&](std::optional<platform::Json> reply, std::optional<platform::NetError>) {
            out = std::move(reply);
            done = true;
        });
    EXPECT_TRUE(orvi::loopback::runUntil([&] { return done; }));
    return out;
}

TEST(ApiServiceSignIn, TheReplyCarriesTheAccountsFlatSessionFields) {
    ApiService api;
    api.useAsApiBase();
    ApiService::Account second;
    second.phone = "13900000009";
    second.password = "pw-20009";
    second.token = "tok-20009";
    second.userId = "20009";
    second.nickname = "Second";
    second.numType = "0";
    second.flagPassword = "0";
    second.avatarUrl = "https://localhost/a.png";
    second.sexId = "2";
    second.areaId = "110000";
    api.addAccount(second);

    auto reply = signIn("13900000009", "pw-20009");
    ASSERT_TRUE(reply && reply->is_object());
    EXPECT_EQ(reply->at("errorcode"), 0);
    const platform::Json expected = {{"token", "tok-20009"},
                                     {"user_id", "20009"},
                                     {"user_nickname", "Second"},
                                     {"user_phone_num", "13900000009"},
                                     {"num_type", "0"},
                                     {"flag_password", "0"},
                                     {"user_avatar_url", "https://localhost/a.png"},
                                     {"user_sex_id", "2"},
                                     {"user_area_id", "110000"}};
    for (const auto& [key, value] : expected.items())
        EXPECT_EQ(reply->value(key, platform::Json()), value) << key;
    auto extends = platform::Json::parse(reply->at("user_extends").get<std::string>());
    EXPECT_EQ(extends.at("window_flag"), 1);
    EXPECT_EQ(reply->at("user").at("phone_num"), "13900000009");

    auto first = signIn(api.account().phone, api.account().password);  // the default account too
    ASSERT_TRUE(first);
    EXPECT_EQ(first->at("user_phone_num"), api.account().phone);
    EXPECT_EQ(first->at("flag_password"), "1");

    auto refused = signIn("13900000009", "pw-wrong");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->at("errorcode"), 2);
    EXPECT_FALSE(refused->contains("user_phone_num"));
    OrviLoginManager::sharedInstance().resetForTesting();
}

}  // namespace
