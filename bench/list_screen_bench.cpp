// A screen's list request as the user sees it: the calendar class list's switch tapped, the class
// list fetched from the loopback API service (HTTPS, about 1 MB of course records) and the rows
// laid out. Beside it the same request alone, through HttpClient with its completion on the main
// loop and through a bare libcurl easy handle (the same body, the same JSON parse), so that the
// client's own share of the tap (the worker thread and the hops back to main) can be set against
// a frame (16.7 ms). Each benchmark reports p50 and p95 of its iterations in milliseconds.
//
//   build/default/bench/list_screen_bench --benchmark_min_time=40x
#include "app/common/OVNavigationController.h"
#include "app/home/OVNewRoomViewController.h"
#include "foundation/session/RootClass.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HostResolver.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "platform/net/Settings.h"
#include "platform/net/UrlSession.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "testing/loopback/ApiService.h"
#include "ui/controls/HomeSwith3View.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <vector>

using orvi::loopback::ApiService;

namespace {

// Classes in the account's table: every one starts today, so the chosen day lists them all. At
// about 310 bytes a record this makes the list reply about 1 MB.
constexpr int kClasses = 3400;

// The screen keeps the signalling link up: a link that is up already and stays so.
class ConnectedLink : public ConnectManagerDelegate {
public:
    void connect(const std::string&, const std::string&, std::shared_ptr<Receipt<>> receipt) override {
        if (receipt) receipt->onSuccess();
    }
    void disconnect() override {}
    bool isConnect() const override { return true; }
    bool isConnecting() const override { return false; }
    std::shared_ptr<Session> getSession() const override { return nullptr; }
    std::vector<std::string> getServerArr() const override { return {}; }
    void changeServer(const std::string&) override {}
    void addDelegate(std::shared_ptr<orvi::ManagerListener>) override {}
    void removeDelegate(const std::shared_ptr<orvi::ManagerListener>&) override {}
    void clearDelegate() override {}
};

// The loopback API service with the signed-in account and its classes, as the app is pointed at it.
struct Service {
    ApiService api;
    std::string listUrl;
    std::string listBody;  // what the screen posts for the created list

    Service() {
        api.useAsApiBase();
        platform::Settings::shared().set("app", "networkProbeHost", "127.0.0.1");
        platform::Reachability::shared().inject(platform::ReachabilityFlags::wifi());
        platform::UserDefaults::standardUserDefaults().setObject("zh-Hans", "appLanguage");
        OrviSDKManager::setConnectManager(std::make_shared<ConnectedLink>());
        RootClass session;
        session.token = api.account().token;
        session.device = "device-1";
        session.user_id = api.account().userId;
        session.user_nickname = api.account().nickname;
        session.num_type = "1";
        session.user_extends = R"({"user_intro":"","window_flag":1})";
        RootClass::adepte(session);
        session.saveRoot();
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        for (int i = 0; i < kClasses; ++i) {
            // Joined (role "2") so that both sides of the switch list every class.
            api.addClass(api.account().userId, {{"course_chapter_title", fmt::format("物理 第{}课", i + 1)},
                                                {"course_chapter_start_time", now - 600 + i},
                                                {"course_chapter_end_time", now + 3000 + i},
                                                {"speaker_user_name", "王老师"},
                                                {"speaker_user_num", "13800000000"},
                                                {"course_create_user_num", "13800000000"},
                                                {"role", "2"}});
        }
        listUrl = api.baseUrl() + ApiService::kClassListPath;
        listBody = platform::Json{
            {"user_device", "device-1"},
            {"user_token", api.account().token},
            {"begintime", 0},
            {"endtime", 0},
            {"page", 0},
            {"cnt", 0}}.dump();
    }
};

Service& service() {
    static auto* s = new Service();
    return *s;
}

void reportPercentiles(benchmark::State& state, std::vector<double> ms) {
    if (ms.empty()) return;
    std::ranges::sort(ms);
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, std::size_t(q * double(ms.size())))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = ms.back();
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Tap on the switch to the rows laid out: the request, the completion on main, the records read,
// the day list made and the visible rows built and placed. The sides alternate, so every tap
// loads.
void BM_ClassListTapToRows(benchmark::State& state) {
    service();  // the account and its classes before the screen asks
    auto window = platform::Window::create();
    window->makeKeyAndVisible();
    auto screen = std::make_shared<OVNewRoomViewController>();
    window->setRootViewController(OVNavigationController::create(screen));
    window->layoutIfNeeded();
    if (!platform::RunLoop::main().runUntil([&] { return !screen->loading(); }, 30)) {
        state.SkipWithError("the first list did not come");
        return;
    }
    std::vector<double> ms;
    std::size_t rows = 0;
    int side = 1;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        platform::touch::tap(*screen->switchBtn->btnArr()[std::size_t(side)]);
        if (!platform::RunLoop::main().runUntil([&] { return !screen->loading(); }, 30)) {
            state.SkipWithError("the list did not come");
            break;
        }
        window->layoutIfNeeded();
        ms.push_back(msSince(start));
        rows = screen->dataSourceArr.size();
        side = 1 - side;
    }
    if (rows != std::size_t(kClasses)) state.SkipWithError(fmt::format("{} rows listed", rows).c_str());
    reportPercentiles(state, std::move(ms));
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ClassListTapToRows)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same request through HttpClient, completion (and JSON parse) on the main loop.
void BM_ClassListHttpClient(benchmark::State& state) {
    auto& s = service();
    platform::HttpClient::Config config;
    config.session = platform::UrlSession::create();
    platform::HttpClient client(config);
    platform::HttpCallOptions options;
    options.expectJson = true;
    const auto body = platform::parseJson(s.listBody).value();
    std::vector<double> ms;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bool done = false;
        client.postJson(
            s.listUrl, body,
            [&](platform::HttpResult r) {
                if (!r.ok())
                    state.SkipWithError("transfer failed");
                else
                    bytes = r.value().body.size();
                done = true;
            },
            options);
        platform::RunLoop::main().runUntil([&] { return done; }, 30);
        ms.push_back(msSince(start));
    }
    reportPercentiles(state, std::move(ms));
    state.counters["reply_bytes"] = double(bytes);
}
BENCHMARK(BM_ClassListHttpClient)->UseRealTime()->Unit(benchmark::kMillisecond);

size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// The floor: a bare easy handle on the calling thread, the same body and the same parse.
void BM_ClassListBareCurl(benchmark::State& state) {
    auto& s = service();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* e = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    const std::string ca = platform::Settings::shared().string("net", "caBundle");
    std::string reply;
    curl_easy_setopt(e, CURLOPT_URL, s.listUrl.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, long(s.listBody.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, s.listBody.data());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &reply);
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        reply.clear();
        if (curl_easy_perform(e) != CURLE_OK) {
            state.SkipWithError("transfer failed");
            break;
        }
        benchmark::DoNotOptimize(platform::parseJson(reply));
        ms.push_back(msSince(start));
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(e);
    reportPercentiles(state, std::move(ms));
    state.counters["reply_bytes"] = double(reply.size());
}
BENCHMARK(BM_ClassListBareCurl)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A sandbox of its own, removed at the end, and no traffic off the machine.
    namespace fs = std::filesystem;
    std::string home = (fs::temp_directory_path() / "orvi-bench-XXXXXX").string();
    if (mkdtemp(home.data()) != nullptr) setenv("ORVI_HOME", home.c_str(), 1);
    platform::HostResolver::setLoopbackOnly(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(home, ec);
    std::fflush(nullptr);
    std::_Exit(0);  // the loopback service's threads are not joined
}
