// What the chromium engine keeps of the user and the bounds it holds its pages to: no address of a
// page is kept on disk, the browser's temporary files go with it, a renderer past its memory
// ceiling, past its share of CPU time or whose page answers nothing is ended alone, the browser's
// processes together are held under a ceiling and a cap of renderers, `file:` loads show only the
// app's folders, and a load in flight when the browser died goes once to the next browser.
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SkippingClock.h"
#include "platform/net/Settings.h"
#include "platform/storage/Sandbox.h"
#include "platform/tests/webengine/WebEngineTestSupport.h"
#include "platform/ui/Render.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using orvi::loopback::HttpServer;
using orvi::loopback::Reply;
using orvi::loopback::runUntil;
namespace fs = std::filesystem;

namespace {

UrlRequest boundsRequest(std::string url) {
    UrlRequest r;
    r.url = std::move(url);
    return r;
}

// The files under `root` that `keep` keeps.
std::vector<std::string> filesWhere(const fs::path& root, const std::function<bool(const fs::path&)>& keep) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!ec && it->is_regular_file(ec) && keep(it->path())) found.push_back(it->path().string());
    }
    return found;
}

// The files under `root` (binary ones too) whose bytes hold `needle`.
std::vector<std::string> filesHolding(const fs::path& root, const std::string& needle) {
    return filesWhere(root, [&](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return bytes.find(needle) != std::string::npos;
    });
}

// Waits in real time: the browser's own doings are not counted as work the skipping clock waits for.
bool waitReal(const std::function<bool()>& done, double seconds) {
    RealWork::begin();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool ok = false;
    while (!(ok = done()) && std::chrono::steady_clock::now() < until) RunLoop::main().runFor(0.02);
    RealWork::end();
    return ok;
}

class ChromiumBoundsTest : public ::testing::Test {
protected:
    void loadThroughDeaths(bool twice);
    void SetUp() override {
        setWebEngine(WebEngineKind::Chromium);
        HttpServer::Options o;
        o.tls = true;
        server = std::make_unique<HttpServer>(o);
        orvi::loopback::trustServer(*server);
    }
    void TearDown() override {
        stopChromium();
        ChromiumTunables::reset();
        Settings::shared().clearOverrides();
        orvi::loopback::trustServer(*server);
    }
    // A web view with its navigation recorded, loading `url`.
    std::shared_ptr<WebView> open(const std::string& url, std::shared_ptr<NavEvents> nav,
                                  Size size = {320, 200}) {
        auto web = WebView::create(Rect{0, 0, size.width, size.height});
        web->setNavigationDelegate(nav);
        web->loadRequest(boundsRequest(url));
        return web;
    }
    // Pages that answer nothing are ended after `seconds`.
    void endPagesSilentFor(double seconds) {
        auto tunables = ChromiumTunables::current();
        tunables.pageHangSeconds = seconds;
        ChromiumTunables::set(tunables);
    }
    std::unique_ptr<HttpServer> server;
};

// The lines of the engine saying a page answered nothing, for the page at `path`.
int unansweringLines(const ScopedLogCapture& log, const std::string& path) {
    int n = 0;
    for (const auto& line : const_cast<ScopedLogCapture&>(log).sink().lines())
        if (line.text.find("answered nothing") != std::string::npos &&
            line.text.find(path) != std::string::npos)
            ++n;
    return n;
}

TEST_F(ChromiumBoundsTest, NoAddressOfAPageIsKeptAndNothingIsLeftOutsideTheHome) {
    const std::string token = "tok-bounds-" + std::to_string(getpid());
    server->on(
        "GET", "/Pelno_page_m",
        Reply::text("<title>rec</title><a id=next href='/next?token=" + token + "-2'>next</a>", "text/html"));
    server->on("GET", "/next", Reply::text("<title>next</title><p>next", "text/html"));
    const std::string url = server->url("/Pelno_page_m?id=3&token=" + token);
    const fs::path home = homeDirectory();
    // Two browsers one after the other, the second ended as the system ends it (SIGTERM: it writes
    // what it keeps before it goes); each shows the page and follows the page's own link.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        auto nav = std::make_shared<NavEvents>();
        auto web = open(url, nav);
        ASSERT_TRUE(runUntil([&] { return nav->has("finish") || nav->error; }, 30));
        ASSERT_FALSE(nav->error) << nav->error->localizedDescription();
        bool clicked = false;
        web->evaluateJavaScript(
            "document.getElementById('next').click()",
            [&](const std::optional<Json>&, const std::optional<WebError>&) { clicked = true; });
        ASSERT_TRUE(runUntil([&] { return clicked && nav->has("finish " + server->url("/next")); }, 30));

        // Its singleton's socket is in a private folder of the engine's in the system's temporary
        // folder, named after this process (whatever the home's length, its address fits).
        const auto status = chromiumStatus();
        std::error_code ec;
        const fs::path socket = fs::read_symlink(fs::path(status.profilePath) / "SingletonSocket", ec);
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_EQ(socket.parent_path().parent_path().filename().string().rfind(
                      "orvi-web-" + std::to_string(getpid()) + "-", 0),
                  0u)
            << socket;
        const pid_t pid = status.pid;
        if (run == 0) {
            stopChromium();
        } else {
            kill(pid, SIGTERM);
            ASSERT_TRUE(waitReal([&] { return !chromiumStatus().running; }, 20));
        }
        EXPECT_FALSE(fs::exists(socket.parent_path().parent_path()));  // its temporary folders went with it
        EXPECT_FALSE(fs::exists(home / "Library" / "WebEngine" / ("tmp-" + std::to_string(getpid()))));
    }
    EXPECT_EQ(filesHolding(home, token), std::vector<std::string>{});

    // Sign-out with no browser running: what an earlier browser left of the addresses goes too.
    const fs::path user = fs::path(chromiumStatus().profilePath) / "Default";
    std::ofstream(user / "History") << url;
    fs::create_directories(user / "Cache" / "Cache_Data");
    std::ofstream(user / "Cache" / "Cache_Data" / "0_0") << url;
    forgetChromiumHistory();
    EXPECT_EQ(filesHolding(home, token), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(user / "Preferences"));  // what the pages stored is not the addresses
}

TEST_F(ChromiumBoundsTest, ARendererPastItsMemoryCeilingIsEndedAloneAndItsPageReloads) {
    Settings::shared().set("web", "rendererMemoryMB", 300);
    server->on("GET", "/hog",
               Reply::text("<title>hog</title><body style='background:#2a6cfc'><p>hog</p><script>"
                           "const kept = []; function more() { kept.push(new Uint8Array(32 << 20).fill(7));"
                           " setTimeout(more, 40); } window.grow = more;</script>",
                           "text/html"));
    server->on(
        "GET", "/calm",
        Reply::text("<title>calm</title><body style='margin:0;background:#fc3a2a'><p>calm</p>", "text/html"));
    auto root = View::create(Rect{0, 0, 400, 200});
    auto hogNav = std::make_shared<NavEvents>(), calmNav = std::make_shared<NavEvents>();
    auto hog = open(server->url("/hog"), hogNav, {200, 200});
    auto calm = open(server->url("/calm"), calmNav, {200, 200});
    calm->setFrame(Rect{200, 0, 200, 200});
    root->addSubview(hog);
    root->addSubview(calm);
    ASSERT_TRUE(runUntil([&] { return hogNav->has("finish") && calmNav->has("finish"); }, 30));

    const auto started = std::chrono::steady_clock::now();
    hog->evaluateJavaScript("grow()", [](const std::optional<Json>&, const std::optional<WebError>&) {});
    ASSERT_TRUE(waitReal([&] { return hogNav->has("terminated"); }, 60)) << chromiumStatus().logPath;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "allocating page ended after " << seconds << " s\n";
    EXPECT_FALSE(calmNav->has("terminated"));
    EXPECT_TRUE(chromiumStatus().running);

    // The other page still answers, and the ended one loads anew in a renderer of its own.
    std::optional<Json> title;
    calm->evaluateJavaScript(
        "document.title", [&](const std::optional<Json>& r, const std::optional<WebError>&) { title = r; });
    ASSERT_TRUE(runUntil([&] { return title.has_value(); }, 10));
    EXPECT_EQ(*title, "calm");
    hog->reload();
    ASSERT_TRUE(runUntil([&] { return hogNav->events.back() == "finish " + server->url("/hog"); }, 30));
    auto image = renderView(*root, 1.0);
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->pixelAt(300, 150).r, 0xfc / 255.0, 0.02);  // the calm page
    EXPECT_NEAR(image->pixelAt(100, 150).b, 0xfc / 255.0, 0.02);  // the reloaded one
    saveSnapshot(*root, "chromium_renderer_past_its_ceiling");
}

TEST_F(ChromiumBoundsTest, FileLoadsShowOnlyTheFoldersTheAppHandsIn) {
    const fs::path outside = fs::temp_directory_path() / ("orvi-outside-" + std::to_string(getpid()));
    fs::create_directories(outside);
    std::ofstream(outside / "page.html") << "<title>outside</title>";
    const fs::path inside = fs::path(documentsDirectory()) / "page.html";
    std::ofstream(inside) << "<title>inside</title>";
    fs::create_symlink("/etc/passwd", fs::path(documentsDirectory()) / "link.html");
    struct Case {
        std::string url;
        int64_t code;  // 0: it loads
    };
    const std::vector<Case> cases = {
        {"file://" + inside.string(), 0},
        {"file://" + (outside / "page.html").string(), kURLErrorNoPermissionsToReadFile},
        {"file:///etc/passwd", kURLErrorNoPermissionsToReadFile},
        {"file://" + documentsDirectory() + "/../../../../etc/passwd", kURLErrorNoPermissionsToReadFile},
        {"file://" + documentsDirectory() + "/link.html", kURLErrorNoPermissionsToReadFile},
        {"file:///no/such/file.html", kURLErrorFileDoesNotExist},
        {"file://" + documentsDirectory() + "/missing.html", kURLErrorFileDoesNotExist},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto nav = std::make_shared<NavEvents>();
        auto web = open(c.url, nav);
        ASSERT_TRUE(runUntil([&] { return nav->has("finish") || nav->error; }, 30));
        EXPECT_EQ(nav->error ? nav->error->code : 0, c.code);
    }
    // A folder handed in is shown.
    allowWebFileFolder(outside.string());
    auto nav = std::make_shared<NavEvents>();
    auto web = open("file://" + (outside / "page.html").string(), nav);
    ASSERT_TRUE(runUntil([&] { return nav->has("finish") || nav->error; }, 30));
    EXPECT_FALSE(nav->error);
    EXPECT_EQ(web->title(), "outside");
    fs::remove_all(outside);
}

// A page whose script spins at load or in a timer is ended (its renderer goes) once it has answered
// nothing for the bound; pages busy for less, or waiting on the network, are kept, and the page
// beside them, of another site (another renderer), answers and paints throughout.
TEST_F(ChromiumBoundsTest, APageThatAnswersNothingIsEndedAndBusyOrSlowPagesAreKept) {
    constexpr double kBound = 3;
    endPagesSilentFor(kBound);
    ScopedLogCapture log;
    auto page = [](const std::string& title, const std::string& colour, const std::string& script) {
        return Reply::text("<title>" + title + "</title><body style='margin:0;background:" + colour +
                               "'><p>" + title + "</p><script>" + script + "</script>",
                           "text/html");
    };
    server->on("GET", "/calm", page("calm", "#fc3a2a", ""));
    server->on("GET", "/spin-at-load", page("spin", "#2a6cfc", "for (;;) {}"));
    server->on("GET", "/spin-in-timer",
               page("timer", "#2a6cfc", "onload = () => setInterval(() => { for (;;) {} }, 1000);"));
    // Busy a second at a time, under the bound.
    server->on(
        "GET", "/busy",
        page("busy", "#2afc6c",
             "setInterval(() => { const end = Date.now() + 1000; while (Date.now() < end) {} }, 1200);"));
    // The server holds the document past the bound, then a script of it past the bound again.
    auto held = [](std::shared_ptr<std::atomic<bool>> released, Reply reply) {
        return [released, reply](const orvi::loopback::RecordedRequest&) {
            for (int i = 0; i < 3000 && !*released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return reply;
        };
    };
    auto document = std::make_shared<std::atomic<bool>>(false),
         script = std::make_shared<std::atomic<bool>>(false);
    server->on("GET", "/slow", held(document, page("slow", "#2afc6c", "</script><script src='/slow.js'>")));
    server->on("GET", "/slow.js",
               held(script, Reply::text("document.title = 'slow, loaded';", "text/javascript")));

    auto root = View::create(Rect{0, 0, 600, 400});
    struct Shown {
        std::string url;
        Rect frame;
        bool ended;
        std::shared_ptr<NavEvents> nav = std::make_shared<NavEvents>();
        std::shared_ptr<WebView> web = nullptr;
    };
    // The calm page by the server's name rather than its address: a site of its own.
    std::vector<Shown> pages = {
        {"https://localhost:" + std::to_string(server->port()) + "/calm", {0, 0, 200, 200}, false},
        {server->url("/spin-at-load"), {200, 0, 200, 200}, true},
        {server->url("/spin-in-timer"), {400, 0, 200, 200}, true},
        {server->url("/busy"), {0, 200, 200, 200}, false},
        {server->url("/slow"), {200, 200, 200, 200}, false},
    };
    for (auto& p : pages) {
        p.web = open(p.url, p.nav, p.frame.size);
        p.web->setFrame(p.frame);
        root->addSubview(p.web);
    }
    const auto started = std::chrono::steady_clock::now();
    auto since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    ASSERT_TRUE(
        waitReal([&] { return pages[1].nav->has("terminated") && pages[2].nav->has("terminated"); }, 40))
        << chromiumStatus().logPath;
    std::cout << "the pages that answer nothing ended " << since() << " s after their loads began (bound "
              << kBound << " s)\n";
    ASSERT_TRUE(waitReal([&] { return since() > 2 * kBound; }, 30));
    *document = true;
    ASSERT_TRUE(waitReal([&] { return pages[4].nav->has("commit"); }, 30));
    const double committed = since();
    ASSERT_TRUE(waitReal([&] { return since() > committed + 1.5 * kBound; }, 30));
    *script = true;
    ASSERT_TRUE(waitReal([&] { return pages[4].nav->has("finish"); }, 30));
    for (const auto& p : pages) {
        SCOPED_TRACE(p.url);
        const std::string path = p.url.substr(p.url.rfind('/'));
        if (p.ended) {
            EXPECT_EQ(p.nav->events.back(), "terminated");
            EXPECT_EQ(unansweringLines(log, path), 1);
        } else {
            EXPECT_EQ(p.nav->events,
                      (std::vector<std::string>{"start " + p.url, "commit " + p.url, "finish " + p.url}));
            EXPECT_EQ(unansweringLines(log, path), 0);
        }
    }
    EXPECT_TRUE(pages[2].nav->has("finish"));  // it loaded, then spun
    EXPECT_EQ(pages[4].web->title(), "slow, loaded");
    EXPECT_TRUE(chromiumStatus().running);

    // The calm page answers and paints a change; nothing of the ended renderers is kept on disk.
    std::optional<Json> title;
    pages[0].web->evaluateJavaScript(
        "document.body.style.background = '#fcd22a'; document.title",
        [&](const std::optional<Json>& r, const std::optional<WebError>&) { title = r; });
    ASSERT_TRUE(runUntil([&] { return title.has_value(); }, 10));
    EXPECT_EQ(*title, "calm");
    auto image = renderView(*root, 1.0);
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->pixelAt(100, 150).g, 0xd2 / 255.0, 0.02);
    EXPECT_NEAR(image->pixelAt(100, 350).g, 0xfc / 255.0, 0.02);  // the busy page
    saveSnapshot(*root, "chromium_pages_that_answer_nothing");
    EXPECT_EQ(filesWhere(homeDirectory(), [](const fs::path& file) { return file.extension() == ".dmp"; }),
              std::vector<std::string>{});
}

// A page that starts a navigation of its own and then spins: the browser holds the navigation (it
// commits in the page's renderer) and every command to the page, so the page is closed once the
// navigation is a bound past its time-out. The view loads anew in a new page, and a reload once
// the browser has died goes to the page's address.
TEST_F(ChromiumBoundsTest, APageThatSpinsUnderItsOwnNavigationIsClosedAfterTheNavigationTimesOut) {
    endPagesSilentFor(2);
    ScopedLogCapture log;
    server->on("GET", "/leave", Reply::text("<title>leave</title><p>leave", "text/html"));
    server->on("GET", "/calm", Reply::text("<title>calm</title><p>calm", "text/html"));
    auto nav = std::make_shared<NavEvents>();
    auto web = open(server->url("/leave"), nav);
    ASSERT_TRUE(runUntil([&] { return nav->has("finish"); }, 30));
    // This navigation times out soon (the first one's time counted the browser's start).
    auto tunables = ChromiumTunables::current();
    tunables.navigationTimeoutSeconds = 2;
    ChromiumTunables::set(tunables);
    web->evaluateJavaScript("setTimeout(() => { location.href = '/calm?next'; for (;;) {} }, 0)",
                            [](const std::optional<Json>&, const std::optional<WebError>&) {});
    ASSERT_TRUE(waitReal([&] { return nav->has("terminated"); }, 30))
        << ::testing::PrintToString(nav->events);
    const std::string leave = server->url("/leave");
    EXPECT_EQ(nav->events, (std::vector<std::string>{"start " + leave, "commit " + leave, "finish " + leave,
                                                     "start " + server->url("/calm?next"),
                                                     "failProvisional -1001", "terminated"}));
    EXPECT_EQ(unansweringLines(log, "/leave"), 1);

    tunables.navigationTimeoutSeconds = 30;
    ChromiumTunables::set(tunables);
    web->loadRequest(boundsRequest(server->url("/calm")));
    ASSERT_TRUE(runUntil([&] { return nav->events.back() == "finish " + server->url("/calm"); }, 30));
    stopChromium();
    ASSERT_EQ(nav->events.back(), "terminated");
    web->reload();
    ASSERT_TRUE(runUntil([&] { return nav->events.back() == "finish " + server->url("/calm"); }, 30));
    EXPECT_EQ(web->title(), "calm");
    EXPECT_EQ(*web->url(), server->url("/calm"));
}

// Servers on loopback addresses of their own (127.0.0.2 …): each a site of its own to the browser,
// so a frame of each runs in a renderer of its own. The browser trusts their CAs and the fixture's.
struct Sites {
    std::vector<std::unique_ptr<HttpServer>> servers;
    Sites(int n, const HttpServer& main, const std::string& framePage) {
        const fs::path bundle = fs::path(homeDirectory()) / "sites-ca.pem";
        std::ofstream out(bundle);
        auto add = [&](const HttpServer& server) {
            std::ifstream in(server.caBundlePath());
            out << in.rdbuf() << '\n';
        };
        add(main);
        for (int i = 0; i < n; ++i) {
            HttpServer::Options o;
            o.tls = true;
            o.host = "127.0.0." + std::to_string(2 + i);
            servers.push_back(std::make_unique<HttpServer>(o));
            servers.back()->on("GET", "/frame", Reply::text(framePage, "text/html"));
            add(*servers.back());
        }
        out.close();
        Settings::shared().set("net", "caBundle", bundle.string());
    }
    // A page of the first site holding a frame of each of the others.
    std::string framesPage() const {
        std::string html = "<title>frames</title><body style='margin:0;background:#2a6cfc'>";
        for (std::size_t i = 1; i < servers.size(); ++i)
            html += "<iframe width=20 height=20 src='" + servers[i]->url("/frame") + "'></iframe>";
        return html;
    }
};

int linesWith(const ScopedLogCapture& log, const std::string& text) {
    int n = 0;
    for (const auto& line : const_cast<ScopedLogCapture&>(log).sink().lines())
        if (line.text.find(text) != std::string::npos) ++n;
    return n;
}

// The page's title through an evaluate: the page answers.
std::optional<Json> titleOf(WebView& web) {
    std::optional<Json> title;
    bool done = false;
    web.evaluateJavaScript("document.title",
                           [&](const std::optional<Json>& r, const std::optional<WebError>&) {
                               title = r;
                               done = true;
                           });
    runUntil([&] { return done; }, 20);
    return title;
}

// A page holding frames of many sites makes a renderer for each (site isolation). Past the cap of
// renderers that page is closed, and the app's page and a page of another site go on.
TEST_F(ChromiumBoundsTest, APageWithFramesOfManySitesIsClosedPastTheCapOfRenderers) {
    auto tunables = ChromiumTunables::current();
    tunables.maxRenderers = 8;
    ChromiumTunables::set(tunables);
    ScopedLogCapture log;
    Sites sites(9, *server, "<p>frame");
    sites.servers[0]->on("GET", "/frames", Reply::text(sites.framesPage(), "text/html"));
    server->on("GET", "/calm", Reply::text("<title>calm</title><p>calm", "text/html"));
    auto appNav = std::make_shared<NavEvents>(), otherNav = std::make_shared<NavEvents>(),
         framesNav = std::make_shared<NavEvents>();
    auto app = open(server->url("/calm"), appNav);
    auto other = open("https://localhost:" + std::to_string(server->port()) + "/calm", otherNav);
    ASSERT_TRUE(runUntil([&] { return appNav->has("finish") && otherNav->has("finish"); }, 30));
    // The renderers of the two pages and the browser's own (a spare one, its first blank page).
    waitReal([] { return false; }, 1.0);
    const int before = chromiumStatus().renderers;
    ASSERT_LE(before, 6);
    auto frames = open(sites.servers[0]->url("/frames"), framesNav);
    ASSERT_TRUE(waitReal([&] { return framesNav->has("terminated") || framesNav->error; }, 30))
        << chromiumStatus().logPath;
    EXPECT_EQ(framesNav->events.back(), "terminated");
    EXPECT_EQ(linesWith(log, "frames of other sites, is closed"), 1);
    // Its renderers went with it; the other pages answer.
    EXPECT_TRUE(waitReal([&] { return chromiumStatus().renderers <= before; }, 10))
        << chromiumStatus().renderers << " renderers, " << before << " before";
    EXPECT_EQ(titleOf(*app), Json("calm"));
    EXPECT_EQ(titleOf(*other), Json("calm"));
    EXPECT_FALSE(appNav->has("terminated"));
    EXPECT_FALSE(otherNav->has("terminated"));
    EXPECT_TRUE(chromiumStatus().running);
}

// Frames of many sites each just under a renderer's ceiling: the browser's processes together are
// held under the group's ceiling, the largest renderers ended first; the app's page, a page of
// another site and the framing page itself go on.
TEST_F(ChromiumBoundsTest, TheBrowsersProcessesTogetherAreHeldUnderTheirCeiling) {
    server->on("GET", "/calm", Reply::text("<title>calm</title><p>calm", "text/html"));
    // What the browser holds with the two calm pages, in a browser started for it.
    int64_t baseline = 0;
    {
        auto nav = std::make_shared<NavEvents>();
        auto a = open(server->url("/calm"), nav);
        auto b = open("https://localhost:" + std::to_string(server->port()) + "/calm", nav);
        ASSERT_TRUE(runUntil([&] { return nav->events.size() >= 6; }, 30));
        ASSERT_TRUE(waitReal([&] { return chromiumStatus().renderers >= 2; }, 10));
        waitReal([] { return false; }, 1.0);  // a scan after both painted
        baseline = chromiumStatus().groupMemoryMB;
        stopChromium();
    }
    ASSERT_GT(baseline, 0);
    const int64_t ceiling = baseline + 350;
    Settings::shared().set("web", "browserMemoryMB", ceiling);
    ScopedLogCapture log;
    // Each frame holds 150 MB, well under a renderer's own ceiling; six of them pass the group's.
    Sites sites(7, *server,
                "<p>frame<script>window.kept = new Uint8Array(150 << 20); window.kept.fill(7);</script>");
    sites.servers[0]->on("GET", "/frames", Reply::text(sites.framesPage(), "text/html"));
    auto appNav = std::make_shared<NavEvents>(), otherNav = std::make_shared<NavEvents>(),
         framesNav = std::make_shared<NavEvents>();
    auto app = open(server->url("/calm"), appNav);
    auto other = open("https://localhost:" + std::to_string(server->port()) + "/calm", otherNav);
    ASSERT_TRUE(runUntil([&] { return appNav->has("finish") && otherNav->has("finish"); }, 30));
    auto frames = open(sites.servers[0]->url("/frames"), framesNav);
    ASSERT_TRUE(waitReal([&] { return linesWith(log, "browserMemoryMB") > 0; }, 30))
        << chromiumStatus().logPath;
    // Once the ended renderers are gone, what is left is under the ceiling.
    ASSERT_TRUE(waitReal([&] { return chromiumStatus().groupMemoryMB <= ceiling; }, 5))
        << chromiumStatus().groupMemoryMB << " MB for a ceiling of " << ceiling << " MB";
    std::cout << "the browser's group held " << chromiumStatus().groupMemoryMB << " MB after "
              << linesWith(log, "browserMemoryMB") << " renderers were ended, for a ceiling of " << ceiling
              << " MB (" << baseline << " MB with two calm pages)\n";
    EXPECT_EQ(linesWith(log, "the browser is ended"), 0);
    EXPECT_EQ(titleOf(*app), Json("calm"));
    EXPECT_EQ(titleOf(*other), Json("calm"));
    EXPECT_EQ(titleOf(*frames), Json("frames"));  // its own renderer is not the largest
    EXPECT_FALSE(appNav->has("terminated"));
    EXPECT_FALSE(otherNav->has("terminated"));
    EXPECT_TRUE(chromiumStatus().running);
}

// A renderer that uses more than its share of CPU time over the window is ended as a silent page is:
// web workers spinning keep the page's main thread answering, so only its CPU time shows them. A
// page busy a second at a time and one drawing strokes on a canvas as a finger gives their points (30
// a second, as a whiteboard does) are kept.
TEST_F(ChromiumBoundsTest, ARendererPastItsShareOfCpuIsEndedAndBusyOrDrawingPagesAreKept) {
    // A shorter window and a lower bound: CPU time is what the machine gives, and a machine of two
    // cores, or of eight under a load of 40, gives spinning workers less than the default's two
    // cores (16 workers got 1.3 at that load); the busy page takes at most 0.83 of a core.
    constexpr double kWindow = 3;
    auto tunables = ChromiumTunables::current();
    tunables.rendererCpuWindowSeconds = kWindow;
    tunables.rendererCpuCores = 1.2;
    ChromiumTunables::set(tunables);
    ScopedLogCapture log;
    auto page = [](const std::string& title, const std::string& body, const std::string& script) {
        return Reply::text(
            "<title>" + title + "</title><body style='margin:0'>" + body + "<script>" + script + "</script>",
            "text/html");
    };
    server->on("GET", "/workers",
               page("workers", "<p>workers",
                    "const spin = URL.createObjectURL(new Blob(['for (;;) {}'], {type: 'text/javascript'}));"
                    "for (let i = 0; i < 16; ++i) new Worker(spin);"));
    server->on(
        "GET", "/board",
        page("board", "<canvas id=c width=600 height=600 style='width:200px;height:200px'></canvas>",
             "const g = document.getElementById('c').getContext('2d'); let t = 0;"
             "g.lineWidth = 6; g.strokeStyle = '#2a6cfc';"
             "function draw() { g.beginPath(); g.moveTo(300 + 250 * Math.cos(t), 300 + 250 * Math.sin(t));"
             " t += 0.05; g.lineTo(300 + 250 * Math.cos(t), 300 + 250 * Math.sin(1.7 * t)); g.stroke();"
             " if (t > 60) { g.clearRect(0, 0, 600, 600); t = 0; } }"
             "setInterval(draw, 33);"));
    struct Shown {
        std::string url;
        bool ended;
        std::shared_ptr<NavEvents> nav = std::make_shared<NavEvents>();
        std::shared_ptr<WebView> web = nullptr;
    };
    // Each a site of its own, so each has a renderer of its own.
    Sites sites(2, *server, "<title>calm</title><p>calm");
    sites.servers[0]->on(
        "GET", "/busy",
        page("busy", "<p>busy",
             "setInterval(() => { const end = Date.now() + 1000; while (Date.now() < end) {} }, 1200);"));
    std::vector<Shown> pages = {
        {server->url("/workers"), true},
        {"https://localhost:" + std::to_string(server->port()) + "/board", false},
        {sites.servers[0]->url("/busy"), false},
        {sites.servers[1]->url("/frame"), false},
    };
    for (auto& p : pages) p.web = open(p.url, p.nav, {200, 200});
    ASSERT_TRUE(waitReal([&] { return pages[0].nav->has("terminated"); }, 30)) << chromiumStatus().logPath;
    const auto ended = std::chrono::steady_clock::now();
    // Two windows more for the pages kept; the most a renderer used meanwhile, for the figures.
    double busiest = 0;
    ASSERT_TRUE(waitReal(
        [&] {
            const auto since = std::chrono::steady_clock::now() - ended;
            if (since > std::chrono::seconds(1))
                busiest = std::max(busiest, chromiumStatus().busiestRendererCores);
            return since > std::chrono::duration<double>(2 * kWindow);
        },
        30));
    std::cout << "the busiest renderer kept used at most " << busiest << " cores over " << kWindow << " s\n";
    EXPECT_EQ(linesWith(log, "cores over"), 1);
    EXPECT_EQ(linesWith(log, "answered nothing"), 0);  // its main thread answered throughout
    for (const auto& p : pages) {
        SCOPED_TRACE(p.url);
        EXPECT_EQ(p.nav->has("terminated"), p.ended);
        if (!p.ended) {
            EXPECT_TRUE(titleOf(*p.web).has_value());
        }
    }
}

// A load held by the server while the browser is killed under it: asked again by the next browser,
// once; a browser that dies again fails it.
void ChromiumBoundsTest::loadThroughDeaths(bool twice) {
    // Shared with the server's handler, which may still run once this returns.
    auto askedCount = std::make_shared<std::atomic<int>>(0);
    auto released = std::make_shared<std::atomic<bool>>(false);
    auto& asked = *askedCount;
    auto& release = *released;
    server->on("GET", "/slow", [askedCount, released](const orvi::loopback::RecordedRequest&) {
        // Each request is held until the test has killed the browsers it means to.
        ++*askedCount;
        for (int i = 0; i < 1000 && !*released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Reply::text("<title>slow</title><p>slow", "text/html");
    });
    auto nav = std::make_shared<NavEvents>();
    auto web = open(server->url("/slow"), nav);
    ASSERT_TRUE(waitReal([&] { return asked == 1; }, 30));
    const uint64_t starts = chromiumStatus().starts;
    kill(-chromiumStatus().pid, SIGKILL);
    ASSERT_TRUE(waitReal([&] { return asked == 2 || nav->error; }, 30));  // asked again by a new browser
    EXPECT_EQ(chromiumStatus().starts, starts + 1);
    if (twice) kill(-chromiumStatus().pid, SIGKILL);
    release = true;
    ASSERT_TRUE(waitReal([&] { return nav->has("finish") || nav->error; }, 30));
    if (!twice) {
        EXPECT_EQ(nav->events,
                  (std::vector<std::string>{"start " + server->url("/slow"), "commit " + server->url("/slow"),
                                            "finish " + server->url("/slow")}));
        EXPECT_EQ(web->title(), "slow");
    } else {
        ASSERT_TRUE(nav->error);  // once only: the second death fails it
        EXPECT_EQ(nav->error->code, kURLErrorUnknown);
    }
}

TEST_F(ChromiumBoundsTest, ALoadInFlightWhenTheBrowserDiesGoesOnceToTheNextBrowser) {
    loadThroughDeaths(false);
}

TEST_F(ChromiumBoundsTest, ALoadWhoseNextBrowserDiesTooFails) {
    loadThroughDeaths(true);
}

}  // namespace
