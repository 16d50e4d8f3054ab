// The loopback HTTP server's scripted behaviours, seen through a plain client (libcurl easy
// handles, so these tests do not lean on the session they serve to test).
#include "testing/loopback/HttpServer.h"

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/net/Settings.h"
#include "testing/Fixtures.h"

#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using orvi::loopback::HttpServer;
using orvi::loopback::RecordedRequest;
using orvi::loopback::Reply;

namespace {

// The outcome of one transfer. code is libcurl's own result and status is the HTTP one, so a reply
// cut short can have status 200 and still carry an error in code. status stays 0 when no response
// arrived.
struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string headers;
    double seconds = 0;
};

// Blocks the calling thread until the transfer ends and needs no run loop, so tests can call it
// from a side thread. body is a pointer so that null (no body) differs from an empty body. An
// empty caFile leaves libcurl's default trust in place.
Fetched fetch(const std::string& url, std::vector<std::string> headers = {}, const char* method = "GET",
              const std::string* body = nullptr, const std::string& caFile = {}) {
    Fetched f;
    CURL* e = curl_easy_init();
    curl_slist* list = nullptr;
    // libcurl copies each string but not the list, which therefore has to live until the transfer
    // is over.
    for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    // Keeps libcurl from using signals for its timeouts, which matters because some tests call
    // this from several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // An empty proxy overrides any proxy set in the environment, so loopback requests go straight
    // to the server.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    // A server that never answers shows up as a timeout in code instead of hanging the test.
    curl_easy_setopt(e, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method);
    // CUSTOMREQUEST only changes the method word. Without NOBODY, libcurl would wait for the body
    // that a HEAD reply announces but does not send.
    if (std::string_view(method) == "HEAD") curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    if (body != nullptr) {
        // The explicit size lets a body hold NUL bytes. POSTFIELDS does not copy the data, so the
        // caller's string has to outlive the transfer.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, long(body->size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body->data());
    }
    if (!caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile.c_str());
    // The plus turns the lambda into a plain function pointer, which a variadic call needs.
    // Returning fewer bytes than were given would make libcurl abort the transfer.
    auto append = +[](char* d, size_t s, size_t n, void* out) {
        static_cast<std::string*>(out)->append(d, s * n);
        return s * n;
    };
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &f.body);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, append);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &f.headers);
    auto start = std::chrono::steady_clock::now();
    f.code = curl_easy_perform(e);
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &f.status);
    curl_slist_free_all(list);
    curl_easy_cleanup(e);
    return f;
}

}  // namespace

TEST(LoopbackHttpServer, RecordsEveryRequestAndRoutesByMethodAndPath) {
    HttpServer server;
    EXPECT_GT(server.port(), 0);
    EXPECT_EQ(server.baseUrl(), "http://127.0.0.1:" + std::to_string(server.port()));
    server.on("POST", "/room/*", Reply::json({{"errorcode", 0}}));
    // Echoes the method and the body, so the reply itself proves which route ran and what it
    // received.
    server.on("*", "/room/user/add.do", [](const RecordedRequest& r) {
        return Reply::text(r.method + " " + r.body, "text/plain", 202);
    });
    server.on("GET", "/status", Reply::withStatus(503, "busy"));

    std::string body = R"({"session_token":"s"})";
    Fetched add =
        fetch(server.url("/room/user/add.do?x=1&y=%20z"), {"content-type: application/json"}, "POST", &body);
    EXPECT_EQ(add.status, 202);  // the later route wins
    EXPECT_EQ(add.body, "POST " + body);
    EXPECT_EQ(fetch(server.url("/room/chat/broadcast.do"), {}, "POST", &body).body, "{\"errorcode\":0}");
    EXPECT_EQ(fetch(server.url("/room/chat/broadcast.do")).status, 404);  // GET has no route
    EXPECT_EQ(fetch(server.url("/status")).status, 503);
    // The route was added for GET only; a HEAD is answered by it too, with the same status and no
    // body.
    Fetched head = fetch(server.url("/status"), {}, "HEAD");
    EXPECT_EQ(head.status, 503);
    EXPECT_EQ(head.body, "");

    auto all = server.requests();
    // Two POSTs, two GETs and a HEAD. The GET that got a 404 is recorded as well, although no
    // route took it.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].method, "POST");
    EXPECT_EQ(all[0].path, "/room/user/add.do");
    // target keeps the query as it was sent, path drops it, and queryValue decodes it: "%20z"
    // reads as " z".
    EXPECT_EQ(all[0].target, "/room/user/add.do?x=1&y=%20z");
    EXPECT_EQ(all[0].queryValue("y"), " z");
    // Sent as "content-type", so the lookup has to ignore case.
    EXPECT_EQ(all[0].header("Content-Type"), "application/json");
    // The client sent no such header; its address has a field of its own and must not appear among
    // the headers.
    EXPECT_FALSE(all[0].headers.has("REMOTE_ADDR"));
    EXPECT_EQ(all[0].remoteAddress, "127.0.0.1");
    EXPECT_EQ(all[0].json()->at("session_token"), "s");
    EXPECT_EQ(all[4].method, "HEAD");
    EXPECT_EQ(server.requestsTo("/status").size(), 2u);
    server.clearRequests();
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(LoopbackHttpServer, FilesAnswerRangesWith206) {
    HttpServer server;
    std::string bytes;
    // The letters repeat every 26 bytes, so a range that is off by one gives different text: byte
    // 100 is 'w' (100 % 26 = 22) and byte 101 is 'x'.
    for (int i = 0; i < 1000; ++i) bytes += char('a' + i % 26);
    server.serveFile("/course.mp4", bytes, "video/mp4");

    Fetched whole = fetch(server.url("/course.mp4"));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, bytes);
    Fetched part = fetch(server.url("/course.mp4"), {"Range: bytes=100-199"});
    EXPECT_EQ(part.status, 206);
    // Both ends of a range are included, so 100-199 is 100 bytes.
    EXPECT_EQ(part.body, bytes.substr(100, 100));
    EXPECT_NE(part.headers.find("Content-Range: bytes 100-199/1000"), std::string::npos) << part.headers;
    // With no end given, the range runs to the last byte, here 10 bytes.
    Fetched tail = fetch(server.url("/course.mp4"), {"Range: bytes=990-"});
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, bytes.substr(990));
    // The range starts beyond the 1000 bytes, so there is nothing to send.
    EXPECT_EQ(fetch(server.url("/course.mp4"), {"Range: bytes=5000-6000"}).status, 416);
}

TEST(LoopbackHttpServer, ThrottledBodyArrivesWholeAndSlowly) {
    HttpServer server;
    Reply slow = Reply::text(std::string(4000, 't'));
    // 4000 bytes in pieces of 1000 make four pieces, and three pauses of 0.05 s make 0.15 s. The
    // check is a lower bound just under that, so a slow machine cannot fail it.
    slow.throttleBytes = 1000;
    slow.throttleIntervalSeconds = 0.05;
    server.on("GET", "/slow", slow);
    Fetched f = fetch(server.url("/slow"));
    EXPECT_EQ(f.code, CURLE_OK);
    EXPECT_EQ(f.body, std::string(4000, 't'));
    EXPECT_GE(f.seconds, 0.14);  // three pauses between four pieces
}

TEST(LoopbackHttpServer, DroppedReplyEndsMidBody) {
    HttpServer server;
    Reply cut = Reply::json({{"data", std::string(1000, 'x')}});
    cut.dropMidBody = true;
    server.on("GET", "/cut", cut);
    Fetched f = fetch(server.url("/cut"));
    // The header announced more bytes than arrived, which is how the client learns of the cut; the
    // status had already come through as 200.
    EXPECT_EQ(f.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(f.status, 200);
    EXPECT_GT(f.body.size(), 0u);
    // The x's alone are 1000 bytes, so a shorter body cannot be the whole reply.
    EXPECT_LT(f.body.size(), 1000u);
}

TEST(LoopbackHttpServer, StoppingCutsDelaysShortAndFreesIdleConnections) {
    // Held by pointer so that the test can destroy the server while a client is still waiting on
    // it.
    auto server = std::make_unique<HttpServer>();
    Reply late = Reply::text("late");
    // Longer than the 10 s limit in fetch, so only the server's stopping can end the wait within
    // the second allowed below.
    late.delaySeconds = 30;
    server->on("GET", "/late", late);
    server->on("GET", "/now", Reply::text("now"));
    EXPECT_EQ(fetch(server->url("/now")).body, "now");

    // The address is copied into the thread because the server is destroyed while the thread runs.
    std::thread waiting([url = server->url("/late")] { fetch(url); });
    // The first request was /now. Waiting for the second makes sure that /late has reached the
    // server before it is stopped.
    ASSERT_TRUE(server->waitForRequests(2));
    auto start = std::chrono::steady_clock::now();
    // The time covers both the server's shutdown and the release of the waiting client.
    server.reset();
    waiting.join();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
}

TEST(LoopbackHttpServer, TlsServerIsTrustedOnlyThroughItsCa) {
    HttpServer::Options options;
    options.tls = true;
    HttpServer server(options);
    server.on("GET", "/", Reply::text("tls"));
    EXPECT_EQ(server.baseUrl().rfind("https://127.0.0.1:", 0), 0u);
    Fetched trusted = fetch(server.url("/"), {}, "GET", nullptr, server.caBundlePath());
    EXPECT_EQ(trusted.code, CURLE_OK);
    EXPECT_EQ(trusted.body, "tls");
    // The same certificate has to hold for the name localhost as well as for the address.
    Fetched byName = fetch("https://localhost:" + std::to_string(server.port()) + "/", {}, "GET", nullptr,
                           server.caBundlePath());
    EXPECT_EQ(byName.code, CURLE_OK);

    // A second authority that did not sign this certificate. Its failure shows that the successes
    // above came from the right CA and not from a client that skips the check.
    orvi::loopback::TestCertificateAuthority other;
    EXPECT_EQ(fetch(server.url("/"), {}, "GET", nullptr, other.pemPath()).code,
              CURLE_PEER_FAILED_VERIFICATION);

    orvi::loopback::trustServer(server);
    // trustServer works by pointing the net/caBundle setting at this server's bundle.
    EXPECT_EQ(platform::Settings::shared().string("net", "caBundle"), server.caBundlePath());
}

TEST(LoopbackHttpServer, BoundsBodiesAndKeepsTheMostRecentRequests) {
    HttpServer::Options options;
    options.maxPayloadBytes = 1000;
    options.recordedRequests = 3;
    options.recordedBodyBytes = 250;
    HttpServer server(options);
    server.on("POST", "/p", Reply::json({{"ok", true}}));

    // One byte over the limit of 1000.
    const std::string tooBig(1001, 'x');
    EXPECT_EQ(fetch(server.url("/p"), {}, "POST", &tooBig).status, 413);
    for (int i = 0; i < 5; ++i) {
        // Each body is 100 bytes of one letter, 'a' to 'e', so a kept request can be told by its
        // first byte.
        const std::string body(100, char('a' + i));
        ASSERT_EQ(fetch(server.url("/p"), {}, "POST", &body).status, 200);
    }
    // The total includes requests whose records have been dropped, but not the one refused with
    // 413.
    EXPECT_EQ(server.requestCount(), 5u);
    auto kept = server.requests();
    // Both limits apply and the tighter one wins: three records are allowed, but three bodies
    // would be 300 bytes, so two (200) stay, oldest first.
    ASSERT_EQ(kept.size(), 2u);  // the newest within 250 body bytes
    EXPECT_EQ(kept[0].body[0], 'd');
    EXPECT_EQ(kept[1].body[0], 'e');
    server.clearRequests();
    EXPECT_EQ(server.requestCount(), 0u);
}

// Bodies in flight are bounded across servers: past the budget a request is answered busy before
// its body is read (with "Expect: 100-continue" the client never sends it), and the budget comes
// back when the requests that hold it end.
TEST(LoopbackHttpServer, BodiesInFlightAreBoundedAcrossServers) {
    // The limit belongs to the class and not to one server, so a body held by the first counts
    // against the second.
    HttpServer::setBodiesInFlightLimit(3000);
    HttpServer first, second;
    // Atomic because the handler sets and reads them on a server thread while the test uses them
    // on its own.
    std::atomic<bool> release{false}, entered{false};
    first.on("POST", "/hold", [&](const RecordedRequest&) {
        entered = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Reply::json({{"ok", true}});
    });
    second.on("POST", "/p", Reply::json({{"ok", true}}));

    // While held takes 2000 of the 3000, large would make 4000 and is refused, but small makes
    // 2500 and fits. Large fits too once held is gone.
    const std::string held(2000, 'h'), large(2000, 'l'), small(500, 's');
    std::thread holder([&] { EXPECT_EQ(fetch(first.url("/hold"), {}, "POST", &held).status, 200); });
    // Without this wait the large request could arrive before the held body is counted, and be
    // served.
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return entered.load(); }));
    EXPECT_EQ(HttpServer::bodiesInFlight(), 2000u);

    // A plain client sends its body at once, while the other waits for the server's go-ahead; both
    // have to get the same answer.
    for (const std::vector<std::string>& headers :
         {std::vector<std::string>{}, std::vector<std::string>{"Expect: 100-continue"}}) {
        const auto busy = fetch(second.url("/p"), headers, "POST", &large);
        EXPECT_EQ(busy.status, 503) << (headers.empty() ? "plain" : "expect");
        EXPECT_NE(busy.headers.find("Retry-After: 1"), std::string::npos);
        EXPECT_EQ(busy.body, R"({"errorcode":503,"errormsg":"服务器繁忙"})");
    }
    EXPECT_EQ(second.requestCount(), 0u) << "a refused request reaches no route";
    EXPECT_EQ(fetch(second.url("/p"), {}, "POST", &small).status, 200) << "what fits is served";
    EXPECT_EQ(fetch(second.url("/p")).status, 404) << "a request without a body needs none of it";

    // Has to come before the join: the handler loops until it sees this, and the holder waits for
    // the handler's reply.
    release = true;
    holder.join();
    ASSERT_TRUE(orvi::loopback::runUntil([] { return HttpServer::bodiesInFlight() == 0; }));
    EXPECT_EQ(fetch(second.url("/p"), {}, "POST", &large).status, 200);
    // Just the two large requests of the loop; the small one, the one without a body and the last
    // large one were let through.
    EXPECT_EQ(HttpServer::bodiesRefused(), 2u);
    // Given back once the response is written, which the client may read first.
    EXPECT_TRUE(orvi::loopback::runUntil([] { return HttpServer::bodiesInFlight() == 0; }));
}

TEST(LoopbackHttpServer, SlowPartialRequestsAreCutAndGoodOnesAnswered) {
    HttpServer::Options options;
    // Short, so that the cuts checked at the end come quickly.
    options.headerDeadlineSeconds = 0.3;
    HttpServer server(options);
    server.on("GET", "/ok", Reply::json({{"ok", true}}));

    // 200 slow clients, over three times the 64 threads, each holding half a request head.
    std::vector<int> slow;
    for (int i = 0; i < 200; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(server.port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // These 27 bytes are a request line and one header without the blank line that ends a
        // head, so the server keeps waiting for more. MSG_NOSIGNAL makes a write to a closed
        // connection return an error instead of raising SIGPIPE.
        ASSERT_GT(send(fd, "GET /ok HTTP/1.1\r\nHost: x\r\n", 27, MSG_NOSIGNAL), 0);
        slow.push_back(fd);
    }
    for (int i = 0; i < 7; ++i) {
        auto f = fetch(server.url("/ok"));
        // Answered, whatever the load: how fast is the next test's question (at a deadline long
        // enough to tell waiting behind the slow ones from being served beside them).
        EXPECT_EQ(f.status, 200) << i << " " << curl_easy_strerror(f.code) << " after " << f.seconds;
    }
    // Every slow connection is cut by the server.
    for (int fd : slow) {
        pollfd p{fd, POLLIN, 0};
        // A closed connection also counts as readable, so poll returns 1 for it; 3000 ms is ten
        // times the header deadline.
        EXPECT_EQ(poll(&p, 1, 3000), 1);
        char byte;
        // 0 is an orderly close and a negative value a reset. A positive value would mean that the
        // server had answered half a request.
        EXPECT_LE(recv(fd, &byte, 1, 0), 0);
        close(fd);
    }
}

// The slow-connection probe at the server's own deadline: while 200 connections hold half a
// request head (more than three times the threads a server starts with), good requests over HTTP
// and HTTPS are answered at once rather than queued behind them until the deadline cuts them.
TEST(LoopbackHttpServer, GoodRequestsAreServedWhileSlowOnesWait) {
    struct Case {
        bool tls;
        int good;
    };
    for (const Case c : {Case{false, 27}, Case{true, 54}}) {
        // headerDeadlineSeconds keeps its default here, because the measure of lateness below is a
        // share of it.
        HttpServer::Options options;
        options.tls = c.tls;
        HttpServer server(options);
        server.on("GET", "/ok", Reply::json({{"ok", true}}));
        std::vector<int> slow;
        for (int i = 0; i < 200; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<uint16_t>(server.port()));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            // Half a request head (over TLS, the start of a handshake that never completes).
            ASSERT_GT(send(fd, "GET /ok HTTP/1.1\r\nHost: x\r\n", 27, MSG_NOSIGNAL), 0);
            slow.push_back(fd);
        }
        // Late requests are counted rather than failed one by one, so the slowest time is printed
        // before the test gives its verdict.
        int late = 0;
        double slowest = 0;
        for (int i = 0; i < c.good; ++i) {
            auto f =
                fetch(server.url("/ok"), {}, "GET", nullptr, c.tls ? server.caBundlePath() : std::string());
            EXPECT_EQ(f.status, 200) << (c.tls ? "HTTPS " : "HTTP ") << i << " "
                                     << curl_easy_strerror(f.code);
            // Queued behind the slow ones, a request would wait until the deadline cut them, nearly
            // the whole deadline (they were opened just before); three quarters of it tells the two
            // apart on a slow machine too (threads are made slowly under a thread sanitizer).
            late += f.seconds > options.headerDeadlineSeconds * 3 / 4 ? 1 : 0;
            slowest = std::max(slowest, f.seconds);
        }
        std::printf("[ slow probe ] %s: %d good requests beside 200 slow ones, slowest %.3f s\n",
                    c.tls ? "HTTPS" : "HTTP", c.good, slowest);
        EXPECT_EQ(late, 0) << (c.tls ? "HTTPS" : "HTTP");
        // Closed from this side, since the cutting itself is checked by the test before this one.
        for (int fd : slow) close(fd);
    }
}

TEST(LoopbackFixtures, TempHomeIsFreshAndRestored) {
    // Copied into a string because the pointer from getenv may not outlive a change of the
    // variable, which TempHome makes. ORVI_HOME has to be set already, as a null pointer cannot
    // become a string.
    std::string outer = std::getenv("ORVI_HOME");
    std::filesystem::path inner;
    {
        // The inner block ends this object's life, and the checks after it look at what its
        // destructor put back.
        orvi::loopback::TempHome home;
        inner = home.path();
        EXPECT_EQ(std::getenv("ORVI_HOME"), inner.string());
        EXPECT_NE(inner.string(), outer);
        EXPECT_TRUE(std::filesystem::is_empty(inner));
        std::ofstream(inner / "orvi.json") << R"({"app": {"productId": "8"}})";
        // The file was written after the home was set up, so the settings have to be read again to
        // see it.
        platform::Settings::shared().reload();
        EXPECT_EQ(platform::Settings::shared().string("app", "productId"), "8");
    }
    EXPECT_EQ(std::getenv("ORVI_HOME"), outer);
    EXPECT_FALSE(std::filesystem::exists(inner));
    // The test does not reload here, so leaving the block has to refresh the settings as well as
    // the variable.
    EXPECT_EQ(platform::Settings::shared().string("app", "productId"), "2");
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class LoopbackVirtualClock : public orvi::loopback::VirtualClockTest {};

TEST_F(LoopbackVirtualClock, RunsTimersOnlyWhenAdvanced) {
    std::vector<int> fired;
    // The later timer is scheduled first, so the order in fired shows that due time decides and
    // not the order of the calls.
    platform::Clock::shared().schedule(2.0, nullptr, [&] { fired.push_back(2); });
    platform::Clock::shared().schedule(1.0, nullptr, [&] { fired.push_back(1); });
    // The condition never holds, so the loop runs for the full 0.05 s and a timer that fired
    // without advance would show.
    orvi::loopback::runUntil([] { return false; }, 0.05);
    EXPECT_TRUE(fired.empty());
    // Virtual time is now 1.5, past the timer at 1.0 but short of the one at 2.0; the next advance
    // brings it to 2.5.
    advance(1.5);
    orvi::loopback::runUntil([&] { return !fired.empty(); }, 1);
    EXPECT_EQ(fired, std::vector<int>{1});
    advance(1.0);
    orvi::loopback::runUntil([&] { return fired.size() == 2; }, 1);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}
