// HttpClient against the loopback server: the reply rules (-1011, JSON), where completions run,
// many requests at once, and multipart bodies as an independent parser reads them.
#include "platform/net/HttpClient.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>

using namespace platform;
using orvi::loopback::HttpServer;
using orvi::loopback::RecordedRequest;
using orvi::loopback::Reply;
using orvi::loopback::runUntil;

namespace {

// Runs one call and pumps the main loop until it completes; also tells whether it completed on main.
struct Outcome {
    std::optional<HttpResult> result;
    bool onMain = false;
};

// Hands the call its completion, then runs the main loop until that completion has stored a result
// or the timeout passes. The completion shares ownership of the outcome, so one that arrives after
// the timeout still writes to live memory. A timeout fails the test but does not stop it here; the
// outcome then comes back without a result.
template <class Start>
Outcome await(Start start, double timeout = 5.0) {
    auto out = std::make_shared<Outcome>();
    start([out](HttpResult r) {
        // Recorded before the result, because the presence of a result is what ends the wait.
        out->onMain = RunLoop::isMainThread();
        out->result = std::move(r);
    });
    EXPECT_TRUE(runUntil([&] { return out->result.has_value(); }, timeout)) << "no completion";
    return *out;
}

}  // namespace

TEST(HttpClient, JsonPostCarriesCommonHeadersAndCompletesOnMain) {
    HttpServer server;
    server.on("POST", "/orvi/api/user/login.do", Reply::json({{"errorcode", 0}, {"token", "t"}}));
    HttpClient::Config config;
    // Both common headers should go out with the request, but "version" is set again in the call's
    // own options. The server must therefore see product_id 2 from here and version 7 from the
    // call, not 1.
    config.commonHeaders.set("product_id", "2");
    config.commonHeaders.set("version", "1");
    config.timeoutSeconds = 8;
    HttpClient client(config);

    HttpCallOptions options;
    options.prettyJson = true;
    options.expectJson = true;
    options.headers.set("version", "7");
    Json body = {{"user_phone_num", "13800000000"}, {"user_device", "d"}};
    Outcome out = await(
        [&](auto done) { client.postJson(server.url("/orvi/api/user/login.do"), body, done, options); });

    ASSERT_TRUE(out.result->ok());
    EXPECT_TRUE(out.onMain);
    // The first dereference opens the optional, the arrow then reaches through the successful
    // result to the response.
    EXPECT_EQ((*out.result)->json->at("token"), "t");
    RecordedRequest seen = server.requests().at(0);
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.header("product_id"), "2");
    EXPECT_EQ(seen.header("version"), "7");
    // prettyJson means an indent of two spaces, so the sent text must match dump(2) byte for byte.
    EXPECT_EQ(seen.body, body.dump(2));
    EXPECT_EQ(*seen.json(), body);  // key order kept

    // No parameters: no body and no content type.
    await([&](auto done) { client.postJson(server.url("/orvi/api/user/login.do"), Json(), done); });
    // Index 1 is the second request this server recorded; the login above was index 0.
    EXPECT_EQ(server.requests().at(1).body, "");
    EXPECT_EQ(server.requests().at(1).header("Content-Type"), "");
}

TEST(HttpClient, StatusOutside2xxIsErrorKeepingStatusAndBody) {
    HttpServer server;
    // Three failing statuses with different bodies: JSON, plain text and none. The first shows
    // what the error keeps, the last is turned into a success by an option.
    server.on("GET", "/fail", Reply::json({{"errormsg", "boom"}}, 500));
    server.on("GET", "/missing", Reply::withStatus(404, "nope"));
    server.on("GET", "/probe", Reply::withStatus(503));
    HttpClient client;

    Outcome fail = await([&](auto done) { client.get(server.url("/fail"), done); });
    ASSERT_FALSE(fail.result->ok());
    EXPECT_TRUE(fail.onMain);
    const NetError& e = fail.result->error();
    // The code is the same general one for a bad status; the actual HTTP status travels beside it
    // in its own field.
    EXPECT_EQ(e.code, urlerror::BadServerResponse);
    EXPECT_EQ(e.status, 500);
    EXPECT_EQ(e.body, "{\"errormsg\":\"boom\"}");
    EXPECT_EQ(e.headers.get("Content-Type"), "application/json");
    EXPECT_EQ(e.description, "Request failed: Internal Server Error (500)");

    Outcome missing = await([&](auto done) { client.get(server.url("/missing"), done); });
    ASSERT_FALSE(missing.result->ok());
    EXPECT_EQ(missing.result->error().status, 404);

    // A probe that takes any answer as an answer.
    HttpCallOptions any;
    // With anyStatus the 503 arrives as a successful result, and the caller has to read the status
    // itself.
    any.anyStatus = true;
    Outcome probe = await([&](auto done) { client.head(server.url("/probe"), done, any); });
    ASSERT_TRUE(probe.result->ok());
    EXPECT_EQ((*probe.result)->status, 503);
}

TEST(HttpClient, ReplyThatMustBeJsonAndIsNotIsAnError) {
    HttpServer server;
    server.on("GET", "/html", Reply::text("<html>gateway</html>", "text/html"));
    server.on("GET", "/empty", Reply::text("", "application/json"));
    server.on("GET", "/array", Reply::text("[1,2]", "application/json"));
    HttpClient client;
    HttpCallOptions json;
    json.expectJson = true;

    // One body is not JSON, the other is labelled as JSON but has no content. Both replies have
    // status 200, so the error can only come from decoding the body, and it still keeps that
    // status.
    for (const char* path : {"/html", "/empty"}) {
        Outcome out = await([&](auto done) { client.get(server.url(path), done, json); });
        ASSERT_FALSE(out.result->ok()) << path;
        EXPECT_EQ(out.result->error().code, urlerror::CannotDecodeContentData) << path;
        EXPECT_EQ(out.result->error().status, 200) << path;
    }
    Outcome arr = await([&](auto done) { client.get(server.url("/array"), done, json); });
    ASSERT_TRUE(arr.result->ok());
    // Valid JSON need not be an object: a top-level array passes as well.
    EXPECT_TRUE((*arr.result)->json->is_array());

    // Without the JSON demand the same bytes are a plain reply.
    Outcome raw = await([&](auto done) { client.get(server.url("/html"), done); });
    ASSERT_TRUE(raw.result->ok());
    EXPECT_FALSE((*raw.result)->json.has_value());
}

TEST(HttpClient, UnwritableJsonBodyFailsWithoutSending) {
    HttpServer server;
    HttpClient client;
    // The bytes FF and FE never occur in UTF-8, so this string cannot be written as JSON text. The
    // failure must still reach the completion on the main thread, with no request arriving at the
    // server.
    Json bad = {{"name", std::string("\xFF\xFE")}};
    Outcome out = await([&](auto done) { client.postJson(server.url("/x"), bad, done); });
    ASSERT_FALSE(out.result->ok());
    EXPECT_TRUE(out.onMain);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(HttpClient, CompletionRunsOnTheChosenQueue) {
    HttpServer server;
    server.on("GET", "/", Reply::text("x"));
    auto queue = DispatchQueue::createSerial("test.completions");
    HttpClient::Config config;
    config.completionQueue = queue;
    HttpClient client(config);
    // Atomic because the completion runs on the serial queue while the main thread polls. onQueue
    // is stored before done, so it is already final once the wait sees done.
    std::atomic<bool> onQueue{false};
    std::atomic<bool> done{false};
    client.get(server.url("/"), [&](HttpResult) {
        onQueue = queue->isCurrent();
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done.load(); }));
    EXPECT_TRUE(onQueue);
}

TEST(HttpClient, TwoHundredParallelRequestsAllCompleteOnTheMainLoop) {
    HttpServer server;
    server.on("POST", "/n", [](const RecordedRequest& r) { return Reply::json({{"n", r.json()->at("n")}}); });
    HttpClient client;
    constexpr int kCount = 200;
    // -1 is never sent, so a request that failed or got no usable reply stands out at its own
    // index.
    std::vector<int> echoed(kCount, -1);
    int completed = 0;
    bool allOnMain = true;
    for (int i = 0; i < kCount; ++i) {
        HttpCallOptions json;
        json.expectJson = true;
        // The index is captured by value, since the loop has moved on by the time the reply
        // arrives. The counters are plain variables, which relies on completions running on the
        // same main thread that polls them.
        client.postJson(
            server.url("/n"), Json{{"n", i}},
            [&, i](HttpResult r) {
                allOnMain &= RunLoop::isMainThread();
                if (r.ok()) echoed[i] = r->json->at("n").get<int>();
                // Failures count too, so a failed request ends the wait normally and shows up as a
                // wrong echo below.
                ++completed;
            },
            json);
    }
    ASSERT_TRUE(runUntil([&] { return completed == kCount; }, 30));
    EXPECT_TRUE(allOnMain);
    // Each slot must hold its own number, which would reveal replies handed to the wrong
    // completion.
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(echoed[i], i);
    EXPECT_EQ(server.requestCount(), size_t(kCount));
}

TEST(HttpClient, MultipartBodyIsReadBackByAnIndependentParser) {
    HttpServer server;
    server.on("POST", "/base/common/upload/upload", Reply::text("https://files.example/a.png", "text/plain"));
    // The explicit length keeps the zero bytes; without it the string would end after the first 8.
    // The content also imitates a boundary line, which the parser must not take for a real one.
    std::string png("\x89PNG\r\n\x1a\n\0\0binary--Boundary+\r\n--", 28);
    std::filesystem::path logFile = std::filesystem::path(std::getenv("ORVI_HOME")) / "General.log";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // form reads the file.
    std::ofstream(logFile) << "{\"type\":1}\n";

    MultipartForm form;
    form.addField("file_directory_id", "3");
    form.addField("note", "line1\r\nline2");
    form.addData("a", "a.png", "image/png", png);
    form.addData("b", "b\"quoted\".png", "image/png", "B");
    EXPECT_TRUE(form.addFile("file", "General.log", "application/octet-stream", logFile));
    EXPECT_FALSE(
        form.addFile("file2", "x.log", "application/octet-stream", logFile.parent_path() / "absent.log"));

    HttpClient client;
    std::vector<std::pair<int64_t, int64_t>> progress;
    HttpCallOptions options;
    options.uploadProgress = [&](int64_t sent, int64_t total) { progress.emplace_back(sent, total); };
    Outcome out = await([&](auto done) {
        client.postMultipart(server.url("/base/common/upload/upload"), form, done, options);
    });
    ASSERT_TRUE(out.result->ok());
    EXPECT_EQ((*out.result)->body, "https://files.example/a.png");
    ASSERT_FALSE(progress.empty());
    // The last progress report must have sent equal to total.
    EXPECT_EQ(progress.back().first, progress.back().second);

    RecordedRequest seen = server.requests().at(0);
    // Two fields, two data parts and one file make five; the absent file returned false and left
    // no part behind.
    ASSERT_EQ(seen.parts.size(), 5u);
    EXPECT_EQ(seen.part("file_directory_id")->content, "3");
    EXPECT_EQ(seen.part("note")->content, "line1\r\nline2");
    EXPECT_EQ(seen.part("a")->content, png);
    EXPECT_EQ(seen.part("a")->fileName, "a.png");
    EXPECT_EQ(seen.part("a")->contentType, "image/png");
    // A bare quote would end the quoted file name in the part's header, so each one is sent as
    // %22.
    EXPECT_EQ(seen.part("b")->fileName, "b%22quoted%22.png");
    EXPECT_EQ(seen.part("file")->content, "{\"type\":1}\n");
    EXPECT_EQ(seen.part("file")->fileName, "General.log");
    EXPECT_EQ(seen.part("file2"), nullptr);
}

TEST(HttpClient, RawUploadSendsBytesWithItsContentType) {
    HttpServer server;
    // The server echoes the content type and the body joined by a colon, so one comparison checks
    // both.
    server.on("POST", "/raw",
              [](const RecordedRequest& r) { return Reply::text(r.header("Content-Type") + ":" + r.body); });
    HttpClient client;
    // The body is not valid JSON despite its type: an upload sends the bytes as given.
    Outcome out =
        await([&](auto done) { client.upload(server.url("/raw"), "bytes", "application/json", done); });
    ASSERT_TRUE(out.result->ok());
    EXPECT_EQ((*out.result)->body, "application/json:bytes");
}
