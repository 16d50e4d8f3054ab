// The upper HTTP level, as the request layers of the client use it: JSON POST, GET, HEAD, raw-body
// upload and multipart upload with progress, each with the client's common headers. A status
// outside 200–299 becomes error -1011 (status, headers and body kept in the error); a call that
// asks for JSON fails with -1016 when the body does not parse (never hangs). Completions run on the
// client's completion queue (main by default) or the one a call names. Safe to use from any thread.
#pragma once

#include "platform/json/Json.h"
#include "platform/net/MultipartForm.h"
#include "platform/net/UrlSession.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class DispatchQueue;

// A reply as HttpClient delivers it; `json` holds the parsed body when the call asked for JSON.
struct HttpReply : HttpResponse {
    std::optional<Json> json;
};

using HttpResult = Result<HttpReply, NetError>;

struct HttpCallOptions {
    std::optional<double> timeoutSeconds;  // the client's default when absent
    HttpHeaders headers;                   // over the common headers
    bool expectJson = false;               // body must parse as JSON, else -1016
    bool anyStatus = false;                // every status is a reply (no -1011)
    bool prettyJson = false;               // postJson: indented body instead of compact
    std::shared_ptr<DispatchQueue> queue;  // completion (and progress) queue for this call
    std::function<void(int64_t sent, int64_t total)> uploadProgress;
};

class HttpClient {
public:
    struct Config {
        std::shared_ptr<UrlSession> session;             // UrlSession::shared() when null
        std::shared_ptr<DispatchQueue> completionQueue;  // main queue when null
        HttpHeaders commonHeaders;
        double timeoutSeconds = 60.0;
    };
    using Completion = std::function<void(HttpResult)>;

    HttpClient() : HttpClient(Config{}) {}
    explicit HttpClient(Config config);

    // POST of `body` as JSON ("Content-Type: application/json" unless a header says otherwise);
    // a null body sends no body. A body that cannot be written as JSON (invalid UTF-8 text)
    // completes with -1000 and sends nothing.
    std::shared_ptr<UrlTask> postJson(const std::string& url, const Json& body, Completion done,
                                      HttpCallOptions options = {});
    std::shared_ptr<UrlTask> get(const std::string& url, Completion done, HttpCallOptions options = {});
    std::shared_ptr<UrlTask> head(const std::string& url, Completion done, HttpCallOptions options = {});
    // POST of raw bytes with the given content type.
    std::shared_ptr<UrlTask> upload(const std::string& url, std::string body, const std::string& contentType,
                                    Completion done, HttpCallOptions options = {});
    std::shared_ptr<UrlTask> postMultipart(const std::string& url, const MultipartForm& form, Completion done,
                                           HttpCallOptions options = {});
    // Any method; the other calls end here.
    std::shared_ptr<UrlTask> send(std::string method, const std::string& url, std::string body,
                                  Completion done, HttpCallOptions options = {});

    HttpHeaders& commonHeaders() { return config_.commonHeaders; }
    const Config& config() const { return config_; }

    // Judges a transport outcome as every call does (status, JSON); exposed for callers of the
    // session's synchronous variant.
    static HttpResult judge(UrlResult result, bool expectJson, bool anyStatus);

private:
    Config config_;
};

}  // namespace platform
