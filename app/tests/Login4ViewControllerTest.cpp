// The sign-in screen against the loopback API: what each press shows and sends, in the order the
// screen checks, and what a success leaves behind.
#include "app/tests/ShellTestSupport.h"
#include "platform/ui/TouchSimulator.h"
#include "sdk/SdkTimings.h"

#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace orvi::test {
namespace {

// Signs in through the real screen of the launched app, with a loopback server answering in place
// of the service. A test types into the two fields, presses the button and compares three things:
// the message in the window, the requests the server received, and the session and defaults left
// behind. A refused press sends nothing, while a sent one disables the button until its answer
// arrives, and the press helper relies on this to know when to wait. Failures must leave the
// screen, its texts and its button ready for another try; a success replaces the screen with the
// tab bar.
constexpr const char* kLoginPath = "/orvi/api/user/login.do";

class SignInTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The guide has to count as seen before the launch, so that the app opens on sign-in and
        // the lookup below finds its screen.
        pastTheGuide();
        launch();
        screen = signIn();
        ASSERT_TRUE(screen);
        window()->layoutIfNeeded();
    }
    // Sets the texts directly, with no keyboard or tap, so typing does not decide which field has
    // the focus.
    void type(const std::string& account, const std::string& password) {
        screen->userNameTextField()->setText(account);
        screen->passwordTextField()->setText(password);
    }
    // A user's press on "登 录" once the messages shown before have gone (they cover the
    // window). A press that sends the request disables the button before it returns, and the
    // answer enables it again: waits for that. A press the checks refuse sends nothing and leaves
    // the button as it was.
    void press() {
        // Clearing old messages also keeps windowTexts() down to what this press shows.
        platform::ProgressHUD::hideAllHUDsForView(*window(), false);
        // A fatal assertion in a helper ends only the helper, not the test that called it; the
        // caller's own checks still run.
        ASSERT_TRUE(screen->loginBtn()->isEnabled());
        platform::touch::tap(*screen->loginBtn());
        if (!screen->loginBtn()->isEnabled()) {
            ASSERT_TRUE(loopback::runUntil([&] { return screen->loginBtn()->isEnabled(); }));
        }
    }
    // Counts since the last clearRequests(), and only for the sign-in path.
    size_t requests() { return api.server().requestsTo(kLoginPath).size(); }
    // The spinner is looked up in the screen's own view, apart from the messages, which press()
    // clears from the window.
    bool spinnerShown() const { return platform::ProgressHUD::HUDForView(*screen->view()) != nullptr; }

    // This strong pointer keeps the screen alive, so a test that checks its release must reset it
    // first.
    std::shared_ptr<Login4ViewController> screen;
};

TEST_F(SignInTest, MessagesInTheOrderOfTheChecks) {
    struct Case {
        const char* name;
        bool network;
        const char* account;
        const char* password;
        const char* shown;
        size_t sent;
        int focus;  // 0 none, 1 account, 2 password
    };
    // The order shows in the overlaps. Without a network the empty fields are not mentioned, so
    // the network is checked first; with both fields empty the account is named, so it comes
    // before the password. Three blanks are not empty: they are sent unchanged and refused by the
    // server.
    const Case cases[] = {
        {"no network", false, "13800000000", "pw-loopback-1", "请检查网络连接", 0, 0},
        {"no network, empty fields", false, "", "", "请检查网络连接", 0, 0},
        {"both empty", true, "", "", "请输入账号", 0, 1},
        {"account empty", true, "", "pw-loopback-1", "请输入账号", 0, 1},
        {"password empty", true, "13800000000", "", "请输入密码", 0, 2},
        {"wrong password", true, "13800000000", "wrong-1", "账号或密码错误", 1, 0},
        {"blank password is sent as typed", true, "13800000000", "   ", "账号或密码错误", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the focus away, so a field focused by the previous case cannot pass for the focus
        // of this one.
        screen->view()->endEditing(true);
        // Makes the request count start at 0 for every case.
        api.server().clearRequests();
        platform::Reachability::shared().inject(c.network ? platform::ReachabilityFlags::wifi()
                                                          : platform::ReachabilityFlags::none());
        type(c.account, c.password);
        press();
        // Comparing the whole list also fails on a second message, not just on a wrong one.
        EXPECT_EQ(windowTexts(), std::vector<std::string>{c.shown});
        ASSERT_EQ(requests(), c.sent);
        if (c.sent) {
            // Reading the first request is possible because the assertion above has fixed the
            // count at 1.
            auto body = *api.server().requestsTo(kLoginPath).front().json();
            EXPECT_EQ(body.value("user_phone_num", ""), c.account);
            EXPECT_EQ(body.value("user_password", ""), c.password);
        }
        EXPECT_EQ(screen->userNameTextField()->isFirstResponder(), c.focus == 1);
        EXPECT_EQ(screen->passwordTextField()->isFirstResponder(), c.focus == 2);
        // The fields keep their texts; the spinner is gone and the button back.
        EXPECT_EQ(screen->userNameTextField()->text(), c.account);
        EXPECT_EQ(screen->passwordTextField()->text(), c.password);
        EXPECT_FALSE(spinnerShown());
        EXPECT_TRUE(screen->loginBtn()->isEnabled());
        // The root is still the navigation stack of the sign-in, so nothing switched to the tab
        // bar.
        EXPECT_EQ(root(), screen->navigationController());
    }
}

TEST_F(SignInTest, SuccessStoresTheSessionAndShowsTheTabBar) {
    api.server().on("POST", kLoginPath,
                    loopback::Reply::json({{"errorcode", 0},
                                           {"token", "tok-loopback-1"},
                                           {"user_id", "10001"},
                                           {"user_nickname", "Loopback"},
                                           {"user_phone_num", "13800000000"}}));
    type("13800000000", "pw-loopback-1");
    // Only a weak pointer is kept, so the expiry check below proves that the switch to the tab bar
    // frees the sign-in screen.
    std::weak_ptr<Login4ViewController> weak = screen;
    screen.reset();
    // The pointer made by lock() lives until the end of this statement, which keeps the screen
    // alive through the tap. press() is no use here, because it goes through the member that was
    // just reset.
    platform::touch::tap(*weak.lock()->loginBtn());
    ASSERT_TRUE(loopback::runUntil([&] { return tabBar() != nullptr; }));
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"登录成功"});
    EXPECT_EQ(defaults().stringForKey(RootClass::kPhoneNumKey), "13800000000");
    EXPECT_TRUE(defaults().boolForKey(RootClass::kFirstLoginKey));
    auto session = RootClass::rootEntity();
    ASSERT_TRUE(session);
    auto sent = *api.server().requestsTo(kLoginPath).front().json();
    // The session keeps the device id that went out with this very request, not a newly made one.
    EXPECT_EQ(session->device, sent.value("user_device", ""));
    // No password or token reaches a log line (D1).
    for (const auto& line : logs.sink().lines()) {
        EXPECT_EQ(line.text.find("pw-loopback-1"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("tok-loopback-1"), std::string::npos) << line.text;
    }
}

TEST_F(SignInTest, AReplyThatIsNoObjectShowsAConnectionError) {
    // An array, a string and a number: each is valid JSON, so the parse succeeds and only the
    // check for an object can refuse it.
    for (const char* body : {"[]", "\"ok\"", "7"}) {
        SCOPED_TRACE(body);
        api.server().on("POST", kLoginPath, loopback::Reply::text(body, "application/json"));
        type("13800000000", "pw-loopback-1");
        press();
        EXPECT_EQ(windowTexts(), std::vector<std::string>{"连接错误"});
        EXPECT_EQ(screen->userNameTextField()->text(), "13800000000");
        EXPECT_EQ(screen->passwordTextField()->text(), "pw-loopback-1");
        EXPECT_FALSE(spinnerShown());
        EXPECT_TRUE(screen->loginBtn()->isEnabled());
        EXPECT_FALSE(RootClass::rootEntity());
    }
}

// Only the integer errorcode 0 signs in (D12): a session's reply whose code is missing, null or a
// text stays on the sign-in screen and says why.
TEST_F(SignInTest, AReplyWithoutTheIntegerCodeZeroSignsNobodyIn) {
    // The empty optional leaves the key out of the reply, while the JSON null puts the key in with
    // a null value. These are separate cases, and the text "0" is a third.
    const std::optional<platform::Json> codes[] = {std::nullopt, platform::Json(nullptr),
                                                   platform::Json("0")};
    for (const auto& code : codes) {
        SCOPED_TRACE(code ? code->dump() : "missing");
        // The rest of the reply is what a success carries, so the code alone decides the outcome.
        platform::Json reply = {
            {"token", "tok-loopback-1"}, {"user_id", "10001"}, {"user_phone_num", "13800000000"}};
        if (code) reply["errorcode"] = *code;
        api.server().on("POST", kLoginPath, loopback::Reply::json(reply));
        type("13800000000", "pw-loopback-1");
        press();
        EXPECT_EQ(windowTexts(), std::vector<std::string>{"登录失败"});
        EXPECT_FALSE(tabBar());
        EXPECT_FALSE(spinnerShown());
        EXPECT_TRUE(screen->loginBtn()->isEnabled());
        // No session may be kept, although the reply brought a token and a user id.
        EXPECT_FALSE(RootClass::rootEntity());
    }
}

TEST_F(SignInTest, AFailedRequestShowsItsNetworkText) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* text;
    } cases[] = {
        {"silent service",
         [&] {
             // Starts from the current timings and changes one of them, so the others keep their
             // values.
             auto timings = orvi::SdkTimings::current();
             // Shortened to 0.3 s so that the test meets the timeout quickly; it must stay well
             // below the reply's delay of 30 s.
             timings.apiCallTimeoutSeconds = 0.3;
             orvi::SdkTimings::set(timings);
             // The late reply would be a success by its code, so the failure shown can only come
             // from the waiting time.
             auto silent = loopback::Reply::json({{"errorcode", 0}});
             silent.delaySeconds = 30;  // cut short when the server stops
             api.server().on("POST", kLoginPath, silent);
         },
         "请求超时"},
        {"closed port",
         [] { platform::Settings::shared().set("app", "apiBaseProduction", "https://127.0.0.1:1/"); },
         "无法链接到服务器"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The wait below ends on any message, so one left from the previous case would end it at
        // once.
        platform::ProgressHUD::hideAllHUDsForView(*window(), false);
        // Each case adds to the setup of the one before. The slow reply is still registered in the
        // second case, but the base address then points to another port, so it is not reached.
        c.arrange();
        type("13800000000", "pw-loopback-1");
        platform::touch::tap(*screen->loginBtn());
        ASSERT_TRUE(loopback::runUntil([&] { return !windowTexts().empty(); }));
        EXPECT_EQ(windowTexts(), std::vector<std::string>{c.text});
        EXPECT_FALSE(spinnerShown());
        EXPECT_TRUE(screen->loginBtn()->isEnabled());
        EXPECT_EQ(screen->passwordTextField()->text(), "pw-loopback-1");
        EXPECT_EQ(root(), screen->navigationController());
        EXPECT_FALSE(RootClass::rootEntity());
    }
}

TEST_F(SignInTest, HistoryIsDroppedForAnotherNumberEvenWhenTheSignInFails) {
    int drops = 0;
    // The callback writes to a local variable, so the observer must be removed before the test
    // returns, as the last line does.
    auto token = platform::NotificationCenter::defaultCenter().addObserverForName(
        "kDeleteHistory", {}, nullptr, [&](const platform::Notification&) { ++drops; });
    struct Case {
        const char* stored;
        const char* typed;
        int drops;
    };
    // A first sign-in with no stored number counts as another number and drops the history, and
    // the same number keeps it. The empty account also drops it, although the checks refuse that
    // press before a request is sent, so the comparison does not depend on an answer.
    const Case cases[] = {{nullptr, "13800000000", 1},
                          {"13800000000", "13800000000", 0},
                          {"13800000000", "13900000009", 1},
                          {"13800000000", "", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        drops = 0;
        if (c.stored) {
            // The stored number is written anew for each case, so no case depends on what an
            // earlier attempt left.
            defaults().setObject(c.stored, RootClass::kPhoneNumKey);
        } else {
            defaults().removeObjectForKey(RootClass::kPhoneNumKey);
        }
        type(c.typed, "wrong-1");
        press();
        EXPECT_EQ(drops, c.drops);
    }
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(SignInTest, EveryAttemptSendsANewDeviceId) {
    type("13800000000", "wrong-1");
    press();
    // The second press uses the same fields, so the two requests can differ only in what the
    // screen makes anew for each attempt.
    press();
    auto sent = api.server().requestsTo(kLoginPath);
    ASSERT_EQ(sent.size(), 2u);
    std::set<std::string> devices;
    // Groups of 8, 4, 4, 4 and 12 hex digits in either case; regex_match needs the whole text to
    // fit, so extra characters fail too.
    const std::regex uuid("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    for (auto& r : sent) {
        auto device = r.json()->value("user_device", "");
        EXPECT_TRUE(std::regex_match(device, uuid)) << device;
        devices.insert(device);
    }
    // The set merges equal ids, so a repeated one would leave a size of 1.
    EXPECT_EQ(devices.size(), 2u);
}

// The register row follows the device's language, whatever the app's.
TEST_F(SignInTest, RegisterRowByDeviceLanguage) {
    // French stands for a language that is neither English nor Chinese, and it takes the same
    // layout as Chinese.
    for (const char* device : {"en-US", "zh-Hans-CN", "fr-FR"}) {
        SCOPED_TRACE(device);
        setPreferredLanguage(device);
        // The screen is built again after the language changes, and signIn() then fetches the new
        // one, as the member still points to the old.
        switchRoot("LoginController");
        screen = signIn();
        window()->layoutIfNeeded();
        auto login = screen->loginBtn()->frame();
        auto label = screen->registLabel()->frame();
        auto button = screen->registBtn()->frame();
        EXPECT_EQ(screen->registLabel()->text(), "没有账号?");
        EXPECT_DOUBLE_EQ(label.minY(), login.maxY() + 17);
        EXPECT_DOUBLE_EQ(button.midY(), label.midY());
        EXPECT_EQ(button.size, (platform::Size{80, 20}));
        if (std::string(device) == "en-US") {
            EXPECT_EQ(label.size, (platform::Size{145, 20}));
            EXPECT_LE(label.minX(), login.minX() + 100);
            // Worked from the right edge: the button ends at 365 and is 80 wide, so it starts at
            // 285; the gap of 8 puts the label's end at 277, and its width of 145 puts its start
            // at 132.
            EXPECT_DOUBLE_EQ(button.minX(), label.maxX() + 8);
            EXPECT_DOUBLE_EQ(button.maxX(), 375 - 10) << "the row stays inside the screen";
        } else {
            EXPECT_EQ(label.size, (platform::Size{110, 20}));
            // A label of 110 centred on 187.5 runs from 132.5 to 242.5, so the button's right edge
            // is at 267.5.
            EXPECT_DOUBLE_EQ(label.midX(), 187.5);
            EXPECT_DOUBLE_EQ(button.maxX(), label.maxX() + 25);
        }
    }
}

// An app URL while the screen shows enters its class without a sign-in: the room is looked up.
TEST_F(SignInTest, AnAppUrlLooksItsRoomUpWithoutASignIn) {
    // The URL travels as the notification's object, and the screen is already showing when it is
    // posted.
    platform::NotificationCenter::defaultCenter().post(
        "notificatURLShemeToVC", "orviclient://?room_id=2048&role=2&nickname=guest&login_id=g-1");
    ASSERT_TRUE(loopback::runUntil(
        [&] { return !api.server().requestsTo("/orvi/api/course/list/info.do").empty(); }));
    // Checked only after the room lookup has arrived, so a sign-in request sent ahead of it would
    // have been counted.
    EXPECT_EQ(requests(), 0u);
    EXPECT_FALSE(RootClass::rootEntity());
}

TEST_F(SignInTest, FieldsUnderlineInRedWhileEdited) {
    auto& account = *screen->userNameTextField();
    account.becomeFirstResponder();
    EXPECT_EQ(account.line()->backgroundColor(), *platform::Color::fromHex("cd3131"));
    // Only one field can have the focus, so giving it to the password takes it from the account,
    // whose line must go back to grey without a call of its own.
    screen->passwordTextField()->becomeFirstResponder();
    EXPECT_EQ(account.line()->backgroundColor(), *platform::Color::fromHex("d8d8d8"));
    EXPECT_EQ(screen->passwordTextField()->line()->backgroundColor(), *platform::Color::fromHex("cd3131"));
}

TEST_F(SignInTest, LinksPushTheirFormsWithTheBarShown) {
    auto nav = screen->navigationController();
    EXPECT_TRUE(nav->isNavigationBarHidden());
    platform::touch::tap(*screen->registBtn());
    EXPECT_EQ(nav->topViewController()->className(), "Regist4ViewController");
    EXPECT_FALSE(nav->isNavigationBarHidden());
    // Popped without animation, so the state of the bar can be read on the next line and the
    // second link can be tapped at once.
    nav->popViewController(false);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    platform::touch::tap(*screen->findPwdBtn());
    EXPECT_EQ(nav->topViewController()->className(), "Find4ViewController");
}

}  // namespace
}  // namespace orvi::test
