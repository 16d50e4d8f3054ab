// The WeChat road of the sign-in screen: WeChat's authorisation, the two OAuth requests and the
// service sign-in with the union id.
//
// Safe forms of the road: the app secret comes from settings and is never logged; every
// authorisation carries a random state, and only a return with the pending state is followed
// (D10); the values put into both OAuth URLs are percent-encoded (D5); only errorcode 0 signs in,
// and 200002 leads to the binding (D12). A WeChat error object at the token step ends the road
// with the message the missing union id would give, without a second request; an empty union id
// counts as a missing one.
#include "app/common/AccountFormSupport.h"
#include "app/shell/Login4ViewController.h"
#include "app/shell/OVBindingPhoneNumberController.h"
#include "foundation/catalog/CatalogSupport.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/tools/RandomUuid.h"
#include "platform/core/Log.h"
#include "platform/device/WeChat.h"
#include "platform/net/Settings.h"
#include "platform/storage/Bundle.h"

#include <fmt/format.h>
#include <map>

namespace {

constexpr const char* kWeChatTag = "WeChatSignIn";
constexpr int64_t kUnknownUnionId = 200002;
// The request layer's code for a reply that cannot be read ("连接错误").
constexpr int kWxUnreadableReply = -1016;

// WeChat's OAuth host with the path: "https://host/" + "sns/…".
std::string wxOAuthUrl(std::string_view pathAndQuery) {
    std::string host = platform::Settings::shared().string("social", "wechatOAuthHost");
    while (!host.empty() && host.back() == '/') host.pop_back();
    return fmt::format("{}/{}", host, pathAndQuery);
}

std::string wxEncoded(std::string_view value) {
    return orvi::catalog::percentEncode(value);
}

// WeChat's reply as an object: nothing for a reply that is not JSON; a JSON value that is not an
// object reads as an object without fields.
std::optional<platform::Json> wxObject(const std::optional<std::string>& data) {
    if (!data) return std::nullopt;
    auto parsed = platform::parseJson(*data);
    if (!parsed) return std::nullopt;
    return parsed->is_object() ? *parsed : platform::Json::object();
}

// A text field of the object, or nothing when absent or not a text.
std::optional<std::string> wxText(const platform::Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

int64_t wxErrcode(const platform::Json& object) {
    auto it = object.find("errcode");
    return it != object.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

void wxShowUnreadable() {
    PushVC::errorReport(platform::NetError::make(kWxUnreadableReply));
}

}  // namespace

void Login4ViewController::wxLoginBtnAction() {
    if (!platform::WXApi::isWXAppInstalled()) {
        leftLine()->setHidden(true);
        rightLine()->setHidden(true);
        wxLoginBtn()->setHidden(true);
        return;
    }
    pendingWeChatState_ = orvi::randomUuid();
    platform::WXApi::sendReq(platform::SendAuthReq{"snsapi_userinfo", *pendingWeChatState_});
}

void Login4ViewController::WXLogin(const platform::Notification& n) {
    const auto* answer = n.object.as<std::map<std::string, std::string>>();
    auto field = [&](const char* key) {
        if (!answer) return std::string();
        auto it = answer->find(key);
        return it == answer->end() ? std::string() : it->second;
    };
    if (!pendingWeChatState_ || field("state") != *pendingWeChatState_) {
        platform::logWarn(kWeChatTag, "WeChat answer ignored: {}",
                          pendingWeChatState_ ? "its state is not the one sent" : "no sign-in is waiting");
        return;
    }
    pendingWeChatState_.reset();
    const std::string code = field("code");
    const auto& settings = platform::Settings::shared();
    const std::string url = wxOAuthUrl(
        fmt::format("sns/oauth2/access_token?appid={}&secret={}&code={}&grant_type=authorization_code",
                    wxEncoded(settings.string("social", "wechatAppId")),
                    wxEncoded(settings.string("social", "wechatAppSecret")), wxEncoded(code)));
    auto self = std::static_pointer_cast<Login4ViewController>(shared_from_this());
    OVBasePost::GETWithUrlString(
        url, [self](std::optional<std::string> data, std::optional<platform::NetError> error) {
            if (error) return;  // the request layer has shown its text
            self->weChatTokenReply(data);
        });
}

void Login4ViewController::weChatTokenReply(const std::optional<std::string>& data) {
    auto reply = wxObject(data);
    if (!reply) {
        wxShowUnreadable();
        return;
    }
    auto token = wxText(*reply, "access_token");
    auto openid = wxText(*reply, "openid");
    if (wxErrcode(*reply) != 0 || !token || !openid) {
        platform::logWarn(kWeChatTag, "WeChat gave no access token (errcode {})", wxErrcode(*reply));
        endWeChatRoad("unionid获取失败，请联系欧维客服");
        return;
    }
    const std::string url = wxOAuthUrl(
        fmt::format("sns/userinfo?access_token={}&openid={}", wxEncoded(*token), wxEncoded(*openid)));
    auto self = std::static_pointer_cast<Login4ViewController>(shared_from_this());
    OVBasePost::GETWithUrlString(
        url, [self](std::optional<std::string> data, std::optional<platform::NetError> error) {
            if (error) return;
            self->weChatUserReply(data);
        });
}

void Login4ViewController::weChatUserReply(const std::optional<std::string>& data) {
    auto reply = wxObject(data);
    if (!reply) {
        wxShowUnreadable();
        return;
    }
    auto nickname = wxText(*reply, "nickname");
    auto unionid = wxText(*reply, "unionid");
    wxName = nickname.value_or("");
    user_unionid = unionid.value_or("");
    if (user_unionid.empty()) {
        endWeChatRoad("unionid获取失败，请联系欧维客服");
        return;
    }
    if (!nickname) {
        endWeChatRoad("nickname获取失败，请联系欧维客服");
        return;
    }
    const std::string device = orvi::randomUuid();
    auto self = std::static_pointer_cast<Login4ViewController>(shared_from_this());
    OVBasePost::postWithParameters(
        {{"user_unionid", user_unionid}, {"user_device", device}},
        OVOutdoorApiManager::shareInstance().userLoginURL(),
        [self, device](std::optional<platform::Json> reply, std::optional<platform::NetError> error) {
            if (error) return;
            self->weChatServiceReply(reply, device);
        });
}

void Login4ViewController::weChatServiceReply(const std::optional<platform::Json>& reply,
                                              const std::string& device) {
    if (!reply) return;  // refused: the request layer has shown the service's text
    if (!reply->is_object()) {
        wxShowUnreadable();
        return;
    }
    auto code = reply->find("errorcode");
    if (code != reply->end() && code->is_number_integer() && code->get<int64_t>() == kUnknownUnionId) {
        wxBinding();
        return;
    }
    if (!orvi::accountform::accepted(reply)) {
        orvi::accountform::showRefusal(reply);
        return;
    }
    if (!orvi::accountform::storeSession(*reply, device)) return;
    PushVC::showMBProgressHUDInWindow(platform::localizedString("登录成功"));
    platform::NotificationCenter::defaultCenter().post("changeRootViewController", "TabBarController");
}

void Login4ViewController::wxBinding() {
    if (wxName.empty() || user_unionid.empty()) {
        PushVC::showMBProgressHUD(*this, "微信返回信息不全，请尝试直接注册");
        return;
    }
    auto binding = std::make_shared<OVBindingPhoneNumberController>();
    binding->setNickName(wxName);
    binding->setUserUnionid(user_unionid);
    presentViewController(binding, true);
}

void Login4ViewController::endWeChatRoad(const char* message) {
    PushVC::showMBProgressHUDInWindow(message);
    if (presentedViewController()) dismissViewController(true);
}
