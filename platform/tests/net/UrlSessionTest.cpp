// UrlSession against the loopback server: what reaches the wire, which thread completes, and how
// every kind of transport failure is reported.
#include "platform/net/UrlSession.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HostResolver.h"
#include "platform/net/Reachability.h"
#include "platform/net/Settings.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"

#include <atomic>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using orvi::loopback::HttpServer;
using orvi::loopback::Reply;

namespace {

UrlRequest request(std::string method, std::string url, double timeout = 5.0) {
    UrlRequest r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.timeoutSeconds = timeout;
    return r;
}

// A port on 127.0.0.1 that nothing listens on: bound but not listening for as long as it lives, so
// a connect is refused and no other test can open a server on it meanwhile.
struct ClosedPort {
    ClosedPort() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~ClosedPort() { close(fd); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int fd = -1;
    int port = 0;
};

}  // namespace

TEST(UrlSession, HeadersAndBodyRoundTripAndCompletionRunsOnTheCallbackQueue) {
    HttpServer server;
    server.on("POST", "/echo", [](const orvi::loopback::RecordedRequest& r) {
        Reply reply = Reply::text(r.body + "|" + r.header("X-Trace"), "text/plain", 201);
        reply.headers.set("X-Reply", "yes");
        return reply;
    });
    auto session = UrlSession::create();
    UrlRequest req = request("POST", server.url("/echo?room=7"));
    req.headers.set("X-Trace", "t-1");
    req.headers.set("product_id", "2");
    req.headers.set("X-Injected", "a\r\nEvil: 1");
    req.body = std::string("{\"k\":\"\xE4\xB8\xAD\"}\0tail", 16);

    std::atomic<bool> done{false};
    bool onCallbackQueue = false;
    bool onMain = true;
    UrlResult result = makeErr(NetError{});
    session->start(req, [&](UrlResult r) {
        onCallbackQueue = session->callbackQueue()->isCurrent();
        onMain = RunLoop::isMainThread();
        result = std::move(r);
        done = true;
    });
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return done.load(); }));
    EXPECT_TRUE(onCallbackQueue);
    EXPECT_FALSE(onMain);
    ASSERT_TRUE(result.ok()) << result.error().detail;
    EXPECT_EQ(result->status, 201);
    EXPECT_EQ(result->reason, "Created");
    EXPECT_EQ(result->headers.get("x-reply"), "yes");
    EXPECT_EQ(result->body, req.body + "|t-1");

    auto seen = server.requestsTo("/echo");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].queryValue("room"), "7");
    EXPECT_EQ(seen[0].header("product_id"), "2");
    EXPECT_EQ(seen[0].header("Expect"), "");
    // Line breaks in a header value cannot start a header of their own.
    EXPECT_FALSE(seen[0].headers.has("Evil"));
    EXPECT_EQ(seen[0].header("Content-Type"), "");
}

TEST(UrlSession, AnyStatusIsAReplyAndHeadHasNoBody) {
    HttpServer server;
    server.on("GET", "/broken", Reply::json({{"errorcode", 1}}, 500));
    server.on("GET", "/assist/ok.do", Reply::text("ok"));
    auto session = UrlSession::create();

    UrlResult r500 = session->sendSync(request("GET", server.url("/broken")));
    ASSERT_TRUE(r500.ok());
    EXPECT_EQ(r500->status, 500);
    EXPECT_EQ(r500->body, "{\"errorcode\":1}");

    UrlResult head = session->sendSync(request("HEAD", server.url("/assist/ok.do")));
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");
    EXPECT_EQ(server.requests().back().method, "HEAD");
}

TEST(UrlSession, TransportFailuresMapToPlatformCodes) {
    HttpServer server;
    Reply slow = Reply::text("late");
    slow.delaySeconds = 5;
    server.on("GET", "/slow", slow);
    Reply cut = Reply::text(std::string(4096, 'x'));
    cut.dropMidBody = true;
    server.on("GET", "/cut", cut);
    HostResolver::markUnknown("nowhere.orvi.test");

    struct Case {
        const char* name;
        std::string url;
        double timeout;
        int code;
    };
    const ClosedPort closed;
    const Case cases[] = {
        {"total time-out", server.url("/slow"), 0.3, urlerror::TimedOut},
        {"closed port", "http://127.0.0.1:" + std::to_string(closed.port) + "/", 5,
         urlerror::CannotConnectToHost},
        {"dropped mid-reply", server.url("/cut"), 5, urlerror::NetworkConnectionLost},
        {"unknown host", "http://nowhere.orvi.test:" + std::to_string(server.port()) + "/", 5,
         urlerror::CannotFindHost},
        {"outside loopback", "http://203.0.113.7/", 5, urlerror::CannotConnectToHost},
    };
    auto session = UrlSession::create();
    for (const Case& c : cases) {
        auto started = std::chrono::steady_clock::now();
        UrlResult r = session->sendSync(request("GET", c.url, c.timeout));
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().code, c.code) << c.name << ": " << r.error().detail;
        EXPECT_FALSE(r.error().description.empty()) << c.name;
        EXPECT_LT(took, 3.0) << c.name;
    }
}

TEST(UrlSession, UrlsLibcurlRefusesFailCleanly) {
    struct Case {
        std::string url;
        int code;
    };
    const Case cases[] = {
        {"", urlerror::UnsupportedURL},
        {"not a url", urlerror::UnsupportedURL},
        {"ftp://127.0.0.1/file", urlerror::UnsupportedURL},
        {"file:///etc/passwd", urlerror::UnsupportedURL},
        {"http://", urlerror::BadURL},
        {"http://127.0.0.1:99999/", urlerror::BadURL},
        {"http://exa mple.com/", urlerror::BadURL},
        {"http://[::1/", urlerror::BadURL},
    };
    auto session = UrlSession::create();
    std::atomic<int> completed{0};
    std::vector<int> codes(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        session->start(request("GET", cases[i].url), [&, i](UrlResult r) {
            codes[i] = r.ok() ? 0 : r.error().code;
            ++completed;
        });
    }
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return completed == int(std::size(cases)); }));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(codes[i], cases[i].code) << "'" << cases[i].url << "'";
}

TEST(UrlSession, InjectedNoNetworkFailsWithNotConnectedBeforeAnyTraffic) {
    HttpServer server;
    server.on("GET", "/", Reply::text("hi"));
    auto session = UrlSession::create();
    Reachability::shared().inject(ReachabilityFlags::none());
    UrlResult r = session->sendSync(request("GET", server.url("/")));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, urlerror::NotConnectedToInternet);
    EXPECT_EQ(server.requestCount(), 0u);

    Reachability::shared().inject(ReachabilityFlags::wifi());
    EXPECT_TRUE(session->sendSync(request("GET", server.url("/"))).ok());
}

TEST(UrlSession, CancelCompletesWithCancelledOnce) {
    HttpServer server;
    Reply slow = Reply::text("late");
    slow.delaySeconds = 5;
    server.on("GET", "/slow", slow);
    auto session = UrlSession::create();
    std::atomic<int> calls{0};
    int code = 0;
    auto task = session->start(request("GET", server.url("/slow")), [&](UrlResult r) {
        code = r.ok() ? 0 : r.error().code;
        ++calls;
    });
    ASSERT_TRUE(server.waitForRequests(1));
    task->cancel();
    task->cancel();
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return calls > 0; }));
    EXPECT_EQ(code, urlerror::Cancelled);
    orvi::loopback::runUntil([] { return false; }, 0.1);
    EXPECT_EQ(calls, 1);
}

TEST(UrlSession, DestroyingTheSessionCancelsWhatIsRunning) {
    HttpServer server;
    Reply slow = Reply::text("late");
    slow.delaySeconds = 5;
    server.on("GET", "/slow", slow);
    std::atomic<int> code{0};
    {
        auto session = UrlSession::create();
        session->start(request("GET", server.url("/slow")),
                       [&](UrlResult r) { code = r.ok() ? 1 : r.error().code; });
        ASSERT_TRUE(server.waitForRequests(1));
    }
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return code != 0; }));
    EXPECT_EQ(code, urlerror::Cancelled);
}

TEST(UrlSession, HttpsIsVerifiedAgainstTheConfiguredCa) {
    HttpServer::Options options;
    options.tls = true;
    options.tlsNames = {"localhost", "api.orvi.test"};
    HttpServer server(options);
    server.on("GET", "/secure", Reply::text("sealed"));
    auto session = UrlSession::create();

    orvi::loopback::trustServer(server);
    UrlResult ok = session->sendSync(request("GET", server.url("/secure")));
    ASSERT_TRUE(ok.ok()) << ok.error().detail;
    EXPECT_EQ(ok->body, "sealed");

    // A service name pointed at the loopback server is verified under that name.
    HostResolver::map("api.orvi.test", "127.0.0.1");
    UrlResult named = session->sendSync(
        request("GET", "https://api.orvi.test:" + std::to_string(server.port()) + "/secure"));
    ASSERT_TRUE(named.ok()) << named.error().detail;
    HostResolver::map("other.orvi.test", "127.0.0.1");
    UrlResult wrongName = session->sendSync(
        request("GET", "https://other.orvi.test:" + std::to_string(server.port()) + "/secure"));
    ASSERT_FALSE(wrongName.ok());
    EXPECT_EQ(wrongName.error().code, urlerror::ServerCertificateUntrusted);

    orvi::loopback::TestCertificateAuthority stranger("Unknown CA");
    Settings::shared().set("net", "caBundle", stranger.pemPath());
    UrlResult refused = session->sendSync(request("GET", server.url("/secure")));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, urlerror::ServerCertificateUntrusted) << refused.error().detail;
    EXPECT_EQ(server.requestsTo("/secure").size(), 2u);
}

TEST(UrlSession, UploadProgressRunsOnTheCallbackQueueBeforeTheCompletion) {
    HttpServer server;
    server.on("POST", "/up", [](const orvi::loopback::RecordedRequest& r) {
        return Reply::text(std::to_string(r.body.size()));
    });
    auto session = UrlSession::create();
    UrlRequest req = request("POST", server.url("/up"));
    req.body.assign(3 * 1024 * 1024, 'u');
    std::vector<int64_t> sent;
    int64_t total = 0;
    bool progressOffQueue = false;
    std::atomic<bool> done{false};
    std::string body;
    req.onUploadProgress = [&](int64_t s, int64_t t) {
        progressOffQueue |= !session->callbackQueue()->isCurrent();
        sent.push_back(s);
        total = t;
    };
    session->start(req, [&](UrlResult r) {
        body = r.ok() ? r->body : "error";
        done = true;
    });
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return done.load(); }, 10));
    EXPECT_EQ(body, std::to_string(req.body.size()));
    EXPECT_FALSE(progressOffQueue);
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end()));
    EXPECT_EQ(sent.back(), int64_t(req.body.size()));
    EXPECT_EQ(total, int64_t(req.body.size()));
}

// Answers every connection with `reply` (a head without a length, then a body until it closes).
class RawReplyServer {
public:
    explicit RawReplyServer(std::string reply) : reply_(std::move(reply)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 4);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                int c = accept(fd_, nullptr, nullptr);
                if (c < 0) return;
                char buf[4096];
                [[maybe_unused]] ssize_t got = recv(c, buf, sizeof buf, 0);
                for (size_t sent = 0; sent < reply_.size();) {
                    ssize_t n = send(c, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += size_t(n);
                }
                close(c);
            }
        });
    }
    ~RawReplyServer() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// The session reuses its easy handles and remembers the last URL it parsed: nothing of one request
// (method, body, headers, bound, a refused URL) may reach the next.
TEST(UrlSession, ARequestCarriesNothingFromTheOneBefore) {
    HttpServer server;
    server.on("*", "/echo", [](const orvi::loopback::RecordedRequest& r) {
        return Reply::text(r.method + "|" + r.body + "|" + r.header("X-Trace"));
    });
    const std::string echo = server.url("/echo");
    struct Case {
        const char* method;
        std::string url;
        std::string body;
        std::string trace;
        int64_t limit;
        std::string reply;  // empty with `code`: a failure
        int code;
    };
    const Case cases[] = {
        {"HEAD", echo, "", "", 0, "", 0},
        {"GET", echo, "", "", 0, "GET||", 0},
        {"PUT", echo, "x", "t", 0, "PUT|x|t", 0},
        {"GET", echo, "", "", 0, "GET||", 0},
        {"GET", echo, "", "", 2, "", urlerror::DataLengthExceedsMaximum},
        {"POST", echo, "", "", 0, "POST||", 0},
        {"GET", "http://", "", "", 0, "", urlerror::BadURL},
        {"GET", echo, "", "", 0, "GET||", 0},
        {"GET", "", "", "", 0, "", urlerror::UnsupportedURL},
    };
    auto session = UrlSession::create();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        UrlRequest req = request(c.method, c.url);
        req.body = c.body;
        req.maxResponseBytes = c.limit;
        if (!c.trace.empty()) req.headers.set("X-Trace", c.trace);
        UrlResult r = session->sendSync(req);
        if (c.code != 0) {
            ASSERT_FALSE(r.ok()) << "request " << i;
            EXPECT_EQ(r.error().code, c.code) << "request " << i;
            continue;
        }
        ASSERT_TRUE(r.ok()) << "request " << i << ": " << r.error().detail;
        EXPECT_EQ(r->body, c.reply) << "request " << i;
        EXPECT_EQ(server.requests().back().method, c.method) << "request " << i;
    }
}

TEST(UrlSession, ABodyOverItsLimitFailsWithoutTheBody) {
    HttpServer server;
    server.on("GET", "/big", Reply::text(std::string(300000, 'x')));
    server.on("GET", "/fits", Reply::text(std::string(1000, 'y')));
    RawReplyServer unannounced("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(300000, 'z'));
    Settings::shared().set("net", "maxResponseBytes", 5000);

    struct Case {
        const char* name;
        std::string url;
        int64_t limit;
        int code;  // 0: a reply
    };
    const Case cases[] = {
        {"declared length", server.url("/big"), 100000, urlerror::DataLengthExceedsMaximum},
        {"body until close", unannounced.url(), 100000, urlerror::DataLengthExceedsMaximum},
        {"exactly the limit", server.url("/fits"), 1000, 0},
        {"limit from settings", server.url("/big"), 0, urlerror::DataLengthExceedsMaximum},
        {"within the settings", server.url("/fits"), 0, 0},
    };
    auto session = UrlSession::create();
    for (const Case& c : cases) {
        UrlRequest req = request("GET", c.url);
        req.maxResponseBytes = c.limit;
        UrlResult r = session->sendSync(req);
        if (c.code == 0) {
            ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().detail;
            EXPECT_EQ(r->body, std::string(1000, 'y')) << c.name;
        } else {
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(r.error().code, c.code) << c.name << ": " << r.error().detail;
            EXPECT_TRUE(r.error().body.empty()) << c.name;
        }
    }
}

TEST(UrlSession, RedirectsStayOnHttpAndAreBounded) {
    HttpServer server;
    server.on("GET", "/target", Reply::text("here"));
    auto redirect = [](std::string location) {
        Reply r = Reply::withStatus(302);
        r.headers.set("Location", std::move(location));
        return r;
    };
    server.on("GET", "/hop", redirect("/target"));
    server.on("GET", "/to-file", redirect("file:///etc/passwd"));
    server.on("GET", "/to-ftp", redirect("ftp://127.0.0.1/x"));
    server.on("GET", "/loop", redirect("/loop"));
    auto session = UrlSession::create();

    UrlResult hop = session->sendSync(request("GET", server.url("/hop")));
    ASSERT_TRUE(hop.ok()) << hop.error().detail;
    EXPECT_EQ(hop->body, "here");
    EXPECT_EQ(hop->url, server.url("/target"));

    for (const char* path : {"/to-file", "/to-ftp"}) {
        UrlResult r = session->sendSync(request("GET", server.url(path)));
        ASSERT_FALSE(r.ok()) << path;
        EXPECT_EQ(r.error().code, urlerror::UnsupportedURL) << path << ": " << r.error().detail;
    }
    UrlResult loop = session->sendSync(request("GET", server.url("/loop")));
    ASSERT_FALSE(loop.ok());
    EXPECT_EQ(loop.error().code, urlerror::HTTPTooManyRedirects);
    EXPECT_EQ(server.requestsTo("/loop").size(), 11u);  // the first request and 10 redirects
}

TEST(UrlSession, CurlResultCodesMapToPlatformCodes) {
    const std::pair<CURLcode, int> cases[] = {
        {CURLE_OPERATION_TIMEDOUT, urlerror::TimedOut},
        {CURLE_COULDNT_RESOLVE_HOST, urlerror::CannotFindHost},
        {CURLE_COULDNT_CONNECT, urlerror::CannotConnectToHost},
        {CURLE_PARTIAL_FILE, urlerror::NetworkConnectionLost},
        {CURLE_GOT_NOTHING, urlerror::NetworkConnectionLost},
        {CURLE_RECV_ERROR, urlerror::NetworkConnectionLost},
        {CURLE_URL_MALFORMAT, urlerror::BadURL},
        {CURLE_UNSUPPORTED_PROTOCOL, urlerror::UnsupportedURL},
        {CURLE_PEER_FAILED_VERIFICATION, urlerror::ServerCertificateUntrusted},
        {CURLE_SSL_CONNECT_ERROR, urlerror::SecureConnectionFailed},
        {CURLE_SSL_CACERT_BADFILE, urlerror::SecureConnectionFailed},
        {CURLE_FILESIZE_EXCEEDED, urlerror::DataLengthExceedsMaximum},
        {CURLE_OUT_OF_MEMORY, urlerror::Unknown},
    };
    for (auto [curl, code] : cases) EXPECT_EQ(urlErrorForCurlCode(curl), code) << curl_easy_strerror(curl);
}
