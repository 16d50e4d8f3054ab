// HTTP POST round trips on loopback: our UrlSession (worker thread + callback queue hop), the
// HttpClient delivering on the main loop, and a bare libcurl easy-handle loop as the floor.
#include "platform/core/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlSession.h"
#include "testing/loopback/HttpServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <memory>

using namespace platform;
using orvi::loopback::HttpServer;
using orvi::loopback::Reply;

namespace {

const std::string kBody = R"({"session_token":"0123456789abcdef","room_sdk_id":"1024","message":"hello"})";

HttpServer& server() {
    static auto* s = [] {
        HttpServer::Options options;
        options.keepAliveMaxRequests = 1000000;  // connections are reused, as against a real service
        auto* srv = new HttpServer(options);
        srv->on("POST", "/room/chat/broadcast.do", Reply::json({{"errorcode", 0}}));
        return srv;
    }();
    return *s;
}

size_t discard(char*, size_t s, size_t n, void*) {
    return s * n;
}

void BM_BareCurlEasyPost(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::string url = server().url("/room/chat/broadcast.do");
    CURL* e = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, long(kBody.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, kBody.data());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, discard);
    for (auto _ : state) {
        if (curl_easy_perform(e) != CURLE_OK) state.SkipWithError("transfer failed");
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(e);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareCurlEasyPost)->UseRealTime();

void BM_UrlSessionSyncPost(benchmark::State& state) {
    auto session = UrlSession::create();
    UrlRequest req;
    req.method = "POST";
    req.url = server().url("/room/chat/broadcast.do");
    req.headers.set("Content-Type", "application/json");
    req.body = kBody;
    for (auto _ : state) {
        if (!session->sendSync(req).ok()) state.SkipWithError("transfer failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UrlSessionSyncPost)->UseRealTime();

// Posts through HttpClient with completions on the main loop (the app's usual path): one request
// at a time (Arg 1, latency), or many in flight at once (throughput).
void BM_HttpClientPostsOnMain(benchmark::State& state) {
    HttpClient::Config config;
    config.session = UrlSession::create();
    HttpClient client(config);
    Json body = platform::parseJson(kBody).value();
    HttpCallOptions json;
    json.expectJson = true;
    std::string url = server().url("/room/chat/broadcast.do");
    const int batch = int(state.range(0));
    for (auto _ : state) {
        int done = 0;
        for (int i = 0; i < batch; ++i) {
            client.postJson(
                url, body,
                [&](HttpResult r) {
                    if (!r.ok()) state.SkipWithError("transfer failed");
                    ++done;
                },
                json);
        }
        RunLoop::main().runUntil([&] { return done == batch; }, 30);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_HttpClientPostsOnMain)->Arg(1)->Arg(64)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
