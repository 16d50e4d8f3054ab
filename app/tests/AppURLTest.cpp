// The URLs the system opens the app with: the class-entry and call-app schemes (what is posted,
// kept and refused), WeChat's and QQ's returns, a class entered from the sign-in screen against
// the loopback room table, and WeChat's answers (onResp).
#include "app/tests/ShellTestSupport.h"
#include "live/room/RoomControllerRegistry.h"
#include "live/room/UIViewController+BusinessLogic.h"
#include "platform/device/QQApi.h"
#include "platform/device/WeChat.h"
#include "platform/ui/AlertView.h"

#include <gtest/gtest.h>
#include <map>

namespace orvi::test {
namespace {

// Hands URLs to the platform application and checks what comes out: notifications, the URLs the
// delegate keeps, SDK answers, alerts and log text. The fixture installs a delegate that counts QQ
// answers and one observer that fills the two record vectors, which tests clear when they need a
// fresh start. The last test goes further: it launches the app against the loopback API and
// follows a URL through the room login to the presented controller. The password constant is
// shared by the URL table and the log check, so both speak of the same text.
constexpr const char* kPwd = "class-pw-31";

// A room controller as the registry makes it: it keeps what it was given.
class RecordingRoom : public platform::ViewController {
public:
    explicit RecordingRoom(RoomControllerStart start) : start(std::move(start)) {}
    std::string className() const override { return "RecordingRoom"; }
    // Const, so what the test reads after presentation is exactly what the registry's factory was
    // handed.
    const RoomControllerStart start;
};

// Counts QQ's answers, which the app itself ignores.
class CountingDelegate : public AppDelegate {
public:
    int qqAnswers = 0;
    // Overriding one overload hides the base class's other onResp overloads by C++ name lookup;
    // the using-declaration brings them back, so WeChat's answers can still be passed through this
    // type.
    void onResp(const platform::QQBaseResp&) override { ++qqAnswers; }
    using AppDelegate::onResp;
};

class AppURLTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The return URLs in the tests are built from these ids: "wxshell" is itself the scheme of
        // WeChat's return, and "31337" follows "tencent" in QQ's.
        platform::Settings::shared().set("social", "wechatAppId", "wxshell");
        platform::Settings::shared().set("social", "qqAppId", "31337");
        // Installed after the base set-up, so that URLs opened from here on reach the counting
        // delegate.
        counting = std::make_shared<CountingDelegate>();
        platform::Application::shared().setDelegate(counting);
        // One observer serves several notifications and sorts them by name itself. It captures
        // this, so TearDown has to remove it before the fixture is destroyed.
        token = platform::NotificationCenter::defaultCenter().addObserverForName(
            "", {}, nullptr, [this](const platform::Notification& n) {
                // The trailing space is part of the second name: the comparison is exact, and
                // without it call-app posts would go unrecorded. Both kept URLs are read inside
                // the callback, so a Post shows what the delegate held while posting, not what it
                // held afterwards.
                if (n.name == "notificatURLShemeToVC" || n.name == "notificatURLShemeToVCCallApp ")
                    posts.push_back({n.name, n.object.text().value_or("?"), counting->URLShemeUrl(),
                                     counting->callAppUrl()});
                // An object that is not a string map gives a null pointer here and is not
                // recorded.
                if (n.name == "WXAuthorizationSuccess")
                    if (auto* pairs = n.object.as<std::map<std::string, std::string>>())
                        wechat.push_back(*pairs);
            });
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        ShellTest::TearDown();
    }
    // The result does not tell a taken URL from a refused or foreign one, as the tests expect true
    // for all of them. Judge by the posts, the kept URLs and the SDK answers instead.
    static bool open(const std::string& url) { return platform::Application::shared().handleOpenURL(url); }
    AppDelegate& app() { return *counting; }

    struct Post {
        std::string name, url;
        std::optional<std::string> keptWhilePosted, callAppWhilePosted;
    };
    std::vector<Post> posts;
    std::vector<std::map<std::string, std::string>> wechat;
    // The observer and app() read through this member, so a test that launches with another
    // delegate must assign it here first.
    std::shared_ptr<CountingDelegate> counting;
    platform::NotificationCenter::Token token;
};

// A taken URL must give one post with its full original text and then be kept unchanged; only
// after that is the kept text parsed and compared field by field. A refused URL must leave neither
// a post nor a kept URL.
TEST_F(AppURLTest, ClassEntryURLsArePostedThenKeptOrRefusedWithoutTheirValues) {
    using Opt = std::optional<std::string>;
    struct Case {
        const char* name;
        std::string url;
        bool taken;
        // Expected parse results. An empty optional means that the key must come out absent, not
        // as an empty string; refused cases do not reach these checks.
        Opt roomId, role, nickname, pwd;
    };
    // Pairs are split before percent-decoding, so a%3Db gives the nickname "a=b" instead of being
    // cut at the equals sign, and the bare "flag" beside it does not spoil the URL. The oversized
    // case has 16384 letters after a 34-character prefix, 16418 in all, so it is just past the
    // limit.
    const Case cases[] = {
        {"every field", std::string("orviclient://?room_id=12&role=2&nickname=a%20b&pwd=") + kPwd, true, "12",
         "2", "a b", kPwd},
        {"a repeated key keeps the last", "orviclient://?room_id=12&room_id=34", true, "34", {}, {}, {}},
        {"an encoded = stays in its value",
         "orviclient://?room_id=12&flag&nickname=a%3Db",
         true,
         "12",
         {},
         "a=b",
         {}},
        {"a bad escape", "orviclient://?room_id=12&pwd=%ZZ", false, {}, {}, {}, {}},
        {"a role outside 1-5",
         std::string("orviclient://?room_id=12&role=9&pwd=") + kPwd,
         false,
         {},
         {},
         {},
         {}},
        {"a room id that is no number", "orviclient://?room_id=12a", false, {}, {}, {}, {}},
        {"an empty room id", "orviclient://?room_id=", false, {}, {}, {}, {}},
        {"over 16 KiB",
         "orviclient://?room_id=12&nickname=" + std::string(16 * 1024, 'n'),
         false,
         {},
         {},
         {},
         {}},
        {"no ?", "orviclient://room_id=12", false, {}, {}, {}, {}},
        {"another case of the scheme", "OrviClient://?room_id=12", false, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        posts.clear();
        // Without this reset a refused case would find the URL kept by the taken case before it.
        app().setURLShemeUrl(std::nullopt);
        EXPECT_TRUE(open(c.url));
        if (!c.taken) {
            EXPECT_TRUE(posts.empty());
            EXPECT_FALSE(app().URLShemeUrl());
            continue;
        }
        // Must be an ASSERT, because the next line indexes the vector.
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_EQ(posts[0].url, c.url);
        ASSERT_EQ(app().URLShemeUrl(), c.url);
        auto record = AppDelegate::prasaURL(*app().URLShemeUrl());
        ASSERT_TRUE(record);
        EXPECT_EQ(record->room_id, c.roomId);
        EXPECT_EQ(record->role, c.role);
        EXPECT_EQ(record->user_nickname, c.nickname);
        EXPECT_EQ(record->room_password, c.pwd);
        EXPECT_FALSE(record->token);
        EXPECT_FALSE(record->login_id);
        EXPECT_FALSE(record->phone_num);
    }
    // The log adds up over the whole table, so one check after the loop covers every case. The
    // listed values come from the refused URLs, and the password also occurs in a taken one.
    EXPECT_TRUE(logs.contains("app URL refused"));
    for (const char* value : {kPwd, "%ZZ", "nnnnnnnn", "12a"}) EXPECT_FALSE(logs.contains(value)) << value;
}

// Posting comes before keeping for class URLs: during the second post the delegate still holds the
// first URL, and it holds the second only once the post is over. A listener must therefore use the
// posted object, not the kept value.
TEST_F(AppURLTest, EachClassURLIsPostedWithItselfWhileThePreviousIsKept) {
    const std::string first = "orviclient://?room_id=1", second = "orviclient://?room_id=2";
    open(first);
    open(second);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].url, first);
    EXPECT_EQ(posts[0].keptWhilePosted, std::nullopt);
    EXPECT_EQ(posts[1].url, second);
    EXPECT_EQ(posts[1].keptWhilePosted, first);
    EXPECT_EQ(app().URLShemeUrl(), second);
}

// The order is reversed for call-app URLs: the delegate stores the URL first, so a listener can
// already read it during the post. It has a slot of its own, and the class URL stays empty.
TEST_F(AppURLTest, ACallAppURLIsKeptBeforeItIsPostedAndUntilItIsTaken) {
    const std::string url = "orvicallapp://?alias=demo-room";
    EXPECT_TRUE(open(url));
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].name, "notificatURLShemeToVCCallApp ");
    EXPECT_EQ(posts[0].callAppWhilePosted, url);
    EXPECT_EQ(app().callAppUrl(), url);
    EXPECT_FALSE(app().URLShemeUrl());
    posts.clear();
    // The scheme alone is not enough: without the "//?" part nothing is posted, and the URL kept
    // earlier is not overwritten.
    EXPECT_TRUE(open("orvicallapp:alias=x"));
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(app().callAppUrl(), url);
}

TEST_F(AppURLTest, WeChatAndQQReturnsGoToTheirSDKsAndOtherURLsAreLeftAlone) {
    EXPECT_TRUE(open("wxshell://oauth?code=C-7&state=S-7"));
    ASSERT_EQ(wechat.size(), 1u);
    EXPECT_EQ(wechat[0], (std::map<std::string, std::string>{{"code", "C-7"}, {"state", "S-7"}}));

    // QQ's return shows up in two places, as an answer to the delegate and in the SDK's list of
    // handled URLs.
    EXPECT_TRUE(open("tencent31337://response_from_qq?error=0"));
    EXPECT_EQ(counting->qqAnswers, 1);
    EXPECT_EQ(platform::TencentOAuth::handledUrls(),
              std::vector<std::string>{"tencent31337://response_from_qq?error=0"});

    // "tencent99" and "wxother" have the right shape but another app's id; the last two strings
    // are not usable URLs at all.
    for (const char* other :
         {"https://example.com/a?b=c", "tencent99://x", "wxother://oauth?code=1", "", "::"}) {
        SCOPED_TRACE(other);
        EXPECT_TRUE(open(other));
    }
    // Still the totals from the two returns above, so none of the other URLs added an answer.
    EXPECT_EQ(wechat.size(), 1u);
    EXPECT_EQ(counting->qqAnswers, 1);
    EXPECT_TRUE(posts.empty());
}

// These URLs are what a plain comparison would accept once the ids are empty: a scheme of no
// characters, and "tencent" with nothing after it.
TEST_F(AppURLTest, AnEmptyAppIdMatchesNoURL) {
    platform::Settings::shared().set("social", "wechatAppId", "");
    platform::Settings::shared().set("social", "qqAppId", "");
    EXPECT_TRUE(open("://oauth?code=C&state=S"));
    EXPECT_TRUE(open("tencent://x"));
    EXPECT_TRUE(wechat.empty());
    EXPECT_EQ(counting->qqAnswers, 0);
    EXPECT_TRUE(platform::TencentOAuth::handledUrls().empty());
}

TEST_F(AppURLTest, WeChatAnswers) {
    platform::WXApi::setWXAppInstalled(true);
    struct Case {
        const char* name;
        // A callable rather than a value, because the answer has to come after the request that
        // the loop sends.
        std::function<void()> answer;
        const char* message;  // nullptr: no alert
        size_t granted;
    };
    // Goes straight to the delegate instead of through WXApi, so that the case can choose the
    // error code and the reason text. The captures are copies, since the returned lambda runs
    // after this call has ended.
    auto refusal = [](int code, std::optional<std::string> reason) {
        return [code, reason] {
            platform::SendAuthResp resp;
            resp.errCode = code;
            resp.errStr = reason;
            AppDelegate::shared()->onResp(resp);
        };
    };
    // Without an error text the alert shows the bare prefix "reason : "; with "denied" it shows
    // "reason : denied".
    const Case cases[] = {
        {"cancelled through WeChat", [] { platform::WXApi::cancelAuth(); }, "reason : ", 0},
        {"refused through WeChat", [] { platform::WXApi::refuseAuth(); }, "reason : ", 0},
        {"refused with a reason", refusal(-4, "denied"), "reason : denied", 0},
        {"granted", [] { platform::WXApi::confirmAuth("code-9"); }, nullptr, 1},
        {"a share's answer",
         [] {
             // A failing code alone raises no alert: this is a share's answer, not a sign-in's.
             platform::SendMessageToWXResp share;
             share.errCode = -1;
             AppDelegate::shared()->onResp(share);
         },
         nullptr, 0},
        {"QQ's answer", [] { AppDelegate::shared()->onResp(platform::QQBaseResp{"-4"}); }, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wechat.clear();
        // Each case starts from a fresh request with the state "state-1", which the granted answer
        // must bring back beside its code.
        platform::WXApi::sendReq(platform::SendAuthReq{"snsapi_userinfo", "state-1"});
        c.answer();
        auto alerts = platform::AlertView::visibleAlertViews();
        EXPECT_EQ(wechat.size(), c.granted);
        if (c.granted) {
            EXPECT_EQ(wechat[0],
                      (std::map<std::string, std::string>{{"code", "code-9"}, {"state", "state-1"}}));
        }
        if (!c.message) {
            EXPECT_TRUE(alerts.empty());
            continue;
        }
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "登录失败");
        EXPECT_EQ(alerts[0]->message(), c.message);
        EXPECT_EQ(alerts[0]->buttonTitles(), (std::vector<std::string>{"取消", "确定"}));
        // Index 1 is "确定". Pressing it takes the alert away, so that alerts[0] in the next case is
        // that case's own.
        alerts[0]->pressButton(1);
        EXPECT_TRUE(platform::AlertView::visibleAlertViews().empty());
        EXPECT_TRUE(wechat.empty());
    }
    // The code travels in the notification but must stay out of the log.
    EXPECT_FALSE(logs.contains("code-9"));
}

TEST_F(AppURLTest, SignInURLRecordsAreReadButNeverLogged) {
    // %26 is decoded after the pairs are split, so the password becomes "pw&secret" instead of
    // ending at "pw".
    auto model = AppDelegate::landOrviPrasaURL(
        "landorviclient://?land_username=13900000009&land_password=pw%26secret&land_room_alias=demo-room");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->land_username, "13900000009");
    EXPECT_EQ(model->land_password, "pw&secret");
    EXPECT_EQ(model->land_room_alias, "demo-room");
    // "%Zs" is no valid escape, so the whole record is refused. The text holds "secret" on
    // purpose: the log check below would find it if the refusal printed its input.
    EXPECT_FALSE(AppDelegate::landOrviPrasaURL("landorviclient://?land_password=%Zsecret"));
    EXPECT_FALSE(AppDelegate::landOrviPrasaURL("orviclient://?land_username=1"));
    EXPECT_FALSE(AppDelegate::cfProgressStr(std::nullopt));
    EXPECT_TRUE(logs.contains("error"));
    EXPECT_FALSE(logs.contains("secret"));
}

// An app URL opened on the sign-in screen enters its class with the URL's identity: the room
// table's app-URL login (no user token, the URL's login id) and the controller of the role; no
// session is stored.
TEST_F(AppURLTest, AnAppURLOnTheSignInScreenEntersItsClassWithoutASession) {
    // The alias and the chapter id both match the room_id of the URL opened below.
    loopback::ApiService::Room room;
    room.alias = "4096";
    room.chapterId = 4096;
    room.title = "url room";
    room.encryption = 3;
    room.roleEncryption =
        platform::Json::array({{{"room_encryption_role_id", 2}, {"room_encryption_value", 3}}});
    api.addRoom(room);
    // The class name comes from the app's own mapping of entry roles, so the recording controller
    // is registered under the name the app will ask for when the URL says role=2.
    auto choice = BusinessLogic::roomControllerForEntryRole(BusinessLogic::kEntryStudent);
    ASSERT_TRUE(choice);
    RoomControllerRegistry::shared().registerClass(choice->className, [](const RoomControllerStart& start) {
        return std::make_shared<RecordingRoom>(start);
    });
    pastTheGuide();
    // Replaces the fixture's delegate before launch, so the app and the observer go on sharing one
    // object.
    counting = std::make_shared<CountingDelegate>();
    ASSERT_TRUE(platform::Application::shared().launch(counting));
    ASSERT_TRUE(signIn());

    EXPECT_TRUE(open("orviclient://?room_id=4096&role=2&nickname=guest&login_id=url-guest-1"));
    std::shared_ptr<RecordingRoom> presented;
    // The room table answers in real time, so the controller appears some while after open()
    // returns. The cast stays null until a RecordingRoom is presented.
    ASSERT_TRUE(loopback::runUntil([&] {
        presented = std::dynamic_pointer_cast<RecordingRoom>(signIn()->presentedViewController());
        return presented != nullptr;
    }));
    EXPECT_EQ(presented->start.role, choice->role);
    EXPECT_EQ(presented->start.roomModel.room_name, "url room");
    // This model carries the identity from the URL, while roomModel above carries what the service
    // said about the room.
    ASSERT_TRUE(presented->start.tempRoomModel);
    EXPECT_EQ(presented->start.tempRoomModel->login_id, "url-guest-1");
    auto logins = api.server().requestsTo("/orvi/api/course/chaptervalidate.do");
    // A single room login, sent with the URL's login id and no user token; the account login is
    // not called, and no session exists afterwards.
    ASSERT_EQ(logins.size(), 1u);
    auto body = *logins[0].json();
    EXPECT_EQ(body.value("encryption", 0), 3);
    EXPECT_EQ(body.value("login_id", ""), "url-guest-1");
    EXPECT_FALSE(body.contains("user_token"));
    EXPECT_TRUE(api.server().requestsTo("/orvi/api/user/login.do").empty());
    EXPECT_FALSE(RootClass::rootEntity());
}

}  // namespace
}  // namespace orvi::test
