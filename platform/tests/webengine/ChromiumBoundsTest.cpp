// What the chromium engine keeps of the user and the bounds it holds its pages to: no address of a
// page is kept on disk, the browser's temporary files stay in the app's home and go with it, a
// renderer past its memory ceiling is ended alone, `file:` loads show only the app's folders, and a
// load in flight when the browser died goes once to the next browser.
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

// The files under `root` (binary ones too) whose bytes hold `needle`.
std::vector<std::string> filesHolding(const fs::path& root, const std::string& needle) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec || !it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(needle) != std::string::npos) found.push_back(it->path().string());
    }
    return found;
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
    std::unique_ptr<HttpServer> server;
};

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

        // Its singleton's socket is in a temporary folder of the home, not the system's.
        const auto status = chromiumStatus();
        std::error_code ec;
        const fs::path socket = fs::read_symlink(fs::path(status.profilePath) / "SingletonSocket", ec);
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_EQ(socket.string().rfind(home.string(), 0), 0u) << socket;
        const pid_t pid = status.pid;
        if (run == 0) {
            stopChromium();
        } else {
            kill(pid, SIGTERM);
            ASSERT_TRUE(waitReal([&] { return !chromiumStatus().running; }, 20));
        }
        EXPECT_FALSE(fs::exists(socket.parent_path()));  // its temporary folder went with it
        EXPECT_FALSE(fs::exists(home / "Library" / "WebEngine" / "tmp"));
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
