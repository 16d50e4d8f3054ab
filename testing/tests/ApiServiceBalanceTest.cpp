// The loopback API's balance: exact digits on the wire, exact sums, scripted values and refusals.
#include "testing/tests/ApiServiceTestSupport.h"

#include <gtest/gtest.h>

namespace {

using orvi::loopback::ApiService;
using orvi::loopback::postToApi;

// Returns the reply unparsed, because parsing user_money into a double would hide changes in its
// digits. A failed request gives an empty string, which matches none of the expected bodies.
std::string balanceBody(const ApiService& api, const std::string& token) {
    platform::HttpClient client;
    std::string body;
    bool done = false;
    client.postJson(api.baseUrl() + ApiService::kBalancePath, {{"user_token", token}},
                    [&](platform::HttpResult r) {
                        if (r.ok()) body = r.value().body;
                        done = true;
                    });
    EXPECT_TRUE(orvi::loopback::runUntil([&] { return done; }));
    return body;
}

TEST(ApiServiceBalance, DigitsStayExactAndSumsAreExact) {
    ApiService api;
    api.useAsApiBase();
    const auto& account = api.account();
    // An account whose balance was never set reports 0.
    EXPECT_EQ(balanceBody(api, account.token), R"({"errorcode":0,"errormsg":"ok","user_money":0})");
    ASSERT_TRUE(api.setBalance(account.userId, "12.345"));
    EXPECT_EQ(balanceBody(api, account.token), R"({"errorcode":0,"errormsg":"ok","user_money":12.345})");

    // 0.1 + 0.2 is 0.3 here, and nothing goes below zero.
    ASSERT_TRUE(api.setBalance(account.userId, "0.1"));
    EXPECT_TRUE(api.addToBalance(account.userId, "0.2"));
    EXPECT_EQ(api.balance(account.userId), "0.3");
    // 0.3 - 0.301 would be -0.001, so the change is refused and the balance stays at 0.3. The next
    // line can then take off exactly 0.3 and land on 0, which is allowed.
    EXPECT_FALSE(api.addToBalance(account.userId, "-0.301"));
    EXPECT_TRUE(api.addToBalance(account.userId, "-0.3"));
    EXPECT_EQ(api.balance(account.userId), "0");
    // In hundredths this is 16777217, or 2^24 + 1, the first whole number a 32-bit float cannot
    // hold.
    EXPECT_TRUE(api.addToBalance(account.userId, "167772.17"));
    EXPECT_EQ(api.balance(account.userId), "167772.17");

    // Three decimals pass, as 12.345 did above, but four don't. A point needs digits on both
    // sides, a comma is no separator, and a negative balance can't be set.
    for (const char* bad : {"", "1.2345", "1,5", "abc", ".5", "5.", "-1"})
        EXPECT_FALSE(api.setBalance(account.userId, bad)) << bad;
    EXPECT_FALSE(api.setBalance("nobody", "1"));
    // The last good balance survives every refusal above.
    EXPECT_EQ(api.balance(account.userId), "167772.17");
}

TEST(ApiServiceBalance, ScriptedValuesRefusalsAndUnknownCallers) {
    ApiService api;
    api.useAsApiBase();
    const auto& account = api.account();
    // The scripted value is raw JSON, quotes included, so the client receives a string and its
    // trailing zero is kept.
    api.setBalanceReplyValue(account.userId, R"("19.90")");
    EXPECT_EQ(postToApi(api, ApiService::kBalancePath, {{"user_token", account.token}})["user_money"],
              "19.90");
    api.setBalanceReplyValue(account.userId, "");
    EXPECT_FALSE(
        postToApi(api, ApiService::kBalancePath, {{"user_token", account.token}}).contains("user_money"));
    // nullopt ends the scripting and the account's real balance shows again: 0, as none was set in
    // this test.
    api.setBalanceReplyValue(account.userId, std::nullopt);
    EXPECT_EQ(postToApi(api, ApiService::kBalancePath, {{"user_token", account.token}})["user_money"], 0);

    api.refuseBalance(9, "余额查询失败");
    EXPECT_EQ(postToApi(api, ApiService::kBalancePath, {{"user_token", account.token}})["errorcode"], 9);
    // Code 0 lifts the refusal, so the next request succeeds.
    api.refuseBalance(0);
    EXPECT_EQ(postToApi(api, ApiService::kBalancePath, {{"user_token", account.token}})["errorcode"], 0);
    EXPECT_EQ(postToApi(api, ApiService::kBalancePath, {{"user_token", "nobody"}})["errorcode"], 4);
}

}  // namespace
