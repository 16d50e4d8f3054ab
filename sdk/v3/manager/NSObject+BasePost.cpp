#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/json/Json.h"
#include "platform/net/UrlSession.h"
#include "platform/storage/Bundle.h"
#include "sdk/OrviSDKFoundationManager.h"
#include "sdk/SdkTimings.h"
#include "sdk/mm/signal/PackageManager.h"
#include "sdk/v3/manager/NSObject+BasePost.h"

namespace BasePost {
namespace {

constexpr const char* kNSObjectBasePostTag = "BasePost";
// Replies are logged cut: one can be megabytes.
using platform::jsonLogText;

// Indented JSON, or nothing when the dictionary holds text that is not UTF-8.
std::optional<std::string> prettyBody(const platform::Json& dic) {
    try {
        return dic.dump(4, ' ', false, platform::Json::error_handler_t::strict);
    } catch (const std::exception& e) {
        platform::logWarn(kNSObjectBasePostTag, "{}", e.what());
        return std::nullopt;
    }
}

// The reply as a JSON object or array, or nothing. Through the bounded parser: a reply nested
// without end, or too long, is refused rather than taken apart on the stack (D15).
std::optional<platform::Json> readReply(const std::string& body) {
    if (!PackageManager::isValidUtf8(body)) return std::nullopt;
    auto value = platform::parseJson(body, {.allowFragments = false});
    if (!value.ok() || !(value.value().is_object() || value.value().is_array())) return std::nullopt;
    return std::move(value.value());
}

platform::NetError notJson(const platform::HttpResponse& response) {
    auto error = platform::NetError::make(platform::urlerror::CannotDecodeContentData,
                                          "reply is not a JSON object or array");
    error.status = response.status;
    error.headers = response.headers;
    error.body = response.body;
    error.url = response.url;
    return error;
}

platform::UrlRequest makeRequest(const std::string& url, std::string body) {
    platform::UrlRequest request;
    request.method = "POST";
    request.url = url;
    request.body = std::move(body);
    request.headers.set("Content-Type", "application/json");
    request.timeoutSeconds = orvi::SdkTimings::current().apiCallTimeoutSeconds;
    return request;
}

}  // namespace

void sessionPostWithBaseURL(const std::string& url, const platform::Json& dic, Block block) {
    platform::logInfo(kNSObjectBasePostTag, "====={}", url);
    platform::logInfo(kNSObjectBasePostTag, "======{}", platform::dumpJson(dic));
    auto body = prettyBody(dic);
    if (!body) {
        if (block) {
            platform::dispatchMain(
                [block] { block(std::nullopt, platform::NetError::make(platform::urlerror::BadURL)); });
        }
        return;
    }
    auto request = makeRequest(url, std::move(*body));
    request.headers.set("product_id", OrviSDKFoundationManager::sharedInstance().product_id());
    request.headers.set("version", platform::Bundle::mainBundle().bundleVersion());
    platform::UrlSession::shared()->start(std::move(request), [block](platform::UrlResult result) {
        if (!result.ok()) {
            if (block)
                platform::dispatchMain([block, error = result.error()] { block(std::nullopt, error); });
            return;
        }
        if (!block) return;
        auto reply = readReply(result.value().body);
        if (!reply) {
            platform::logWarn(kNSObjectBasePostTag, "OrviResponse is not JSON: status {}",
                              result.value().status);
            platform::dispatchMain([block, error = notJson(result.value())] { block(std::nullopt, error); });
            return;
        }
        platform::logInfo(kNSObjectBasePostTag, "OrviResponse:{}", jsonLogText(*reply));
        platform::dispatchMain([block, reply = std::move(*reply)] { block(reply, std::nullopt); });
    });
}

void sessionUploadFileWithBaseURL(const std::string& url, const platform::Json& dic, std::string data,
                                  UploadBlock block) {
    platform::logInfo(kNSObjectBasePostTag, "====={}", url);
    platform::logInfo(kNSObjectBasePostTag, "======{}", platform::dumpJson(dic));
    if (!prettyBody(dic)) {
        if (block) {
            platform::dispatchMain([block] {
                block(std::nullopt, std::nullopt, platform::NetError::make(platform::urlerror::BadURL));
            });
        }
        return;
    }
    platform::UrlSession::shared()->start(
        makeRequest(url, std::move(data)), [block](platform::UrlResult result) {
            if (!result.ok()) {
                if (block)
                    platform::dispatchMain(
                        [block, error = result.error()] { block(std::nullopt, std::nullopt, error); });
                return;
            }
            if (!block) return;
            auto reply = readReply(result.value().body);
            if (!reply) {
                platform::dispatchMain(
                    [block, response = result.value()] { block(std::nullopt, response, notJson(response)); });
                return;
            }
            platform::logInfo(kNSObjectBasePostTag, "欧维开发包上传-响应内容:{}", jsonLogText(*reply));
            if (reply->is_object()) {
                auto code = reply->find("Code");
                if (code != reply->end() && !(code->is_number() && code->get<double>() == 0)) {
                    auto msg = reply->find("errormsg");
                    platform::logInfo(kNSObjectBasePostTag, "欧维开发包上传-响应errormsg:{}",
                                      msg == reply->end() ? std::string() : jsonLogText(*msg));
                }
            }
            platform::HttpResponse response = result.value();
            platform::dispatchMain(
                [block, reply = std::move(*reply), response] { block(reply, response, std::nullopt); });
        });
}

}  // namespace BasePost
