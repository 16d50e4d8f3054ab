// Sign-in, sign-out and profile updates of the session against the loopback API service.
#include "foundation/session/NSObject+Archive.h"
#include "foundation/session/RootClass.h"
#include "foundation/tests/FoundationFixture.h"
#include "platform/core/RunLoop.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Button.h"
#include "sdk/OrviLoginManager.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using orvi::loopback::Reply;
using orvi::test::FoundationServiceTest;

constexpr const char* kLoginPath = "/orvi/api/user/login.do";
constexpr const char* kUpdatePath = "/orvi/api/user/update/info.do";

// A sign-in reply as the service sends it: the flat account fields beside the SDK's user record.
platform::Json signInReply() {
    // user_id is a number in the flat fields and a text in the nested record, so the mapping has
    // to take both. The nested record holds no nickname, sex or num_type, so those values in a
    // signed-in user can only come from the flat fields.
    return {{"errorcode", 0},
            {"errormsg", "ok"},
            {"token", "tok-loopback-1"},
            {"expire", "2099-01-01"},
            {"user_id", 10001},
            {"user_nickname", "Loopback"},
            {"user_phone_num", "13800000000"},
            {"user_sex_id", "1"},
            {"user_area_id", "310000"},
            {"user_avatar_url", "https://img.test/a.png"},
            {"user_extends", R"({"user_intro":"hi","window_flag":1})"},
            {"num_type", "2"},
            {"flag_password", "1"},
            {"user", {{"user_id", "10001"}, {"phone_num", "13800000000"}}}};
}

class AccountTest : public FoundationServiceTest {
protected:
    void TearDown() override {
        // The login manager is a singleton and would carry its state into the next test.
        OrviLoginManager::sharedInstance().resetForTesting();
        FoundationServiceTest::TearDown();
    }

    // What a sign-in handed to its block; calls tells a completion that ran once from one that
    // never came.
    struct Signed {
        int calls = 0;
        std::optional<RootClass> session;
        std::optional<platform::NetError> error;
    };
    // Runs one whole sign-in: starts it, checks the button while the reply is outstanding, then
    // turns the run loop until the block has run. The block writes to the local out by reference,
    // so the wait must come before the return.
    Signed signIn(const std::string& pwd) {
        Signed out;
        RootClass::sign(api.account().phone, pwd, "device-uuid-1", button, [&](auto session, auto error) {
            ++out.calls;
            out.session = std::move(session);
            out.error = std::move(error);
        });
        EXPECT_FALSE(button->isEnabled());  // disabled while the call runs
        EXPECT_TRUE(orvi::loopback::runUntil([&] { return out.calls == 1; }));
        return out;
    }

    std::shared_ptr<platform::Button> button = std::make_shared<platform::Button>();
    // The same shared store that sign writes to, so values set here are the ones it replaces or
    // removes.
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
};

// Follows one accepted reply into each place it is kept: the session passed to the block, the
// defaults file and the archive.
TEST_F(AccountTest, SignInStoresTheSessionAndSurvivesARestart) {
    api.server().on("POST", kLoginPath, Reply::json(signInReply()));
    auto out = signIn(api.account().password);
    ASSERT_TRUE(out.session);
    EXPECT_FALSE(out.error);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(out.session->device, "device-uuid-1");
    EXPECT_EQ(out.session->token, "tok-loopback-1");
    EXPECT_EQ(out.session->user->userId, 10001);
    EXPECT_EQ(out.session->user->userNickname, "Loopback");
    EXPECT_EQ(out.session->user->userSex, 1);
    EXPECT_EQ(out.session->user->numType, 2);
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"登录成功"});

    // The SDK call carried phone, password and device.
    auto body = api.server().requestsTo(kLoginPath).at(0).json().value();
    EXPECT_EQ(body["user_device"], "device-uuid-1");
    EXPECT_EQ(body["user_password"], api.account().password);

    // Defaults and archive are on disk; a new process reads them back.
    const std::string path = Archive::archivePath(RootClass::kArchiveName);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the permission bits are compared, since st_mode also holds the file type.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second object over the same file sees only what was written to disk, not what the shared
    // one holds in memory.
    platform::UserDefaults reread(defaults.filePath());
    EXPECT_EQ(reread.stringForKey("UserDefaultPhoneNum"), "13800000000");
    EXPECT_TRUE(reread.boolForKey("firstLogin5"));
    auto stored = RootClass::rootEntity();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->token, "tok-loopback-1");
    EXPECT_EQ(stored->device, "device-uuid-1");
    EXPECT_EQ(stored->flag_password, "1");
    // Compares all sixteen fields through the defaulted operator==, so a key that encodeWithCoder
    // and initWithCoder do not share shows here if adepte fills its field.
    EXPECT_EQ(stored->user, out.session->user);
    EXPECT_FALSE(stored->user_id);  // flat fields are not archived

    // D1: neither the password nor the token appears in any log line.
    for (const auto& line : logs.sink().lines()) {
        // sign logs the accepted reply, which holds the token, so this guards the use of
        // jsonLogText there.
        EXPECT_EQ(line.text.find(api.account().password), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("tok-loopback-1"), std::string::npos) << line.text;
    }
}

TEST_F(AccountTest, SignInWithoutAPhoneNumberRemovesTheSavedOne) {
    defaults.setObject("13700000000", "UserDefaultPhoneNum");
    // A reply with the user record only, no flat "user_phone_num".
    auto reply = signInReply();
    // The nested record still has phone_num 13800000000; sign looks at the flat field alone and
    // does not fall back on it.
    reply.erase("user_phone_num");
    api.server().on("POST", kLoginPath, Reply::json(reply));
    auto out = signIn(api.account().password);
    ASSERT_TRUE(out.session);
    EXPECT_FALSE(defaults.objectForKey("UserDefaultPhoneNum"));
    EXPECT_TRUE(RootClass::rootEntity());
}

TEST_F(AccountTest, EveryOutcomeEnablesTheButtonAgain) {
    // Refused: the reply's text, no session, nothing stored.
    auto refused = signIn("wrong-password");
    EXPECT_FALSE(refused.session);
    EXPECT_FALSE(refused.error);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"账号或密码错误"});
    EXPECT_FALSE(RootClass::rootEntity());
    EXPECT_FALSE(defaults.objectForKey("firstLogin5"));

    // A reply that is no object: no session, nothing stored, and the caller hears of a reply it
    // could not read (not a silent nothing).
    clearWindow();
    // An array is valid JSON, so it passes the transport and reaches the check for an object.
    api.server().on("POST", kLoginPath, Reply::json(platform::Json::array({1})));
    auto array = signIn(api.account().password);
    EXPECT_FALSE(array.session);
    ASSERT_TRUE(array.error);
    EXPECT_EQ(array.error->code, platform::urlerror::CannotDecodeContentData);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(RootClass::rootEntity());

    // Transport failure: the error reaches the caller.
    api.server().on("POST", kLoginPath, Reply::withStatus(502));
    auto failed = signIn(api.account().password);
    EXPECT_FALSE(failed.session);
    EXPECT_TRUE(failed.error);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(RootClass::rootEntity());
}

// Only the integer 0 signs in (D12): a reply with a session's fields whose code is anything else
// stores nothing, says no "登录成功" and shows why.
TEST_F(AccountTest, OnlyTheIntegerZeroSignsIn) {
    struct Row {
        const char* name;
        std::optional<platform::Json> code;  // nothing: the key left out
        const char* errormsg;                // nullptr: none
        const char* shown;
    };
    // 0.5 would turn into 0 if cut to an integer, and "0" if read as a number, so both would sign
    // in under a lenient check. The row with an errormsg shows that text; the rows without one get
    // the fallback.
    const Row rows[] = {
        {"missing", std::nullopt, nullptr, "登录失败"},
        {"null", platform::Json(nullptr), nullptr, "登录失败"},
        {"text 0", platform::Json("0"), "请稍后再试", "请稍后再试"},
        {"fraction", platform::Json(0.5), nullptr, "登录失败"},
        {"object", platform::Json::object(), nullptr, "登录失败"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one window, and the comparison below expects a single text.
        clearWindow();
        auto reply = signInReply();
        reply.erase("errorcode");
        reply.erase("errormsg");
        // An empty optional leaves the key out, while Json(nullptr) sends it as null; the two are
        // separate rows.
        if (row.code) reply["errorcode"] = *row.code;
        if (row.errormsg) reply["errormsg"] = row.errormsg;
        api.server().on("POST", kLoginPath, Reply::json(reply));
        auto out = signIn(api.account().password);
        EXPECT_FALSE(out.session);
        EXPECT_FALSE(out.error);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(windowTexts(), std::vector<std::string>{row.shown});
        EXPECT_FALSE(RootClass::rootEntity());
        EXPECT_FALSE(defaults.objectForKey("firstLogin5"));
        EXPECT_FALSE(defaults.objectForKey("UserDefaultPhoneNum"));
    }
}

TEST_F(AccountTest, SignOutRemovesTheArchive) {
    RootClass session;
    session.token = "tok-9";
    session.device = "dev-9";
    // The archive has to exist, since logout calls its block only after trying a removal.
    ASSERT_TRUE(session.saveRoot());
    int calls = 0;
    bool removed = false;
    session.logout([&](bool ok, std::optional<std::string> error) {
        ++calls;
        removed = ok && !error;
    });
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return calls == 1; }));
    EXPECT_TRUE(removed);
    EXPECT_FALSE(RootClass::rootEntity());
    EXPECT_EQ(api.server().requestsTo("/orvi/api/user/logout.do").at(0).json(),
              (platform::Json{{"user_token", "tok-9"}, {"user_device", "dev-9"}}));

    // No archive: the service is told, no completion runs.
    session.logout([&](bool, std::optional<std::string>) { ++calls; });
    ASSERT_TRUE(orvi::loopback::runUntil(
        [&] { return api.server().requestsTo("/orvi/api/user/logout.do").size() == 2; }));
    // The request reaches the server before its reply gets back, so the loop turns a little longer
    // to give an unwanted completion time to run.
    platform::RunLoop::main().runFor(0.1);
    EXPECT_EQ(calls, 1);
}

TEST_F(AccountTest, SignOutReportsAFailedRemoval) {
    RootClass session;
    // An empty session will do: only the file's presence matters to the removal.
    ASSERT_TRUE(session.saveRoot());
    // The service fails; the removal still happens and is what the completion reports.
    api.server().on("POST", "/orvi/api/user/logout.do", Reply::withStatus(500));
    std::optional<bool> removed;
    session.logout([&](bool ok, std::optional<std::string>) { removed = ok; });
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return removed.has_value(); }));
    // A failed request does not make this false; the value tells about the file alone.
    EXPECT_TRUE(*removed);
}

TEST_F(AccountTest, ModifyInfoSendsAndStoresOneField) {
    RootClass session;
    session.token = "tok-5";
    session.device = "dev-5";
    session.user = OVUser{};
    session.user->userNickname = "Old";
    ASSERT_TRUE(session.saveRoot());
    // One reply serves all the cases, as every type posts to the same path.
    api.server().on("POST", kUpdatePath, Reply::json({{"errorcode", 0}, {"errormsg", "ok"}}));

    struct Case {
        int64_t type;
        std::string value;
        platform::Json sent;  // the field besides device and token (null: no body at all)
        std::function<void(const OVUser&)> check;
    };
    // The order matters, as all cases work on one archive. The last uses a type modifyInfo does
    // not know and expects the nickname "New" that the second case stored.
    const Case cases[] = {
        {0,
         "https://img.test/new.png",
         {{"user_avatar_url", "https://img.test/new.png"}},
         [](const OVUser& u) { EXPECT_EQ(u.userAvatar, "https://img.test/new.png"); }},
        {1, "New", {{"user_nickname", "New"}}, [](const OVUser& u) { EXPECT_EQ(u.userNickname, "New"); }},
        {2, "1", {{"user_sex_id", "1"}}, [](const OVUser& u) { EXPECT_EQ(u.userSex, 1); }},
        {3, "440300", {{"user_area_id", "440300"}}, [](const OVUser& u) { EXPECT_EQ(u.userArea, 440300); }},
        {4,
         "我爱数学",
         {{"user_extends", R"({"user_intro":"我爱数学","window_flag":0})"}},
         [](const OVUser& u) { EXPECT_EQ(u.user_extends, R"({"user_intro":"我爱数学","window_flag":0})"); }},
        {9, "ignored", nullptr, [](const OVUser& u) { EXPECT_EQ(u.userNickname, "New"); }},
    };
    // Index of this case's request; it works only while each case sends exactly one, the unknown
    // type included.
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::optional<platform::Json> reply;
        int calls = 0;
        session.modifyInfo(c.type, c.value, [&](auto r, auto e) {
            ++calls;
            reply = r;
            EXPECT_FALSE(e);
        });
        ASSERT_TRUE(orvi::loopback::runUntil([&] { return calls == 1; }));
        EXPECT_EQ(reply->at("errorcode"), 0);
        auto request = api.server().requestsTo(kUpdatePath).at(sent++);
        if (c.sent.is_null()) {
            EXPECT_EQ(request.body, "");
        } else {
            platform::Json expected = c.sent;
            expected["user_device"] = "dev-5";
            expected["user_token"] = "tok-5";
            // Compares the whole body, so a stray second field would fail as well.
            EXPECT_EQ(request.json(), expected);
        }
        // Reads the archive, as modifyInfo is const and leaves session with the nickname "Old".
        c.check(*RootClass::rootEntity()->user);
    }
    // Rewriting the archive for each field must not lose the rest of the session.
    EXPECT_EQ(RootClass::rootEntity()->token, "tok-5");
}

TEST_F(AccountTest, RefusedOrFailedModifyInfoStoresNothing) {
    RootClass session;
    session.token = "tok-5";
    session.user = OVUser{};
    session.user->userNickname = "Old";
    ASSERT_TRUE(session.saveRoot());

    struct Case {
        const char* name;
        Reply reply;
        bool error;
    };
    // A reply that is not JSON counts as a refusal because the request itself went through; only
    // the HTTP status 503 gives an error.
    const Case cases[] = {
        {"unlisted code", Reply::json({{"errorcode", 17}}), false},
        {"code 2", Reply::json({{"errorcode", 2}}), false},
        {"code 200002", Reply::json({{"errorcode", 200002}}), false},
        {"array", Reply::json(platform::Json::array()), false},
        {"not JSON", Reply::text("oops"), false},
        {"HTTP 503", Reply::withStatus(503), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        api.server().on("POST", kUpdatePath, c.reply);
        int calls = 0;
        std::optional<platform::Json> reply;
        std::optional<platform::NetError> error;
        session.modifyInfo(RootClass::kNickname, "Refused", [&](auto r, auto e) {
            ++calls;
            reply = r;
            error = e;
        });
        ASSERT_TRUE(orvi::loopback::runUntil([&] { return calls == 1; }));
        EXPECT_FALSE(reply);  // a refusal never reaches the caller as a success
        EXPECT_EQ(error.has_value(), c.error);
        // Every case tries to store "Refused", so "Old" shows that the stored nickname was not
        // touched.
        EXPECT_EQ(RootClass::rootEntity()->user->userNickname, "Old");
    }
}

}  // namespace
