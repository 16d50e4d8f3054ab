// Sign-in and room-entry calls and the business POST, against the loopback API service over HTTPS.
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/net/Settings.h"
#include "platform/storage/Bundle.h"
#include "sdk/OVApiManager.h"
#include "sdk/OrviLoginManager.h"
#include "sdk/OrviSDKFoundationManager.h"
#include "sdk/v3/manager/NSObject+BasePost.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using orvi::loopback::ApiService;
using orvi::loopback::Reply;

// Collects what one call delivered: the block made by record() fills it and wait() polls its
// called flag. The block holds a reference to it, so it must outlive the call.
struct LoginOutcome {
    bool called = false;
    // Counted apart from called, because a flag alone could not show that the block ran a second
    // time.
    int calls = 0;
    std::optional<platform::Json> reply;
    std::optional<platform::NetError> error;
    // Sampled inside the block, since the queue it ran on can't be found out afterwards.
    bool onMain = false;
};

// Each test gets a fresh fixture, and so its own service and log capture, but the managers are
// process-wide singletons whose state has to be put back by hand.
class LoginManagerTest : public ::testing::Test {
protected:
    void SetUp() override { api.useAsApiBase(); }
    // Without this, a token, device, user or private cloud URL set by one test could carry over
    // into the next and change its requests or its address.
    void TearDown() override {
        OrviLoginManager::sharedInstance().resetForTesting();
        OVApiManager::sharedInstance().setPrivateCloudURL(std::nullopt);
    }

    // Builds a completion block that moves the reply and the error into out. It captures out by
    // reference, so out has to stay in scope until the block has run.
    OrviLoginManager::Block record(LoginOutcome& out) {
        return [&out](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            out.called = true;
            ++out.calls;
            out.reply = std::move(reply);
            out.error = std::move(error);
            out.onMain = platform::DispatchQueue::main()->isCurrent();
        };
    }
    // Callers assert the result before they look at the outcome: when it is false the block has
    // not run, and reply and error are still empty for that reason alone.
    bool wait(const LoginOutcome& out) {
        return orvi::loopback::runUntil([&] { return out.called; });
    }
    // Takes the newest request because several cases post to the same path. Call it only after
    // wait() has succeeded, so that there is a request to take and back() has an element.
    platform::Json lastBody(std::string_view path) {
        return api.server().requestsTo(path).back().json().value();
    }

    // Declared before api, so it is constructed first and destroyed last: capturing covers the
    // whole life of the service.
    platform::ScopedLogCapture logs;
    ApiService api;
    OrviLoginManager& login = OrviLoginManager::sharedInstance();
};

// The scripted reply leaves out user_sex, which the kept model must then give as an empty string
// instead of failing the sign-in.
TEST_F(LoginManagerTest, SignInKeepsTokenAndUserAndSendsTheHeaders) {
    api.server().on(
        "POST", "/orvi/api/user/login.do",
        Reply::json(
            {{"errorcode", 0}, {"token", "tok-1"}, {"user", {{"user_id", "7"}, {"user_nickname", "N"}}}}));
    LoginOutcome out;
    login.loginOrviUserSystem("13800000000", "pw-secret-9", "dev-1", record(out));
    EXPECT_EQ(login.device(), "dev-1");  // stored before the request goes
    ASSERT_TRUE(wait(out));
    EXPECT_TRUE(out.onMain);
    EXPECT_FALSE(out.error);
    EXPECT_EQ(out.reply->at("token"), "tok-1");
    EXPECT_EQ(login.token(), "tok-1");
    EXPECT_EQ(login.orviUserModel()->user_id, "7");
    EXPECT_EQ(login.orviUserModel()->user_sex, "");

    // The request is read back from the service, so these checks see what really travelled and not
    // what the manager meant to send.
    auto request = api.server().requestsTo("/orvi/api/user/login.do").at(0);
    EXPECT_EQ(request.json().value(), (platform::Json{{"user_phone_num", "13800000000"},
                                                      {"user_password", "pw-secret-9"},
                                                      {"user_device", "dev-1"}}));
    // The comparison above works on parsed JSON, which ignores white space, so the layout has to
    // be checked on the raw text.
    EXPECT_NE(request.body.find('\n'), std::string::npos);  // indented
    // Expected values come from the managers and the bundle themselves, so a new version or
    // product does not break the test.
    EXPECT_EQ(request.header("product_id"), OrviSDKFoundationManager::sharedInstance().product_id());
    EXPECT_EQ(request.header("version"), platform::Bundle::mainBundle().bundleVersion());
    EXPECT_EQ(request.header("Content-Type"), "application/json");

    // D1: neither the password nor the token reaches any log line; errorcode stays readable.
    for (const auto& line : logs.sink().lines()) {
        EXPECT_EQ(line.text.find("pw-secret-9"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("tok-1"), std::string::npos) << line.text;
    }
    // The loop above would also pass with no log lines at all; this shows that something about the
    // exchange was logged.
    EXPECT_TRUE(logs.contains("errorcode"));
}

// No reply is scripted here, so the service's own sign-in answer applies. A refusal counts as a
// reply with a nonzero errorcode, not as a network error, hence reply is set and error is empty.
TEST_F(LoginManagerTest, RefusedSignInLeavesTheKeptUserAndDeliversTheReply) {
    login.setToken("old");
    LoginOutcome out;
    login.loginOrviUserSystem("13800000000", "wrong", "dev", record(out));
    ASSERT_TRUE(wait(out));
    EXPECT_EQ(out.reply->at("errorcode"), 2);
    EXPECT_EQ(out.reply->at("errormsg"), "账号或密码错误");
    EXPECT_FALSE(out.error);
    EXPECT_EQ(login.token(), "old");
    EXPECT_FALSE(login.orviUserModel());
}

// Only an errorcode of the integer 0 signs in: a reply whose code is missing, null or a text keeps
// no token and no user, and the warning says why.
TEST_F(LoginManagerTest, AReplyWithoutAWholeNumberZeroCodeSignsNobodyIn) {
    // Each pair holds a reply and the way the warning must name its code. The text case expects
    // the quotes too, which tell "0" apart from the number 0.
    const std::pair<platform::Json, const char*> cases[] = {
        {platform::Json{{"token", "tok-x"}, {"user", {{"user_id", "9"}}}}, "none"},
        {platform::Json{{"errorcode", nullptr}, {"token", "tok-x"}, {"user", {{"user_id", "9"}}}}, "null"},
        {platform::Json{{"errorcode", "0"}, {"token", "tok-x"}, {"user", {{"user_id", "9"}}}}, "\"0\""},
    };
    for (const auto& [reply, named] : cases) {
        SCOPED_TRACE(reply.dump());
        // Set again in every round, so that a token or user wrongly kept in one round can't affect
        // the checks of the next.
        login.setToken("old");
        login.setOrviUserModel(std::nullopt);
        api.server().on("POST", "/orvi/api/user/login.do", Reply::json(reply));
        LoginOutcome out;
        login.loginOrviUserSystem("13800000000", "pw", "dev", record(out));
        ASSERT_TRUE(wait(out));
        EXPECT_EQ(login.token(), "old");
        EXPECT_FALSE(login.orviUserModel());
        // The capture keeps lines from earlier rounds, but the three endings differ, so an older
        // warning can't satisfy a later case.
        EXPECT_TRUE(logs.contains(std::string("no whole-number errorcode: ") + named));
    }
}

// Pins the exact JSON types as well as the values: loginRoomWithRoomID turns "1024" into the
// number 1024, while the white-list call keeps "0042" as text and so its leading zeros.
TEST_F(LoginManagerTest, RoomCallBodies) {
    // The kept token and device show which calls fall back on them. getRoomInfo must send both
    // empty although they are set, and getRoomRoleWithRoomID must send its own arguments, with
    // nullopt becoming "".
    login.setToken("tk");
    login.setDevice("dv");
    struct Case {
        std::function<void(OrviLoginManager::Block)> call;
        std::string path;
        platform::Json body;
    };
    // Five of the seven cases share this path, so only the body, above all its encryption value,
    // tells these calls apart.
    const std::string room = "/orvi/api/course/chaptervalidate.do";
    const Case cases[] = {
        {[&](auto b) { login.loginRoomWithRoomID("1024", b); },
         room,
         {{"course_chapter_id", 1024}, {"encryption", 0}, {"user_token", "tk"}, {"user_device", "dv"}}},
        {[&](auto b) { login.loginRoomWithRoomID("77", "class-pw", b); },
         room,
         {{"course_chapter_id", 77},
          {"encryption", 1},
          {"pwd", "class-pw"},
          {"user_token", "tk"},
          {"user_device", "dv"}}},
        {[&](auto b) { login.loginWhiteListRoomWithRoomID("0042", "2", b); },
         room,
         {{"course_id", "0042"}, {"encryption", "2"}, {"user_token", "tk"}, {"user_device", "dv"}}},
        {[&](auto b) { login.loginCallBackRoomWithRoomID("9", "L1", "Nick", "url-token", 3, b); },
         room,
         {{"encryption", 3},
          {"room_id", "9"},
          {"login_id", "L1"},
          {"nickname", "Nick"},
          {"token", "url-token"},
          {"role", 3}}},
        {[&](auto b) { login.loginOrderRoomWithRoomID("5", b); },
         room,
         {{"course_chapter_id", 5}, {"encryption", 4}, {"user_token", "tk"}, {"user_device", "dv"}}},
        {[&](auto b) { login.getRoomInfo("abc", b); },
         "/orvi/api/course/list/info.do",
         {{"course_chapter_alias", "abc"}, {"request_type", 2}, {"user_device", ""}, {"user_token", ""}}},
        {[&](auto b) { login.getRoomRoleWithRoomID("12", std::nullopt, "d", b); },
         "/orvi/api/course/courseuser/role.do",
         {{"course_chapter_id", "12"}, {"user_device", "d"}, {"user_token", ""}}},
    };
    for (const auto& c : cases) {
        LoginOutcome out;
        c.call(record(out));
        ASSERT_TRUE(wait(out)) << c.path;
        EXPECT_EQ(out.reply->at("errorcode"), 0);
        EXPECT_EQ(lastBody(c.path), c.body) << c.path;
    }
}

TEST_F(LoginManagerTest, SignOutClearsTheKeptUserEvenWhenTheNetworkFails) {
    login.setToken("tk");
    login.setDevice("dv");
    login.setOrviUserModel(OrviSysUserModel{});
    LoginOutcome out;
    // Absent arguments travel as empty strings; the kept "tk" and "dv" are not put in their place.
    login.logoutOrviUserSystem(std::nullopt, std::nullopt, record(out));
    ASSERT_TRUE(wait(out));
    EXPECT_EQ(lastBody("/orvi/api/user/logout.do"),
              (platform::Json{{"user_token", ""}, {"user_device", ""}}));
    EXPECT_FALSE(login.token());

    // The first sign-out has already cleared the token, so new values are needed for the checks at
    // the end to prove that the failed call cleared them.
    login.setToken("tk2");
    login.setDevice("dv2");
    api.server().stop();
    LoginOutcome failed;
    login.logoutOrviUserSystem("dv2", "tk2", record(failed));
    ASSERT_TRUE(wait(failed));
    EXPECT_FALSE(failed.reply);
    ASSERT_TRUE(failed.error);
    EXPECT_FALSE(login.token());
    EXPECT_FALSE(login.device());
}

TEST_F(LoginManagerTest, RepliesThatAreNotJsonCompleteWithAnError) {
    const std::string path = "/orvi/api/course/chaptervalidate.do";
    // All three must end in the same decoding error: the 502 page is not reported by its status,
    // and "17" is refused although a bare number is valid JSON.
    for (auto reply :
         {Reply::text("<html>down</html>", "text/html", 502), Reply::text(""), Reply::text("17")}) {
        api.server().on("POST", path, reply);
        LoginOutcome out;
        login.loginRoomWithRoomID("1", "p", record(out));
        ASSERT_TRUE(wait(out));
        EXPECT_FALSE(out.reply);
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->code, platform::urlerror::CannotDecodeContentData);
    }
    // A top-level array is the counterpart to "17": it is delivered as a reply, even though it is
    // no object and holds no errorcode.
    api.server().on("POST", path, Reply::json(platform::Json::array({1, 2})));
    LoginOutcome array;
    login.loginRoomWithRoomID("1", record(array));
    ASSERT_TRUE(wait(array));
    EXPECT_TRUE(array.reply->is_array());
}

// A reply nested far past any record (a hostile or broken service) is refused by the bounded
// parser instead of being taken apart, and logged, recursively; a large reply is logged cut.
TEST_F(LoginManagerTest, DeeplyNestedRepliesAreRefusedAndLargeOnesLoggedCut) {
    const std::string path = "/orvi/api/course/chaptervalidate.do";
    constexpr std::size_t kDepth = 100000;
    // Both texts are balanced and well formed, so depth is the only ground for refusing them. The
    // arrays take 200,000 bytes, the objects 600,001: five per opening, one for the 0 and one per
    // closing brace.
    const std::string arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
    std::string objects;
    for (std::size_t i = 0; i < kDepth; ++i) objects += "{\"a\":";
    objects += "0" + std::string(kDepth, '}');
    for (const auto& body : {arrays, objects}) {
        api.server().on("POST", path, Reply::text(body, "application/json"));
        LoginOutcome out;
        const auto start = std::chrono::steady_clock::now();
        login.loginRoomWithRoomID("1", "p", record(out));
        ASSERT_TRUE(wait(out));
        // The time is only printed, not asserted, so a slow machine can't fail the test.
        std::printf(
            "[ nested ] a reply %zu levels deep (%zu bytes) refused in %.1f ms\n", kDepth, body.size(),
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        EXPECT_FALSE(out.reply);
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->code, platform::urlerror::CannotDecodeContentData);
    }

    // The value alone has 1,048,576 characters, 256 times the 4,096 allowed for a log line below,
    // so an uncut line can't pass.
    platform::Json big = {{"errorcode", 0}, {"data", std::string(1 << 20, 'x')}};
    api.server().on("POST", path, Reply::json(big));
    LoginOutcome out;
    login.loginRoomWithRoomID("1", "p", record(out));
    ASSERT_TRUE(wait(out));
    ASSERT_TRUE(out.reply);
    EXPECT_EQ(out.reply->at("data").get<std::string>().size(), 1u << 20);  // delivered whole
    // Guards against an empty pass: without the flag, the loop would succeed if no response line
    // had been logged.
    bool logged = false;
    for (const auto& line : logs.sink().lines()) {
        // The capture also holds lines from the nested replies, so any of those logged under this
        // prefix must meet the same limit and state the cut as well.
        if (line.text.find("OrviResponse:") == std::string::npos) continue;
        logged = true;
        EXPECT_LE(line.text.size(), 4096u);
        EXPECT_NE(line.text.find("bytes)"), std::string::npos) << "the cut is said";
    }
    EXPECT_TRUE(logged);
}

TEST_F(LoginManagerTest, UnreachableHostCallsTheBlockOnceOnMain) {
    // The private cloud URL takes precedence over the loopback base, which sends this call to a
    // port where no service is expected to listen.
    OVApiManager::sharedInstance().setPrivateCloudURL("https://localhost:1");
    LoginOutcome out;
    login.loginRoomWithRoomID("1", "p", record(out));
    ASSERT_TRUE(wait(out));
    EXPECT_TRUE(out.onMain);
    EXPECT_FALSE(out.reply);
    EXPECT_TRUE(out.error);
    // The condition never holds, so this keeps running up to the 0.2 limit and gives a second,
    // unwanted call of the block time to arrive before the count is checked.
    orvi::loopback::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(out.calls, 1);
}

TEST(OVApiManager, BaseFollowsDebugAndPrivateCloud) {
    auto& settings = platform::Settings::shared();
    // The trailing slash is deliberate: the expected login URL has a single slash after the host,
    // so a configured base is trimmed, unlike the private cloud URL further down.
    settings.set("app", "apiBaseProduction", "https://api.example.test/");
    settings.set("app", "apiBaseTest", "https://test.example.test");
    auto& api = OVApiManager::sharedInstance();
    EXPECT_EQ(api.userLoginURL(), "https://api.example.test/orvi/api/user/login.do");
    OrviSDKFoundationManager::sharedInstance().setIsDebug(true);
    EXPECT_EQ(api.userLogoutURL(), "https://test.example.test/orvi/api/user/logout.do");
    // Debug is still on here, so the next check also shows that the private cloud URL wins over
    // the test base.
    OrviSDKFoundationManager::sharedInstance().setPrivateCloudURL("https://cloud.example.test/");
    EXPECT_EQ(api.roomInfoURL(),
              "https://cloud.example.test//orvi/api/course/list/info.do");  // used as given
    EXPECT_EQ(api.roomLoginCallbackURL(), api.roomLoginURL());
    // Both switches live in singletons and this test has no fixture to reset them, so they are put
    // back here for the tests that follow.
    OrviSDKFoundationManager::sharedInstance().setIsDebug(false);
    OrviSDKFoundationManager::sharedInstance().setPrivateCloudURL(std::nullopt);
}

}  // namespace

// A failed sign-in is logged at warn with the URL and its cause, whatever the cause.
TEST_F(LoginManagerTest, FailedSignInLogsTheUrlAndItsCause) {
    struct Case {
        const char* base;   // the API base, or nullptr for the loopback service
        const char* cause;  // what the warning must hold
    } cases[] = {
        {nullptr, "the service refused it: \"账号或密码错误\" (errorcode 2)"},
        {"https://localhost:1", "Could not connect to the server."},
        {"https://no-such-host.invalid", "A server with the specified hostname could not be found."},
    };
    // The cases cover a refusal by the service, a refused connection and a failed name lookup; the
    // .invalid domain is reserved and never resolves.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        OVApiManager::sharedInstance().setPrivateCloudURL(c.base ? std::optional<std::string>(c.base)
                                                                 : std::nullopt);
        // Read after the base is switched, so that it holds this round's address; with the cause,
        // it keeps a warning from an earlier round from matching.
        const std::string url = OVApiManager::sharedInstance().userLoginURL();
        LoginOutcome out;
        login.loginOrviUserSystem("13800000000", "wrong", "dev", record(out));
        ASSERT_TRUE(wait(out));
        EXPECT_TRUE(logs.contains("the sign-in at " + url + " failed: " + c.cause));
    }
}

// The sign-in's status: ok for an accepted reply only, else the cause for people.
TEST(OrviLoginManagerStatus, OnlyAnAcceptedReplyIsOk) {
    using platform::Json;
    // The last two rows both lack a reply and differ only in the error: when one is given, it
    // decides the text, ahead of the complaint about a missing object.
    struct Case {
        const char* what;
        std::optional<Json> reply;
        std::optional<platform::NetError> error;
        const char* cause;  // empty: ok
    } cases[] = {
        {"accepted", Json{{"errorcode", 0}, {"Data", Json::object()}}, std::nullopt, ""},
        {"refused", Json{{"errorcode", 2}, {"errormsg", "no"}}, std::nullopt,
         "the service refused it: \"no\" (errorcode 2)"},
        {"no code", Json{{"errormsg", "no"}}, std::nullopt, "the reply has no whole-number errorcode: none"},
        {"not an object", Json::array(), std::nullopt, "the reply is not a JSON object"},
        {"no reply", std::nullopt, std::nullopt, "the reply is not a JSON object"},
        {"transport", std::nullopt, platform::NetError::make(platform::urlerror::TimedOut, "after 3 s"),
         "The request timed out. (after 3 s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The status is computed from the two arguments through a static call, so no service,
        // fixture or kept sign-in is needed here.
        const auto status = OrviLoginManager::signInStatus(c.reply, c.error);
        // An empty cause stands for success, so an accepted reply must give ok and an empty text,
        // and every other row must be not ok and carry its exact wording.
        EXPECT_EQ(status.ok(), std::string(c.cause).empty());
        EXPECT_EQ(status.text(), c.cause);
    }
}
