// The WeChat, QQ and crash-reporter stand-ins: requests recorded only when the app is there, the
// sign-in answered through the application's URL handling into SendAuthResp, ids from settings
// (an empty id matches nothing), QQ's two URL handlers, and the reporter's start and error lines.
// No answer ever logs the code.
#include "platform/core/Log.h"
#include "platform/device/CrashReporter.h"
#include "platform/device/QQApi.h"
#include "platform/device/WeChat.h"
#include "platform/net/Settings.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// An application delegate that hands WeChat's URLs to the SDK, as the app shell's does.
class WeChatApp : public ApplicationDelegate, public WXApiDelegate {
public:
    // Passing `this` as the delegate is what brings the parsed answer back to onResp. The result
    // tells the application whether the SDK took the URL as its own.
    bool openURL(Application&, const std::string& url, const UserInfo&) override {
        return WXApi::handleOpenURL(url, this);
    }
    // Every response is counted, but only one whose dynamic type is SendAuthResp is copied. A
    // share result therefore raises `responses` and leaves `auths` alone. The copy lets a test
    // read the answer after the callback has returned.
    void onResp(const BaseResp& resp) override {
        if (auto* auth = dynamic_cast<const SendAuthResp*>(&resp)) auths.push_back(*auth);
        ++responses;
    }
    std::vector<SendAuthResp> auths;
    int responses = 0;
};

struct SocialSdkTest : ::testing::Test {
    std::shared_ptr<WeChatApp> app = std::make_shared<WeChatApp>();
    void SetUp() override {
        Settings::shared().set("social", "wechatAppId", "wxloop01");
        Settings::shared().set("social", "qqAppId", "1100");
        // A sign-in answer travels as a URL through the application, so without this delegate it
        // would not arrive in `app`.
        Application::shared().setDelegate(app);
    }
    // Resets installed flags, recorded requests and setting overrides. The first checks of several
    // tests count on nothing being installed or recorded.
    void TearDown() override {
        WXApi::reset();
        QQApiInterface::reset();
        CrashReporter::reset();
        Application::shared().reset();
        Settings::shared().clearOverrides();
    }
};

TEST_F(SocialSdkTest, WeChatMissingSendsNothingAndInstalledRecordsEveryRequest) {
    EXPECT_FALSE(WXApi::isWXAppInstalled());
    EXPECT_FALSE(WXApi::sendReq(SendAuthReq{"snsapi_userinfo", "s1"}));
    EXPECT_TRUE(WXApi::sentRequests().empty());
    // The refused sendReq must not leave a request behind that could be confirmed later.
    EXPECT_FALSE(WXApi::confirmAuth("c"));  // nothing pending

    WXApi::setWXAppInstalled(true);
    ASSERT_TRUE(WXApi::sendReq(SendAuthReq{"snsapi_userinfo", "s1"}));
    // The three messages cover the different shapes: an image and a web page use the mediaObject
    // variant, while the text message sets bText and leaves mediaObject as it is.
    SendMessageToWXReq image;
    image.scene = WXSceneTimeline;
    image.message.mediaObject = WXImageObject{"\x89PNG"};
    image.message.setThumbImage(Image::filled(Color::white(), {4, 4}));
    SendMessageToWXReq link;
    link.message.title = "课";
    link.message.description = "介绍";
    link.message.mediaObject = WXWebpageObject{"https://m.orvi.example/c/1"};
    SendMessageToWXReq text;
    text.bText = true;
    text.text = "hello";
    EXPECT_TRUE(WXApi::sendReq(image));
    EXPECT_TRUE(WXApi::sendReq(link));
    EXPECT_TRUE(WXApi::sendReq(text));

    ASSERT_EQ(WXApi::sentAuthRequests().size(), 1u);
    EXPECT_EQ(WXApi::sentAuthRequests()[0].scope, "snsapi_userinfo");
    // Messages are listed apart from the sign-in request and in sending order, so the indexes 0, 1
    // and 2 below are image, link and text.
    auto messages = WXApi::sentMessages();
    ASSERT_EQ(messages.size(), 3u);
    // The literal pins the numeric value of WXSceneTimeline, which was set by name above.
    EXPECT_EQ(messages[0].scene, 1);
    EXPECT_FALSE(messages[0].bText);
    // std::get throws when the variant holds another alternative, so this checks the kind of media
    // as well as its bytes.
    EXPECT_EQ(std::get<WXImageObject>(messages[0].message.mediaObject).imageData, "\x89PNG");
    EXPECT_EQ(messages[0].message.thumbImage->size(), (Size{4, 4}));
    EXPECT_EQ(std::get<WXWebpageObject>(messages[1].message.mediaObject).webpageUrl,
              "https://m.orvi.example/c/1");
    EXPECT_EQ(messages[1].message.title, "课");
    EXPECT_EQ(messages[1].message.description, "介绍");
    EXPECT_TRUE(messages[2].bText);
    EXPECT_EQ(messages[2].text, "hello");
}

TEST_F(SocialSdkTest, AnswersToTheSignInReachTheDelegateThroughTheApplication) {
    WXApi::setWXAppInstalled(true);
    ScopedLogCapture logs;
    // One row for each way the user can answer. `answer` is a plain function pointer, so the
    // confirm lambda may capture nothing. Its code holds '&' and '=' on purpose: the answer comes
    // back inside a URL, and an unescaped "c0de&x=1" would be cut to "c0de" at the '&'.
    struct Case {
        const char* name;
        bool (*answer)();
        int errCode;
        std::optional<std::string> code;
    } cases[] = {
        {"confirm", [] { return WXApi::confirmAuth("c0de&x=1"); }, 0, "c0de&x=1"},
        {"cancel", &WXApi::cancelAuth, WXErrCodeUserCancel, std::nullopt},
        {"refuse", &WXApi::refuseAuth, WXErrCodeAuthDeny, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A state of its own for each case, such as "state-cancel", shows that the answer belongs
        // to this request and is not left over from the case before.
        std::string state = std::string("state-") + c.name;
        ASSERT_TRUE(WXApi::sendReq(SendAuthReq{"snsapi_userinfo", state}));
        // The answer must follow a successful sendReq. The delegate's list is read right
        // afterwards without running a loop, so the whole way through the application has to
        // finish inside this call.
        ASSERT_TRUE(c.answer());
        EXPECT_FALSE(WXApi::pendingAuthRequest());  // answered once
        EXPECT_FALSE(c.answer());
        ASSERT_FALSE(app->auths.empty());
        const auto& resp = app->auths.back();
        EXPECT_EQ(resp.errCode, c.errCode);
        EXPECT_EQ(resp.code, c.code);
        EXPECT_EQ(resp.state, state);
        EXPECT_FALSE(resp.errStr);
    }
    EXPECT_EQ(app->auths.size(), 3u);
    // Looks for the part before the '&', so the code is found in a log line whether it was written
    // plain or URL-escaped.
    EXPECT_FALSE(logs.contains("c0de"));  // D1: the code is never logged
}

TEST_F(SocialSdkTest, OnlyTheAppIdsSchemeIsWeChatsAndAnEmptyIdMatchesNothing) {
    // Calls the SDK directly, past the application, so the result shows what the SDK itself makes
    // of each scheme.
    EXPECT_TRUE(WXApi::handleOpenURL("wxloop01://oauth?code=A&state=B", app.get()));
    EXPECT_TRUE(WXApi::handleOpenURL("wxloop01://platformId=wechat?ret=-2", app.get()));
    EXPECT_FALSE(WXApi::handleOpenURL("wxother://oauth?code=A", app.get()));
    EXPECT_FALSE(WXApi::handleOpenURL("orviclient://?room_id=1", app.get()));
    // Both accepted URLs reached the delegate, and the two refused ones did not call it at all.
    EXPECT_EQ(app->responses, 2);
    ASSERT_EQ(app->auths.size(), 1u);  // the share result is no sign-in answer

    WXApi::registerApp("wxreg");  // the registered id wins over the settings'
    EXPECT_FALSE(WXApi::handleOpenURL("wxloop01://oauth?code=A", app.get()));
    EXPECT_TRUE(WXApi::handleOpenURL("wxreg://oauth?code=A", app.get()));

    // Drops the registered "wxreg". While it is set it wins over the settings, and the empty id
    // below would not be the one in use.
    WXApi::reset();
    Settings::shared().set("social", "wechatAppId", "");
    // A plain prefix comparison would let an empty id match this URL, since its scheme is empty
    // too.
    EXPECT_FALSE(WXApi::handleOpenURL("://oauth?code=A", app.get()));
    WXApi::setWXAppInstalled(true);
    WXApi::sendReq(SendAuthReq{"snsapi_userinfo", "s"});
    EXPECT_FALSE(WXApi::confirmAuth("c"));  // no id: the answer cannot come back
}

TEST_F(SocialSdkTest, QQTakesItsOwnSchemeAndRecordsImageSends) {
    struct Delegate : QQApiInterfaceDelegate {
        std::vector<std::string> results;
        void onResp(const QQBaseResp& r) override { results.push_back(r.result); }
    } delegate;
    // The scheme is "tencent" followed by the id from the settings, here 1100.
    EXPECT_EQ(QQApiInterface::callbackScheme(), "tencent1100");
    EXPECT_TRUE(QQApiInterface::handleOpenURL("tencent1100://response_from_qq?error=-4", &delegate));
    EXPECT_TRUE(QQApiInterface::handleOpenURL("tencent1100://qzapp/mqzone/0", &delegate));
    // Differs from the accepted scheme only in its last digit, so the whole id has to match. The
    // refused URL also adds nothing to the results.
    EXPECT_FALSE(QQApiInterface::handleOpenURL("tencent1101://response_from_qq", &delegate));
    // The first result is the value of the `error` parameter, and the second is the last part of
    // the path.
    EXPECT_EQ(delegate.results, (std::vector<std::string>{"-4", "0"}));
    EXPECT_TRUE(TencentOAuth::HandleOpenURL("tencent1100://qzapp/mqzone/0"));
    EXPECT_FALSE(TencentOAuth::HandleOpenURL("wxloop01://oauth"));
    // Only the accepted URL is recorded; the refused one leaves the list as it was.
    EXPECT_EQ(TencentOAuth::handledUrls().size(), 1u);

    auto image = QQApiImageObject::objectWithData("jpeg", "jpeg", "", "");
    // The same request is sent again once QQ is installed, so the missing app is the only reason
    // for this answer.
    EXPECT_EQ(QQApiInterface::sendReq(SendMessageToQQReq::reqWithContent(image)), EQQAPIQQNOTINSTALLED);
    QQApiInterface::setQQInstalled(true);
    EXPECT_EQ(QQApiInterface::sendReq(SendMessageToQQReq::reqWithContent(nullptr)), EQQAPIMESSAGECONTENTNULL);
    EXPECT_EQ(QQApiInterface::sendReq(SendMessageToQQReq::reqWithContent(image)), EQQAPISENDSUCESS);
    // Neither the send without the app nor the one with null content was recorded.
    ASSERT_EQ(QQApiInterface::sentMessages().size(), 1u);
    EXPECT_EQ(QQApiInterface::sentMessages()[0].message->previewImageData, "jpeg");

    // Counts login callbacks. It is declared before the handle that is given its address, so it is
    // alive while that handle is used.
    struct Session : TencentSessionDelegate {
        int logins = 0;
        void tencentDidLogin() override { ++logins; }
    } session;
    auto oauth = TencentOAuth::initWithAppId("1100", &session);
    EXPECT_FALSE(oauth->getUserInfo());  // no token yet
    oauth->completeLogin("qq-token");
    EXPECT_EQ(session.logins, 1);
    EXPECT_TRUE(oauth->getUserInfo());
    // The count is two because the call refused for want of a token is counted along with the one
    // that succeeded.
    EXPECT_EQ(TencentOAuth::userInfoRequests(), 2);

    // With an empty id the scheme would shrink to the bare "tencent", which both handlers have to
    // refuse.
    Settings::shared().set("social", "qqAppId", "");
    EXPECT_FALSE(QQApiInterface::handleOpenURL("tencent://response_from_qq", &delegate));
    EXPECT_FALSE(TencentOAuth::HandleOpenURL("tencent://x"));
}

TEST_F(SocialSdkTest, CrashReporterRecordsItsStartAndRedactedErrorLines) {
    Settings::shared().set("app", "crashReporterAppId", "crash-app-7");
    logError("before", "not recorded: the reporter is not started");
    EXPECT_FALSE(CrashReporter::isStarted());
    CrashReporter::startWithAppId(CrashReporter::settingsAppId());
    EXPECT_TRUE(CrashReporter::isStarted());
    EXPECT_EQ(CrashReporter::appId(), "crash-app-7");
    EXPECT_EQ(CrashReporter::startCount(), 1);
    logWarn("room", "a warning is not kept");
    // The doubled braces are format-string escapes and come out as single ones. The recorded line
    // is the tag, a colon and the message, with the token's value replaced: "tok-9" becomes "***"
    // while the key stays readable.
    logError("room", "login failed {{\"user_token\":\"tok-9\"}}");
    auto lines = CrashReporter::recordedLogLines();
    // The error from before the start, the start itself and the warning are all missing from this
    // list.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "room: login failed {\"user_token\":\"***\"}");

    // Puts a password into the attachment, to show that text supplied by a delegate is redacted as
    // well as log lines.
    struct Attach : CrashReporterDelegate {
        std::optional<std::string> attachmentForException(const std::string& e) override {
            return "Exception:" + e + " password=hunter2";
        }
    };
    // Without a delegate there is no attachment, not an empty one.
    EXPECT_FALSE(CrashReporter::attachmentFor("boom"));
    // Held in a local until the test ends, so the delegate is alive when the attachment is asked
    // for.
    auto delegate = std::make_shared<Attach>();
    CrashReporter::setDelegate(delegate);
    EXPECT_EQ(CrashReporter::attachmentFor("boom"), "Exception:boom password=***");
}

}  // namespace

namespace {

TEST_F(SocialSdkTest, AVideoMessageAndTheQQAppIdOfTheSettingsAreKept) {
    WXApi::setWXAppInstalled(true);
    SendMessageToWXReq video;
    video.scene = WXSceneTimeline;
    video.message.title = "Recording";
    video.message.mediaObject = WXVideoObject{"https://v.orvi.example/r/9", "https://v.orvi.example/r/9?low"};
    ASSERT_TRUE(WXApi::sendReq(video));
    const auto sent = WXApi::sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    // The two addresses given to the video object differ, so taking the second for the first would
    // show here.
    EXPECT_EQ(std::get<WXVideoObject>(sent[0].message.mediaObject).videoUrl, "https://v.orvi.example/r/9");
    EXPECT_EQ(TencentOAuth::settingsAppId(), "1100");
}

TEST_F(SocialSdkTest, TheCrashReporterKeepsItsOwnLinesWithTheirLevels) {
    CrashReporter::reset();
    // Logged while the reporter is stopped, so it must be missing from the entries compared below.
    CrashReporter::log(LogLevel::Error, "before the start");
    CrashReporter::startWithAppId("crash-1");
    CrashReporter::log(LogLevel::Error, "self.shareModel == nil");
    CrashReporter::log(LogLevel::Warn, "slow poster");
    CrashReporter::log(LogLevel::Debug, "not kept");
    std::vector<std::pair<LogLevel, std::string>> own;
    // The entries may also hold the reporter's note about its own start, so lines containing
    // "started" are left out. What remains must be the error and the warning, in that order and
    // with their levels; the debug line is dropped.
    for (const auto& e : CrashReporter::recordedEntries())
        if (e.line.starts_with("crash: ") && e.line.find("started") == std::string::npos)
            own.emplace_back(e.level, e.line);
    EXPECT_EQ(own, (std::vector<std::pair<LogLevel, std::string>>{
                       {LogLevel::Error, "crash: self.shareModel == nil"},
                       {LogLevel::Warn, "crash: slow poster"}}));
    // recordedEntries keeps warnings too, while this list is narrowed to errors. The same two
    // lines are therefore counted once and not at all.
    const auto errors = CrashReporter::recordedLogLines();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "crash: self.shareModel == nil"), 1);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "crash: slow poster"), 0) << "error lines only";
    CrashReporter::reset();
}

}  // namespace
