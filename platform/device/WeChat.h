// The WeChat SDK stand-in: registration, "is WeChat installed", requests handed to WeChat
// (sign-in authorisations and share messages, recorded for tests) and WeChat's return through the
// application's URL handling, turned into a response for the delegate.
//
//   platform::WXApi::registerApp(appId);                        // or the id of settings "social"
//   if (platform::WXApi::isWXAppInstalled())
//       platform::WXApi::sendReq(platform::SendAuthReq{"snsapi_userinfo", state});
//   // … WeChat reopens the application with "<app id>://oauth?code=…&state=…", and the
//   // application delegate's URL callback hands it on:
//   platform::WXApi::handleOpenURL(url, this);                  // → this->onResp(SendAuthResp)
//
// The app id is the registered one, else settings "social"."wechatAppId"; an empty id matches no
// URL. WeChat's return URLs, as this stand-in writes and reads them:
//   "<id>://oauth?code=C&state=S"                     authorised: errCode 0, code C, state S
//   "<id>://oauth?state=S&errCode=N[&errStr=T]"       cancelled (-2) or refused (-4); no code
//   "<id>://platformId=wechat?ret=N" (or any other host) a share's result: SendMessageToWXResp
// Tests (and the walk host) answer the pending sign-in as the WeChat application would, through
// platform::Application::handleOpenURL: confirmAuth(code), cancelAuth(), refuseAuth().
// The code and the app secret are never logged (D1, D10). Main thread only.
#pragma once

#include "platform/ui/Image.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// WeChat's error codes of a response.
enum WXErrCode : int {
    WXSuccess = 0,
    WXErrCodeCommon = -1,
    WXErrCodeUserCancel = -2,
    WXErrCodeSentFail = -3,
    WXErrCodeAuthDeny = -4,
    WXErrCodeUnsupport = -5,
};

// Where a message goes.
enum WXScene : int { WXSceneSession = 0, WXSceneTimeline = 1 };

// A sign-in authorisation: the scope asked for and the caller's state, handed back on return.
struct SendAuthReq {
    std::string scope;
    std::string state;
};

struct WXImageObject {
    std::string imageData;  // encoded image bytes (empty when none was set)
};

struct WXWebpageObject {
    std::string webpageUrl;
};

// A video by address (a recording's share): the page that plays it, and its low-bandwidth one.
struct WXVideoObject {
    std::string videoUrl;
    std::string videoLowBandUrl;
};

struct WXMediaMessage {
    std::string title;
    std::string description;
    std::shared_ptr<Image> thumbImage;  // as set by setThumbImage
    std::variant<std::monostate, WXImageObject, WXWebpageObject, WXVideoObject> mediaObject;
    void setThumbImage(std::shared_ptr<Image> image) { thumbImage = std::move(image); }
};

// A message to a chat (scene 0) or the Moments (scene 1): a text (bText) or a media message.
struct SendMessageToWXReq {
    bool bText = false;
    std::string text;
    int scene = WXSceneSession;
    WXMediaMessage message;
};

using WXRequest = std::variant<SendAuthReq, SendMessageToWXReq>;

// What WeChat answers. errStr is absent unless WeChat gives one.
struct BaseResp {
    virtual ~BaseResp() = default;
    int errCode = WXSuccess;
    std::optional<std::string> errStr;
};

struct SendAuthResp : BaseResp {
    std::optional<std::string> code;
    std::optional<std::string> state;
};

struct SendMessageToWXResp : BaseResp {};

class WXApiDelegate {
public:
    virtual ~WXApiDelegate() = default;
    virtual void onResp(const BaseResp& resp) { (void)resp; }
};

class WXApi {
public:
    // Keeps the app id (overriding the settings' one); false for an empty id.
    static bool registerApp(const std::string& appId);
    // The id URLs are matched against: the registered one, else settings "social"."wechatAppId".
    static std::string appId();

    // Whether WeChat can be used on this device; set by tests (false until set).
    static bool isWXAppInstalled();
    static void setWXAppInstalled(bool installed);

    // Hands a request to WeChat: recorded and true; false (nothing recorded) when WeChat is not
    // installed. An authorisation becomes the pending one (a later one replaces it).
    static bool sendReq(const WXRequest& request);

    // WeChat's return: when the URL's scheme is the app id, the response it carries goes to the
    // delegate (when given) and the answer is true; any other URL is left alone (false).
    static bool handleOpenURL(const std::string& url, WXApiDelegate* delegate);

    // ---- Tests ------------------------------------------------------------------------------
    static const std::vector<WXRequest>& sentRequests();
    static std::vector<SendAuthReq> sentAuthRequests();
    static std::vector<SendMessageToWXReq> sentMessages();
    static std::optional<SendAuthReq> pendingAuthRequest();
    // Answers the pending authorisation as WeChat would: builds its return URL and hands it to
    // platform::Application::handleOpenURL. False (and nothing happens) without a pending
    // authorisation or an app id. The pending request is answered once.
    static bool confirmAuth(const std::string& code);
    static bool cancelAuth();
    static bool refuseAuth();
    // The URL WeChat would open for an answer (no code for a non-zero errCode).
    static std::string authReturnUrl(int errCode, const std::string& code, const std::string& state);
    // Forgets the registration, the records and the installed flag.
    static void reset();
};

}  // namespace platform
