/*
 * Plays WeChat's side of sign-in and sharing within the process, with all state in one static
 * object that has no lock. sendReq() records a request and keeps a sign-in as pending. The
 * confirm, cancel and refuse calls turn that pending request into a return URL for the
 * application, and handleOpenURL() parses such a URL back into a response for the delegate.
 */
#include "platform/device/WeChat.h"

#include "platform/core/Log.h"
#include "platform/device/OpenUrl.h"
#include "platform/net/Settings.h"
#include "platform/ui/Application.h"

#include <charconv>

namespace platform {

namespace {

constexpr const char* kWeChatTag = "wechat";

struct WeChatState {
    std::string registeredId;
    bool installed = false;
    std::vector<WXRequest> sent;
    // Also present in sent, which keeps its copy after the answer clears this one.
    std::optional<SendAuthReq> pending;
};

WeChatState& weChat() {
    static WeChatState s;
    return s;
}

// The whole text must be a number in int range: "-2" gives -2, while "", "-2x" and an overflowing
// value give the fallback.
int integerOr(const std::string& text, int fallback) {
    int value = fallback;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : fallback;
}

bool answerPending(int errCode, const std::string& code) {
    auto& s = weChat();
    if (!s.pending) {
        logWarn(kWeChatTag, "WeChat: no sign-in request to answer");
        return false;
    }
    // Checked before pending is cleared, so the request can still be answered once an id is set.
    if (WXApi::appId().empty()) {
        logWarn(kWeChatTag, "WeChat: no app id, the answer cannot reach the application");
        return false;
    }
    std::string url = WXApi::authReturnUrl(errCode, code, s.pending->state);
    // Cleared after the URL has taken its state but before the application runs, so a new sign-in
    // sent during the callback stays pending.
    s.pending.reset();
    logInfo(kWeChatTag, "WeChat: answering the sign-in request (errCode {})", errCode);
    Application::shared().handleOpenURL(url);
    return true;
}

}  // namespace

bool WXApi::registerApp(const std::string& appId) {
    if (appId.empty()) {
        logWarn(kWeChatTag, "WeChat: registration without an app id refused");
        return false;
    }
    weChat().registeredId = appId;
    return true;
}

std::string WXApi::appId() {
    if (!weChat().registeredId.empty()) return weChat().registeredId;
    return Settings::shared().string("social", "wechatAppId");
}

bool WXApi::isWXAppInstalled() {
    return weChat().installed;
}

void WXApi::setWXAppInstalled(bool installed) {
    weChat().installed = installed;
}

bool WXApi::sendReq(const WXRequest& request) {
    auto& s = weChat();
    if (!s.installed) {
        logInfo(kWeChatTag, "WeChat: not installed, request not sent");
        return false;
    }
    s.sent.push_back(request);
    if (auto* auth = std::get_if<SendAuthReq>(&request)) {
        s.pending = *auth;
        logInfo(kWeChatTag, "WeChat: sign-in request sent (scope {})", auth->scope);
    } else {
        logInfo(kWeChatTag, "WeChat: message sent to scene {}", std::get<SendMessageToWXReq>(request).scene);
    }
    return true;
}

bool WXApi::handleOpenURL(const std::string& url, WXApiDelegate* delegate) {
    const std::string id = appId();
    // An empty id is rejected first, so an unset id claims no URL whatever its scheme.
    if (id.empty() || openurl::scheme(url) != id) return false;
    auto pairs = openurl::query(url);
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = pairs.find(key);
        return it == pairs.end() ? std::nullopt : std::optional(it->second);
    };
    if (openurl::host(url) == "oauth") {
        SendAuthResp resp;
        resp.code = text("code");
        resp.state = text("state");
        resp.errStr = text("errStr");
        // A code decides success and any errCode beside it is ignored. Without one, "-4" gives -4,
        // and a missing or unreadable errCode counts as cancelled, -2.
        resp.errCode = resp.code ? WXSuccess : integerOr(text("errCode").value_or(""), WXErrCodeUserCancel);
        logInfo(kWeChatTag, "WeChat: sign-in answer (errCode {})", resp.errCode);
        if (delegate) delegate->onResp(resp);
        return true;
    }
    SendMessageToWXResp resp;
    // A missing ret reads as "0", success, but an unreadable one such as "abc" becomes -1.
    resp.errCode = integerOr(text("ret").value_or("0"), WXErrCodeCommon);
    resp.errStr = text("errStr");
    logInfo(kWeChatTag, "WeChat: message answer (errCode {})", resp.errCode);
    if (delegate) delegate->onResp(resp);
    return true;
}

// Refers to the live list, so a later sendReq() or reset() changes what the caller sees; the two
// filtered lists below are copies.
const std::vector<WXRequest>& WXApi::sentRequests() {
    return weChat().sent;
}

std::vector<SendAuthReq> WXApi::sentAuthRequests() {
    std::vector<SendAuthReq> out;
    for (auto& r : weChat().sent)
        if (auto* a = std::get_if<SendAuthReq>(&r)) out.push_back(*a);
    return out;
}

std::vector<SendMessageToWXReq> WXApi::sentMessages() {
    std::vector<SendMessageToWXReq> out;
    for (auto& r : weChat().sent)
        if (auto* m = std::get_if<SendMessageToWXReq>(&r)) out.push_back(*m);
    return out;
}

std::optional<SendAuthReq> WXApi::pendingAuthRequest() {
    return weChat().pending;
}

bool WXApi::confirmAuth(const std::string& code) {
    return answerPending(WXSuccess, code);
}

bool WXApi::cancelAuth() {
    return answerPending(WXErrCodeUserCancel, {});
}

bool WXApi::refuseAuth() {
    return answerPending(WXErrCodeAuthDeny, {});
}

std::string WXApi::authReturnUrl(int errCode, const std::string& code, const std::string& stateText) {
    std::string url = appId() + "://oauth?";
    if (errCode == WXSuccess)
        return url + "code=" + openurl::encode(code) + "&state=" + openurl::encode(stateText);
    return url + "state=" + openurl::encode(stateText) + "&errCode=" + std::to_string(errCode);
}

// Drops the pending sign-in too, so confirmAuth() returns false until another is sent.
void WXApi::reset() {
    weChat() = WeChatState{};
}

}  // namespace platform
