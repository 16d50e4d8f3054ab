// A loopback HTTP(S) server for tests: binds 127.0.0.1 (or another loopback address) on an
// ephemeral port, answers scripted routes and records every request. TLS uses a test CA made at
// start-up; point the client's "net"."caBundle" setting at caBundlePath().
//
// Routes match the method ("*" = any) and the exact path, or a path prefix when the route's path
// ends in '*'. Later routes win over earlier ones for the same request. Unmatched requests get 404.
// A reply can be JSON or raw, any status and headers, delayed, throttled, or cut off mid-body;
// a 200 reply to a request with a Range header is answered 206 with the requested bytes.
// Requests are recorded when they arrive, before any delay. Handlers run on the server's threads.
#pragma once

#include "platform/json/Json.h"
#include "platform/net/HttpTypes.h"
#include "testing/loopback/TestCertificates.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvi::loopback {

struct FormPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string path;    // decoded path, no query
    std::string target;  // path and query as sent
    platform::HttpHeaders headers;
    std::string body;             // empty for multipart bodies: see parts
    std::vector<FormPart> parts;  // multipart/form-data, as cpp-httplib's parser reads it
    std::vector<std::pair<std::string, std::string>> query;
    std::string remoteAddress;

    std::string header(std::string_view name) const { return headers.get(name); }
    std::optional<platform::Json> json() const;
    const FormPart* part(std::string_view name) const;
    std::string queryValue(std::string_view name) const;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    platform::HttpHeaders headers;
    double delaySeconds = 0;             // wait before answering (cut short when the server stops)
    bool dropMidBody = false;            // send the head and half the body, then close the connection
    size_t throttleBytes = 0;            // send the body in pieces of this size …
    double throttleIntervalSeconds = 0;  // … with this pause after each piece

    static Reply json(const platform::Json& value, int status = 200);
    static Reply text(std::string body, std::string contentType = "text/plain", int status = 200);
    static Reply withStatus(int status, std::string body = {});
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class HttpServer {
public:
    struct Options {
        bool tls = false;
        std::string host = "127.0.0.1";
        int port = 0;  // port to bind (0: an ephemeral one)
        // Connections served at once (each holds a thread while open; made on demand, ended after
        // a second idle). Above what a slow-client flood of a few hundred holds until the header
        // deadline cuts it, so good requests are served beside such a flood, not queued behind it.
        size_t threads = 512;
        // Requests served on one connection. With more than one, a client that keeps its idle
        // connection open holds a server thread, and stop() waits up to keepAliveSeconds for it;
        // one request per connection lets every test's server stop at once.
        size_t keepAliveMaxRequests = 1;
        int keepAliveSeconds = 5;                           // wait for the next request on an open connection
        std::vector<std::string> tlsNames = {"localhost"};  // DNS names of the TLS certificate
        // Memory and threads stay bounded whatever clients send: a request body past this size is
        // refused with 413; a connection whose first request head has not arrived within
        // `headerDeadlineSeconds` is cut, so slow partial requests cannot hold every thread; the
        // most recent requests are kept, up to `recordedRequests` and `recordedBodyBytes` of bodies
        // (the newest one always).
        size_t maxPayloadBytes = 64 << 20;
        double headerDeadlineSeconds = 10;
        size_t recordedRequests = 4096;
        size_t recordedBodyBytes = 8 << 20;
    };

    // Request bodies in flight are bounded across every server of the process, not only per
    // request: a request whose declared body (its Content-Length, or maxPayloadBytes when sent in
    // chunks) would take the bodies being received or handled past the limit is answered 503
    // with "Retry-After: 1" and {"errorcode":503,"errormsg":"服务器繁忙"} before its body is read
    // (a client that sends "Expect: 100-continue" then sends none). A body alone is always let in.
    static constexpr std::size_t kBodiesInFlightBytes = 128u << 20;
    static void setBodiesInFlightLimit(std::size_t bytes);
    static std::size_t bodiesInFlight();
    static std::size_t bodiesRefused();  // requests answered busy since the process started

    HttpServer() : HttpServer(Options{}) {}
    // Binds and starts serving; throws std::runtime_error when it cannot.
    explicit HttpServer(Options options);
    ~HttpServer();

    int port() const { return port_; }
    const std::string& host() const { return options_.host; }
    bool isTls() const { return options_.tls; }
    std::string baseUrl() const;                   // "http://127.0.0.1:PORT"
    std::string url(std::string_view path) const;  // baseUrl() + path
    // TLS: the PEM file of the CA that signed the server's certificate.
    const std::string& caBundlePath() const;
    const TestCertificateAuthority* ca() const { return ca_.get(); }

    void on(std::string method, std::string path, Reply reply);
    void on(std::string method, std::string path, Handler handler);
    // Serves `bytes` at `path` for GET and HEAD, honouring Range.
    void serveFile(std::string path, std::string bytes, std::string contentType = "application/octet-stream");

    // The most recent requests (see Options), in order of arrival.
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(std::string_view path) const;
    // Requests that arrived since the start or the last clearRequests(), forgotten ones included.
    size_t requestCount() const;
    // Waits (real time) until at least `count` requests have arrived.
    bool waitForRequests(size_t count, double timeoutSeconds = 5.0) const;
    void clearRequests();

    // Stops serving (also done by the destructor): the port closes, waiting replies are cut short,
    // and the server's threads are joined.
    void stop();

    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    struct Impl;

private:
    Options options_;
    std::unique_ptr<TestCertificateAuthority> ca_;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace orvi::loopback
