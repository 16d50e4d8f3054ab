// WeChat's open-platform OAuth API on loopback, over HTTPS with its own test CA:
//   GET /sns/oauth2/access_token?appid=&secret=&code=&grant_type=authorization_code
//       → {"access_token", "expires_in", "refresh_token", "openid", "scope"} for a registered code
//         (each code is good once), else a WeChat error object {"errcode", "errmsg"}: 40013 wrong
//         app id, 40125 wrong secret, 40029 unknown code, 40163 code already used, 40002 wrong
//         grant type;
//   GET /sns/userinfo?access_token=&openid=
//       → {"openid", "nickname", "unionid", …} of the code's user (a field the user lacks is left
//         out, an empty one is sent empty), else {"errcode": 40001, "errmsg": "invalid credential"}.
// Tests register codes with the WeChat user each stands for, script other replies on server(),
// and read the recorded requests there. Thread-safe.
#pragma once

#include "testing/loopback/HttpServer.h"

#include <memory>
#include <optional>
#include <string>

namespace orvi::loopback {

class ApiService;

class WeChatOAuth {
public:
    // A WeChat user as the user-information reply shows it: nothing leaves the field out.
    struct User {
        std::optional<std::string> nickname;
        std::optional<std::string> unionid;
    };

    WeChatOAuth(std::string appId, std::string appSecret);

    HttpServer& server() { return server_; }
    const std::string& appId() const { return appId_; }
    // "https://localhost:PORT/".
    std::string url() const;
    // A code WeChat hands to the app for this user.
    void addCode(const std::string& code, User user);

    // Appends this service's CA to the PEM file `bundlePath` (the API service's trust bundle),
    // so that one trust bundle serves both.
    void trustFrom(const std::string& bundlePath) const;
    // Points the client's WeChat settings ("social": app id, secret, OAuth host) here and makes
    // the API service's trust bundle (which it must already use) trust this service too.
    void useAsOAuthHost(ApiService& api) const;

private:
    struct State;
    std::string appId_;
    std::string appSecret_;
    std::shared_ptr<State> state_;
    HttpServer server_;
};

}  // namespace orvi::loopback
