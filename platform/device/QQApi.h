// The QQ SDK stand-in: the authorisation object (`TencentOAuth`), QQ's return through the
// application's URL handling, and image messages handed to QQ (recorded for tests).
//
//   auto oauth = platform::TencentOAuth::initWithAppId(appId, this);   // this: TencentSessionDelegate
//   auto object = platform::QQApiImageObject::objectWithData(jpeg, jpeg, "", "");
//   platform::QQApiInterface::sendReq(platform::SendMessageToQQReq::reqWithContent(object));
//   // QQ reopens the application with "tencent<app id>://…"; the application delegate hands it on:
//   platform::QQApiInterface::handleOpenURL(url, this);   // → this->onResp(QQBaseResp)
//   platform::TencentOAuth::HandleOpenURL(url);
//
// The app id is settings "social"."qqAppId"; QQ's URLs have the scheme "tencent" followed by it, and
// an empty id matches no URL. A share's result comes as "tencent<id>://response_from_qq?error=N"
// (0 when absent). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What QQApiInterface::sendReq answers.
enum QQApiSendResultCode : int {
    EQQAPISENDSUCESS = 0,
    EQQAPIQQNOTINSTALLED = 1,
    EQQAPIMESSAGECONTENTNULL = 5,
};

struct QQApiImageObject {
    std::string data;
    std::string previewImageData;
    std::string title;
    std::string description;
    static std::shared_ptr<QQApiImageObject> objectWithData(std::string data, std::string previewImageData,
                                                            std::string title, std::string description);
};

struct SendMessageToQQReq {
    std::shared_ptr<QQApiImageObject> message;
    static SendMessageToQQReq reqWithContent(std::shared_ptr<QQApiImageObject> content) {
        return SendMessageToQQReq{std::move(content)};
    }
};

// QQ's answer to a share: its "error" code ("0" success) as text, as QQ sends it.
struct QQBaseResp {
    std::string result = "0";
};

class QQApiInterfaceDelegate {
public:
    virtual ~QQApiInterfaceDelegate() = default;
    virtual void onResp(const QQBaseResp& resp) { (void)resp; }
};

class TencentSessionDelegate {
public:
    virtual ~TencentSessionDelegate() = default;
    virtual void tencentDidLogin() {}
    virtual void tencentDidNotLogin(bool cancelled) { (void)cancelled; }
};

class TencentOAuth {
public:
    // An authorisation object for the app id; its delegate is held weakly (the owner keeps it).
    static std::shared_ptr<TencentOAuth> initWithAppId(std::string appId, TencentSessionDelegate* delegate);
    // QQ's return for the authorisation: true when the URL is QQ's for this app (recorded).
    static bool HandleOpenURL(const std::string& url);
    // The app id registered with QQ: settings "social"."qqAppId".
    static std::string settingsAppId();

    const std::string& appId() const { return appId_; }
    // Present once a QQ login has given one; this stand-in never logs in by itself.
    const std::optional<std::string>& accessToken() const { return accessToken_; }
    // Asks QQ for the user information: recorded (userInfoRequests); true with an access token.
    bool getUserInfo();

    // Tests: the URLs HandleOpenURL took, and how often the user information was asked for.
    static std::vector<std::string> handledUrls();
    static int userInfoRequests();
    // Tests: a login QQ completed: sets the token and calls tencentDidLogin.
    void completeLogin(std::string accessToken);

    TencentOAuth(std::string appId, TencentSessionDelegate* delegate)
        : appId_(std::move(appId)), delegate_(delegate) {}

private:
    std::string appId_;
    TencentSessionDelegate* delegate_;
    std::optional<std::string> accessToken_;
};

class QQApiInterface {
public:
    // The scheme of QQ's URLs for this application: "tencent" followed by the app id; empty
    // without an id.
    static std::string callbackScheme();
    // Hands an image message to QQ: recorded and EQQAPISENDSUCESS; EQQAPIQQNOTINSTALLED when QQ is
    // not installed; EQQAPIMESSAGECONTENTNULL without content (neither recorded).
    static QQApiSendResultCode sendReq(const SendMessageToQQReq& request);
    // QQ's return: true when the URL's scheme is QQ's for this app; the response goes to the
    // delegate when given.
    static bool handleOpenURL(const std::string& url, QQApiInterfaceDelegate* delegate);

    // Whether QQ is installed (tests; false until set, like WeChat's).
    static void setQQInstalled(bool installed);
    static bool isQQInstalled();
    // Tests: the messages sent, and reset (records, installed flag).
    static std::vector<SendMessageToQQReq> sentMessages();
    static void reset();
};

}  // namespace platform
