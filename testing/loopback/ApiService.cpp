#include "testing/loopback/ApiService.h"

#include "platform/net/Settings.h"

#include <atomic>
#include <fmt/format.h>
#include <memory>

namespace orvi::loopback {

namespace {
HttpServer::Options options(bool tls) {
    HttpServer::Options o;
    o.tls = tls;
    return o;
}

platform::Json ok(platform::Json extra = platform::Json::object()) {
    platform::Json reply = {{"errorcode", 0}, {"errormsg", "ok"}};
    for (auto& [key, value] : extra.items()) reply[key] = value;
    return reply;
}
}  // namespace

ApiService::ApiService(bool tls, Account account) : server_(options(tls)), account_(std::move(account)) {
    const Account a = account_;
    server_.on("POST", "/orvi/api/user/login.do", [a](const RecordedRequest& request) {
        auto body = request.json().value_or(platform::Json::object());
        if (body.value("user_phone_num", "") != a.phone || body.value("user_password", "") != a.password) {
            return Reply::json({{"errorcode", 2}, {"errormsg", "账号或密码错误"}});
        }
        return Reply::json(ok({{"token", a.token},
                               {"user",
                                {{"phone_num", a.phone},
                                 {"user_id", a.userId},
                                 {"user_nickname", a.nickname},
                                 {"user_area", "loopback"},
                                 {"user_room_max_user_num", "6"}}}}));
    });
    server_.on("POST", "/orvi/api/user/logout.do", Reply::json(ok()));
    server_.on("POST", "/orvi/api/course/courseuser/role.do", Reply::json(ok({{"role", 2}})));
    server_.on("POST", "/orvi/api/course/list/info.do",
               Reply::json(ok({{"course_chapter_id", 1024}, {"encryption", 0}})));
    server_.on("POST", "/orvi/api/course/chaptervalidate.do", Reply::json(ok({{"room_id", "1024"}})));
    // Uploads: the file endpoint answers the stored file's URL as plain text; the log system's two
    // upload endpoints accept.
    auto uploads = std::make_shared<std::atomic<int>>(0);
    const std::string base = baseUrl();
    server_.on("POST", "/base/common/upload/upload", [uploads, base](const RecordedRequest&) {
        return Reply::text(fmt::format("{}/files/{}.png", base, uploads->fetch_add(1) + 1));
    });
    server_.on("POST", "/orvi/logsys/client/v1/uploadrequest", Reply::json(ok()));
    server_.on("POST", "/orvi/logsys/client/v1/logfile/upload", Reply::json(ok()));
}

std::string ApiService::baseUrl() const {
    return (server_.isTls() ? "https://localhost:" : "http://127.0.0.1:") + std::to_string(server_.port());
}

void ApiService::useAsApiBase() const {
    auto& settings = platform::Settings::shared();
    settings.set("app", "apiBaseProduction", baseUrl() + "/");
    settings.set("app", "apiBaseTest", baseUrl() + "/");
    if (server_.isTls()) settings.set("net", "caBundle", server_.caBundlePath());
}

}  // namespace orvi::loopback
