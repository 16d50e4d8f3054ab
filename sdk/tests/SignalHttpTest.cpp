// The signalling reply rule, the URL builder and the shape of a signalling POST against a
// loopback HTTP server.
#include "sdk/v3/manager/SignalHttp.h"

#include "platform/core/RunLoop.h"
#include "platform/net/Settings.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/ResponseUtils.h"
#include "sdk/v3/manager/V3_NetManager.h"
#include "sdk/v3/manager/V3_Url.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>

namespace {

using orvi::loopback::HttpServer;
using orvi::loopback::Reply;

// Text that begins with "[" passes without being parsed. Anything else must parse to an object
// whose errorcode is absent or zero, as a number or as a numeric string. The match on "[" is
// exact, so " []" with its leading space fails.
TEST(ResponseUtils, ReplyRuleTable) {
    struct Case {
        std::string text;
        bool success;
    };
    const Case cases[] = {
        {"[]", true},
        {"[1, 2", true},  // begins with "[": not parsed
        {R"({"errorcode":0})", true},
        {R"({"errorcode":"0"})", true},
        {R"({"errorcode":1})", false},
        {R"({"errorcode":"12"})", false},
        {R"({"Data":{"a":1}})", true},
        {"", false},
        {"<html><body>502 Bad Gateway</body></html>", false},
        {"5", false},
        {"\"text\"", false},
        {" []", false},
        {"\xff\xfe", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ResponseUtils::isSuccess(c.text), c.success) << c.text;
    // No reply text at all counts as a failure, just like an empty string.
    EXPECT_FALSE(ResponseUtils::isSuccess(std::nullopt));
}

// An object without errorcode gives 0, while a missing value or an array gives -100. An array is
// still a success for isSuccess, so the two answers are not interchangeable.
TEST(ResponseUtils, CodeAndData) {
    EXPECT_EQ(ResponseUtils::getCode(std::nullopt), -100);
    EXPECT_EQ(ResponseUtils::getCode(platform::Json::object()), 0);
    EXPECT_EQ(ResponseUtils::getCode(platform::Json{{"errorcode", "40"}}), 40);
    EXPECT_EQ(ResponseUtils::getCode(platform::Json::array()), -100);
    EXPECT_EQ(ResponseUtils::getData(platform::Json{{"Data", {{"x", 1}}}})->at("x"), 1);
    // The key is case-sensitive: "data" is not taken for "Data".
    EXPECT_FALSE(ResponseUtils::getData(platform::Json{{"data", 1}}));
    EXPECT_FALSE(ResponseUtils::getData(std::nullopt));
}

// The steps share one V3_Url and the static OrviSDK state, so their order matters: each
// expectation builds on the selections made above it.
TEST(V3_Url, BuildsFromTheSelectionAndSettings) {
    auto& url = V3_Url::sharedInstance();
    platform::Settings::shared().set("app", "apiBaseProduction", "https://api.example.test/");
    platform::Settings::shared().set("app", "apiBaseTest", "https://test.example.test:8443/");
    // Only the host of the configured base survives: https becomes http, and the port is 80 even
    // where the test base below names 8443.
    EXPECT_EQ(url.serverSelect(), "http://api.example.test:80/orvi/signaling/server/select.do");
    OrviSDK::debug(true);
    EXPECT_EQ(url.serverSelect(), "http://test.example.test:80/orvi/signaling/server/select.do");
    // An explicit group URL is returned verbatim and wins over the base chosen by the debug
    // switch, which is still on here.
    OrviSDK::setSingalServerGroupUrl("http://127.0.0.1:9/group");
    EXPECT_EQ(url.serverSelect(), "http://127.0.0.1:9/group");
    EXPECT_EQ(url.sessionSubscribe("127.0.0.3", 8080), "http://127.0.0.3:8080/session/subscribe.do");
    EXPECT_EQ(url.roomRpcBroadcast(), "http://:0/room/rpc/broadcast.do");  // nothing chosen yet
    OrviSDK::setMediaServerGroupUrl("http://m.example.test/g");
    EXPECT_EQ(url.mediaServerSelect(), "http://m.example.test/g");
    // Clears the overrides for later tests in this process. The checks above are EXPECTs, so a
    // failed one still reaches this call.
    OrviSDK::resetForTesting();
}

class SignalPostTest : public ::testing::Test {
protected:
    HttpServer server;
};

TEST_F(SignalPostTest, PostsCompactJsonAndJudgesTheBody) {
    // The body alone decides: errorcode 0 makes this a success despite the HTTP status 500.
    server.on("POST", "/ok.do",
              Reply::json({{"errorcode", 0}, {"Data", {{"n", 7}}}}, 500));  // status ignored
    server.on("POST", "/refused.do", Reply::json({{"errorcode", 3}, {"errormsg", "no"}}));
    server.on("POST", "/html.do", Reply::text("<html>oops</html>", "text/html", 502));

    // Counts finished posts. The plain receipts count either outcome, so a misjudged reply still
    // ends the wait and shows up in the comparisons below. The data receipt has no failure
    // callback, so its failure would time the wait out.
    std::atomic<int> done{0};
    std::optional<platform::Json> data;
    std::string refused, html;
    // The error pointer is captured by value because the parameter is gone by the time the
    // callback runs; the locals it refers to outlive the wait.
    auto receipt = [&](std::string* error) {
        return Receipt<>::init([&] { ++done; },
                               [&, error](const std::string& e) {
                                   *error = e;
                                   ++done;
                               });
    };
    auto dataReceipt = Receipt<std::optional<platform::Json>>::init(
        [&](const std::optional<platform::Json>& v) {
            data = v;
            ++done;
        },
        nullptr);
    // The converter produces the receipt's value from the reply text:
    // {"errorcode":0,"Data":{"n":7}} is delivered as {"n":7}.
    orvi::postSignal(server.url("/ok.do"), {{"a", 1}, {"session_token", "t"}}, 3.0,
                     orvi::completion(dataReceipt, [](const orvi::SignalReply& r) {
                         return ResponseUtils::getData(JsonUtils::getDictionaryByJsonString(*r.text));
                     }));
    orvi::postSignal(server.url("/refused.do"), {{"b", 2}}, 3.0, orvi::completion(receipt(&refused)));
    orvi::postSignal(server.url("/html.do"), {{"c", 3}}, 3.0, orvi::completion(receipt(&html)));
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return done == 3; }));

    EXPECT_EQ(data->at("n"), 7);
    // A failure receives the whole reply body, not just its errormsg.
    EXPECT_EQ(refused, R"({"errorcode":3,"errormsg":"no"})");
    EXPECT_EQ(html, "<html>oops</html>");
    auto sent = server.requestsTo("/ok.do").at(0);
    EXPECT_EQ(sent.body, R"({"a":1,"session_token":"t"})");
    EXPECT_EQ(sent.header("content-type"), "application/json");
}

TEST_F(SignalPostTest, TransportErrorIsTheSdkHttpError) {
    // The URL is taken while the server is up; stopping it then makes the post fail in transport
    // instead of getting a reply.
    const std::string url = server.url("/gone.do");
    server.stop();
    std::string error;
    orvi::postSignal(url, platform::Json::object(), 1.0,
                     orvi::completion(Receipt<>::init(nullptr, [&](const std::string& e) { error = e; })));
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return !error.empty(); }));
    auto parsed = JsonUtils::getDictionaryByJsonString(error);
    EXPECT_EQ(parsed->at("errorcode"), -50);
    // The message names the source file that made the post, so renaming this file means changing
    // the expected text.
    EXPECT_NE(parsed->at("errormsg").get<std::string>().find("SignalHttpTest.cpp"), std::string::npos);
}

}  // namespace
