// The sign-in screen as a user sees it, in both languages and both variants, with WeChat present
// and missing: the asserted geometry, the texts, and a PNG of each (ORVI_SNAPSHOT_DIR).
#include "app/common/OVChangeLogoManager.h"
#include "app/tests/ShellTestSupport.h"
#include "platform/device/WeChat.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Puts up the sign-in screen once for each combination of language, reduced look and WeChat listed
// in kVariants, and measures it. The variant's flags drive both the settings made before the
// screen loads and the expectations that differ afterwards. Frames are read after a layout pass
// and compared in window coordinates, and the picture is drawn last from that same state.
struct Variant {
    const char* name;
    const char* language;
    bool reduced;
    bool wechat;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing parameter;
// without it the report would show the struct's raw bytes.
void PrintTo(const Variant& v, std::ostream* os) {
    *os << v.name;
}

class SignInPicturesTest : public ShellTest, public ::testing::WithParamInterface<Variant> {};

// A null target means window coordinates, which lets views with different superviews be compared
// with each other.
platform::Rect inWindow(const platform::View& v) {
    return v.convertRectTo(v.bounds(), nullptr);
}

TEST_P(SignInPicturesTest, LayoutTextsAndPicture) {
    const Variant& variant = GetParam();
    pastTheGuide();
    // Separate from the device language, which SetUp leaves at zh-Hans-CN: the English variants
    // run on a device set to Chinese.
    defaults().setObject(variant.language, "appLanguage");
    platform::WXApi::setWXAppInstalled(variant.wechat);
    launch();
    // After launch, which turns the reduced variant on; the screen reads it when its view loads.
    OVChangeLogoManager::shareInstance().setIsChange(variant.reduced);
    switchRoot("LoginController13800000000");
    auto screen = signIn();
    ASSERT_TRUE(screen);
    window()->layoutIfNeeded();

    const bool english = std::string(variant.language) == "en";
    EXPECT_EQ(screen->loginBtn()->currentTitle(), english ? "Sign in" : "登 录");
    EXPECT_EQ(screen->userNameTextField()->placeholder(), english ? "Enter your phone number" : "请输入账号");
    // This text and the next are expected in Chinese in the English variants too.
    EXPECT_EQ(screen->versionLabel()->text(), "版本: V1.0.0");
    EXPECT_EQ(screen->thirdLoginLB()->text(), "第三方登录");

    auto titleBg = inWindow(*screen->titleBg());
    auto water = inWindow(*screen->waterBg());
    auto logo = inWindow(*screen->titleImage());
    auto account = inWindow(*screen->userNameTextField());
    auto password = inWindow(*screen->passwordTextField());
    auto login = inWindow(*screen->loginBtn());
    auto version = inWindow(*screen->versionLabel());
    EXPECT_EQ(titleBg, (platform::Rect{0, 0, 375, 196}));
    EXPECT_EQ(water, (platform::Rect{0, 0, 375, 548}));
    EXPECT_EQ(logo.size, (platform::Size{110, 66}));
    EXPECT_DOUBLE_EQ(logo.minY() - water.minY(), 151);
    EXPECT_DOUBLE_EQ(logo.midX(), 187.5);
    for (auto field : {account, password}) {
        EXPECT_DOUBLE_EQ(field.height(), 44);
        EXPECT_DOUBLE_EQ(field.minX() - water.minX(), 45);
        EXPECT_DOUBLE_EQ(water.maxX() - field.maxX(), 45);
    }
    // With the water picture at 0, the column adds up from the logo: it ends at 151 + 66 = 217,
    // the account field runs from 236 to 280, the password field from 295 to 339 and the button
    // from 386 to 450.
    EXPECT_DOUBLE_EQ(account.minY(), logo.maxY() + 19);
    EXPECT_DOUBLE_EQ(password.minY(), account.maxY() + 15);
    EXPECT_DOUBLE_EQ(login.height(), 64);
    EXPECT_DOUBLE_EQ(login.width(), account.width());
    EXPECT_DOUBLE_EQ(login.minY(), password.maxY() + 47);
    auto regist = inWindow(*screen->registBtn());
    EXPECT_DOUBLE_EQ(version.size.width, 200);
    // The full look measures from the WeChat button even when WeChat is missing, so the hidden row
    // still takes up its space.
    EXPECT_DOUBLE_EQ(version.minY(),
                     variant.reduced ? regist.maxY() + 50 : inWindow(*screen->wxLoginBtn()).maxY() + 10);
    // A window coordinate can stand for a content height here only while the scroll view starts at
    // the window's top and is not scrolled.
    EXPECT_DOUBLE_EQ(screen->scrollView()->contentSize().height, version.maxY());

    const bool wechatRow = !variant.reduced && variant.wechat;
    for (auto& v : std::vector<std::shared_ptr<platform::View>>{screen->thirdLoginLB(), screen->wxLoginBtn(),
                                                                screen->leftLine(), screen->rightLine()})
        EXPECT_EQ(v->isHidden(), !wechatRow) << v->className();

    orvi::ViewSnapshot shot(*window(), std::string("sign-in-") + variant.name);
    // Buttons are entered by their title labels, so the check is on the text itself and a failure
    // can print it.
    std::vector<std::shared_ptr<platform::View>> shown{screen->userNameTextField(),
                                                       screen->passwordTextField(),
                                                       screen->findPwdBtn()->titleLabel(),
                                                       screen->loginBtn()->titleLabel(),
                                                       screen->registLabel(),
                                                       screen->registBtn()->titleLabel(),
                                                       screen->versionLabel()};
    if (wechatRow) shown.push_back(screen->thirdLoginLB());
    for (auto& v : shown) {
        auto label = std::dynamic_pointer_cast<platform::Label>(v);
        EXPECT_TRUE(shot.showsContent(*v)) << v->className() << " " << (label ? label->text() : "");
    }
}

// Both reduced variants have WeChat installed, so there the row can be hidden only because of the
// reduced look.
const Variant kVariants[] = {
    {"zh-Hans-reduced", "zh-Hans", true, true},      {"en-reduced", "en", true, true},
    {"zh-Hans-full-wechat", "zh-Hans", false, true}, {"zh-Hans-full-no-wechat", "zh-Hans", false, false},
    {"en-full-wechat", "en", false, true},           {"en-full-no-wechat", "en", false, false},
};

INSTANTIATE_TEST_SUITE_P(Variants, SignInPicturesTest, ::testing::ValuesIn(kVariants), [](const auto& info) {
    std::string n = info.param.name;
    // GoogleTest rejects dashes in test names, so "en-full-wechat" becomes "en_full_wechat"; the
    // snapshot keeps the dashes.
    for (auto& ch : n)
        if (ch == '-') ch = '_';
    return n;
});

}  // namespace
}  // namespace orvi::test
