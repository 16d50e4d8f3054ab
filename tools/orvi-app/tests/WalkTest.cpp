// The walk steps on a small app of the test's own: finding views by text and id (hidden and
// off-screen ones do not show), typing, tapping, pushing a registered screen and going back, URLs
// through the application, the reduced-variant switch, notifications, waiting, WeChat's answer
// through the application's URL handling, and a failure naming its line.
#include "tools/orvi-app/Walk.h"

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/device/WeChat.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "platform/net/Settings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Refresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"
#include "tools/orvi-app/AppRegistry.h"
#include "tools/orvi-app/WalkClock.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <thread>

namespace {

using namespace orvi::app;

class HomeScreen : public platform::ViewController {
public:
    std::shared_ptr<platform::Label> status;
    void addMessageButton(const char* title, platform::Rect frame, const char* text, const char* details,
                          double seconds);
    void viewDidLoad() override {
        navigationItem().setTitle("Home");
        auto field = platform::TextField::create();
        field->setIdentifier("account");
        field->setPlaceholder("请输入账号");
        field->setFrame({20, 120, 300, 44});
        view()->addSubview(field);
        auto login = platform::Button::create();
        login->setTitle("登录");
        login->setTitleColor(platform::Color::black());
        login->setFrame({20, 180, 120, 44});
        login->addAction([this](platform::Control&) { status->setText("Signed in"); },
                         platform::ControlEventTouchUpInside);
        view()->addSubview(login);
        auto wechat = platform::Button::create();
        wechat->setTitle("微信");
        wechat->setFrame({160, 180, 120, 44});
        wechat->addAction(
            [](platform::Control&) {
                platform::WXApi::sendReq(platform::SendAuthReq{"snsapi_userinfo", "st-9"});
            },
            platform::ControlEventTouchUpInside);
        view()->addSubview(wechat);
        status = platform::Label::create({20, 240, 300, 30});
        view()->addSubview(status);
        auto pin = platform::TextField::create();
        pin->setIdentifier("pin");
        pin->setSecureTextEntry(true);
        pin->setFrame({20, 320, 300, 44});
        view()->addSubview(pin);
        auto secret = platform::Label::create({20, 280, 300, 30});
        secret->setText("秘密");
        secret->setHidden(true);
        view()->addSubview(secret);
        auto code = platform::TextField::create();
        code->setIdentifier("code");
        code->setPlaceholder("验证码");
        code->setFrame({20, 380, 300, 44});
        view()->addSubview(code);
        // A message over the screen for 2 s, in the words of the account field's placeholder; one
        // that stays a minute, longer than a tap waits for one.
        addMessageButton("提示", {20, 440, 120, 44}, "请输入账号", "稍后再试", 2.0);
        addMessageButton("常驻", {20, 500, 120, 44}, "请稍候", "", 60);
        // The status goes for a second and comes back as it was.
        auto blink = platform::Button::create();
        blink->setTitle("Blink");
        blink->setFrame({160, 440, 120, 44});
        blink->addAction(
            [this](platform::Control&) {
                status->setHidden(true);
                platform::DispatchQueue::main()->after(1, [weak = std::weak_ptr<platform::Label>(status)] {
                    if (auto s = weak.lock()) s->setHidden(false);
                });
            },
            platform::ControlEventTouchUpInside);
        view()->addSubview(blink);
        auto away = platform::Label::create({20, 2000, 300, 30});
        away->setText("远处");
        view()->addSubview(away);
        platform::DispatchQueue::main()->after(0.3, [weak = std::weak_ptr<platform::Label>(status)] {
            if (auto s = weak.lock(); s && s->text().empty()) s->setText("Later");
        });
    }
};

// A button that shows a message (a text HUD) over the screen for `seconds`.
void HomeScreen::addMessageButton(const char* title, platform::Rect frame, const char* text,
                                  const char* details, double seconds) {
    auto button = platform::Button::create();
    button->setTitle(title);
    button->setFrame(frame);
    button->addAction(
        [this, text, details, seconds](platform::Control&) {
            auto hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
            hud->setMode(platform::ProgressHUDMode::Text);
            hud->setLabelText(text);
            hud->setDetailsText(details);
            hud->hideAnimated(true, seconds);
        },
        platform::ControlEventTouchUpInside);
    view()->addSubview(button);
}

class DetailsScreen : public platform::ViewController {
public:
    void viewDidLoad() override {
        auto title = platform::Label::create({20, 120, 300, 30});
        title->setText("Details");
        view()->addSubview(title);
    }
};

class TestApp : public platform::ApplicationDelegate, public platform::WXApiDelegate {
public:
    std::vector<std::string> urls;
    std::shared_ptr<HomeScreen> home;
    bool didFinishLaunching(platform::Application&, const platform::UserInfo&) override {
        home = std::make_shared<HomeScreen>();  // a walk launches anew
        window = platform::Window::create();
        window->setRootViewController(platform::NavigationController::create(home));
        window->makeKeyAndVisible();
        return true;
    }
    bool openURL(platform::Application&, const std::string& url, const platform::UserInfo&) override {
        urls.push_back(url);
        return platform::WXApi::handleOpenURL(url, this);
    }
    void onResp(const platform::BaseResp& resp) override {
        auto* auth = dynamic_cast<const platform::SendAuthResp*>(&resp);
        if (auth && auth->errCode == 0) {
            home->status->setText("code " + auth->code.value_or("none") + " " + auth->state.value_or(""));
        } else if (auth) {
            platform::AlertView::create("登录失败", "reason : (null)", {}, "取消", {"确定"})->show();
        }
    }
    std::shared_ptr<platform::Window> window;
};

struct WalkTest : ::testing::Test {
    std::shared_ptr<TestApp> app = std::make_shared<TestApp>();
    std::optional<bool> reduced;
    std::vector<std::string> pings;
    platform::NotificationCenter::Token token = 0;
    std::string out = std::string(std::getenv("ORVI_HOME")) + "/walk";  // the test's own sandbox
    std::ostringstream said, errors;
    double messageWaitSeconds = WalkOptions{}.messageWaitSeconds;

    void SetUp() override {
        setLauncher([this] { return app; });
        setReducedVariantSwitch([this](bool on) { reduced = on; });
        registerScreen("DetailsScreen", [] { return std::make_shared<DetailsScreen>(); });
        token = platform::NotificationCenter::defaultCenter().addObserverForName(
            "WalkPing", {}, nullptr,
            [this](const platform::Notification& n) { pings.push_back(n.object.text().value_or("(none)")); });
        platform::Settings::shared().set("social", "wechatAppId", "wxwalktest");
        std::filesystem::remove_all(out);
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        resetRegistry();
        platform::WXApi::reset();
    }
    int walk(const std::string& text) {
        auto steps = parseWalk(text);
        EXPECT_TRUE(steps) << (steps ? "" : steps.error());
        if (!steps) return -1;
        WalkOptions options;
        options.outDir = out;
        options.settleSeconds = 0.01;
        options.messageWaitSeconds = messageWaitSeconds;
        return runWalk(*steps, options, "test.walk", said, errors);
    }
};

TEST_F(WalkTest, StepsDriveTheAppAndEachDrawsAPicture) {
    const int code = walk(R"(launch
expect 请输入账号
expect-absent 秘密
expect-absent 远处
type #account 13900000001
expect 13900000001
tap 登录
expect Signed in
push DetailsScreen
expect Details
back
expect-absent Details
open-url orviclient://?room_id=12
change off
post WalkPing hello
post WalkPing
)");
    ASSERT_EQ(code, 0) << errors.str();
    EXPECT_EQ(app->urls, (std::vector<std::string>{"orviclient://?room_id=12"}));
    EXPECT_EQ(reduced, false);
    EXPECT_EQ(pings, (std::vector<std::string>{"hello", "(none)"}));
    EXPECT_TRUE(std::filesystem::exists(out + "/05-type-account_13900000001.png"));
    EXPECT_TRUE(std::filesystem::exists(out + "/09-push-DetailsScreen.png"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()),
              16);
    EXPECT_NE(said.str().find("test.walk:7: tap 登录: ok (07-tap-登录.png)"), std::string::npos)
        << said.str();
}

TEST_F(WalkTest, TextTypedIntoASecureFieldIsNeverPrinted) {
    ASSERT_EQ(walk("launch\ntype #pin pw-20001\ntype #account 139\n"), 0) << errors.str();
    EXPECT_EQ(said.str().find("pw-20001"), std::string::npos) << said.str();
    EXPECT_NE(said.str().find("type #pin ***: ok (02-type-pin.png)"), std::string::npos) << said.str();
    EXPECT_NE(said.str().find("type #account 139: ok"), std::string::npos);
}

TEST_F(WalkTest, WaitForRunsTheLoopUntilTheTextShowsAndFailsNamingItsLineAfterItsTime) {
    EXPECT_EQ(walk("launch\nwait-for Later 2\n"), 0) << errors.str();
    EXPECT_EQ(walk("launch\n\n# nothing will say this\nwait-for Never 0.2\nexpect Home\n"), 1);
    EXPECT_NE(errors.str().find("test.walk:4: wait-for Never 0.2: \"Never\" did not show within 0.2 s"),
              std::string::npos)
        << errors.str();
}

// A wait is met by what the step before it changed: a text a view did not show before that step
// ran (a placeholder that showed all along is not the message of the same words), or one that went
// and came back; a line marked (already) checks what shows.
TEST_F(WalkTest, WaitForIsMetOnlyByWhatTheStepChanged) {
    struct Case {
        const char* walk;
        const char* failure;  // nullptr: passes
    };
    for (const Case& c : {
             Case{
                 "launch\ntap 登录\nwait-for 请输入账号 0.2\n",
                 "test.walk:3: wait-for 请输入账号 0.2: \"请输入账号\" showed already before line 2 ran, and "
                 "nothing shows it anew within 0.2 s"},
             Case{"launch\ntap 登录\nwait-for (already) 请输入账号 0.2\n", nullptr},
             Case{"launch\ntap 提示\nwait-for 请输入账号 1\n", nullptr},
             Case{"launch\ntap 登录\nexpect Signed in\nwait-for Signed in 1\n", nullptr},
             Case{"launch\nwait-for Later 2\ntap Blink\nexpect-absent Later\nwait-for Later 3\n", nullptr},
             Case{"launch\nwait-for Later 2\ntype #account 1\nwait-for Later 0.2\n",
                  "test.walk:4: wait-for Later 0.2: \"Later\" showed already before line 3 ran"},
         }) {
        errors.str("");
        EXPECT_EQ(walk(c.walk), c.failure ? 1 : 0) << c.walk << errors.str();
        if (c.failure) {
            EXPECT_NE(errors.str().find(c.failure), std::string::npos) << errors.str();
        }
    }
    auto refused = parseWalk("launch\nwait-for-absent (already) x\n");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "line 2: wait-for-absent: (already) marks only wait-for");
}

// A tap lands where a finger would, and waits as a user waits: for a passing message over its
// target to go (within the walk's bound, on its clock); an alert, or a message that stays past the
// bound, stops it, and the walk says why.
TEST_F(WalkTest, ATapWaitsForAPassingMessageButNotForAnAlertOrAMessageThatStays) {
    EXPECT_EQ(walk("launch\ntap 提示\ntap 登录\nexpect Signed in\n"), 0) << errors.str();

    messageWaitSeconds = 0.5;
    EXPECT_EQ(walk("launch\ntap 常驻\ntap 登录\n"), 1);
    EXPECT_NE(errors.str().find("test.walk:3: tap 登录: covered by the message \"请稍候\", which did not go "
                                "within 0.5 s"),
              std::string::npos)
        << errors.str();
    EXPECT_NE(app->home->status->text(), "Signed in");

    // An alert stays until it is answered: the tap fails at once, however long the bound.
    messageWaitSeconds = 60;
    errors.str("");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(walk("wechat installed on\nlaunch\ntap 微信\nwechat cancel\ntap 登录\n"), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_NE(errors.str().find("test.walk:5: tap 登录: covered by the alert \"登录失败\"\n"),
              std::string::npos)
        << errors.str();
    for (const auto& alert : platform::AlertView::visibleAlertViews()) alert->pressButton(0);
}

// `wait-for-message-gone` waits for a message to go, not for its words anywhere on screen: the
// account field's placeholder holds the same words and stays.
TEST_F(WalkTest, WaitForMessageGoneWaitsForTheMessageNotForTheText) {
    EXPECT_EQ(walk("launch\ntap 提示\nwait-for-message-gone 请输入账号 3\nexpect 请输入账号\ntap 登录\n"
                   "expect Signed in\nwait-for-message-gone 不在的消息 0.2\n"),
              0)
        << errors.str();
    EXPECT_EQ(walk("launch\ntap 提示\nwait-for-absent 请输入账号 0.5\n"), 1);
    EXPECT_EQ(walk("launch\ntap 常驻\nwait-for-message-gone 请稍候 0.5\n"), 1);
    EXPECT_NE(errors.str().find("test.walk:3: wait-for-message-gone 请稍候 0.5: the message \"请稍候\" still "
                                "shows after 0.5 s"),
              std::string::npos)
        << errors.str();
    auto refused = parseWalk("launch\nwait-for-message-gone\nwait-for-message-gone (already) x\n");
    ASSERT_FALSE(refused);
    EXPECT_EQ(
        refused.error(),
        "line 2: wait-for-message-gone: needs a text\nline 3: wait-for-message-gone: (already) marks only "
        "wait-for");
}

// Secrets never reach the host's output: the texts of a secure field and of a field named like a
// secret in a failure's list, a URL's class password in the step's echo and its picture's name.
TEST_F(WalkTest, SecretsOnScreenAndInStepsAreMasked) {
    EXPECT_EQ(walk("launch\ntype #pin pw-20001\ntype #code 246810\n"
                   "open-url orviclient://?room_id=12&land_password=abc123\nwait-for Never 0.2\n"),
              1);
    const std::string all = said.str() + errors.str();
    for (const char* secret : {"pw-20001", "246810", "abc123"})
        EXPECT_EQ(all.find(secret), std::string::npos) << all;
    EXPECT_NE(said.str().find("open-url orviclient://?room_id=12&land_password=***: ok"), std::string::npos)
        << all;
    EXPECT_NE(errors.str().find("#code \"***\", #pin \"***\""), std::string::npos) << all;
    ASSERT_EQ(app->urls.size(), 1u);
    EXPECT_EQ(app->urls[0], "orviclient://?room_id=12&land_password=abc123");  // the app gets it whole
    for (const auto& file : std::filesystem::directory_iterator(out))
        EXPECT_EQ(file.path().filename().string().find("abc123"), std::string::npos) << file.path();
    // The screen shows a secure field's dots, so a walk cannot find the password there.
    EXPECT_FALSE(textShows("pw-20001"));
    EXPECT_TRUE(textShows("••••••••"));
}

// What a walk can name: a failure and the `ids` step list ids and texts, front-most first, without
// what a screen in front covers whole.
TEST_F(WalkTest, IdsAndTextsAreListedFrontMostFirstWithoutWhatAScreenCovers) {
    struct Cover : platform::ViewController {
        void viewDidLoad() override {
            view()->setBackgroundColor(platform::Color::white());
            auto close = platform::Button::create();
            close->setIdentifier("close");
            close->setFrame({20, 120, 44, 44});  // an icon: no title
            view()->addSubview(close);
        }
    };
    registerScreen("Cover", [] { return std::make_shared<Cover>(); });
    ASSERT_EQ(walk("launch\ntap 提示\nids\n"), 0) << errors.str();
    const std::string listed = said.str().substr(said.str().find("test.walk:3: ids: ok"));
    EXPECT_LT(listed.find("\"稍后再试\""), listed.find("#account \"请输入账号\""))
        << listed;  // the message in front
    EXPECT_NE(listed.find("  #code \"验证码\"\n"), std::string::npos) << listed;
    EXPECT_EQ(walk("launch\npresent Cover\nexpect 注册\n"), 1);
    EXPECT_NE(errors.str().find("\"注册\" does not show (showing #close)"), std::string::npos)
        << errors.str();
}

// A walk file names every fault at once; steps before launch name no picture.
TEST_F(WalkTest, AWalkFileNamesAllItsFaultsAndNoPictureBeforeLaunch) {
    auto refused = parseWalk("tap 登录\nlaunch now\njump\nexpect x\nchange maybe\n");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "line 1: tap: needs launch first\nline 2: launch: takes no arguments\nline 3: unknown step "
              "\"jump\"\nline 5: change: needs on or off");
    ASSERT_EQ(walk("defaults appLanguage \"en\"\nlaunch\n"), 0) << errors.str();
    EXPECT_NE(said.str().find("test.walk:1: defaults appLanguage \"en\": ok\n"), std::string::npos)
        << said.str();
    EXPECT_NE(said.str().find("test.walk:2: launch: ok (02-launch.png)"), std::string::npos) << said.str();
}

TEST_F(WalkTest, WaitForAbsentRunsTheLoopUntilTheTextGoesAndFailsNamingItsLineAfterItsTime) {
    EXPECT_EQ(walk("launch\nwait-for Later 2\ntap 登录\nwait-for-absent Later 2\nexpect Signed in\n"), 0)
        << errors.str();
    EXPECT_EQ(walk("launch\nwait-for-absent 登录 0.2\n"), 1);
    EXPECT_NE(errors.str().find("test.walk:2: wait-for-absent 登录 0.2: \"登录\" still shows after 0.2 s"),
              std::string::npos)
        << errors.str();
}

// The walk's clock: the settle after a step waits for the answer of a request the step started
// (the server takes 0.3 s of real time; the test's settle is 0.01 s), and a message that stays
// 30 s on the app's clock goes without being waited out on the wall clock. The clock is real
// again after the walk.
TEST_F(WalkTest, WalkTimeWaitsForTransfersInFlightAndMovesOnTimersAlone) {
    orvi::loopback::HttpServer server;
    orvi::loopback::Reply slow = orvi::loopback::Reply::text("slow answer");
    slow.delaySeconds = 0.3;
    server.on("GET", "/slow", slow);
    struct FetchScreen : platform::ViewController {
        std::string url;
        platform::HttpClient http;
        void viewDidLoad() override {
            auto answer = platform::Label::create({20, 120, 300, 30});
            view()->addSubview(answer);
            auto notice = platform::Label::create({20, 160, 300, 30});
            notice->setText("Notice");
            view()->addSubview(notice);
            platform::DispatchQueue::main()->after(30, [notice] { notice->setHidden(true); });
            auto fetch = platform::Button::create();
            fetch->setTitle("Fetch");
            fetch->setFrame({20, 200, 120, 44});
            fetch->addAction(
                [this, answer](platform::Control&) {
                    http.get(url, [answer](platform::HttpResult r) {
                        answer->setText(r ? r.value().body : "failed");
                    });
                },
                platform::ControlEventTouchUpInside);
            view()->addSubview(fetch);
        }
    };
    registerScreen("FetchScreen", [&] {
        auto screen = std::make_shared<FetchScreen>();
        screen->url = server.url("/slow");
        return screen;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(walk("launch\npush FetchScreen\ntap Fetch\nexpect slow answer\nwait-for-absent Notice 60\n"), 0)
        << errors.str();
    // Sooner than the notice's 30 s, which a walk on the wall clock would wait out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(platform::Clock::shared().isVirtual());
}

TEST_F(WalkTest, WeChatAnswersThePendingSignInThroughTheApplication) {
    EXPECT_EQ(walk("wechat installed on\nlaunch\ntap 微信\nwechat confirm C-1\nexpect code C-1 st-9\n"), 0)
        << errors.str();
    ASSERT_EQ(app->urls.size(), 1u);
    EXPECT_EQ(app->urls[0].rfind("wxwalktest://oauth?", 0), 0u);
    // Cancelled: the app's alert shows, is drawn in the picture, and a tap on its button closes it.
    EXPECT_EQ(walk("launch\ntap 微信\nwechat cancel\nexpect 登录失败\ntap 确定\nexpect-absent 登录失败\n"), 0)
        << errors.str();
    auto picture = platform::Image::fromFile(out + "/04-expect-登录失败.png", 2);
    ASSERT_TRUE(picture);
    EXPECT_LT(picture->pixelAt(10, 10).r, 0.7);  // the screen dimmed under the alert
    EXPECT_TRUE(platform::AlertView::visibleAlertViews().empty());
    auto refused = parseWalk("wechat cancel\n");  // refused before anything runs
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "line 1: wechat: needs launch first");
}

TEST_F(WalkTest, FindersSeeOnlyWhatShows) {
    ASSERT_EQ(walk("launch\n"), 0);
    EXPECT_TRUE(findTarget("#account"));
    EXPECT_TRUE(findTarget("登录"));
    EXPECT_TRUE(findTarget("录"));  // containing, when nothing shows exactly that text
    EXPECT_FALSE(findTarget("秘密"));
    EXPECT_FALSE(findTarget("远处"));
    EXPECT_FALSE(findTarget("#nobody"));
    EXPECT_TRUE(textShows("Home"));  // the navigation bar's title
    // A view added since the last layout (a HUD a reply shows) has its place from the layout the
    // next frame does: the finders look after that layout, not before.
    struct Placing : platform::View {
        std::shared_ptr<platform::Label> label = platform::Label::create();
        void layoutSubviews() override { label->setFrame({20, 300, 200, 30}); }
    };
    auto placing = std::make_shared<Placing>();
    placing->setFrame(platform::Window::keyWindow()->bounds());
    placing->label->setText("稍后显示");
    placing->addSubview(placing->label);
    platform::Window::keyWindow()->addSubview(placing);
    EXPECT_TRUE(textShows("稍后显示"));
    placing->removeFromSuperview();
    EXPECT_EQ(walk("launch\ntap 秘密\n"), 1);  // a new walk in the same process launches again
    EXPECT_NE(errors.str().find("test.walk:2: tap 秘密: nothing shows \"秘密\""), std::string::npos)
        << errors.str();
}

}  // namespace

namespace {

TEST_F(WalkTest, PresentShowsARegisteredScreenSetUpFromItsArguments) {
    registerScreen("PlainScreen", [] { return std::make_shared<DetailsScreen>(); });
    registerScreenSetup("DetailsScreen", [](platform::ViewController& vc, const platform::Json& j) {
        if (!j.contains("title")) return platform::OpStatus::failure("needs a title");
        vc.view()->setIdentifier(j["title"].get<std::string>());
        return platform::OpStatus::success();
    });
    ASSERT_EQ(
        walk("launch\npresent DetailsScreen {\"title\": \"given\"}\nexpect Details\nback\nexpect-absent "
             "Details\npresent PlainScreen\nexpect Details\n"),
        0)
        << errors.str();
    EXPECT_EQ(walk("launch\npresent DetailsScreen {\"other\": 1}\n"), 1);
    EXPECT_NE(errors.str().find("test.walk:2: present DetailsScreen {\"other\": 1}: needs a title"),
              std::string::npos)
        << errors.str();

    struct Refusal {
        const char* walk;
        const char* why;
    };
    for (const Refusal& r :
         {Refusal{"launch\npresent\n", "line 2: present: needs a screen class"},
          Refusal{"launch\npresent Nowhere\n",
                  "line 2: present: no screen class \"Nowhere\" in the host's table"},
          Refusal{"launch\npush Nowhere\n",
                  "line 2: push: no screen class \"Nowhere\" in the host's table (it knows DetailsScreen, "
                  "PlainScreen)"},
          Refusal{"launch\npresent DetailsScreen [1]\n", "line 2: present: \"[1]\" is not a JSON object"},
          Refusal{"launch\npresent PlainScreen {}\n", "line 2: present: PlainScreen takes no set-up"},
          Refusal{"present DetailsScreen\n", "line 1: present: needs launch first"}}) {
        auto refused = parseWalk(r.walk);
        ASSERT_FALSE(refused) << r.walk;
        EXPECT_EQ(refused.error(), r.why);
    }
}

// A list of the test's own with a refresh header and a footer that count their starts.
class ListScreen : public platform::ViewController {
public:
    int refreshes = 0, loads = 0;
    bool footerHidden = false;
    std::shared_ptr<platform::RefreshFooter> footer;
    void viewDidLoad() override {
        auto list = platform::ScrollView::create({0, 100, 375, 500});
        list->setRefreshHeader(platform::RefreshHeader::create([this] { ++refreshes; }));
        footer = platform::RefreshFooter::create([this] { ++loads; });
        list->setRefreshFooter(footer);
        footer->setHidden(footerHidden);
        view()->addSubview(list);
    }
};

TEST_F(WalkTest, PullStartsTheListsRefreshOrItsNextPageAndNetworkSetsReachability) {
    auto list = std::make_shared<ListScreen>();
    registerScreen("ListScreen", [list] { return list; });
    ASSERT_EQ(walk("launch\npush ListScreen\npull down\npull up\nnetwork off\n"), 0) << errors.str();
    EXPECT_EQ(list->refreshes, 1);
    EXPECT_EQ(list->loads, 1);
    EXPECT_FALSE(platform::Reachability::shared().flags().reachable);
    ASSERT_EQ(walk("launch\nnetwork on\n"), 0) << errors.str();
    EXPECT_TRUE(platform::Reachability::shared().flags().reachable);
    platform::Reachability::shared().clearInjection();

    // A hidden footer does not load.
    registerScreen("HiddenFooterList", [] {
        auto screen = std::make_shared<ListScreen>();
        screen->footerHidden = true;
        return screen;
    });
    EXPECT_EQ(walk("launch\npush HiddenFooterList\npull up\n"), 1);
    EXPECT_NE(errors.str().find("no list with a shown load-more footer on screen"), std::string::npos);
    for (const auto& [text, why] : std::vector<std::pair<std::string, std::string>>{
             {"launch\npull sideways\n", "line 2: pull: needs down (refresh) or up (load more)"},
             {"launch\nnetwork maybe\n", "line 2: network: needs off or on"},
             {"pull down\n", "line 1: pull: needs launch first"}}) {
        auto refused = parseWalk(text);
        ASSERT_FALSE(refused) << text;
        EXPECT_EQ(refused.error(), why);
    }
}

// A screen of the test's own that holds a served page: the page's messages and its load show in
// a native label.
class PageScreen : public platform::ViewController,
                   public platform::ScriptMessageHandler,
                   public platform::NavigationDelegate {
public:
    std::string url;
    std::shared_ptr<platform::Label> said;
    std::shared_ptr<platform::WebView> web;
    void viewDidLoad() override {
        said = platform::Label::create();
        said->setFrame({20, 100, 335, 30});
        said->setText("载入中");
        view()->addSubview(said);
        web = platform::WebView::create({0, 140, 375, 300});
        view()->addSubview(web);
        platform::UrlRequest r;
        r.url = url;
        web->loadRequest(r);
    }
    void viewWillAppear(bool) override {
        web->configuration()->userContentController->addScriptMessageHandler(
            std::static_pointer_cast<PageScreen>(shared_from_this()), "orvi");
        web->setNavigationDelegate(std::static_pointer_cast<PageScreen>(shared_from_this()));
    }
    void userContentController(platform::UserContentController&, const platform::ScriptMessage& m) override {
        said->setText("已收到 " + m.body.get<std::string>());
    }
    void webViewDidFinishNavigation(platform::WebView&, const platform::Navigation&) override {
        said->setText("页面已载入");
    }
};

// An HTTPS origin the browser trusts, on the chromium engine, and "PageScreen" showing `path` of it.
struct PageOrigin {
    orvi::loopback::HttpServer server{tls()};
    explicit PageOrigin(const std::string& path) {
        platform::setWebEngine(platform::WebEngineKind::Chromium);
        orvi::loopback::trustServer(server);
        registerScreen("PageScreen", [url = server.url(path)] {
            auto screen = std::make_shared<PageScreen>();
            screen->url = url;
            return screen;
        });
    }
    static orvi::loopback::HttpServer::Options tls() {
        orvi::loopback::HttpServer::Options o;
        o.tls = true;
        return o;
    }
};

// On chromium a walk reaches into the page: `tap TEXT` taps the element that shows it, `type #id`
// types into the page's field; the page's message reaches the screen, and the step's picture shows
// the page.
TEST_F(WalkTest, TapAndTypeReachIntoAServedPage) {
    PageOrigin origin("/page");
    origin.server.on("GET", "/page",
                     orvi::loopback::Reply::text(R"HTML(<!doctype html><meta charset=utf-8>
<meta name=viewport content="width=device-width"><body style="margin:0;font:18px sans-serif">
<input id=name value="page"><p><button onclick="webkit.messageHandlers.orvi.postMessage(
document.getElementById('name').value)">发送</button></p><p style="color:#c00">课堂页面</p>)HTML",
                                                 "text/html; charset=utf-8"));
    const int code = walk(R"(launch
present PageScreen
wait-for 页面已载入 30
tap 发送
wait-for 已收到 page 10
type #name 李雷
tap 发送
wait-for 已收到 page李雷 10
)");
    platform::stopChromium();
    ASSERT_EQ(code, 0) << errors.str();
    const std::string picture = out + "/08-wait-for-已收到_page李雷_10.png";
    EXPECT_TRUE(std::filesystem::exists(picture)) << said.str();
    if (const char* dir = std::getenv("ORVI_SNAPSHOT_DIR"); dir && *dir) {
        std::error_code ec;
        std::filesystem::copy_file(picture, std::string(dir) + "/walk_served_page.png",
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }
}

// `type #id` right after the page was asked for types into the loaded page, not into the blank one
// still showing while the browser starts and the page loads.
TEST_F(WalkTest, TypeIntoAPageStillLoadingWaitsForIt) {
    PageOrigin origin("/page");
    origin.server.on("GET", "/page",
                     orvi::loopback::Reply::text(R"HTML(<!doctype html><meta charset=utf-8>
<meta name=viewport content="width=device-width"><body style="margin:0;font:18px sans-serif">
<input id=name><button onclick="webkit.messageHandlers.orvi.postMessage(
document.getElementById('name').value)">发送</button>)HTML",
                                                 "text/html; charset=utf-8"));
    const int code =
        walk("launch\npresent PageScreen\ntype #name 韩梅梅\ntap 发送\nwait-for 已收到 韩梅梅 10\n");
    platform::stopChromium();
    EXPECT_EQ(code, 0) << errors.str();
}

// A tap into a page waits for the page to finish loading, as a user would: here the page comes
// 1 s late and its style sheet 1 s later moves its button down, and the tap is the step right
// after the page was opened.
TEST_F(WalkTest, TapInAPageWaitsForThePageToLoad) {
    PageOrigin origin("/late");
    auto page = orvi::loopback::Reply::text(R"HTML(<!doctype html><meta charset=utf-8>
<link rel=stylesheet href="/late.css"><body>
<button onclick="webkit.messageHandlers.orvi.postMessage('styled')">样式之后</button>)HTML",
                                            "text/html; charset=utf-8");
    page.delaySeconds = 1;
    origin.server.on("GET", "/late", page);
    auto style = orvi::loopback::Reply::text("body { padding-top: 200px; }", "text/css");
    style.delaySeconds = 1;
    origin.server.on("GET", "/late.css", style);
    const int code = walk(R"(launch
present PageScreen
tap 样式之后
wait-for 已收到 styled 10
)");
    platform::stopChromium();
    EXPECT_EQ(code, 0) << errors.str();
}

// A page of the tests' own for taps that must not pass: each element a case, and one that turns
// enabled only after a while.
constexpr const char* kTapPage = R"HTML(<!doctype html><meta charset=utf-8>
<meta name=viewport content="width=device-width"><body style="margin:0;font:16px sans-serif">
<p><button id=late disabled onclick="webkit.messageHandlers.orvi.postMessage('late')">稍后可点</button>
<button disabled>永远灰色</button></p>
<div aria-disabled="true"><span>外层禁用</span></div>
<div style="position:relative"><button>被盖住</button>
<div class=mask style="position:absolute;left:0;top:0;right:0;bottom:0"></div></div>
<p><button id=moving>会移开</button> <button id=replaced>会被替换</button></p>
<p id=swatch style="background:#12ab34;width:100px;height:40px;margin:0">色块</p>
<script>
setTimeout(() => { document.getElementById('late').disabled = false; }, 1200);
const moving = document.getElementById('moving');
moving.addEventListener('mousedown', () => { moving.style.marginLeft = '250px'; });
const replaced = document.getElementById('replaced');
replaced.addEventListener('mousedown', () => {
  const b = document.createElement('button'); b.textContent = '替换后'; replaced.replaceWith(b); });
</script>)HTML";

// The pages of the tap cases below, served by one origin.
struct TapPages : PageOrigin {
    TapPages() : PageOrigin("/taps") {
        server.on("GET", "/taps", orvi::loopback::Reply::text(kTapPage, "text/html; charset=utf-8"));
        server.on("GET", "/stuck",
                  orvi::loopback::Reply::text(R"HTML(<!doctype html><meta charset=utf-8>
<body><button>载不完</button><img src="/never">)HTML",
                                              "text/html; charset=utf-8"));
        auto never = orvi::loopback::Reply::text("", "image/png");
        never.delaySeconds = 4;
        server.on("GET", "/never", never);
        server.on("GET", "/away",
                  orvi::loopback::Reply::text(R"HTML(<!doctype html><meta charset=utf-8>
<body><button disabled>离开前</button>
<script>addEventListener('load', () => setTimeout(() => { location.href = '/elsewhere'; }, 200));</script>)HTML",
                                              "text/html; charset=utf-8"));
        // No viewport tag: laid out 980 CSS pixels wide and drawn scaled down into the view.
        server.on("GET", "/wide",
                  orvi::loopback::Reply::text(R"HTML(<!doctype html><meta charset=utf-8>
<body style="margin:0;font:40px sans-serif"><div style="width:980px;height:400px"></div>
<h1 style="position:absolute;left:490px;top:10px;width:300px;margin:0"
  onclick="webkit.messageHandlers.orvi.postMessage('far')">远处</h1>)HTML",
                                              "text/html; charset=utf-8"));
        server.on("GET", "/elsewhere",
                  orvi::loopback::Reply::text("<!doctype html><meta charset=utf-8><p>别处</p>",
                                              "text/html; charset=utf-8"));
    }
};

struct TapCase {
    const char* path;
    const char* tap;
    const char* why;
};

// Each case a walk of its own: the tap fails naming why, and never prints "ok".
void expectTapsFail(WalkTest& test, TapPages& pages, const std::vector<TapCase>& cases) {
    for (const auto& c : cases) {
        // The stuck page's load runs past a shortened navigation time-out.
        auto tunables = platform::ChromiumTunables{};
        if (std::string(c.path) == "/stuck") tunables.navigationTimeoutSeconds = 2;
        platform::ChromiumTunables::set(tunables);
        registerScreen("PageScreen", [url = pages.server.url(c.path)] {
            auto screen = std::make_shared<PageScreen>();
            screen->url = url;
            return screen;
        });
        test.errors.str("");
        test.said.str("");
        EXPECT_EQ(test.walk(fmt::format("launch\npresent PageScreen\n{}\n", c.tap)), 1) << c.tap << "\n"
                                                                                        << test.said.str();
        EXPECT_NE(test.errors.str().find(c.why), std::string::npos) << c.tap << "\n" << test.errors.str();
        EXPECT_EQ(test.said.str().find(std::string(c.tap) + ": ok"), std::string::npos) << test.said.str();
    }
    platform::ChromiumTunables::reset();
    platform::stopChromium();
}

// A tap inside a page passes only when the element it aimed at received the click: an element the
// page does not show, a grey one and one under another refuse it within the tap's limit.
TEST_F(WalkTest, ATapOnAPageElementThatCannotTakeItFailsNamingWhy) {
    TapPages pages;
    expectTapsFail(
        *this, pages,
        {{"/taps", "tap-within 1 不存在的字", "nothing shows \"不存在的字\", not even the page, within 1 s"},
         {"/taps", "tap-within 1 永远灰色", "button \"永远灰色\" is disabled in the page after 1 s"},
         {"/taps", "tap-within 1 外层禁用",
          "span \"外层禁用\" is disabled in the page (inside div \"外层禁用\")"},
         {"/taps", "tap-within 1 被盖住", "button \"被盖住\" is covered in the page by div.mask"}});
}

// A tap whose element moved or was replaced between the find and the click, in a page that never
// finishes loading, or in one that navigates away fails naming what happened.
TEST_F(WalkTest, ATapThatGoesAstrayOrFindsNoPageToStayFailsNamingWhy) {
    TapPages pages;
    expectTapsFail(*this, pages,
                   {{"/taps", "tap 会移开", "did not reach button#moving \"会移开\": the click reached p"},
                    {"/taps", "tap 会被替换", "did not reach button#replaced \"会被替换\":"},
                    {"/stuck", "tap 载不完", "the page did not finish loading within 2 s"},
                    {"/stuck", "tap 载不完", "2 s, the engine's time-out (https://"},
                    {"/away", "tap-within 3 离开前", "(the page went from "}});
}

// A page without a viewport tag is drawn scaled down: a tap aims where it shows, and lands.
TEST_F(WalkTest, ATapInAPageWithoutAViewportTagLandsWhereItShows) {
    TapPages pages;
    registerScreen("PageScreen", [url = pages.server.url("/wide")] {
        auto screen = std::make_shared<PageScreen>();
        screen->url = url;
        return screen;
    });
    const int code = walk("launch\npresent PageScreen\ntap 远处\nwait-for 已收到 far 10\n");
    EXPECT_EQ(code, 0) << errors.str() << said.str();
    platform::stopChromium();
}

// A tap on a page's button still grey waits for it as a user would, and lands; the page's text is
// read by wait-for, expect and ids under the same rule as a native view's; expect-colour samples
// what the page drew.
TEST_F(WalkTest, WalksSeeIntoThePageAndATapWaitsForAGreyButton) {
    PageOrigin origin("/taps");
    origin.server.on("GET", "/taps", orvi::loopback::Reply::text(kTapPage, "text/html; charset=utf-8"));
    const int code = walk(R"(launch
present PageScreen
wait-for 永远灰色 30
expect 稍后可点
expect-absent 不存在的字
ids
tap 稍后可点
wait-for 已收到 late 10
expect-colour 色块 90 30 12ab34
expect-colour #swatch 90 30 12ab34
)");
    ASSERT_EQ(code, 0) << errors.str() << said.str();
    EXPECT_NE(said.str().find("  page \"稍后可点"), std::string::npos) << said.str();
    platform::stopChromium();
}

// A page's text that showed before the step ran does not meet a wait; another colour fails.
TEST_F(WalkTest, PageTextThatShowedBeforeTheStepMeetsNoWaitAndAnotherColourFails) {
    PageOrigin origin("/taps");
    origin.server.on("GET", "/taps", orvi::loopback::Reply::text(kTapPage, "text/html; charset=utf-8"));
    EXPECT_EQ(walk("launch\npresent PageScreen\nwait-for 永远灰色 30\npost WalkPing\nwait-for 永远灰色 1\n"),
              1);
    EXPECT_NE(errors.str().find("\"永远灰色\" showed already before line 4 ran"), std::string::npos)
        << errors.str();
    platform::stopChromium();
    // Another colour than the one drawn fails naming what shows (a native field here: white).
    errors.str("");
    EXPECT_EQ(walk("launch\nexpect-colour #account 5 5 ff0000\n"), 1);
    EXPECT_NE(errors.str().find("5, 5 from #account shows ffffff, not ff0000"), std::string::npos)
        << errors.str();
}

// `page-message` on chromium waits for the page's load: posted right after a slow page was asked
// for, it reaches the handler.
TEST_F(WalkTest, PageMessageWaitsForThePageToLoad) {
    PageOrigin origin("/slow");
    auto page = orvi::loopback::Reply::text("<!doctype html><meta charset=utf-8><p>慢页</p>",
                                            "text/html; charset=utf-8");
    page.delaySeconds = 1;
    origin.server.on("GET", "/slow", page);
    const int code = walk("launch\npresent PageScreen\npage-message orvi \"早\"\nwait-for 已收到 早 10\n");
    platform::stopChromium();
    EXPECT_EQ(code, 0) << errors.str();
}

// The app's language ("appLanguage") reaches the pages: their requests' Accept-Language and
// navigator.language.
TEST_F(WalkTest, PagesAreAskedForInTheAppsLanguage) {
    PageOrigin origin("/lang");
    std::vector<std::string> asked;
    std::mutex mu;
    origin.server.on("GET", "/lang", [&](const orvi::loopback::RecordedRequest& r) {
        {
            std::lock_guard lock(mu);
            asked.push_back(r.header("Accept-Language"));
        }
        return orvi::loopback::Reply::text(R"HTML(<!doctype html><meta charset=utf-8><p id=l></p>
<script>document.getElementById('l').textContent = 'language ' + navigator.language;</script>)HTML",
                                           "text/html; charset=utf-8");
    });
    for (const char* language : {"en", "zh-Hans"}) {
        errors.str("");
        const int code =
            walk(fmt::format("defaults appLanguage \"{}\"\nlaunch\npresent PageScreen\n"
                             "wait-for (already) language {} 30\n",
                             language, language));
        EXPECT_EQ(code, 0) << errors.str();
        std::lock_guard lock(mu);
        ASSERT_FALSE(asked.empty());
        EXPECT_TRUE(asked.back().starts_with(language)) << asked.back();
    }
    platform::stopChromium();
}

// The walk's time stands still while a step holds the main loop (a picture waiting for pages);
// past its bound behind the wall clock, keeping up moves it on by what it lost, and so does a
// wait that does not find its text at once. Time skipped ahead makes up for time lost, so a short
// hold after a skip adds nothing.
TEST(WalkClockTest, FallsNoFurtherBehindTheWallClockThanItsBound) {
    WalkClock clock(0.2);
    auto now = [] { return platform::Clock::shared().monotonic(); };
    const double start = now();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    clock.keepUp();
    EXPECT_GE(now() - start, 0.35);
    EXPECT_LT(now() - start, 0.6);
    const double held = now();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_TRUE(clock.waitUntil([] { return true; }, 1, true));  // found at once: no time moves
    EXPECT_EQ(now(), held);
    bool later = false;
    platform::Clock::shared().schedule(0.01, platform::DispatchQueue::main(), [&] { later = true; });
    EXPECT_TRUE(clock.waitUntil([&] { return later; }, 1, true));
    EXPECT_GE(now() - held, 0.35);
    clock.settle(5);
    const double skipped = now();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    clock.keepUp();
    EXPECT_NEAR(now(), skipped, 0.01);
}

}  // namespace
