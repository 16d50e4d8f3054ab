// The password change against the loopback API: the title and rows by the session's flag, the
// checks in their order with the message and the focus, the bodies sent, the sign-out that follows
// an accepted change, refusals that keep the screen, and the SDK listener.
#include "app/tests/SettingsTestSupport.h"
#include "app/tests/WaitRoadsSupport.h"
#include "platform/device/Device.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

using loopback::ApiService;

constexpr const char* kPwLogoutPath = "/orvi/api/user/logout.do";

// Opens the password screen under an account with or without a password, types into its three
// fields and measures its views. Most tests begin with openAs, which signs in first because the
// screen's rows depend on the session's flag.
class PwTest : public SettingsShellTest {
protected:
    // An account without a password yet (a WeChat registration).
    ApiService::Account weChatAccount() {
        ApiService::Account a;
        a.phone = "13900000055";
        a.password = "";
        a.flagPassword = "0";
        a.userId = "20055";
        a.token = "tok-pw-20055";
        a.unionId = "wx-union-pw";
        return a;
    }
    // "0" means the account has no password yet. An empty optional signs in without the flag,
    // which the screen treats like "1". Only "0" switches to the WeChat account, since an empty
    // optional never equals it.
    std::shared_ptr<OVResetPasswordViewController> openAs(std::optional<std::string> flag) {
        signInAs(flag == "0" ? weChatAccount() : api.account(), flag);
        // The loopback service has to know this account before a change is submitted for it.
        if (flag == "0") api.addAccount(weChatAccount());
        auto screen = openPassword();
        // ASSERT_TRUE needs a function returning void, so this only records the failure. The
        // callers assert on the result before using it.
        EXPECT_TRUE(screen);
        return screen;
    }
    void fill(OVResetPasswordViewController& s, const std::string& current, const std::string& fresh,
              const std::string& again) {
        s.originPwd()->setText(current);
        s.nowPassword()->setText(fresh);
        s.reNewPassword()->setText(again);
    }
    // Positions relative to the content view leave out the navigation bar, so the expected numbers
    // are those of the form alone.
    platform::Rect frameIn(platform::View& v, OVResetPasswordViewController& s) {
        return v.convertRectTo(v.bounds(), s.contentView().get());
    }
};

// Each round submits a real change and ends at the sign-in screen, from where the next round signs
// in again. The rounds share the service, so passwords changed in one carry over to the next.
TEST_F(PwTest, TitleRowsAndBodyFollowTheFlag) {
    struct Case {
        std::optional<std::string> flag;
        const char* title;
        bool currentShown;
        double newTop;
    };
    // The new password's row starts at 70, below the current one: 16 + 44 high + a gap of 10.
    // Without the current row it moves up to 16.
    for (const Case& c : {Case{"0", "设置密码", false, 16}, Case{"1", "修改密码", true, 70},
                          Case{std::nullopt, "修改密码", true, 70}}) {
        SCOPED_TRACE(c.flag.value_or("missing"));
        auto screen = openAs(c.flag);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->title(), c.title);
        EXPECT_EQ(mine()->dataSource().at(2), c.title);  // the reduced variant's password row
        EXPECT_EQ(!screen->originPwd()->isHidden(), c.currentShown);
        // The current password's field keeps its frame when hidden, so with flag "0" it shares its
        // place with the new password's field.
        EXPECT_EQ(frameIn(*screen->originPwd(), *screen), (platform::Rect{10, 16, 355, 44}));
        EXPECT_EQ(frameIn(*screen->nowPassword(), *screen), (platform::Rect{10, c.newTop, 355, 44}));
        EXPECT_EQ(frameIn(*screen->reNewPassword(), *screen), (platform::Rect{10, c.newTop + 54, 355, 44}));
        // The repeat field ends at newTop + 98, and the button follows 80 below it.
        EXPECT_EQ(frameIn(*screen->submitBtn(), *screen), (platform::Rect{10, c.newTop + 178, 355, 44}));
        EXPECT_TRUE(screen->originPwd()->isSecureTextEntry());
        EXPECT_EQ(screen->submitBtn()->currentTitle(), "确认提交");
        // The form starts below the opaque bar.
        auto top = screen->nowPassword()->convertRectTo(screen->nowPassword()->bounds(), nullptr).minY();
        auto bar = mineStack()->navigationBar();
        // Both edges are taken in window coordinates here. This catches a form that slides under
        // the bar, which the frames within the content view cannot show.
        EXPECT_EQ(top, bar->convertRectTo(bar->bounds(), nullptr).maxY() + c.newTop);

        clearWindowHuds();  // the last round's success text
        ViewSnapshot shot(*window(), c.flag == "0" ? "password-set" : "password-change");
        EXPECT_TRUE(shot.showsContent(*screen->submitBtn()));
        EXPECT_TRUE(shot.showsContent(*screen->nowPassword()));
        if (c.currentShown) {
            EXPECT_TRUE(shot.showsContent(*screen->originPwd()));
        }
        EXPECT_TRUE(shot.showsContent(*bar));

        const std::string phone = c.flag == "0" ? weChatAccount().phone : api.account().phone;
        const size_t before = sent(ApiService::kUpdatePasswordPath);
        // The count of earlier changes makes each password new: newpass1, newpass2, newpass3. The
        // last two rounds use the same account, and repeating its password would be refused by the
        // screen's own check.
        const std::string fresh = "newpass" + std::to_string(before + 1);
        // The current password is read from the service because the third round needs the one the
        // second round set.
        fill(*screen, c.currentShown ? api.accountWithPhone(phone)->password : "", fresh, fresh);
        screen->submitBtnAction();
        ASSERT_TRUE(loopback::runUntil([&] { return sent(ApiService::kUpdatePasswordPath) > before; }));
        auto body = lastBody(ApiService::kUpdatePasswordPath);
        EXPECT_EQ(body["user_new_password"], fresh);
        // Without a current password the key is left out of the body altogether; it is not sent
        // empty.
        EXPECT_EQ(body.contains("user_password"), c.currentShown);
        EXPECT_EQ(body["user_device"], "device-settings");
        ASSERT_TRUE(loopback::runUntil([&] { return signIn() != nullptr; }));
        // An accepted change raises the account's flag, so a first password turns "0" into "1".
        EXPECT_EQ(api.accountWithPhone(phone)->flagPassword, "1");
    }
}

// Calls checkInfo directly for one failure after another. The order is: current missing, new
// missing, repeat missing, format, same as the current one, repeat different. It returns true
// exactly when it shows no message.
TEST_F(PwTest, ChecksStopAtTheFirstFailureWithItsFocus) {
    auto screen = openAs("1");
    ASSERT_TRUE(screen);
    enum Field { Current, New, Again, None };
    struct Case {
        const char *current, *fresh, *again;
        const char* message;
        Field focus;
    };
    // 18 characters is the longest password accepted and 19 the first length refused. Both strings
    // outlive the table, which holds only pointers into them.
    const std::string n18(18, 'a');
    const std::string n19(19, 'b');
    // Each failing row passes the checks that come before its own. Eight blanks, for instance, are
    // not empty and match their repeat, so only the format stops them. The current password has no
    // format check: "old" is accepted with three letters.
    const Case cases[] = {
        {"", "", "", "请输入当前密码", Current},
        {"   ", "", "", "请输入新密码", New},  // blanks count as a current password
        {"old", "abc123", "", "请输入确认新密码", Again},
        {"old", "abc12", "abc12", "密码需要6-18位字母数字", New},
        {"old", n19.c_str(), n19.c_str(), "密码需要6-18位字母数字", New},
        {"old", "abc 123", "abc 123", "密码需要6-18位字母数字", New},
        {"old", "abc#123", "abc#123", "密码需要6-18位字母数字", New},
        {"old", "abc中123", "abc中123", "密码需要6-18位字母数字", New},
        {"old", "        ", "        ", "密码需要6-18位字母数字", New},
        {"abc123", "abc123", "abc123", "新密码不能与老密码相同", New},
        {"old", "abc123", "abc124", "两次输入的新密码不相同", Again},
        {"old", "abc123", "abc123", nullptr, None},
        {"old", n18.c_str(), n18.c_str(), nullptr, None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.current) + "|" + c.fresh + "|" + c.again);
        clearWindowHuds();
        fill(*screen, c.current, c.fresh, c.again);
        // Focus starts on the current password each time, so a failure in another field has to
        // move it. The passing rows expect no focus at all, so success has to release it.
        screen->originPwd()->becomeFirstResponder();
        EXPECT_EQ(screen->checkInfo(), c.message == nullptr);
        // Comparing the whole list shows that one failure gives one message, even when later
        // checks would fail too.
        EXPECT_EQ(windowTexts(),
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(screen->originPwd()->isFirstResponder(), c.focus == Current);
        EXPECT_EQ(screen->nowPassword()->isFirstResponder(), c.focus == New);
        EXPECT_EQ(screen->reNewPassword()->isFirstResponder(), c.focus == Again);
    }
    EXPECT_EQ(sent(ApiService::kUpdatePasswordPath), 0u);
}

TEST_F(PwTest, WithoutAPasswordOnlyTheNewOnesAreChecked) {
    auto screen = openAs("0");
    ASSERT_TRUE(screen);
    screen->checkInfo();
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"请输入新密码"});
    // The hidden field is never compared: a new password equal to it passes.
    clearWindowHuds();
    fill(*screen, "abc123", "abc123", "abc123");
    EXPECT_TRUE(screen->checkInfo());
    EXPECT_TRUE(windowTexts().empty());
}

TEST_F(PwTest, TwoTextsStayChineseInEnglish) {
    // The language is set before the screen is built, so its title and button are made in English.
    defaults().setObject("en", "appLanguage");
    auto screen = openAs("1");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "Change password");
    EXPECT_EQ(screen->submitBtn()->currentTitle(), "Submit");
    // The first pair repeats the current password, the second differs from it but not from itself
    // in the expected way: its two entries disagree. The empty pair shows that other messages do
    // follow the language.
    for (auto [fresh, again, message] : {std::tuple{"abc123", "abc123", "新密码不能与老密码相同"},
                                         std::tuple{"abc124", "abc125", "两次输入的新密码不相同"},
                                         std::tuple{"", "", "Please enter the new password"}}) {
        clearWindowHuds();
        fill(*screen, "abc123", fresh, again);
        screen->checkInfo();
        EXPECT_EQ(windowTexts(), std::vector<std::string>{message});
    }
}

TEST_F(PwTest, AcceptedChangeSignsOutToTheSignInScreen) {
    auto manager = fakeConnect();
    auto screen = openAs("1");
    ASSERT_TRUE(screen);
    fill(*screen, "pw-loopback-1", "newpass8", "newpass8");
    screen->submitBtnAction();
    // The button is disabled within the call itself, before any reply, so a second tap cannot send
    // the change twice.
    EXPECT_FALSE(screen->submitBtn()->isEnabled());
    // The sign-in screen is the last visible step. Once it is there, the archive, the logout
    // request and the disconnect can be checked without further waiting.
    ASSERT_TRUE(loopback::runUntil([&] { return signIn() != nullptr; }));
    EXPECT_EQ(signIn()->loginID(), api.account().phone);
    EXPECT_FALSE(archiveExists());
    EXPECT_EQ(sent(kPwLogoutPath), 1u);
    EXPECT_EQ(manager->disconnects, 1);
    EXPECT_EQ(posted, std::vector<std::string>{"MineControllerRefresh"});
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"密码修改成功"});
    EXPECT_TRUE(screen->submitBtn()->isEnabled());
    EXPECT_EQ(api.accountWithPhone(api.account().phone)->password, "newpass8");
    // The old tab bar and its screens are gone.
    std::weak_ptr<OVResetPasswordViewController> weak = screen;
    // This is the test's last strong reference. If the weak one did not expire, a window, a
    // callback or the listener list would still be holding the old screen.
    screen.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(PwTest, RefusalsAndTransportErrorsKeepTheScreen) {
    auto manager = fakeConnect();
    auto screen = openAs("1");
    ASSERT_TRUE(screen);
    // A wrong current password: the service refuses with errorcode 2, which the request layer
    // passes on; it is no success (D12).
    fill(*screen, "wrong-old1", "newpass8", "newpass8");
    screen->submitBtnAction();
    // Submitting disables the button at once, so finding it enabled again means the reply has been
    // handled.
    ASSERT_TRUE(loopback::runUntil([&] { return screen->submitBtn()->isEnabled(); }));
    EXPECT_EQ(windowTexts(), std::vector<std::string>{"原密码错误"});
    // A reply of the service's error page.
    api.server().on("POST", ApiService::kUpdatePasswordPath, loopback::Reply::withStatus(500));
    clearWindowHuds();
    screen->submitBtnAction();
    ASSERT_TRUE(loopback::runUntil([&] { return screen->submitBtn()->isEnabled(); }));
    EXPECT_EQ(top<OVResetPasswordViewController>(), screen);
    // The typed texts survive both failures, so the user can correct them and submit again.
    EXPECT_EQ(screen->originPwd()->text(), "wrong-old1");
    EXPECT_EQ(screen->nowPassword()->text(), "newpass8");
    EXPECT_TRUE(archiveExists());
    EXPECT_EQ(sent(kPwLogoutPath), 0u);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(manager->disconnects, 0);
}

// Every road of the change gives the button back and says why; nothing is changed or sent twice.
TEST_F(PwTest, EveryRoadOfTheChangeGivesTheButtonBackAndSaysWhy) {
    auto screen = openAs("1");
    ASSERT_TRUE(screen);
    ShortRequestTimeout timeout;
    for (const auto& road : waitRoads()) {
        SCOPED_TRACE(road.name);
        // A message left from the previous road could satisfy the wait below too early.
        hideEveryHUD();
        api.server().on("POST", ApiService::kUpdatePasswordPath, road.reply);
        const size_t before = sent(ApiService::kUpdatePasswordPath);
        fill(*screen, "pw-loopback-1", "newpass8", "newpass8");
        screen->submitBtnAction();
        EXPECT_FALSE(screen->submitBtn()->isEnabled());
        // Both conditions are awaited together, so the test does not depend on whether the button
        // or the message comes first.
        EXPECT_TRUE(loopback::runUntil([&] {
            return screen->submitBtn()->isEnabled() && textShown(road.why);
        })) << shownTextLine();
        // Exactly one more request: a failed change is not repeated by itself.
        EXPECT_EQ(sent(ApiService::kUpdatePasswordPath), before + 1);
        EXPECT_EQ(top<OVResetPasswordViewController>(), screen);
        EXPECT_TRUE(archiveExists());
    }
    EXPECT_EQ(sent(kPwLogoutPath), 0u);
}

TEST_F(PwTest, ListensToTheSdkWhileShown) {
    auto manager = fakeConnect();
    auto screen = openAs("1");
    ASSERT_TRUE(screen);
    auto listed = [&] {
        auto all = manager->getDelegateArr();
        return std::any_of(all.begin(), all.end(), [&](auto& l) {
            // The list holds the listeners through their interface, so the cast is needed to
            // compare an entry with the screen.
            return dynamic_cast<OVResetPasswordViewController*>(l.get()) == screen.get();
        });
    };
    EXPECT_TRUE(listed());
    manager->sessionOff();
    EXPECT_EQ(posted, std::vector<std::string>{"NotificationOnSessionOff"});
    // The local pointer still holds the screen after the pop, so its absence from the list comes
    // from leaving the display, not from being destroyed.
    mineStack()->popViewController(false);
    EXPECT_FALSE(listed());
}

TEST_F(PwTest, PadButtonIs375Wide) {
    // The idiom is set before the screen is built, because the button's width depends on it: 375
    // here, against 355 on the phone. The button stays centred under the fields.
    platform::Device::current().setIdiom(platform::DeviceIdiom::Pad);
    auto screen = openAs("1");
    ASSERT_TRUE(screen);
    auto f = frameIn(*screen->submitBtn(), *screen);
    EXPECT_EQ(f.width(), 375);
    EXPECT_EQ(f.midX(), frameIn(*screen->originPwd(), *screen).midX());
}

}  // namespace
}  // namespace orvi::test
