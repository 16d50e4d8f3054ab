// Registration and forgotten password against the loopback API: the checks in their order with
// the message's kind and focus, the code button and its count-down, the bodies sent, and what a
// reply leaves behind.
#include "app/shell/Find4ViewController.h"
#include "app/shell/Regist4ViewController.h"
#include "app/tests/ShellTestSupport.h"
#include "platform/core/Clock.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <regex>

namespace orvi::test {
namespace {

using loopback::ApiService;

// Says where a message is expected: on the window or on the form's own view. None expects both
// places to be empty.
enum class RegHud { None, Window, Screen };

// Starts each test on the sign-in screen and opens the forms by tapping its links, as a user
// would. The helpers read messages from the window and from the form separately, and look at the
// requests the loopback service received, so a test can check both what was shown and what was
// sent.
class RegFormTest : public ShellTest {
protected:
    // The guide has to be passed before launch, so that the app comes up on the sign-in screen.
    // The forms are reached from there, which makes a missing login screen fatal for the test.
    void SetUp() override {
        ShellTest::SetUp();
        pastTheGuide();
        launch();
        login = signIn();
        ASSERT_TRUE(login);
        window()->layoutIfNeeded();
    }
    // The clock is shared by the process. A test that switched it to virtual time has to give it
    // back, even after a failed assertion, or later tests would wait for time that does not move.
    void TearDown() override {
        if (platform::Clock::shared().isVirtual()) platform::Clock::shared().useReal();
        ShellTest::TearDown();
    }
    template <class T>
    std::shared_ptr<T> open(OVButton& link) {
        // The cast gives null when the tap led to another screen or to none, so callers that go on
        // to use the form should check the result first. Layout runs before returning because taps
        // and frame checks need final positions.
        platform::touch::tap(link);
        auto screen = std::dynamic_pointer_cast<T>(nav()->topViewController());
        window()->layoutIfNeeded();
        return screen;
    }
    std::shared_ptr<platform::NavigationController> nav() const { return login->navigationController(); }
    std::shared_ptr<Regist4ViewController> openRegistration() {
        return open<Regist4ViewController>(*login->registBtn());
    }
    std::shared_ptr<Find4ViewController> openFind() {
        return open<Find4ViewController>(*login->findPwdBtn());
    }

    std::vector<std::string> screenTexts(platform::ViewController& vc) const {
        std::vector<std::string> texts;
        // Indicators without a text are skipped: a plain spinner shows that a request is running
        // and does not count as a message.
        for (auto& hud : platform::ProgressHUD::HUDsForView(*vc.view()))
            if (!hud->labelText().empty()) texts.push_back(hud->labelText());
        return texts;
    }
    // Clears both places where a message can appear, without animation, so that nothing from the
    // step before can be mistaken for the next result.
    void clearHuds(platform::ViewController& vc) {
        platform::ProgressHUD::hideAllHUDsForView(*window(), false);
        platform::ProgressHUD::hideAllHUDsForView(*vc.view(), false);
    }
    // The one message shown and where.
    void expectMessage(platform::ViewController& vc, RegHud kind, const std::string& text) {
        // Both places are compared as whole lists. A message in the wrong place fails one
        // comparison and is missed by the other, and a second message fails as well.
        EXPECT_EQ(windowTexts(),
                  kind == RegHud::Window ? std::vector<std::string>{text} : std::vector<std::string>{});
        EXPECT_EQ(screenTexts(vc),
                  kind == RegHud::Screen ? std::vector<std::string>{text} : std::vector<std::string>{});
    }
    // A user's tap once the messages shown before have gone (they cover the window).
    void press(platform::View& v) {
        platform::ProgressHUD::hideAllHUDsForView(*window(), false);
        platform::touch::tap(v);
    }
    size_t sent(const char* path) { return api.server().requestsTo(path).size(); }
    // Works on the latest request to the path and needs at least one: back() on an empty list is
    // undefined. Tests call it after they have waited for a sign that the request was made.
    platform::Json lastBody(const char* path) { return *api.server().requestsTo(path).back().json(); }
    bool waitFor(const std::function<bool()>& done) { return loopback::runUntil(done); }

    std::shared_ptr<Login4ViewController> login;
};

// The checks run in a fixed order: phone present, phone well formed, code, password and nickname
// present, then the nickname rule, then the password rule. Most rows break one rule and keep the
// other fields valid, so the message shown names the check that stopped the form.
TEST_F(RegFormTest, RegistrationChecksInOrder) {
    auto reg = openRegistration();
    ASSERT_TRUE(reg);
    struct Case {
        const char* name;
        const char* phone;
        const char* code;
        const char* password;
        const char* nickname;
        const char* shown;
        RegHud kind;
        platform::TextField* focus;
    };
    auto* phone = reg->acount().get();
    auto* code = reg->Code().get();
    auto* pwd = reg->password().get();
    auto* nick = reg->nickname().get();
    // The row with password "abc" and nickname "a b" breaks two rules and expects the nickname
    // message, which pins the order of the last two checks. That nickname message appears on the
    // form and the others on the window. The 19-character texts are one above the limit of 18.
    const Case cases[] = {
        {"phone empty", "", "1234", "abc123", "Lee", "请输入手机号", RegHud::Window, phone},
        {"ten digits", "1380000000", "1234", "abc123", "Lee", "请输入正确的手机号", RegHud::Window, phone},
        {"twelve digits", "138000000001", "1234", "abc123", "Lee", "请输入正确的手机号", RegHud::Window,
         phone},
        {"a letter", "1380000000a", "1234", "abc123", "Lee", "请输入正确的手机号", RegHud::Window, phone},
        {"starts with 2", "23800000000", "1234", "abc123", "Lee", "请输入正确的手机号", RegHud::Window,
         phone},
        {"code empty", "13912345678", "", "abc123", "Lee", "请输入验证码", RegHud::Window, code},
        {"password empty", "13912345678", "1234", "", "Lee", "请输入密码", RegHud::Window, pwd},
        {"nickname empty", "13912345678", "1234", "abc123", "", "请输入昵称", RegHud::Window, nick},
        {"nickname rule before password rule", "13912345678", "1234", "abc", "a b",
         "昵称1-18位中文字母数字下划线", RegHud::Screen, nick},
        {"nickname of 19", "13912345678", "1234", "abc123", "abcdefghij123456789",
         "昵称1-18位中文字母数字下划线", RegHud::Screen, nick},
        {"blanks only", "13912345678", "1234", "abc123", "   ", "昵称1-18位中文字母数字下划线",
         RegHud::Screen, nick},
        {"password of 5", "13912345678", "1234", "abc12", "李_1", "密码需要6-18位字母数字", RegHud::Window,
         pwd},
        {"password of 19", "13912345678", "1234", "abcdefghij123456789", "李_1", "密码需要6-18位字母数字",
         RegHud::Window, pwd},
        {"password with a blank", "13912345678", "1234", "abc 123", "李_1", "密码需要6-18位字母数字",
         RegHud::Window, pwd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Focus is taken away before each row. Otherwise a field still focused from the row before
        // would satisfy the focus check without the form having done anything.
        reg->view()->endEditing(true);
        clearHuds(*reg);
        reg->acount()->setText(c.phone);
        reg->Code()->setText(c.code);
        reg->password()->setText(c.password);
        reg->nickname()->setText(c.nickname);
        platform::touch::tap(*reg->registBtn());
        expectMessage(*reg, c.kind, c.shown);
        EXPECT_TRUE(c.focus->isFirstResponder());
        // The count covers the whole test so far, so one request let through by an earlier row
        // would make every later row fail too.
        EXPECT_EQ(sent(ApiService::kRegisterPath), 0u);
    }
    // 6 and 18 characters pass the rule (the service then refuses the unknown code).
    for (const char* password : {"abc123", "abcdefghij12345678"}) {
        // Phone and code keep the values of the last row, 13912345678 and 1234. No code was ever
        // requested for that phone, so the service turns the attempt down and the form stays open
        // for the second password.
        clearHuds(*reg);
        reg->password()->setText(password);
        reg->nickname()->setText("李_1");
        size_t before = sent(ApiService::kRegisterPath);
        platform::touch::tap(*reg->registBtn());
        // The tap disables the button until the reply has been handled, so an enabled button marks
        // the end of the request. Counting requests before that could be too early.
        ASSERT_TRUE(waitFor([&] { return reg->registBtn()->isEnabled(); }));
        EXPECT_EQ(sent(ApiService::kRegisterPath), before + 1);
        EXPECT_EQ(windowTexts(), std::vector<std::string>{"验证码错误"});
        EXPECT_EQ(nav()->topViewController(), reg);
    }
}

TEST_F(RegFormTest, CodeButtonFollowsThePhoneAndCountsDownOnce) {
    // Virtual time is switched on before the form exists, so the count-down timer created later
    // runs on it and can be stepped second by second.
    platform::Clock::shared().useVirtual();
    auto reg = openRegistration();
    auto button = reg->codeBtn();
    EXPECT_FALSE(button->isEnabled());
    // Typing passes through the field's change handling, and the button follows the length alone:
    // ten characters leave it off, the eleventh turns it on, the twelfth turns it off and shows a
    // message. Deleting one brings it back to eleven and on again.
    reg->acount()->typeText("1391234567");
    EXPECT_FALSE(button->isEnabled());
    reg->acount()->typeText("8");
    EXPECT_TRUE(button->isEnabled());
    reg->acount()->typeText("9");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(screenTexts(*reg), std::vector<std::string>{"请输入正确的手机号"});
    reg->acount()->deleteBackward();
    EXPECT_TRUE(button->isEnabled());

    // An 11-character text with a letter enables the button; the check stops it.
    clearHuds(*reg);
    reg->acount()->setText("1391234567a");
    platform::touch::tap(*button);
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"请输入正确的手机号"});
    EXPECT_EQ(sent(ApiService::kSendCodePath), 0u);

    clearHuds(*reg);
    reg->acount()->setText("13912345678");
    platform::touch::tap(*button);
    // The spinner belongs to the form's view and the result message to the window. Both are
    // checked, since a spinner left behind after the reply would go on covering the form.
    EXPECT_TRUE(platform::ProgressHUD::HUDForView(*reg->view()));
    ASSERT_TRUE(waitFor([&] { return !windowTexts().empty(); }));
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"发送成功，请稍后"});
    EXPECT_FALSE(platform::ProgressHUD::HUDForView(*reg->view()));
    // The whole body is compared, so an extra or missing field fails. Device and token are sent as
    // empty texts here. The function type is "1" for registration, while the reset form sends "2".
    EXPECT_EQ(lastBody(ApiService::kSendCodePath), platform::Json({{"user_device", ""},
                                                                   {"user_token", ""},
                                                                   {"phone_num", "13912345678"},
                                                                   {"function_type", "1"},
                                                                   {"account_index", "8"}}));
    EXPECT_TRUE(api.lastSmsCode("13912345678", "1"));
    EXPECT_FALSE(button->isEnabled());
    // The first timer is kept so that the test can see it being invalidated later, when the button
    // already holds another one.
    auto timer = button->timer();
    ASSERT_TRUE(timer);
    auto& clock = platform::Clock::shared();
    // The first tick shows 60 and not 59, so after n ticks the title reads 61 - n.
    clock.advance(1);
    EXPECT_EQ(button->currentTitle(), "倒计时:60秒");
    // An edit back to 11 characters enables the button during the count; a second request keeps
    // one timer.
    reg->acount()->becomeFirstResponder();
    reg->acount()->deleteBackward();
    reg->acount()->typeText("8");
    EXPECT_TRUE(button->isEnabled());
    // Starts the count a second time directly, without another request. The old timer must be
    // invalid and a new one present; with two running, the title would drop by two each second.
    button->viewLocked();
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(button->timer());
    // The restart changes the timer but not the count. One tick came before it and 58 follow, 59
    // in all, and 61 - 59 = 2. Starting over at 60 would show 3 here.
    clock.advance(58);
    EXPECT_EQ(button->currentTitle(), "倒计时:2秒");
    clock.advance(1);
    EXPECT_EQ(button->currentTitle(), "倒计时:1秒");
    // The 61st tick ends the count: the title returns, the button is usable again and the timer is
    // released, so nothing goes on ticking for a form that may be closed.
    clock.advance(1);
    EXPECT_EQ(button->currentTitle(), "获取验证码");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->timer());
}

TEST_F(RegFormTest, ARefusedCodeStartsNoCountDown) {
    // The phone is well formed, so the form's own check passes and the refusal comes from the
    // service. Its message is shown as it is, and the button must stay usable for another try,
    // since no code was sent.
    api.refuseSmsCodes(6, "手机号已注册");
    auto reg = openRegistration();
    reg->acount()->typeText("13800000000");
    platform::touch::tap(*reg->codeBtn());
    ASSERT_TRUE(waitFor([&] { return !windowTexts().empty(); }));
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"手机号已注册"});
    EXPECT_TRUE(reg->codeBtn()->isEnabled());
    EXPECT_FALSE(reg->codeBtn()->timer());
    EXPECT_FALSE(platform::ProgressHUD::HUDForView(*reg->view()));
}

TEST_F(RegFormTest, RegistrationSendsANewDeviceAndReturnsToSignIn) {
    api.setFixedSmsCode("135790");
    auto reg = openRegistration();
    std::weak_ptr<Regist4ViewController> weak = reg;
    // The phone is emptied and typed anew, because typing is what drives the code button; the
    // other fields are simply set. The lambda refers to reg itself, so it must not be called after
    // reg has been reset.
    auto fill = [&](const char* code) {
        reg->acount()->setText("");
        reg->acount()->typeText("13912345678");
        reg->Code()->setText(code);
        reg->password()->setText("newpass1");
        reg->nickname()->setText("新人_1");
    };
    // A wrong code first: refused, the button back, the screen stays.
    fill("000000");
    platform::touch::tap(*reg->registBtn());
    // The button is off while the request runs, which keeps a second tap from sending the
    // registration twice.
    EXPECT_FALSE(reg->registBtn()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return reg->registBtn()->isEnabled(); }));
    EXPECT_EQ(nav()->topViewController(), reg);
    // Read now, since lastBody() will return the second attempt's body once that has been sent.
    // The two identifiers are compared at the end.
    const std::string firstDevice = lastBody(ApiService::kRegisterPath).value("user_device", "");

    press(*reg->codeBtn());
    // First the service has made the code, then the form has handled the reply and started its
    // count. Waiting for the first alone would let the test go on while the reply is still on its
    // way.
    ASSERT_TRUE(waitFor([&] { return api.lastSmsCode("13912345678", "1").has_value(); }));
    ASSERT_TRUE(waitFor([&] { return reg->codeBtn()->timer() != nullptr; }));
    clearHuds(*reg);
    fill("135790");
    press(*reg->registBtn());
    // The test gives up its own reference while the request is running, so it does not keep the
    // form alive when the reply arrives and the app goes back to sign-in.
    reg.reset();
    ASSERT_TRUE(waitFor([&] { return nav()->topViewController() == login; }));
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"注册成功"});
    auto body = lastBody(ApiService::kRegisterPath);
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(body.value("user_device", ""), uuid));
    EXPECT_TRUE(std::regex_match(firstDevice, uuid));
    // Each attempt carries an identifier of its own, an upper-case UUID, even when the form and
    // the phone are the same. The first attempt's refusal does not cause it to be reused.
    EXPECT_NE(body.value("user_device", ""), firstDevice);
    EXPECT_EQ(body.value("user_phone_num", ""), "13912345678");
    EXPECT_EQ(body.value("user_password", ""), "newpass1");
    EXPECT_EQ(body.value("code", ""), "135790");
    EXPECT_EQ(body.value("user_nickname", ""), "新人_1");
    EXPECT_FALSE(body.contains("user_token"));
    // Nothing stored, nobody signed in, the sign-in field untouched; the account signs in.
    EXPECT_FALSE(archiveExists());
    EXPECT_FALSE(defaults().stringForKey(RootClass::kPhoneNumKey));
    EXPECT_EQ(login->userNameTextField()->text(), "");
    EXPECT_TRUE(api.accountWithPhone("13912345678"));
    login->userNameTextField()->setText("13912345678");
    login->passwordTextField()->setText("newpass1");
    // The success message still covers the window and would take the tap meant for the sign-in
    // button.
    platform::ProgressHUD::hideAllHUDsForView(*window(), false);
    platform::touch::tap(*login->loginBtn());
    ASSERT_TRUE(waitFor([&] { return tabBar() != nullptr; }));
    // No password or SMS code in any log line (D1).
    for (const auto& line : logs.sink().lines()) {
        EXPECT_EQ(line.text.find("newpass1"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("135790"), std::string::npos) << line.text;
    }
}

TEST_F(RegFormTest, AReplyTheRequestLayerKeepsGivesTheFormBack) {
    // The service answers the register path with an error that the request layer shows itself and
    // does not pass on as a normal reply. The form must still end its wait, or the button would
    // stay off and the spinner would stay up.
    api.server().on("POST", ApiService::kRegisterPath,
                    loopback::Reply::json({{"errorcode", -100}, {"errormsg", "请稍后再试"}}));
    auto reg = openRegistration();
    reg->acount()->setText("13912345678");
    // One character is enough here: before sending, the form checks that the code is not empty and
    // leaves its correctness to the service.
    reg->Code()->setText("1");
    reg->password()->setText("newpass1");
    reg->nickname()->setText("Lee");
    platform::touch::tap(*reg->registBtn());
    ASSERT_TRUE(waitFor([&] { return !windowTexts().empty(); }));
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"请稍后再试"});
    // The wait ends with the request: the button usable, no spinner left.
    EXPECT_TRUE(waitFor([&] { return reg->registBtn()->isEnabled(); }));
    EXPECT_FALSE(platform::ProgressHUD::HUDForView(*reg->view()));
    // Leaving through the back button shows that the form is usable again as a whole. press()
    // first removes the error message, which covers the window.
    auto back = platform::backItemButton(reg->navigationItem().leftBarButtonItem());
    ASSERT_TRUE(back);
    press(*back);
    EXPECT_EQ(nav()->topViewController(), login);
}

// This form differs from registration in three ways: its phone message at submit has another
// wording, all its submit messages are on the window, and the password rule does not move the
// focus.
TEST_F(RegFormTest, ForgottenPasswordChecksAndCuts) {
    auto find = openFind();
    ASSERT_TRUE(find);
    EXPECT_FALSE(find->codeBtn()->isEnabled());
    struct Case {
        const char* name;
        const char* phone;
        const char* code;
        const char* password;
        const char* shown;
        platform::TextField* focus;  // nothing: unchanged
    };
    const Case cases[] = {
        {"phone empty", "", "123456", "abc123", "请输入手机号", find->acount().get()},
        {"starts with 2", "23800000000", "123456", "abc123", "请输入有效的手机号", find->acount().get()},
        {"code empty", "13800000000", "", "abc123", "请输入验证码", find->Code().get()},
        {"password empty", "13800000000", "123456", "", "请输入密码", find->password().get()},
        {"password of 5", "13800000000", "123456", "abc12", "密码需要6-18位字母数字", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        find->view()->endEditing(true);
        clearHuds(*find);
        find->acount()->setText(c.phone);
        find->Code()->setText(c.code);
        find->password()->setText(c.password);
        // The focus starts on the code field in every row, so a row without a focus of its own can
        // prove that it was left alone. For the empty code the expected field is the one already
        // focused.
        find->Code()->becomeFirstResponder();  // where the focus was
        platform::touch::tap(*find->submitBtn());
        expectMessage(*find, RegHud::Window, c.shown);
        EXPECT_TRUE((c.focus ? c.focus : find->Code().get())->isFirstResponder());
        EXPECT_EQ(sent(ApiService::kForgetPath), 0u);
    }
    // The code request checks the phone the same way.
    clearHuds(*find);
    find->acount()->setText("23800000000");
    // Turned on by hand so that the tap reaches the phone check whatever the length handling has
    // decided.
    find->codeBtn()->setEnabled(true);
    platform::touch::tap(*find->codeBtn());
    expectMessage(*find, RegHud::Window, "请输入有效的手机号");
    EXPECT_EQ(sent(ApiService::kSendCodePath), 0u);

    // Typing: a 7th code character is cut, a long password is cut to 18 with a message.
    clearHuds(*find);
    find->Code()->setText("");
    // The seventh character is dropped silently: 1234567 becomes 123456 and no message is expected
    // for it.
    find->Code()->typeText("1234567");
    EXPECT_EQ(find->Code()->text(), "123456");
    find->password()->setText("");
    // The text arrives in one piece, as a paste would: 25 characters, of which the first 18 stay,
    // ten letters and the digits 0 to 7. Cutting must work on the resulting text and not on single
    // keys.
    find->password()->insertText("abcdefghij0123456789ABCDE");
    EXPECT_EQ(find->password()->text(), "abcdefghij01234567");
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"最多输入18个字符串"});
    find->acount()->setText("");
    // The button passes through its enabled state at the eleventh character and is turned off by
    // the twelfth. The message for this comes while typing, on the form, and has the wording that
    // registration uses.
    find->acount()->typeText("138000000001");
    EXPECT_FALSE(find->codeBtn()->isEnabled());
    EXPECT_EQ(screenTexts(*find), std::vector<std::string>{"请输入正确的手机号"});
}

TEST_F(RegFormTest, ResetChangesThePasswordAndStoresNothing) {
    api.setFixedSmsCode("864200");
    auto find = openFind();
    find->acount()->typeText("13800000000");
    platform::touch::tap(*find->codeBtn());
    ASSERT_TRUE(waitFor([&] { return !windowTexts().empty(); }));
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"发送成功，请稍后"});
    EXPECT_EQ(lastBody(ApiService::kSendCodePath).value("function_type", ""), "2");
    EXPECT_EQ(lastBody(ApiService::kSendCodePath).value("account_index", ""), "8");
    // The window still shows the message about the sent code. Clearing it lets the submit button
    // take the tap and leaves the later success message alone in the list.
    clearHuds(*find);
    find->Code()->setText("864200");
    find->password()->setText("fresh123");
    platform::touch::tap(*find->submitBtn());
    EXPECT_FALSE(find->submitBtn()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return nav()->topViewController() == login; }));
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"修改成功"});
    // The form has been left, but the test still holds it, so it can be seen that success gives
    // the button back just as a refusal does.
    EXPECT_TRUE(find->submitBtn()->isEnabled());
    // The reset sends an empty device, unlike registration with its new identifier, and an empty
    // token. The whole body is compared, so any further field would fail.
    EXPECT_EQ(lastBody(ApiService::kForgetPath), platform::Json({{"user_device", ""},
                                                                 {"user_token", ""},
                                                                 {"user_phone_num", "13800000000"},
                                                                 {"user_password", "fresh123"},
                                                                 {"code", "864200"}}));
    EXPECT_EQ(api.accountWithPhone("13800000000")->password, "fresh123");
    // Changing the password signs nobody in: neither the session archive nor the remembered phone
    // number may appear.
    EXPECT_FALSE(archiveExists());
    EXPECT_FALSE(defaults().stringForKey(RootClass::kPhoneNumKey));
}

TEST_F(RegFormTest, PicturesOfBothForms) {
    // Both forms share the layout of their phone row, code button and main button, so one check
    // serves both. Distances are compared with exact equality, since the layout is made of whole
    // points.
    auto expectRows = [&](platform::ViewController& vc, OVTextFieldImage& phone, OVCountDownButton& code,
                          OVButton& main) {
        auto p = phone.frame();
        EXPECT_EQ(p.y(), 16);
        EXPECT_EQ(p.height(), 44);
        EXPECT_EQ(p.x(), 10);
        EXPECT_EQ(p.maxX(), vc.view()->bounds().width() - 10);
        // Clear of the opaque bar: 16 below it on screen.
        const double barBottom =
            nav()->navigationBar()->convertRectTo(nav()->navigationBar()->bounds(), nullptr).maxY();
        // The frame check above is relative to the form's view. This one converts to window
        // coordinates and also fails if the form's view begins beneath the navigation bar, where
        // the same 16 points would be covered.
        EXPECT_EQ(phone.convertRectTo(phone.bounds(), nullptr).minY(), barBottom + 16);
        EXPECT_EQ(code.frame().size, (platform::Size{120, 58}));
        // The code button shares its right edge with the phone field, and thereby its margin of
        // 10.
        EXPECT_EQ(code.frame().maxX(), p.maxX());
        EXPECT_EQ(main.frame().height(), 64);
    };
    auto reg = openRegistration();
    reg->acount()->typeText("13912345678");
    reg->nickname()->setText("新朋友_1");
    window()->layoutIfNeeded();
    expectRows(*reg, *reg->acount(), *reg->codeBtn(), *reg->registBtn());
    {
        ViewSnapshot shot(*window(), "registration");
        for (platform::View* v : std::initializer_list<platform::View*>{
                 reg->acount().get(), reg->Code().get(), reg->password().get(), reg->nickname().get(),
                 reg->codeBtn().get(), reg->registBtn().get(), reg->userAgreementLB().get(),
                 reg->userAgreementBtn().get()})
            EXPECT_TRUE(shot.showsContent(*v)) << v->className();
    }
    // The link to the other form is on the sign-in screen, so registration has to be left before
    // openFind() can tap it. The pop is not animated, so the tap can follow at once.
    nav()->popViewController(false);
    auto find = openFind();
    window()->layoutIfNeeded();
    expectRows(*find, *find->acount(), *find->codeBtn(), *find->submitBtn());
    // The reset form has no nickname field and no agreement line; its button is placed by a
    // distance of 88 from the bottom of the password field.
    EXPECT_EQ(find->submitBtn()->frame().y(), find->password()->frame().maxY() + 88);
    ViewSnapshot shot(*window(), "forgotten-password");
    for (platform::View* v : std::initializer_list<platform::View*>{
             find->acount().get(), find->Code().get(), find->password().get(), find->codeBtn().get(),
             find->submitBtn().get()})
        EXPECT_TRUE(shot.showsContent(*v)) << v->className();
}

}  // namespace
}  // namespace orvi::test
