// Pictures of pages on chromium: every picture of the view tree (renderView, as a walk step or a
// room snapshot takes it) shows the page as it painted it, at full size, and taking one changes
// nothing in the page: taps and drags between pictures all land where they were put.
//
// $ORVI_PICTURE_ROUNDS sets the taps of the tap test (100 by default; `scripts/test --stress` asks 500, and
// the test has a time bound of its own, as a picture costs about 1 s at load 35), $ORVI_FIRST_PAGE_ROUNDS
// the browser starts of the first-page test (50, each a browser start: a bound of its own too);
// $ORVI_WEB_PICTURES_DIR, when set, receives every picture the tests take, as numbered PNGs.
#include "platform/core/RunLoop.h"
#include "platform/tests/webengine/WebEngineTestSupport.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"

#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>

using namespace platform;
using orvi::loopback::HttpServer;
using orvi::loopback::Reply;
using orvi::loopback::runUntil;

namespace pictures {

// Corner marks (red top left, blue bottom right) show the page's size and place in a picture; a
// swatch changes colour with every tap on the button, so a picture shows which taps it follows.
constexpr const char* kTapPage = R"HTML(<!doctype html><meta name=viewport content="width=device-width">
<body style="margin:0;background:#fff;font:20px sans-serif">
<div style="position:absolute;left:0;top:0;width:40px;height:40px;background:#ff0000"></div>
<div style="position:absolute;right:0;bottom:0;width:40px;height:40px;background:#0000ff"></div>
<div id=swatch style="position:absolute;left:150px;top:60px;width:60px;height:60px;background:#00c000"></div>
<button id=b style="position:absolute;left:40px;top:150px;width:160px;height:60px">点我 <span id=n>0</span></button>
<script>
window.count = 0;
document.getElementById('b').onclick = () => {
  ++count;
  document.getElementById('n').textContent = count;
  document.getElementById('swatch').style.background = count % 2 ? '#ff00ff' : '#00c000';
};
</script>)HTML";

// A canvas the size of the page; a finger drawn over it leaves a black stroke, 10 px wide.
constexpr const char* kDrawPage = R"HTML(<!doctype html><meta name=viewport content="width=device-width">
<body style="margin:0;background:#fff">
<canvas id=c style="position:absolute;left:0;top:0;width:100vw;height:100vh"></canvas>
<script>
const c = document.getElementById('c');
c.width = innerWidth * devicePixelRatio;
c.height = innerHeight * devicePixelRatio;
const g = c.getContext('2d');
g.scale(devicePixelRatio, devicePixelRatio);
g.lineWidth = 10;
g.lineCap = 'round';
g.strokeStyle = '#000';
let last = null;
window.moves = 0;
c.addEventListener('mousedown', (e) => { last = [e.clientX, e.clientY]; });
c.addEventListener('mousemove', (e) => {
  if (!last || !(e.buttons & 1)) return;
  ++moves;
  g.beginPath(); g.moveTo(last[0], last[1]); g.lineTo(e.clientX, e.clientY); g.stroke();
  last = [e.clientX, e.clientY];
});
c.addEventListener('mouseup', () => { last = null; });
</script>)HTML";

UrlRequest request(std::string url) {
    UrlRequest r;
    r.url = std::move(url);
    return r;
}

int envInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

bool near(const Color& c, const Color& want) {
    return std::abs(c.r - want.r) < 0.12 && std::abs(c.g - want.g) < 0.12 && std::abs(c.b - want.b) < 0.12;
}

std::string describe(const Color& c) {
    return fmt::format("rgb({:.2f}, {:.2f}, {:.2f})", c.r, c.g, c.b);
}

class ChromiumPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        setWebEngine(WebEngineKind::Chromium);
        HttpServer::Options o;
        o.tls = true;
        server = std::make_unique<HttpServer>(o);
        server->on("GET", "/taps", Reply::text(kTapPage, "text/html; charset=utf-8"));
        server->on("GET", "/draw", Reply::text(kDrawPage, "text/html; charset=utf-8"));
        orvi::loopback::trustServer(*server);
        if (const char* dir = std::getenv("ORVI_WEB_PICTURES_DIR")) pictureDir = dir;
    }
    void TearDown() override { stopChromium(); }

    // A web view filling a screen-sized root, its page loaded.
    void show(const std::string& path) {
        root = View::create(Rect{0, 0, kSize.width, kSize.height});
        web = WebView::create(Rect{0, 0, kSize.width, kSize.height});
        root->addSubview(web);
        web->setNavigationDelegate(nav);
        web->loadRequest(request(server->url(path)));
        ASSERT_TRUE(runUntil([&] { return nav->has("finish") || nav->error; }, 30));
        ASSERT_TRUE(nav->has("finish")) << (nav->error ? nav->error->localizedDescription() : "");
    }

    // A picture of the screen as a walk step takes it, written out when asked.
    std::shared_ptr<Image> picture(const std::string& name) {
        takeFreshFrames(*root);
        auto image = renderView(*root, Screen::main().scale());
        if (image && !pictureDir.empty()) {
            std::filesystem::create_directories(pictureDir);
            std::ofstream(fmt::format("{}/{}.png", pictureDir, name), std::ios::binary) << image->pngData();
        }
        return image;
    }

    Color at(const Image& image, Point p) {
        const double s = image.scale();
        return image.pixelAt(static_cast<int>(p.x * s), static_cast<int>(p.y * s));
    }

    // The script's value; the completion holds only what outlives the wait.
    Json evaluate(const std::string& script) {
        auto result = std::make_shared<std::optional<Json>>();
        web->evaluateJavaScript(script,
                                [result](const std::optional<Json>& r, const std::optional<WebError>&) {
                                    *result = r.value_or(Json());
                                });
        EXPECT_TRUE(runUntil([&] { return result->has_value(); }, 10)) << script;
        return result->value_or(Json());
    }

    static constexpr Size kSize{240, 360};  // a small page: a screenshot per tap, quick under load
    std::unique_ptr<HttpServer> server;
    std::shared_ptr<View> root;
    std::shared_ptr<WebView> web;
    std::shared_ptr<NavEvents> nav = std::make_shared<NavEvents>();
    std::string pictureDir;
};

const Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1}, kGreen{0, 0.75, 0, 1},
    kMagenta{1, 0, 1, 1}, kBlack{0, 0, 0, 1};

// Taps on the page's button, a picture after each (and every tenth round a picture that times out
// first): the page counts every tap, and every picture is the page at full size as it painted it
// after the taps before it — the swatch of that count, the corner marks once each at their corners.
TEST_F(ChromiumPictureTest, EveryTapBetweenPicturesLandsAndEveryPictureShowsIt) {
    const int rounds = envInt("ORVI_PICTURE_ROUNDS", 100);
    ASSERT_NO_FATAL_FAILURE(show("/taps"));
    const double scale = Screen::main().scale();
    int wrong = 0;
    for (int round = 1; round <= rounds; ++round) {
        if (round % 10 == 0) {
            EXPECT_FALSE(takeFreshFrame(*web, 0).ok()) << "round " << round;
        }
        touch::tapAt(*web, {120, 180});
        auto image = picture(fmt::format("tap_{:03}", round));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->pixelWidth(), static_cast<int>(kSize.width * scale));
        ASSERT_EQ(image->pixelHeight(), static_cast<int>(kSize.height * scale));
        const Color swatch = at(*image, {180, 90});
        const std::vector<std::pair<Point, Color>> expected = {
            {{20, 20}, kRed},                                // top left mark
            {{kSize.width - 20, kSize.height - 20}, kBlue},  // bottom right mark
            {{kSize.width / 3 + 20, 20}, kWhite},            // no second copy at a third
            {{20, kSize.height / 3 + 20}, kWhite},           //
            {{180, 90}, round % 2 ? kMagenta : kGreen},      // the swatch after this tap
        };
        for (const auto& [p, want] : expected) {
            const Color got = at(*image, p);
            if (!near(got, want) && ++wrong <= 10) {
                ADD_FAILURE() << "round " << round << ": at " << p.x << "," << p.y << " the picture shows "
                              << describe(got) << ", the page painted " << describe(want) << " (swatch "
                              << describe(swatch) << ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(evaluate("count"), rounds);
    // The page is drawn at the engine's scale (that of the app's pictures), whatever the screen's.
    EXPECT_EQ(evaluate("[innerWidth, innerHeight, devicePixelRatio]"),
              Json::array({240, 360, ChromiumTunables::current().pixelScale}));
}

// Strokes drawn by the page under a finger, a picture after each: every stroke so far is in every
// picture at the place it was drawn, and nothing is drawn between them.
TEST_F(ChromiumPictureTest, StrokesDrawnBetweenPicturesAreAtTheirPlace) {
    ASSERT_NO_FATAL_FAILURE(show("/draw"));
    const int strokes = 10;
    for (int i = 0; i < strokes; ++i) {
        const double y = 20 + i * 36;
        touch::pan(*root, {30, y}, {210, y}, 8, 0.2);
        auto image = picture(fmt::format("stroke_{:02}", i + 1));
        ASSERT_TRUE(image);
        for (int j = 0; j <= i; ++j) {
            const double sy = 20 + j * 36;
            for (double x : {45.0, 120.0, 195.0}) {
                const Color got = at(*image, {x, sy});
                EXPECT_TRUE(near(got, kBlack)) << "picture " << i + 1 << ": stroke " << j + 1 << " at " << x
                                               << "," << sy << " shows " << describe(got);
            }
            if (j + 1 < strokes) {
                const Color between = at(*image, {120, sy + 18});
                EXPECT_TRUE(near(between, kWhite)) << "picture " << i + 1 << ": between strokes at 120,"
                                                   << sy + 18 << " shows " << describe(between);
            }
        }
    }
    EXPECT_GE(evaluate("moves").get<int>(), strokes);
}

// A page loaded while its view has no size yet (a room's board, loaded as its screen is made) is
// painted once the view gets one: a picture then shows it whole, its corner marks at the corners.
TEST_F(ChromiumPictureTest, APageLoadedBeforeItsViewHadASizeShowsOnceItHasOne) {
    root = View::create(Rect{0, 0, kSize.width, kSize.height});
    web = WebView::create(Rect{});
    root->addSubview(web);
    web->setNavigationDelegate(nav);
    web->loadRequest(request(server->url("/taps")));
    ASSERT_TRUE(runUntil([&] { return nav->has("finish") || nav->error; }, 30));
    ASSERT_TRUE(nav->has("finish")) << (nav->error ? nav->error->localizedDescription() : "");
    web->setFrame(Rect{0, 0, kSize.width, kSize.height});
    ASSERT_TRUE(
        runUntil([&] { return evaluate("innerWidth").get<int>() == static_cast<int>(kSize.width); }, 10));
    EXPECT_EQ(evaluate("document.visibilityState").get<std::string>(), "visible");
    auto image = picture("sized_late");
    ASSERT_TRUE(image);
    const Color corner = at(*image, {5, 5}), far = at(*image, {kSize.width - 5, kSize.height - 5});
    EXPECT_TRUE(near(corner, kRed)) << describe(corner);
    EXPECT_TRUE(near(far, kBlue)) << describe(far);
}

// Browser starts in a row, each showing its first page as a screen opens one: the page asked for
// while its view has no size, the view given its size after a delay that differs each round (at
// once, while the browser starts, while the page is set up, once it has loaded). Every first page
// paints at the view's size and the page receives the tap on its button: none stays blank.
// $ORVI_FIRST_PAGE_ROUNDS sets the starts (50); the test has a time bound of its own.
TEST_F(ChromiumPictureTest, EveryBrowsersFirstPagePaintsAndTakesATap) {
    const int rounds = envInt("ORVI_FIRST_PAGE_ROUNDS", 50);
    int blank = 0;
    for (int round = 1; round <= rounds; ++round) {
        stopChromium();
        root = View::create(Rect{0, 0, kSize.width, kSize.height});
        web = WebView::create(Rect{});
        root->addSubview(web);
        nav = std::make_shared<NavEvents>();
        web->setNavigationDelegate(nav);
        web->loadRequest(request(server->url("/taps")));
        runUntil([] { return false; }, ((round - 1) % 25) * 0.06);
        web->setFrame(Rect{0, 0, kSize.width, kSize.height});
        ASSERT_TRUE(runUntil([&] { return nav->has("finish") || nav->error; }, 30)) << "round " << round;
        ASSERT_TRUE(nav->has("finish")) << (nav->error ? nav->error->localizedDescription() : "");
        touch::tapAt(*web, {120, 180});
        auto image = picture(fmt::format("first_page_{:03}", round));
        ASSERT_TRUE(image);
        const Color corner = at(*image, {20, 20}), swatch = at(*image, {180, 90});
        const Json seen = evaluate("[count, innerWidth, visualViewport.scale]");
        const Json want = Json::array({1, static_cast<int>(kSize.width), 1});
        if ((!near(corner, kRed) || !near(swatch, kMagenta) || seen != want) && ++blank <= 10) {
            ADD_FAILURE() << "round " << round << ": the corner shows " << describe(corner) << ", the swatch "
                          << describe(swatch) << "; the page's taps, width and scale " << dumpJson(seen);
        }
    }
    EXPECT_EQ(blank, 0);
}

}  // namespace pictures
