// Pages show in any app home: short, long past what a socket's address holds, with spaces and letters
// beyond ASCII. The browser's singleton socket lives in a short private folder of the engine's in
// the system's temporary folder, which goes with the browser; its cache and crash reports stay in
// the home.
#include "platform/core/RunLoop.h"
#include "platform/net/Settings.h"
#include "platform/tests/webengine/WebEngineTestSupport.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using orvi::loopback::HttpServer;
using orvi::loopback::Reply;
using orvi::loopback::runUntil;
namespace fs = std::filesystem;

namespace {

constexpr const char* kAnyHomePage = R"HTML(<!doctype html><meta charset=utf-8>
<meta name=viewport content="width=device-width">
<body style="margin:0;background:#2a6cfc">
<button style="position:absolute;left:60px;top:60px;width:120px;height:60px"
  onclick="webkit.messageHandlers.orvi.postMessage('tapped')">tap</button>)HTML";

// A path of exactly `length` bytes below `base` (folders of at most 100 bytes each).
fs::path homeOfLength(const fs::path& base, std::size_t length) {
    fs::path home = base;
    char letter = 'a';
    while (home.string().size() < length) {
        const std::size_t left = length - home.string().size() - 1;  // after the next "/"
        home /= std::string(std::min<std::size_t>(left, 100), letter++);
    }
    return home;
}

TEST(ChromiumHomeTest, APageShowsAndTakesATapInAHomeOfAnyLengthAndName) {
    setWebEngine(WebEngineKind::Chromium);
    HttpServer::Options o;
    o.tls = true;
    HttpServer server(o);
    server.on("GET", "/page", Reply::text(kAnyHomePage, "text/html; charset=utf-8"));
    // A base of 17 bytes, short enough for the shortest home.
    std::string pattern = "/tmp/orvi-hXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path base = pattern;
    const std::string previous = std::getenv("ORVI_HOME");
    const std::vector<fs::path> homes = {homeOfLength(base, 20), homeOfLength(base, 60),
                                         homeOfLength(base, 200),
                                         base / "Zoë Ångström 李雷" / "Application Support"};
    for (const auto& home : homes) {
        SCOPED_TRACE(home.string());
        fs::create_directories(home);
        setenv("ORVI_HOME", home.c_str(), 1);
        Settings::shared().reload();
        orvi::loopback::trustServer(server);

        auto root = View::create(Rect{0, 0, 240, 200});
        auto web = WebView::create(Rect{0, 0, 240, 200});
        root->addSubview(web);
        auto nav = std::make_shared<NavEvents>();
        auto messages = std::make_shared<MessageLog>();
        web->configuration()->userContentController->addScriptMessageHandler(messages, "orvi");
        web->setNavigationDelegate(nav);
        UrlRequest r;
        r.url = server.url("/page");
        web->loadRequest(r);
        ASSERT_TRUE(runUntil([&] { return nav->has("finish") || nav->error; }, 60))
            << chromiumStatus().logPath;
        ASSERT_FALSE(nav->error) << nav->error->localizedDescription();
        auto image = renderView(*root, 1.0);
        ASSERT_TRUE(image);
        const auto blue = image->pixelAt(10, 10);
        EXPECT_NEAR(blue.r, 0x2a / 255.0, 0.02);
        EXPECT_NEAR(blue.b, 0xfc / 255.0, 0.02);
        touch::tapAt(*web, {120, 90});
        ASSERT_TRUE(runUntil([&] { return !messages->got.empty(); }, 10));
        EXPECT_EQ(messages->got[0].body, "tapped");

        // The socket in a private folder of the system's temporary folder, named after this process;
        // the cache in the home.
        const auto status = chromiumStatus();
        EXPECT_EQ(status.profilePath.rfind(home.string(), 0), 0u) << status.profilePath;
        std::error_code ec;
        const fs::path socket = fs::read_symlink(fs::path(status.profilePath) / "SingletonSocket", ec);
        ASSERT_FALSE(ec) << ec.message();
        const fs::path own = socket.parent_path().parent_path();
        EXPECT_EQ(own.filename().string().rfind("orvi-web-" + std::to_string(getpid()) + "-", 0), 0u)
            << socket;
        EXPECT_LE(socket.string().size(), 107u) << socket;
        struct stat st {};
        ASSERT_EQ(stat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        const fs::path temporary = home / "Library" / "WebEngine" / ("tmp-" + std::to_string(getpid()));
        EXPECT_TRUE(fs::is_directory(temporary));

        stopChromium();
        EXPECT_FALSE(fs::exists(own));
        EXPECT_FALSE(fs::exists(temporary));
    }
    setenv("ORVI_HOME", previous.c_str(), 1);
    Settings::shared().reload();
    std::error_code ec;
    fs::remove_all(base, ec);
}

}  // namespace
