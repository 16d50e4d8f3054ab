// The lower HTTP level, over libcurl's multi interface. One worker thread per session alone
// touches curl handles; completions run on the session's own serial callback queue (never on the
// worker). Any HTTP status is a reply; only transport failures are errors, mapped to the platform's
// URL codes (see HttpTypes.h). Each request has a total time-out (not an idle one). Proxies from
// the environment are ignored; TLS is verified against the CA bundle named by settings
// "net"."caBundle" (empty: the system's). Host names go through HostResolver first, and the
// Reachability flags may refuse a request with -1009 (see Reachability.h).
#pragma once

#include "platform/core/Result.h"
#include "platform/net/HttpTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class DispatchQueue;

// Reply bodies are held in memory: without a limit a server could make the client take all of it.
constexpr int64_t kDefaultMaxResponseBytes = int64_t(64) << 20;

struct UrlRequest {
    std::string method = "GET";  // GET, HEAD, POST, PUT, DELETE … (HEAD asks for no body)
    std::string url;
    HttpHeaders headers;
    std::string body;              // sent as is (POST with an empty body sends Content-Length 0)
    double timeoutSeconds = 60.0;  // total time of the request; <= 0 means 60 s
    // Longest reply body accepted; a longer one fails the request with -1103 and no body.
    // <= 0 means the "net"."maxResponseBytes" setting (kDefaultMaxResponseBytes when unset).
    int64_t maxResponseBytes = 0;
    // Upload progress (bytes sent, bytes to send), on the session's callback queue.
    std::function<void(int64_t sent, int64_t total)> onUploadProgress;
};

using UrlResult = Result<HttpResponse, NetError>;

// A started request. cancel() completes it with -999 unless it has already completed.
class UrlTask {
public:
    void cancel();
    uint64_t id() const { return id_; }

private:
    friend class UrlSession;
    struct Shared;
    UrlTask(uint64_t id, std::weak_ptr<Shared> session) : id_(id), session_(std::move(session)) {}
    uint64_t id_;
    std::weak_ptr<Shared> session_;
};

class UrlSession {
public:
    struct Configuration {
        std::string label = "UrlSession";
        // Parallel connections to one host; more requests wait for a free one (their time-out runs).
        long maxConnectionsPerHost = 6;
    };
    using Completion = std::function<void(UrlResult)>;

    static std::shared_ptr<UrlSession> create(Configuration config);
    static std::shared_ptr<UrlSession> create() { return create(Configuration{}); }
    // The process's shared session, made on first use and never released.
    static std::shared_ptr<UrlSession> shared();

    // Destruction cancels what is still running (completions get -999) and stops the worker.
    ~UrlSession();

    // Starts a request; `done` runs once on callbackQueue().
    std::shared_ptr<UrlTask> start(UrlRequest request, Completion done);
    // The same with `done` (and upload progress) on `queue`: one hop from the worker instead of
    // two for a caller that would pass the result on to that queue anyway.
    std::shared_ptr<UrlTask> start(UrlRequest request, std::shared_ptr<DispatchQueue> queue, Completion done);
    // Runs a request and waits for its outcome (blocks the caller; completion queues not used).
    UrlResult sendSync(UrlRequest request);

    const std::shared_ptr<DispatchQueue>& callbackQueue() const;
    // Requests started and not yet completed.
    size_t activeCount() const;

    UrlSession(const UrlSession&) = delete;
    UrlSession& operator=(const UrlSession&) = delete;

private:
    explicit UrlSession(Configuration config);
    std::shared_ptr<UrlTask> enqueue(UrlRequest request, Completion done, bool inlineCompletion,
                                     std::shared_ptr<DispatchQueue> queue);
    std::shared_ptr<UrlTask::Shared> shared_;
};

// Maps a libcurl result code to the platform URL error code.
int urlErrorForCurlCode(int curlCode);

}  // namespace platform
