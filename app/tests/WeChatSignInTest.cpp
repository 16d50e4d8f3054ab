// The WeChat road of the sign-in screen and the phone binding against the loopback API and the
// loopback WeChat OAuth service: the requests each leg sends, what each kind of answer shows, the
// session a sign-in leaves, and the returns that must change nothing.
#include "app/common/OVChangeLogoManager.h"
#include "app/shell/OVBindingPhoneNumberController.h"
#include "app/tests/ShellTestSupport.h"
#include "platform/device/Device.h"
#include "platform/device/WeChat.h"
#include "platform/ui/TouchSimulator.h"
#include "testing/loopback/WeChatOAuth.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <map>

namespace orvi::test {
namespace {

using loopback::ApiService;
using loopback::WeChatOAuth;

// The loopback WeChat service is built with this pair and the token request is compared with it,
// so both values must match what the app under test is configured with.
constexpr const char* kWxAppId = "wxtestapp";
constexpr const char* kWxSecret = "0123456789abcdef0123456789abcdef";
constexpr const char* kWxTokenPath = "/sns/oauth2/access_token";
constexpr const char* kWxUserPath = "/sns/userinfo";

// Each test starts on the laid-out sign-in screen with WeChat installed and two codes ready.
// "code-known" leads to a union id that an account has, "code-new" to one that no account has,
// which is what decides between a session and the phone binding.
class WxRoadTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        wechat.useAsOAuthHost(api);
        ApiService::Account known;
        known.phone = "13700000007";
        known.password = "pw-wx-known";
        known.token = "tok-wx-known";
        known.userId = "10007";
        // Must equal the union id given to "code-known" below; that match is the only link between
        // the WeChat answer and this account.
        known.unionId = "union-known";
        api.addAccount(known);
        wechat.addCode("code-known", {"Known", "union-known"});
        // The nickname is percent-encoded on purpose: it spells 微信Wx. The sign-in screen and the
        // binding keep it encoded, and the registration request carries it decoded.
        wechat.addCode("code-new", {"%E5%BE%AE%E4%BF%A1Wx", "union-new"});
        platform::WXApi::setWXAppInstalled(true);
        pastTheGuide();
        launch();
        // The manager is one shared instance, so its flag is set here instead of depending on what
        // ran before.
        OVChangeLogoManager::shareInstance().setIsChange(false);
        switchRoot("LoginController");
        screen = signIn();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // screen without checking it again.
        ASSERT_TRUE(screen);
        window()->layoutIfNeeded();
    }
    void TearDown() override {
        // The installed flag and the sent requests are static state of WXApi and would otherwise
        // carry over into the next test.
        platform::WXApi::reset();
        ShellTest::TearDown();
    }
    // One tap on the WeChat icon and WeChat's answer with the code.
    void signInWith(const std::string& code) {
        // Clears old messages on the window so that windowTexts() afterwards holds only what this
        // attempt showed. Messages on the screen's own view are left alone; a test that reads
        // those clears them itself.
        platform::ProgressHUD::hideAllHUDsForView(*window(), false);
        platform::touch::tap(*screen->wxLoginBtn());
        // A fatal assertion leaves only this helper, not the calling test, which then goes on to
        // its own next wait.
        ASSERT_TRUE(platform::WXApi::confirmAuth(code));
    }
    // Counts what the API server has recorded since its requests were last cleared; the next
    // helper does the same for the WeChat server.
    size_t requestsTo(const char* path) { return api.server().requestsTo(path).size(); }
    size_t wxRequestsTo(const char* path) { return wechat.server().requestsTo(path).size(); }
    std::shared_ptr<OVBindingPhoneNumberController> binding() const {
        // The cast gives null both when nothing is presented and when the presented controller is
        // of another type, so a null result means only that no binding is up.
        return std::dynamic_pointer_cast<OVBindingPhoneNumberController>(screen->presentedViewController());
    }
    bool waitFor(const std::function<bool()>& done, double seconds = 5) {
        return loopback::runUntil(done, seconds);
    }
    // Messages on the sign-in screen's own view, as opposed to windowTexts(). The tests keep the
    // two apart because different refusals show in different places.
    std::vector<std::string> screenTexts() const {
        std::vector<std::string> texts;
        for (auto& hud : platform::ProgressHUD::HUDsForView(*screen->view()))
            texts.push_back(hud->labelText());
        return texts;
    }

    WeChatOAuth wechat{kWxAppId, kWxSecret};
    std::shared_ptr<Login4ViewController> screen;
};

TEST_F(WxRoadTest, AKnownUnionIdSignsIn) {
    signInWith("code-known");
    ASSERT_TRUE(waitFor([&] { return tabBar() != nullptr; }));
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"登录成功"});
    // WeChat's side: the state sent is random, the GETs carry what each leg needs.
    auto auth = platform::WXApi::sentAuthRequests();
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(auth[0].scope, "snsapi_userinfo");
    EXPECT_EQ(auth[0].state.size(), 36u);
    auto token = wechat.server().requestsTo(kWxTokenPath).at(0);
    EXPECT_EQ(token.queryValue("appid"), kWxAppId);
    EXPECT_EQ(token.queryValue("secret"), kWxSecret);
    EXPECT_EQ(token.queryValue("code"), "code-known");
    EXPECT_EQ(token.queryValue("grant_type"), "authorization_code");
    auto user = wechat.server().requestsTo(kWxUserPath).at(0);
    // The test gives these two values to nobody; they come from the loopback's token reply, so
    // finding them here shows that the second leg carries on the first leg's answer.
    EXPECT_EQ(user.queryValue("access_token"), "wx-access-1");
    EXPECT_EQ(user.queryValue("openid"), "wx-openid-1");
    auto body = *api.server().requestsTo(ApiService::kLoginPath).at(0).json();
    EXPECT_EQ(body.value("user_unionid", ""), "union-known");
    // The two fields are the union id and the device. The nickname is not sent at this leg.
    EXPECT_EQ(body.size(), 2u);
    auto session = RootClass::rootEntity();
    ASSERT_TRUE(session);
    // Each attempt sends a device of its own, so the session has to keep the one from the request
    // that signed it in.
    EXPECT_EQ(session->device, body.value("user_device", ""));
    EXPECT_EQ(session->token, "tok-wx-known");
    ASSERT_TRUE(session->user);
    EXPECT_EQ(session->user->userId, 10007);
    // Nobody typed a phone number on this road; the stored one is the account's.
    EXPECT_EQ(defaults().stringForKey(RootClass::kPhoneNumKey), "13700000007");
    EXPECT_TRUE(defaults().boolForKey(RootClass::kFirstLoginKey));
    // Neither the app secret, WeChat's code or token nor the service's token is logged (D1, D10).
    for (const auto& line : logs.sink().lines())
        for (const char* secret : {kWxSecret, "code-known", "wx-access-1", "tok-wx-known"})
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
}

TEST_F(WxRoadTest, AnUnknownUnionIdOpensTheBinding) {
    signInWith("code-new");
    ASSERT_TRUE(waitFor([&] { return binding() != nullptr; }));
    EXPECT_EQ(binding()->nickName(), "%E5%BE%AE%E4%BF%A1Wx");
    EXPECT_EQ(binding()->userUnionid(), "union-new");
    EXPECT_EQ(screen->wxName, "%E5%BE%AE%E4%BF%A1Wx");
    EXPECT_FALSE(RootClass::rootEntity());
    // The binding is presented over the sign-in screen, so the window's root must still be the
    // same navigation controller.
    EXPECT_EQ(root(), screen->navigationController());
}

TEST_F(WxRoadTest, IncompleteOrRefusedAnswersEndTheRoad) {
    struct Case {
        const char* name;
        // Runs just before its case and sets up what "code-x" will meet.
        std::function<void()> script;
        const char* windowText;  // or nullptr
        const char* screenText;  // or nullptr
        // Together the two counts tell where the road ended: 0 and 0 at the token leg, 1 and 0 at
        // the user info, 1 and 1 after the service was asked.
        size_t userInfoRequests;
        size_t serviceSignIns;
    };
    // std::nullopt leaves the field out of the answer, while "" sends it empty. For the nickname
    // that matters: a missing one stops before the service, an empty one still reaches it.
    auto user = [&](std::optional<std::string> nickname, std::optional<std::string> unionid) {
        // Captures by value because the script runs later, when the parameters of the enclosing
        // lambda are gone.
        return [=, this] { wechat.addCode("code-x", {nickname, unionid}); };
    };
    auto tokenReply = [&](loopback::Reply reply) {
        return [=, this] {
            wechat.addCode("code-x", {"n", "union-known"});
            wechat.server().on("GET", kWxTokenPath, reply);
        };
    };
    // The order matters. Nothing undoes a case's fixed replies or its changed secret, so cases
    // that need a working token leg and a real user info answer come first. Put a new case of that
    // kind above "user info an array".
    const Case cases[] = {
        {"empty nickname: the binding refuses", user("", "union-empty-nick"), nullptr,
         "微信返回信息不全，请尝试直接注册", 1, 1},
        {"missing nickname", user(std::nullopt, "union-known"), "nickname获取失败，请联系欧维客服", nullptr,
         1, 0},
        {"missing unionid", user("n", std::nullopt), "unionid获取失败，请联系欧维客服", nullptr, 1, 0},
        {"empty unionid", user("n", ""), "unionid获取失败，请联系欧维客服", nullptr, 1, 0},
        {"user info an array",
         [&] {
             wechat.addCode("code-x", {"n", "union-known"});
             // An array has neither field, and the expected text is the union id one, so that
             // check has to come before the nickname's.
             wechat.server().on("GET", kWxUserPath, loopback::Reply::json(platform::Json::array({1})));
         },
         "unionid获取失败，请联系欧维客服", nullptr, 1, 0},
        {"app secret WeChat refuses",
         [&] {
             wechat.addCode("code-x", {"n", "union-known"});
             // Changed while the app is already running, so the secret has to be read at the
             // attempt and not kept from launch. The refusal comes at the token leg, hence no user
             // info request.
             platform::Settings::shared().set("social", "wechatAppSecret", "not-the-secret");
         },
         "unionid获取失败，请联系欧维客服", nullptr, 0, 0},
        {"token error object",
         tokenReply(loopback::Reply::json({{"errcode", 40029}, {"errmsg", "invalid code"}})),
         "unionid获取失败，请联系欧维客服", nullptr, 0, 0},
        {"token reply not JSON", tokenReply(loopback::Reply::text("<html>", "text/html")), "连接错误",
         nullptr, 0, 0},
        {"token reply an array", tokenReply(loopback::Reply::json(platform::Json::array())),
         "unionid获取失败，请联系欧维客服", nullptr, 0, 0},
        {"token request failed", tokenReply(loopback::Reply::withStatus(500)), "网络异常", nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.script();
        // Both servers are cleared after the script and before the tap, so the counts below belong
        // to this case alone.
        wechat.server().clearRequests();
        api.server().clearRequests();
        // signInWith() clears only the window's messages. A line left on the screen by the
        // previous case would end the wait below at once.
        platform::ProgressHUD::hideAllHUDsForView(*screen->view(), false);
        signInWith("code-x");
        ASSERT_TRUE(waitFor([&] { return !windowTexts().empty() || !screenTexts().empty(); }));
        // The first message ends the wait; this pause gives a wrong extra request or a second
        // message time to turn up before the exact comparisons.
        loopback::settle(0.2);
        EXPECT_EQ(windowTexts(),
                  c.windowText ? std::vector<std::string>{c.windowText} : std::vector<std::string>{});
        EXPECT_EQ(screenTexts(),
                  c.screenText ? std::vector<std::string>{c.screenText} : std::vector<std::string>{});
        EXPECT_EQ(wxRequestsTo(kWxUserPath), c.userInfoRequests);
        EXPECT_EQ(requestsTo(ApiService::kLoginPath), c.serviceSignIns);
        EXPECT_FALSE(binding());
        EXPECT_FALSE(RootClass::rootEntity());
        EXPECT_EQ(root(), screen->navigationController());
    }
    // Failed and refused legs log no secret either (D1, D10).
    for (const auto& line : logs.sink().lines())
        for (const char* secret : {kWxSecret, "code-x", "not-the-secret"})
            EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
}

TEST_F(WxRoadTest, AMissingUnionIdClosesWhatTheScreenPresents) {
    signInWith("code-new");
    ASSERT_TRUE(waitFor([&] { return binding() != nullptr; }));
    wechat.addCode("code-x", {"n", std::nullopt});
    // A second attempt from the sign-in screen while the binding is up.
    screen->wxLoginBtnAction();
    // The answer is given directly because signInWith() would first tap a button that the
    // presented binding covers.
    ASSERT_TRUE(platform::WXApi::confirmAuth("code-x"));
    ASSERT_TRUE(waitFor([&] { return binding() == nullptr; }));
    EXPECT_EQ(windowTexts().back(), "unionid获取失败，请联系欧维客服");
}

TEST_F(WxRoadTest, ForgedReturnsChangeNothing) {
    // Posts the authorization notification itself, bypassing WXApi, so a test can pair any code
    // with any state.
    auto post = [](const std::string& code, const std::string& state) {
        platform::NotificationCenter::defaultCenter().post(
            "WXAuthorizationSuccess", platform::NotificationObject::value(std::map<std::string, std::string>{
                                          {"code", code}, {"state", state}}));
    };
    post("code-known", "");  // nothing pending
    platform::touch::tap(*screen->wxLoginBtn());
    // The tap creates the state, so it can only be read now. It is copied because the last post
    // needs it after the forged ones have been handled.
    const std::string state = *screen->pendingWeChatState();
    post("code-known", "forged-state");
    post("code-known", "");
    loopback::settle(0.3);
    // Not even the token leg may start for a state that does not match; an empty state counts as
    // no match, both before and after the tap.
    EXPECT_EQ(wechat.server().requestCount(), 0u);
    EXPECT_TRUE(logs.contains("WeChat answer ignored"));
    // The real return still goes through, once.
    post("code-known", state);
    ASSERT_TRUE(waitFor([&] { return tabBar() != nullptr; }));
    // Four notifications were posted with the same code, and only the last one may lead to a token
    // request.
    EXPECT_EQ(wxRequestsTo(kWxTokenPath), 1u);
}

TEST_F(WxRoadTest, TwoAttemptsSendTwoDevices) {
    signInWith("code-new");
    ASSERT_TRUE(waitFor([&] { return binding() != nullptr; }));
    // Without this the wait after the second attempt would be met at once by the first binding.
    screen->dismissViewController(false);
    // Same union id under a new code and nickname, so a difference in the device comes from the
    // attempt and not from the user.
    wechat.addCode("code-new-2", {"n2", "union-new"});
    signInWith("code-new-2");
    ASSERT_TRUE(waitFor([&] { return binding() != nullptr; }));
    auto logins = api.server().requestsTo(ApiService::kLoginPath);
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_NE(logins[0].json()->value("user_device", ""), logins[1].json()->value("user_device", ""));
    EXPECT_EQ(screen->wxName, "n2");
    auto states = platform::WXApi::sentAuthRequests();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_NE(states[0].state, states[1].state);
}

TEST_F(WxRoadTest, WeChatMissingAtTheTapHidesTheRow) {
    // The screen was built with WeChat installed, so this exercises the check made at the tap, not
    // the one at load.
    platform::WXApi::setWXAppInstalled(false);
    platform::touch::tap(*screen->wxLoginBtn());
    EXPECT_TRUE(screen->wxLoginBtn()->isHidden());
    EXPECT_TRUE(screen->leftLine()->isHidden());
    EXPECT_TRUE(screen->rightLine()->isHidden());
    EXPECT_FALSE(screen->thirdLoginLB()->isHidden());
    EXPECT_TRUE(platform::WXApi::sentAuthRequests().empty());
}

// ---- The binding ------------------------------------------------------------------------------

class WxBindingTest : public WxRoadTest {
protected:
    void SetUp() override {
        WxRoadTest::SetUp();
        // Set before any code is requested, so the tests know what to type.
        api.setFixedSmsCode("424242");
        // This attempt already sends one sign-in request to the service, which is why the tests
        // below expect two after registering.
        signInWith("code-new");
        ASSERT_TRUE(waitFor([&] { return binding() != nullptr; }));
        bind = binding();
        window()->layoutIfNeeded();
        platform::ProgressHUD::hideAllHUDsForView(*window(), false);
    }
    // Clears the messages on both the window and the binding first, so that whatever is read
    // afterwards comes from this press.
    void press(platform::View& v) {
        platform::ProgressHUD::hideAllHUDsForView(*window(), false);
        platform::ProgressHUD::hideAllHUDsForView(*bind->view(), false);
        platform::touch::tap(v);
    }
    std::vector<std::string> bindTexts() const {
        std::vector<std::string> texts;
        for (auto& hud : platform::ProgressHUD::HUDsForView(*bind->view())) texts.push_back(hud->labelText());
        return texts;
    }
    std::shared_ptr<OVBindingPhoneNumberController> bind;
};

TEST_F(WxBindingTest, RegistersThePhoneThenSignsIn) {
    // The code button sends without a check.
    EXPECT_TRUE(bind->codeBtn()->isEnabled());
    press(*bind->codeBtn());
    ASSERT_TRUE(waitFor([&] { return requestsTo(ApiService::kSendCodePath) == 1; }));
    // The request is counted before its reply is handled; the pause lets the reply arrive, so that
    // the missing timer below means something.
    loopback::settle(0.2);
    EXPECT_EQ(
        *api.server().requestsTo(ApiService::kSendCodePath)[0].json(),
        platform::Json({{"user_device", ""}, {"user_token", ""}, {"phone_num", ""}, {"function_type", "4"}}));
    EXPECT_FALSE(bind->codeBtn()->timer());
    // The confirm button checks the phone rule only.
    press(*bind->sureBtn());
    EXPECT_EQ(bindTexts(), std::vector<std::string>{"请输入有效的手机号"});
    EXPECT_EQ(requestsTo(ApiService::kRegisterPath), 0u);

    bind->acount()->setText("13600000006");
    press(*bind->codeBtn());
    ASSERT_TRUE(waitFor([&] { return bind->codeBtn()->timer() != nullptr; }));
    EXPECT_EQ(windowTexts().back(), "发送成功，请稍后");
    bind->Code()->setText("424242");
    press(*bind->sureBtn());
    // Read right after the press, while the registration is still under way: the code button is
    // locked and the confirm button is not.
    EXPECT_FALSE(bind->codeBtn()->isEnabled());
    EXPECT_TRUE(bind->sureBtn()->isEnabled());
    // The test's own strong reference is dropped and only a weak one kept, so the expiry below
    // shows that nothing still holds the closed screen.
    std::weak_ptr<OVBindingPhoneNumberController> weak = bind;
    bind.reset();
    ASSERT_TRUE(waitFor([&] { return tabBar() != nullptr; }));
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(*api.server().requestsTo(ApiService::kRegisterPath)[0].json(),
              platform::Json({{"user_phone_num", "13600000006"},
                              {"code", "424242"},
                              {"user_nickname", "微信Wx"},
                              {"user_unionid", "union-new"}}));
    auto logins = api.server().requestsTo(ApiService::kLoginPath);
    // The first is from SetUp, where the union id was still unknown; the second follows the
    // registration, and its device is the one the session must hold.
    ASSERT_EQ(logins.size(), 2u);
    auto session = RootClass::rootEntity();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->device, logins[1].json()->value("user_device", ""));
    EXPECT_EQ(session->flag_password, "0");
    EXPECT_EQ(defaults().stringForKey(RootClass::kPhoneNumKey), "13600000006");
    EXPECT_TRUE(defaults().boolForKey(RootClass::kFirstLoginKey));
    EXPECT_EQ(windowTexts().back(), "登录成功");
    for (const auto& line : logs.sink().lines())
        EXPECT_EQ(line.text.find("424242"), std::string::npos) << line.text;
}

TEST_F(WxBindingTest, ARefusedSignInAfterRegistrationKeepsTheScreen) {
    // Replaced only now because SetUp needs the service's normal answer to get the binding open.
    api.server().on("POST", ApiService::kLoginPath,
                    loopback::Reply::json({{"errorcode", 2}, {"errormsg", "账号异常"}}));
    // "%zz" is not a valid escape, since z is no hex digit, so the name cannot be decoded.
    bind->setNickName("bad%zzname");
    bind->acount()->setText("13600000006");
    press(*bind->codeBtn());
    ASSERT_TRUE(waitFor([&] { return bind->codeBtn()->timer() != nullptr; }));
    bind->Code()->setText("424242");
    press(*bind->sureBtn());
    ASSERT_TRUE(waitFor([&] { return requestsTo(ApiService::kLoginPath) == 2; }));
    // The emptiness check has to come first, as back() on an empty vector is undefined.
    ASSERT_TRUE(waitFor([&] { return !windowTexts().empty() && windowTexts().back() == "账号异常"; }));
    // A malformed escape is sent as it stands; the account exists, the screen stays.
    EXPECT_EQ(api.server().requestsTo(ApiService::kRegisterPath)[0].json()->value("user_nickname", ""),
              "bad%zzname");
    EXPECT_TRUE(api.accountWithPhone("13600000006"));
    EXPECT_EQ(binding(), bind);
    // Confirming locked this button, so the refusal must unlock it for the user to try again.
    EXPECT_TRUE(bind->codeBtn()->isEnabled());
    EXPECT_FALSE(RootClass::rootEntity());
}

// ---- Pictures ---------------------------------------------------------------------------------

TEST_F(WxBindingTest, TitleBarByDeviceAndPictures) {
    // Bar height and title top move together: 88 - 54 and 64 - 30 both leave 34 points from the
    // title's top to the bar's lower edge.
    for (auto [machine, name, bar, titleTop] : {std::tuple{"iPhone10,3", "binding-notched", 88.0, 54.0},
                                                std::tuple{"iPhone11,2", "binding-iphone-xs", 64.0, 30.0}}) {
        SCOPED_TRACE(name);
        // Set before the controller is made and laid out, so that it sees the new model whichever
        // of the two steps reads it.
        platform::Device::current().setModelIdentifier(machine);
        auto fresh = std::make_shared<OVBindingPhoneNumberController>();
        fresh->setNickName("n");
        fresh->setUserUnionid("u");
        // The sign-in screen still presents the binding from SetUp, or the one from the previous
        // round, and that must go before another is presented.
        screen->dismissViewController(false);
        screen->presentViewController(fresh, false);
        window()->layoutIfNeeded();
        EXPECT_EQ(fresh->titleView()->frame().height(), bar);
        EXPECT_EQ(fresh->titleLB()->frame().origin.y, titleTop);
        auto phone = fresh->acount()->frame();
        EXPECT_EQ(phone.height(), 44);
        EXPECT_EQ(phone.x(), 10);
        EXPECT_EQ(fresh->codeBtn()->frame().size, (platform::Size{120, 44}));
        // The code button ends at the phone field's right edge.
        EXPECT_EQ(fresh->codeBtn()->frame().maxX(), phone.maxX());
        EXPECT_EQ(fresh->sureBtn()->frame().height(), 44);
        ViewSnapshot shot(*window(), name);
        for (auto* v :
             std::initializer_list<platform::View*>{fresh->titleLB().get(), fresh->explainLB().get(),
                                                    fresh->codeBtn().get(), fresh->sureBtn().get()})
            EXPECT_TRUE(shot.showsContent(*v)) << v->className();
    }
}

}  // namespace
}  // namespace orvi::test
