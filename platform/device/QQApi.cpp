/*
 * Imitates QQ inside the process: logins, shares and returning URLs act on one shared record
 * instead of reaching another application. Sharing checks the content and the installed flag, then
 * stores the request. A returning URL is first matched against the scheme built from the app id in
 * settings, and is then either recorded for the login side or turned into a response for the share
 * delegate. Nothing here locks the shared record.
 */
#include "platform/device/QQApi.h"

#include "platform/core/Log.h"
#include "platform/device/OpenUrl.h"
#include "platform/net/Settings.h"

namespace platform {

namespace {

constexpr const char* kQQTag = "qq";

struct QQState {
    bool installed = false;
    std::vector<SendMessageToQQReq> sent;
    std::vector<std::string> handled;
    int userInfoRequests = 0;
};

QQState& qq() {
    static QQState s;
    return s;
}

// The empty check matters when no app id is set: a URL whose scheme also reads as empty would
// otherwise compare equal and be accepted.
bool isQQUrl(const std::string& url) {
    const std::string scheme = QQApiInterface::callbackScheme();
    return !scheme.empty() && openurl::scheme(url) == scheme;
}

}  // namespace

std::shared_ptr<QQApiImageObject> QQApiImageObject::objectWithData(std::string data,
                                                                   std::string previewImageData,
                                                                   std::string title,
                                                                   std::string description) {
    auto o = std::make_shared<QQApiImageObject>();
    o->data = std::move(data);
    o->previewImageData = std::move(previewImageData);
    o->title = std::move(title);
    o->description = std::move(description);
    return o;
}

// The delegate is kept as a raw pointer, so it must outlive any login completed on this object.
// URL matching uses the id in settings, not the one passed here.
std::shared_ptr<TencentOAuth> TencentOAuth::initWithAppId(std::string appId,
                                                          TencentSessionDelegate* delegate) {
    return std::make_shared<TencentOAuth>(std::move(appId), delegate);
}

std::string TencentOAuth::settingsAppId() {
    return Settings::shared().string("social", "qqAppId");
}

bool TencentOAuth::HandleOpenURL(const std::string& url) {
    if (!isQQUrl(url)) return false;
    qq().handled.push_back(url);
    return true;
}

// The request is counted even without a token, and the delegate is not called.
bool TencentOAuth::getUserInfo() {
    ++qq().userInfoRequests;
    return accessToken_.has_value();
}

std::vector<std::string> TencentOAuth::handledUrls() {
    return qq().handled;
}

int TencentOAuth::userInfoRequests() {
    return qq().userInfoRequests;
}

// The token is stored before the delegate is told, so getUserInfo called from tencentDidLogin
// already returns true.
void TencentOAuth::completeLogin(std::string accessToken) {
    accessToken_ = std::move(accessToken);
    if (delegate_) delegate_->tencentDidLogin();
}

std::string QQApiInterface::callbackScheme() {
    const std::string id = Settings::shared().string("social", "qqAppId");
    return id.empty() ? std::string() : "tencent" + id;
}

QQApiSendResultCode QQApiInterface::sendReq(const SendMessageToQQReq& request) {
    // Content is checked first, so an empty request gets this code even when QQ is not installed.
    if (!request.message) return EQQAPIMESSAGECONTENTNULL;
    if (!qq().installed) {
        logInfo(kQQTag, "QQ: not installed, message not sent");
        return EQQAPIQQNOTINSTALLED;
    }
    // The copy shares the message object, so later changes to it show in sentMessages.
    qq().sent.push_back(request);
    logInfo(kQQTag, "QQ: image message sent ({} bytes)", request.message->data.size());
    return EQQAPISENDSUCESS;
}

bool QQApiInterface::handleOpenURL(const std::string& url, QQApiInterfaceDelegate* delegate) {
    if (!isQQUrl(url)) return false;
    QQBaseResp resp;
    auto pairs = openurl::query(url);
    if (auto it = pairs.find("error"); it != pairs.end()) resp.result = it->second;
    logInfo(kQQTag, "QQ: answer (error {})", resp.result);
    if (delegate) delegate->onResp(resp);
    return true;
}

void QQApiInterface::setQQInstalled(bool installed) {
    qq().installed = installed;
}

bool QQApiInterface::isQQInstalled() {
    return qq().installed;
}

std::vector<SendMessageToQQReq> QQApiInterface::sentMessages() {
    return qq().sent;
}

void QQApiInterface::reset() {
    qq() = QQState{};
}

}  // namespace platform
