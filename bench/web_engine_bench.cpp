// The chromium web engine's costs, in one run: cold start to a page's first paint, a warm page's
// first paint, evaluate round trips and page messages (p50/p95), a fresh frame (a screenshot) per
// page, the resident memory of the browser and its renderers per live page, and that nothing of the
// browser runs before a page is asked for.
//
//   build/default/bench/web_engine_bench
#include "platform/core/RunLoop.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <string_view>
#include <thread>
#include <vector>

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

// Works on the steady clock and keeps fractions, so a wall-clock adjustment cannot distort a
// sample and sub-millisecond round trips do not round to 0.
double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Sorts its own copy, so the caller's samples keep their order, and picks one sample without
// interpolating: for 200 samples p 0.5 takes index 100 of the sorted values. The cap at the last
// index covers p = 1. `v` must hold at least one sample.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Counts deliveries and ignores their content; main compares `got` before and after a post to see
// that the message arrived.
struct Handler : ScriptMessageHandler {
    int got = 0;
    void userContentController(UserContentController&, const ScriptMessage&) override { ++got; }
};

// Proportional resident memory (kB: shared pages split among their users) of the processes working
// in the browser's profile.
long browserRssKb() {
    // A process counts as the browser's when its working directory is exactly this path, so
    // helpers and renderers are found without knowing their pids.
    const std::string profile = chromiumStatus().profilePath;
    long total = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code ec;
        // The error_code overload keeps the scan going: an entry of /proc that is no process, or
        // whose link may not be read, gives an empty path, which differs from the profile and is
        // skipped.
        if (std::filesystem::read_symlink(entry.path() / "cwd", ec).string() != profile) continue;
        std::ifstream status(entry.path() / "smaps_rollup");
        // The colon in the prefix leaves out lines such as "Pss_Anon:". A line "Pss:   1234 kB"
        // adds 1234, as stol skips the blanks and stops at the unit. A process that ended
        // meanwhile yields no lines and adds nothing.
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Pss:", 0) == 0) total += std::stol(line.substr(4));
    }
    return total;
}

// The browser's memory by the kind of its processes: MB (processes).
std::string memoryByKind() {
    const auto m = chromiumMemory();
    // A kind without processes becomes an empty string, which the loop below drops together with
    // its separator.
    auto kind = [](const char* name, const ChromiumMemory::Kind& k) {
        return k.processes ? fmt::format("{} {} ({})", name, k.megabytes(), k.processes) : std::string();
    };
    std::string out;
    for (const auto& part : {kind("browser", m.browser), kind("GPU", m.gpu), kind("network", m.network),
                             kind("utilities", m.utilities), kind("zygotes", m.zygotes),
                             kind("renderers", m.renderers), kind("other", m.other)}) {
        if (!part.empty()) out += (out.empty() ? "" : ", ") + part;
    }
    return fmt::format("{} MB in {} processes: {}", m.total.megabytes(), m.total.processes, out);
}

// The handler is registered before the load starts, so it is in place by the time the page's
// script can run. The caller must hold the returned view for as long as the page should count as
// live.
std::shared_ptr<WebView> openPage(const std::string& url, std::shared_ptr<Handler> handler = nullptr) {
    auto web = WebView::create(Rect{0, 0, 375, 667});
    if (handler) web->configuration()->userContentController->addScriptMessageHandler(handler, "orvi");
    UrlRequest r;
    r.url = url;
    web->loadRequest(r);
    return web;
}

// Where a first paint went: the engine's stages of the page's opening, then the decoded frame.
void printStages(const char* what, const WebView& web, double openMs, double paintMs) {
    auto s = chromiumPageStages(web);
    if (!s) return;
    auto ms = [](double seconds) {
        return seconds > 0 ? fmt::format("{:.0f}", seconds * 1000) : std::string("-");
    };
    // openMs and paintMs both count from the load, while the stages count from the page's opening;
    // the subtraction brings the decoded frame onto the stages' scale. With openMs 40 and paintMs
    // 240 it prints 200.
    std::cout << "  " << what << " stages (ms from the page's opening, itself "
              << fmt::format("{:.0f}", openMs) << " ms after the load): browser start " << ms(s->browserStart)
              << ", target " << ms(s->target) << ", attached " << ms(s->attached) << ", set up "
              << ms(s->ready) << ", navigate " << ms(s->navigate) << ", commit " << ms(s->committed)
              << ", first frame " << ms(s->firstFrame) << ", decoded "
              << fmt::format("{:.0f}", paintMs - openMs) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    // Any argument ends the run before a server or browser is involved: help goes to stdout with
    // exit code 0, anything else gets the same text on stderr with 2.
    if (argc > 1) {
        const bool help = std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h";
        (help ? std::cout : std::cerr)
            << "web_engine_bench: the chromium web engine's costs in one run (cold and warm first paint,\n"
               "evaluate and page-message round trips, a fresh frame before a picture, resident memory)\n"
               "usage: web_engine_bench [--help]\n";
        return help ? 0 : 2;
    }
    {
        // The load is printed with the results because a busy machine stretches every timing
        // below; it reads 0 where the file cannot be read.
        std::ifstream loadavg("/proc/loadavg");
        double load = 0;
        loadavg >> load;
        std::cout << "machine: " << std::thread::hardware_concurrency() << " cores, load " << load << "\n";
    }
    // The pid gives each running bench its own directory, so parallel runs do not share state and
    // the removal at the end touches only this run's files.
    const auto home = std::filesystem::temp_directory_path() / ("orvi-web-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    // Set before the engine is chosen and a page is opened; the final 1 replaces a value inherited
    // from the shell.
    setenv("ORVI_HOME", home.c_str(), 1);
    setWebEngine(WebEngineKind::Chromium);
    orvi::loopback::HttpServer::Options o;
    o.tls = true;
    orvi::loopback::HttpServer server(o);
    orvi::loopback::trustServer(server);
    server.on("GET", "/page",
              orvi::loopback::Reply::text("<!doctype html><meta name=viewport content='width=device-width'>"
                                          "<title>bench</title><h1>课堂 bench</h1><p>a page of text</p>",
                                          "text/html; charset=utf-8"));
    auto& loop = RunLoop::main();
    std::cout << "browser started before any page: " << (chromiumStatus().starts ? "yes" : "no") << "\n";

    // The time of the page's opening (its engine's stages count from it), seen from the bench.
    auto firstPaint = [&](const WebView& web, Clock::time_point start, double& openMs) {
        // -1 marks an opening not yet seen. The condition below sets it once, on the first check
        // that finds stages, so its precision depends on how often the loop evaluates the
        // condition.
        openMs = -1;
        loop.runUntil(
            [&] {
                if (openMs < 0 && chromiumPageStages(web)) openMs = msSince(start);
                return pageImage(web) != nullptr;
            },
            30);
        // The result of runUntil is not looked at: a page that never paints shows up as a time of
        // about 30,000 ms.
        return msSince(start);
    };
    double openMs = 0;
    // The clock starts before the view is created, so the cold figure includes creating the view
    // and starting the browser.
    auto t = Clock::now();
    auto first = openPage(server.url("/page"));
    const double cold = firstPaint(*first, t, openMs);
    std::cout << "cold start to first paint: " << cold << " ms\n";
    printStages("cold", *first, openMs, cold);

    // `first` is still held, so this page opens beside a live one.
    t = Clock::now();
    auto handler = std::make_shared<Handler>();
    auto warm = openPage(server.url("/page"), handler);
    const double warmMs = firstPaint(*warm, t, openMs);
    std::cout << "warm page to first paint: " << warmMs << " ms\n";
    printStages("warm", *warm, openMs, warmMs);
    // A first paint can come before the load ends; waiting here keeps the rest of the load out of
    // the round trips.
    loop.runUntil([&] { return !warm->isLoading(); }, 30);

    std::vector<double> evals, messages;
    // Each script waits for its answer before the next is sent, so a sample is one full round
    // trip, not a share of a batch. The number in the script changes each turn, so no text
    // repeats.
    for (int i = 0; i < 200; ++i) {
        bool done = false;
        t = Clock::now();
        warm->evaluateJavaScript(
            std::to_string(i) + " + 1",
            [&](const std::optional<Json>&, const std::optional<WebError>&) { done = true; });
        loop.runUntil([&] { return done; }, 10);
        evals.push_back(msSince(t));
    }
    for (int i = 0; i < 200; ++i) {
        // Waiting for the count to pass its earlier value ties the sample to a delivery after this
        // post, whatever total the handler has reached.
        const int before = handler->got;
        t = Clock::now();
        postMessageFromPage(*warm, "orvi", Json(i));
        loop.runUntil([&] { return handler->got > before; }, 10);
        messages.push_back(msSince(t));
    }
    std::cout << "evaluate round trip: p50 " << percentile(evals, 0.5) << " ms, p95 "
              << percentile(evals, 0.95) << " ms\n";
    std::cout << "page message to its handler (posted by the page's script): p50 "
              << percentile(messages, 0.5) << " ms, p95 " << percentile(messages, 0.95) << " ms\n";

    std::vector<double> shots;
    for (int i = 0; i < 20; ++i) {
        t = Clock::now();
        (void)takeFreshFrame(*warm, 2.0);
        shots.push_back(msSince(t));
    }
    std::cout << "fresh frame (screenshot, 375 x 667 pt at the engine's scale, decoded): p50 "
              << percentile(shots, 0.5) << " ms\n";

    // Taken while exactly `first` and `warm` are live; it is the baseline for the cost per page
    // below.
    const long two = browserRssKb();
    std::cout << "  with 2 pages: " << memoryByKind() << "\n";
    std::vector<std::shared_ptr<WebView>> more;
    for (int i = 0; i < 4; ++i) more.push_back(openPage(server.url("/page")));
    loop.runUntil(
        [&] { return std::none_of(more.begin(), more.end(), [](auto& w) { return w->isLoading(); }); }, 30);
    // The end of loading does not end a renderer's work, so the loop runs on a little before
    // memory is read.
    loop.runFor(0.5);
    const long six = browserRssKb();
    std::cout << "  with 6 pages: " << memoryByKind() << "\n";
    // The readings are in kB and four pages were added between them: 409600 and 819200 print 400
    // MB, 800 MB and 100 MB per page. The integer divisions drop fractions.
    std::cout << "resident memory (PSS): " << two / 1024 << " MB with 2 pages, " << six / 1024
              << " MB with 6; " << (six - two) / 4 / 1024 << " MB per further page\n";
    // Sixteen live pages, the engine's most: what the group's memory ceiling must stay above.
    for (int i = 0; i < 10; ++i) more.push_back(openPage(server.url("/page")));
    // `first`, `warm`, the four earlier pages and these ten make sixteen; the check covers the
    // earlier four again, which is harmless.
    loop.runUntil(
        [&] { return std::none_of(more.begin(), more.end(), [](auto& w) { return w->isLoading(); }); }, 60);
    loop.runFor(1.0);
    std::cout << "resident memory (PSS) with 16 pages: " << browserRssKb() / 1024
              << " MB; the engine's watch saw " << chromiumStatus().groupMemoryMB << " MB in "
              << chromiumStatus().renderers << " renderers\n";
    std::cout << "  with 16 pages: " << memoryByKind() << "\n";
    // Views go first, then the browser, and the home directory last, so the files are not removed
    // under open pages.
    more.clear();
    first.reset();
    warm.reset();
    stopChromium();
    std::filesystem::remove_all(home);
    return 0;
}
