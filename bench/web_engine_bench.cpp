// The chromium web engine's costs, in one run: cold start to a page's first paint, a warm page's
// first paint, evaluate round trips and page messages (p50/p95), a fresh frame (a screenshot) per
// page, the resident memory of the browser and its renderers per live page, and that nothing of the
// browser runs before a page is asked for.
//
//   build/default/bench/web_engine_bench
#include "platform/core/RunLoop.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <thread>
#include <vector>

using namespace platform;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct Handler : ScriptMessageHandler {
    int got = 0;
    void userContentController(UserContentController&, const ScriptMessage&) override { ++got; }
};

// Proportional resident memory (kB: shared pages split among their users) of the processes working
// in the browser's profile.
long browserRssKb() {
    const std::string profile = chromiumStatus().profilePath;
    long total = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path() / "cwd", ec).string() != profile) continue;
        std::ifstream status(entry.path() / "smaps_rollup");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Pss:", 0) == 0) total += std::stol(line.substr(4));
    }
    return total;
}

std::shared_ptr<WebView> openPage(const std::string& url, std::shared_ptr<Handler> handler = nullptr) {
    auto web = WebView::create(Rect{0, 0, 375, 667});
    if (handler) web->configuration()->userContentController->addScriptMessageHandler(handler, "orvi");
    UrlRequest r;
    r.url = url;
    web->loadRequest(r);
    return web;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const bool help = std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h";
        (help ? std::cout : std::cerr)
            << "web_engine_bench: the chromium web engine's costs in one run (cold and warm first paint,\n"
               "evaluate and page-message round trips, a fresh frame before a picture, resident memory)\n"
               "usage: web_engine_bench [--help]\n";
        return help ? 0 : 2;
    }
    {
        std::ifstream loadavg("/proc/loadavg");
        double load = 0;
        loadavg >> load;
        std::cout << "machine: " << std::thread::hardware_concurrency() << " cores, load " << load << "\n";
    }
    const auto home = std::filesystem::temp_directory_path() / ("orvi-web-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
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

    auto t = Clock::now();
    auto first = openPage(server.url("/page"));
    loop.runUntil([&] { return first->pageImage() != nullptr; }, 30);
    std::cout << "cold start to first paint: " << msSince(t) << " ms\n";

    t = Clock::now();
    auto handler = std::make_shared<Handler>();
    auto warm = openPage(server.url("/page"), handler);
    loop.runUntil([&] { return warm->pageImage() != nullptr; }, 30);
    std::cout << "warm page to first paint: " << msSince(t) << " ms\n";
    loop.runUntil([&] { return !warm->isLoading(); }, 30);

    std::vector<double> evals, messages;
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
        const int before = handler->got;
        t = Clock::now();
        warm->postMessageFromPage("orvi", Json(i));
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
        warm->takeFreshFrame(2.0);
        shots.push_back(msSince(t));
    }
    std::cout << "fresh frame (screenshot, 375 x 667 pt at scale 3, decoded): p50 " << percentile(shots, 0.5)
              << " ms\n";

    const long two = browserRssKb();
    std::vector<std::shared_ptr<WebView>> more;
    for (int i = 0; i < 4; ++i) more.push_back(openPage(server.url("/page")));
    loop.runUntil(
        [&] { return std::none_of(more.begin(), more.end(), [](auto& w) { return w->isLoading(); }); }, 30);
    loop.runFor(0.5);
    const long six = browserRssKb();
    std::cout << "resident memory (PSS): " << two / 1024 << " MB with 2 pages, " << six / 1024
              << " MB with 6; " << (six - two) / 4 / 1024 << " MB per further page\n";
    // Sixteen live pages, the engine's most: what the group's memory ceiling must stay above.
    for (int i = 0; i < 10; ++i) more.push_back(openPage(server.url("/page")));
    loop.runUntil(
        [&] { return std::none_of(more.begin(), more.end(), [](auto& w) { return w->isLoading(); }); }, 60);
    loop.runFor(1.0);
    std::cout << "resident memory (PSS) with 16 pages: " << browserRssKb() / 1024
              << " MB; the engine's watch saw " << chromiumStatus().groupMemoryMB << " MB in "
              << chromiumStatus().renderers << " renderers\n";
    more.clear();
    first.reset();
    warm.reset();
    stopChromium();
    std::filesystem::remove_all(home);
    return 0;
}
