/*
 * Turns convenience calls into one UrlRequest shape, starts it on the session and converts the
 * outcome into a reply or an error. The verb helpers only prepare body and headers and then go
 * through send(), which fills in the client's defaults. When the session reports back, judge()
 * runs inside the completion on the chosen queue, and its result goes to the caller. A JSON body
 * that cannot be written takes a separate path that ends in postJson() without reaching the
 * session.
 */
#include "platform/net/HttpClient.h"

#include "platform/core/DispatchQueue.h"

#include <fmt/format.h>

namespace platform {

HttpClient::HttpClient(Config config) : config_(std::move(config)) {
    // Filled in here so that send() can use the session without a null check.
    if (!config_.session) config_.session = UrlSession::shared();
}

// Checks run in a fixed order: transport error, status, then JSON. A 404 with an HTML body
// therefore reports the bad status, not the failed parse; with anyStatus set, the same reply goes
// on to the JSON check if one was asked for.
HttpResult HttpClient::judge(UrlResult result, bool expectJson, bool anyStatus) {
    if (!result.ok()) return makeErr(result.error());
    HttpReply reply;
    static_cast<HttpResponse&>(reply) = std::move(result).value();
    // Moves the reply's parts into the error, so the reply must not be used after this call; the
    // caller returns its result at once.
    auto refuse = [&reply](int code, std::string detail) {
        NetError e = NetError::make(code, std::move(detail));
        e.status = reply.status;
        e.headers = std::move(reply.headers);
        e.body = std::move(reply.body);
        e.url = std::move(reply.url);
        return makeErr(std::move(e));
    };
    if (!anyStatus && (reply.status < 200 || reply.status > 299)) {
        std::string reason = reply.reason.empty() ? std::string("unacceptable status") : reply.reason;
        NetError e = NetError::make(urlerror::BadServerResponse);
        // Replaces the general wording set by make(); a 404 with reason "Not Found" reads "Request
        // failed: Not Found (404)".
        e.description = fmt::format("Request failed: {} ({})", reason, reply.status);
        e.status = reply.status;
        e.headers = std::move(reply.headers);
        e.body = std::move(reply.body);
        e.url = std::move(reply.url);
        return makeErr(std::move(e));
    }
    if (expectJson) {
        JsonParseOptions options;
        options.logErrors = false;  // the reply may hold secrets; the caller gets the error
        auto parsed = parseJson(reply.body, options);
        if (!parsed) return refuse(urlerror::CannotDecodeContentData, "reply is not JSON: " + parsed.error());
        reply.json = std::move(parsed).value();
    }
    return HttpResult(std::move(reply));
}

std::shared_ptr<UrlTask> HttpClient::send(std::string method, const std::string& url, std::string body,
                                          Completion done, HttpCallOptions options) {
    // The call's own queue wins, then the client's, then the main queue.
    auto queue = options.queue             ? options.queue
                 : config_.completionQueue ? config_.completionQueue
                                           : DispatchQueue::main();
    UrlRequest req;
    req.method = std::move(method);
    req.url = url;
    req.body = std::move(body);
    req.headers = config_.commonHeaders;
    // Merged after the common headers so that the call's value replaces a common one of the same
    // name.
    req.headers.merge(options.headers);
    req.timeoutSeconds = options.timeoutSeconds.value_or(config_.timeoutSeconds);
    req.onUploadProgress = std::move(options.uploadProgress);
    bool expectJson = options.expectJson;
    bool anyStatus = options.anyStatus;
    // The session delivers on the chosen queue itself, where the result is judged: one thread hop
    // from the transfer to the caller.
    return config_.session->start(std::move(req), queue,
                                  [done = std::move(done), expectJson, anyStatus](UrlResult r) {
                                      if (done) done(judge(std::move(r), expectJson, anyStatus));
                                  });
}

std::shared_ptr<UrlTask> HttpClient::postJson(const std::string& url, const Json& body, Completion done,
                                              HttpCallOptions options) {
    std::string text;
    // A null body skips this block, so the text stays empty and no content type is added.
    if (!body.is_null()) {
        try {
            text = options.prettyJson ? body.dump(2) : body.dump();
        } catch (const Json::exception& ex) {
            auto queue = options.queue             ? options.queue
                         : config_.completionQueue ? config_.completionQueue
                                                   : DispatchQueue::main();
            NetError e =
                NetError::make(urlerror::BadURL, std::string("request body is not valid JSON: ") + ex.what());
            e.url = url;
            // The error is queued rather than delivered from inside postJson(), so the caller sees
            // the same asynchronous completion as for a sent request. No task exists in this case,
            // so callers must be ready for a null return.
            queue->async([done = std::move(done), e] {
                if (done) done(makeErr(e));
            });
            return nullptr;
        }
        if (!options.headers.has("Content-Type")) options.headers.set("Content-Type", "application/json");
    }
    return send("POST", url, std::move(text), std::move(done), std::move(options));
}

std::shared_ptr<UrlTask> HttpClient::get(const std::string& url, Completion done, HttpCallOptions options) {
    return send("GET", url, {}, std::move(done), std::move(options));
}

std::shared_ptr<UrlTask> HttpClient::head(const std::string& url, Completion done, HttpCallOptions options) {
    return send("HEAD", url, {}, std::move(done), std::move(options));
}

std::shared_ptr<UrlTask> HttpClient::upload(const std::string& url, std::string body,
                                            const std::string& contentType, Completion done,
                                            HttpCallOptions options) {
    // An empty content type leaves the call's headers untouched.
    if (!contentType.empty()) options.headers.set("Content-Type", contentType);
    return send("POST", url, std::move(body), std::move(done), std::move(options));
}

std::shared_ptr<UrlTask> HttpClient::postMultipart(const std::string& url, const MultipartForm& form,
                                                   Completion done, HttpCallOptions options) {
    // A multipart content type names the boundary that separates the parts in the body, so the
    // form's value must replace one given in the options.
    options.headers.set("Content-Type", form.contentType());
    return send("POST", url, form.body(), std::move(done), std::move(options));
}

}  // namespace platform
