/*
 * Plays both steps of a WeChat login: a registered code is exchanged for an access token and
 * openid, and that pair then fetches the user. The two handlers and addCode() share one State
 * under its mutex. Codes must be added before the client presents them, and useAsOAuthHost()
 * directs the client here.
 */
#include "testing/loopback/WeChatOAuth.h"

#include "platform/net/Settings.h"
#include "testing/loopback/ApiService.h"

#include <fmt/format.h>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

namespace orvi::loopback {

// Held by shared_ptr and captured by the handlers, which therefore depend on no pointer to the
// WeChatOAuth object. mu guards all the fields.
struct WeChatOAuth::State {
    std::mutex mu;
    std::map<std::string, User> codes;
    // Used codes also stay in codes; this set is what tells a spent code (40163) from an unknown
    // one (40029).
    std::set<std::string> usedCodes;
    struct Grant {
        std::string openid;
        User user;
    };
    std::map<std::string, Grant> tokens;  // access token → grant
    int issued = 0;
};

namespace {
HttpServer::Options wxTlsOptions() {
    HttpServer::Options o;
    o.tls = true;
    return o;
}

Reply weChatError(int64_t code, const char* message) {
    return Reply::json({{"errcode", code}, {"errmsg", message}});
}
}  // namespace

WeChatOAuth::WeChatOAuth(std::string appId, std::string appSecret)
    : appId_(std::move(appId)),
      appSecret_(std::move(appSecret)),
      state_(std::make_shared<State>()),
      server_(wxTlsOptions()) {
    server_.on("GET", "/sns/oauth2/access_token",
               [state = state_, appId = appId_, secret = appSecret_](const RecordedRequest& request) {
                   // The first failing check decides the error, so a wrong app id hides a wrong
                   // secret. These checks read only captured copies and need no lock.
                   if (request.queryValue("appid") != appId) return weChatError(40013, "invalid appid");
                   if (request.queryValue("secret") != secret) return weChatError(40125, "invalid appsecret");
                   if (request.queryValue("grant_type") != "authorization_code")
                       return weChatError(40002, "invalid grant_type");
                   const std::string code = request.queryValue("code");
                   // Held from the used-code check through to the grant, so two simultaneous
                   // requests can't both spend one code.
                   std::lock_guard lock(state->mu);
                   if (state->usedCodes.count(code)) return weChatError(40163, "code been used");
                   auto it = state->codes.find(code);
                   if (code.empty() || it == state->codes.end()) return weChatError(40029, "invalid code");
                   state->usedCodes.insert(code);
                   // The first exchange yields wx-access-1, wx-openid-1 and wx-refresh-1. The
                   // number counts exchanges, not users, so a user who logs in twice gets two
                   // openids.
                   const int n = ++state->issued;
                   const std::string token = fmt::format("wx-access-{}", n);
                   const std::string openid = fmt::format("wx-openid-{}", n);
                   // The user is copied into the grant, so registering the code again for someone
                   // else leaves earlier tokens as they were.
                   state->tokens[token] = {openid, it->second};
                   return Reply::json({{"access_token", token},
                                       {"expires_in", 7200},
                                       {"refresh_token", fmt::format("wx-refresh-{}", n)},
                                       {"openid", openid},
                                       {"scope", "snsapi_userinfo"}});
               });
    server_.on("GET", "/sns/userinfo", [state = state_](const RecordedRequest& request) {
        std::lock_guard lock(state->mu);
        auto it = state->tokens.find(request.queryValue("access_token"));
        // The token and openid must come from the same exchange: wx-access-1 with wx-openid-2 is
        // refused.
        if (it == state->tokens.end() || it->second.openid != request.queryValue("openid"))
            return weChatError(40001, "invalid credential");
        platform::Json reply = {{"openid", it->second.openid}, {"sex", 0}, {"headimgurl", ""}};
        if (it->second.user.nickname) reply["nickname"] = *it->second.user.nickname;
        if (it->second.user.unionid) reply["unionid"] = *it->second.user.unionid;
        return Reply::json(reply);
    });
}

std::string WeChatOAuth::url() const {
    return fmt::format("https://localhost:{}/", server_.port());
}

void WeChatOAuth::addCode(const std::string& code, User user) {
    std::lock_guard lock(state_->mu);
    state_->codes[code] = std::move(user);
    // Registering a spent code again makes it good for one more exchange.
    state_->usedCodes.erase(code);
}

void WeChatOAuth::trustFrom(const std::string& bundlePath) const {
    // Appending keeps the certificates already in the bundle, and the leading newline separates
    // the PEM blocks even if the file doesn't end with one.
    std::ofstream(bundlePath, std::ios::app) << '\n' << server_.ca()->pem();
}

void WeChatOAuth::useAsOAuthHost(ApiService& api) const {
    trustFrom(api.server().caBundlePath());
    // These are the shared settings, and nothing here restores their earlier values.
    auto& settings = platform::Settings::shared();
    settings.set("social", "wechatAppId", appId_);
    settings.set("social", "wechatAppSecret", appSecret_);
    settings.set("social", "wechatOAuthHost", url());
}

}  // namespace orvi::loopback
