// The chromium engine on real pages: a fixture page over the loopback's HTTPS origin, trusted
// through its CA, run and drawn by the browser. Each test is a process of its own and starts one
// browser, so a test goes through many cases with it.
#include "platform/core/RunLoop.h"
#include "platform/tests/webengine/WebEngineTestSupport.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace platform;
using orvi::loopback::HttpServer;
using orvi::loopback::Reply;
using orvi::loopback::runUntil;
using orvi::loopback::settle;

namespace {

constexpr const char* kPage = R"HTML(<!doctype html><meta charset=utf-8><title>Fixture 页</title>
<body style="margin:0;font:20px sans-serif;background:#fff">
<div id=block style="background:#fc3a2a;height:60px"></div>
<p id=text>进入课堂 page 3 / 9</p>
<button id=go onclick="webkit.messageHandlers.orvi.postMessage({page: 3})">go</button>
</body>)HTML";

UrlRequest request(std::string url) {
    UrlRequest r;
    r.url = std::move(url);
    return r;
}

class ChromiumPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        setWebEngine(WebEngineKind::Chromium);
        HttpServer::Options o;
        o.tls = true;
        server = std::make_unique<HttpServer>(o);
        server->on("GET", "/page", Reply::text(kPage, "text/html; charset=utf-8"));
        orvi::loopback::trustServer(*server);
    }
    void TearDown() override { stopChromium(); }

    // A web view on screen with a page of the server loading, its navigation and messages recorded.
    struct Shown {
        std::shared_ptr<View> root;
        std::shared_ptr<WebView> web;
        std::shared_ptr<NavEvents> nav = std::make_shared<NavEvents>();
        std::shared_ptr<MessageLog> messages = std::make_shared<MessageLog>();
    };
    Shown show(Size size, const std::string& path) {
        Shown s{View::create(Rect{0, 0, size.width, size.height}),
                WebView::create(Rect{0, 0, size.width, size.height})};
        s.root->addSubview(s.web);
        s.web->configuration()->userContentController->addScriptMessageHandler(s.messages, "orvi");
        s.web->setNavigationDelegate(s.nav);
        s.web->loadRequest(request(server->url(path)));
        return s;
    }
    // What a script evaluated in the page gives (null when it gives nothing within 10 s).
    static Json evaluateIn(WebView& web, const std::string& script) {
        auto result = std::make_shared<std::optional<Json>>();  // outlives a wait run out
        web.evaluateJavaScript(script,
                               [result](const std::optional<Json>& r, const std::optional<WebError>&) {
                                   *result = r.value_or(Json());
                               });
        EXPECT_TRUE(runUntil([&] { return result->has_value(); }, 10));
        return result->value_or(Json());
    }
    std::unique_ptr<HttpServer> server;
};

TEST_F(ChromiumPageTest, FixturePageLoadsRunsAndDraws) {
    const auto shown = show({375, 300}, "/page");
    const auto& [root, web, nav, messages] = shown;
    EXPECT_EQ(web->engine(), WebEngineKind::Chromium);
    EXPECT_EQ(scripted(web), nullptr);
    const std::string url = server->url("/page");
    ASSERT_TRUE(runUntil([&] { return nav->has("finish") || nav->error; }, 30)) << chromiumStatus().logPath;
    EXPECT_EQ(nav->events, (std::vector<std::string>{"start " + url, "commit " + url, "finish " + url}))
        << (nav->error ? nav->error->localizedDescription() : "");
    EXPECT_EQ(web->title(), "Fixture 页");

    auto title = std::make_shared<std::optional<Json>>();  // the completions outlive a failed wait
    web->evaluateJavaScript("document.title",
                            [title](const std::optional<Json>& r, const std::optional<WebError>&) {
                                *title = r.value_or(Json("none"));
                            });
    ASSERT_TRUE(runUntil([&] { return title->has_value(); }, 10));
    EXPECT_EQ(**title, "Fixture 页");

    auto clicked = std::make_shared<bool>(false);
    web->evaluateJavaScript(
        "document.getElementById('go').click()",
        [clicked](const std::optional<Json>&, const std::optional<WebError>&) { *clicked = true; });
    ASSERT_TRUE(runUntil([&] { return !messages->got.empty() && *clicked; }, 10));
    EXPECT_EQ(messages->got[0].body, (Json{{"page", 3}}));
    EXPECT_TRUE(messages->got[0].frameInfo.mainFrame);
    EXPECT_EQ(messages->got[0].frameInfo.url, url);

    takeFreshFrames(*root);
    auto image = renderView(*root, 1.0);
    ASSERT_TRUE(image);
    auto red = image->pixelAt(10, 10);
    EXPECT_NEAR(red.r, 0xfc / 255.0, 0.02);
    EXPECT_NEAR(red.g, 0x3a / 255.0, 0.02);
    EXPECT_NEAR(red.b, 0x2a / 255.0, 0.02);
    saveSnapshot(*root, "chromium_fixture_page");
}

// The browser trusts the CA bundle of its start, and no other: a server of another CA fails
// provisionally with -1202; its bundle in the settings, the next browser trusts it and no longer the
// first server; a start with the same bundle reuses the store it made.
TEST_F(ChromiumPageTest, TheBrowserTrustsTheBundleOfItsStartOnly) {
    HttpServer::Options o;
    o.tls = true;
    HttpServer stranger(o);  // its own CA, which nothing here trusts
    stranger.on("GET", "/page", Reply::text(kPage, "text/html"));
    auto load = [](const std::string& url) {
        auto web = WebView::create(Rect{0, 0, 320, 200});
        auto nav = std::make_shared<NavEvents>();
        web->setNavigationDelegate(nav);
        web->loadRequest(request(url));
        EXPECT_TRUE(runUntil([&] { return nav->error.has_value() || nav->has("finish"); }, 30)) << url;
        return nav->events;
    };
    auto failed = [](const std::string& url) {
        return std::vector<std::string>{"start " + url, "failProvisional -1202"};
    };
    auto loaded = [](const std::string& url) {
        return std::vector<std::string>{"start " + url, "commit " + url, "finish " + url};
    };
    EXPECT_EQ(load(stranger.url("/page")), failed(stranger.url("/page")));
    EXPECT_EQ(stranger.requestCount(), 0u);
    const auto store = std::filesystem::path(chromiumStatus().profilePath).parent_path() / "home" / ".pki" /
                       "nssdb" / "orvi-bundle-digest";
    ASSERT_TRUE(std::filesystem::exists(store));
    const auto made = std::filesystem::last_write_time(store);

    stopChromium();
    EXPECT_EQ(load(server->url("/page")), loaded(server->url("/page")));
    EXPECT_EQ(std::filesystem::last_write_time(store), made) << "the same bundle's store is made again";

    stopChromium();
    orvi::loopback::trustServer(stranger);
    EXPECT_EQ(load(stranger.url("/page")), loaded(stranger.url("/page")));
    EXPECT_EQ(load(server->url("/page")), failed(server->url("/page")));
}

// A hostile page: what it tries is refused, bounded or stopped, and the app goes on.
TEST_F(ChromiumPageTest, AHostilePageIsRefusedBoundedAndStopped) {
    server->on("GET", "/hostile",
               Reply::text(R"HTML(<!doctype html><title>hostile</title>
<a id=js href="javascript:document.title='ran'">js</a>
<a id=file href="file:///etc/passwd">file</a>)HTML",
                           "text/html"));
    const auto shown = show({320, 200}, "/hostile");
    const auto& [root, web, nav, messages] = shown;
    ASSERT_TRUE(runUntil([&] { return nav->has("finish") || nav->error; }, 30))
        << ::testing::PrintToString(nav->events);
    auto run = [&](const std::string& script) {
        // The completion holds what it writes: a wait that runs out leaves it to a late answer.
        auto out = std::make_shared<std::optional<std::pair<std::optional<Json>, std::optional<WebError>>>>();
        web->evaluateJavaScript(script, [out](const std::optional<Json>& r,
                                              const std::optional<WebError>& e) { out->emplace(r, e); });
        EXPECT_TRUE(runUntil([&] { return out->has_value(); }, 15)) << script;
        return out->value_or(std::make_pair(std::optional<Json>(), std::optional<WebError>()));
    };
    // No windows.
    EXPECT_EQ(run("window.open('about:blank') === null").first, Json(true));
    // A file of the device: the page's navigation is refused, the page stays.
    run("document.getElementById('file').click()");
    settle(0.5);
    EXPECT_EQ(web->url(), server->url("/hostile"));
    // A 10 MB message is refused; the page keeps running.
    run("webkit.messageHandlers.orvi.postMessage('x'.repeat(10 * 1024 * 1024))");
    run("webkit.messageHandlers.orvi.postMessage('small')");
    ASSERT_TRUE(runUntil([&] { return !messages->got.empty(); }, 10));
    EXPECT_EQ(messages->got.size(), 1u);
    EXPECT_EQ(messages->got[0].body, "small");
    // A result over the cap fails with 5.
    auto big = run("'y'.repeat(2 * 1024 * 1024)");
    ASSERT_TRUE(big.second);
    EXPECT_EQ(big.second->code, kWKErrorJavaScriptResultTypeIsUnsupported);
    // A script error with its place.
    auto thrown = run("\n  no_such_function()");
    ASSERT_TRUE(thrown.second);
    EXPECT_EQ(thrown.second->code, kWKErrorJavaScriptExceptionOccurred);
    EXPECT_EQ(thrown.second->userInfo[kWKJavaScriptExceptionLineNumber], 2);
    EXPECT_NE(
        thrown.second->userInfo[kWKJavaScriptExceptionMessage].get<std::string>().find("no_such_function"),
        std::string::npos);
    EXPECT_EQ(run("NaN").second->code, kWKErrorJavaScriptResultTypeIsUnsupported);
    // An endless loop is stopped after the evaluate time-out; the page answers again afterwards.
    auto tunables = ChromiumTunables::current();
    tunables.evaluateTimeoutSeconds = 1;
    ChromiumTunables::set(tunables);
    auto loop = run("for (;;) {}");
    ASSERT_TRUE(loop.second);
    EXPECT_EQ(loop.second->domain, kWKErrorDomain);
    EXPECT_EQ(loop.second->code, kWKErrorUnknown);
    EXPECT_EQ(run("6 * 7").first, Json(42));
    ChromiumTunables::reset();
    // An alert loop: each alert waits for the app's completion (none here: each completes at once).
    run("setTimeout(() => { for (let i = 0; i < 20; ++i) alert('again ' + i); }, 0)");
    EXPECT_EQ(run("'still here'").first, Json("still here"));
    EXPECT_TRUE(nav->error == std::nullopt) << nav->error->localizedDescription();
}
// Input as a user gives it: a tap on the view lands in the page at that point, typing goes into a
// field of the page.
TEST_F(ChromiumPageTest, TapsAndTypingReachThePage) {
    server->on("GET", "/form",
               Reply::text(R"HTML(<!doctype html><meta name=viewport content="width=device-width">
<body style="margin:0"><input id=name style="width:200px">
<button style="position:absolute;left:100px;top:100px;width:120px;height:40px"
  onclick="webkit.messageHandlers.orvi.postMessage(document.getElementById('name').value)">送出</button>)HTML",
                           "text/html; charset=utf-8"));
    const auto shown = show({320, 240}, "/form");
    const auto& [root, web, nav, messages] = shown;
    ASSERT_TRUE(runUntil([&] { return nav->has("finish") || nav->error; }, 30));
    // The completions hold what they write: a failed wait leaves them to a late answer.
    auto typed = std::make_shared<std::optional<bool>>();
    typeIntoPage(*web, "name", "李雷", [typed](OpStatus s) { *typed = s.ok(); });
    ASSERT_TRUE(runUntil([&] { return typed->has_value(); }, 10));
    EXPECT_TRUE(**typed);
    auto found = std::make_shared<std::optional<std::optional<Point>>>();
    findTextInPage(*web, "送出", [found](std::optional<Point> p) { *found = p; });
    ASSERT_TRUE(runUntil([&] { return found->has_value(); }, 10));
    const auto at = **found;
    ASSERT_TRUE(at);
    EXPECT_NEAR(at->x, 160, 1);
    EXPECT_NEAR(at->y, 120, 1);
    touch::tapAt(*web, *at);
    ASSERT_TRUE(runUntil([&] { return !messages->got.empty(); }, 10));
    EXPECT_EQ(messages->got[0].body, "李雷");
    auto none = std::make_shared<std::optional<std::optional<Point>>>();
    findTextInPage(*web, "no such text", [none](std::optional<Point> p) { *none = p; });
    ASSERT_TRUE(runUntil([&] { return none->has_value(); }, 10));
    EXPECT_FALSE(**none);
}

// A page without a viewport tag is laid out 980 CSS pixels wide and drawn scaled down into its
// view: what the test API says of its elements is in the view's points, and a tap there lands.
TEST_F(ChromiumPageTest, APageWithoutAViewportTagIsAimedAtInTheViewsPoints) {
    server->on("GET", "/wide",
               Reply::text(R"HTML(<!doctype html><meta charset=utf-8>
<body style="margin:0;font:40px sans-serif"><div style="width:980px;height:400px"></div>
<h1 id=far style="position:absolute;left:490px;top:20px;width:300px;height:80px;margin:0"
  onclick="webkit.messageHandlers.orvi.postMessage('far')">远处</h1>)HTML",
                           "text/html; charset=utf-8"));
    const auto shown = show({375, 300}, "/wide");
    const auto& [root, web, nav, messages] = shown;
    ASSERT_TRUE(runUntil([&] { return nav->has("finish") || nav->error; }, 30));
    const double scale = evaluateIn(*web, "visualViewport.scale").get<double>();
    EXPECT_NEAR(scale, 375.0 / 980, 0.01);
    const Point centre{640 * scale, 60 * scale};
    const auto frame = pageElementFrameNow(*web, "#far", 5);
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->x(), 490 * scale, 1);
    EXPECT_NEAR(frame->width(), 300 * scale, 1);
    auto found = std::make_shared<std::optional<std::optional<Point>>>();
    findTextInPage(*web, "远处", [found](std::optional<Point> p) { *found = p; });
    ASSERT_TRUE(runUntil([&] { return found->has_value(); }, 10));
    ASSERT_TRUE(**found);
    EXPECT_NEAR((**found)->x, centre.x, 1);
    auto aim = std::make_shared<std::optional<PageTapAim>>();
    aimTapInPage(*web, "远处", [aim](PageTapAim a) { *aim = std::move(a); });
    ASSERT_TRUE(runUntil([&] { return aim->has_value(); }, 10));
    ASSERT_EQ((*aim)->state, PageTapAim::State::Ready) << (*aim)->what << " " << (*aim)->cover;
    EXPECT_NEAR((*aim)->at.x, centre.x, 1);
    EXPECT_NEAR((*aim)->at.y, centre.y, 1);
    touch::tapAt(*web, (*aim)->at);
    auto outcome = std::make_shared<std::optional<PageTapOutcome>>();
    confirmTapInPage(*web, (*aim)->token, 10, [outcome](PageTapOutcome o) { *outcome = std::move(o); });
    ASSERT_TRUE(runUntil([&] { return outcome->has_value(); }, 15));
    EXPECT_TRUE((*outcome)->reached) << (*outcome)->what;
    ASSERT_TRUE(runUntil([&] { return !messages->got.empty(); }, 10));
    EXPECT_EQ(messages->got[0].body, "far");
}

// Two pages on screen paint at once: each view's picture follows its own page (screencast frames,
// no fresh frame taken).
TEST_F(ChromiumPageTest, TwoPagesOnScreenBothPaint) {
    server->on("GET", "/tick",
               Reply::text(R"HTML(<!doctype html><body style="margin:0">
<script>let n = 0; setInterval(() => { document.body.style.background = (++n % 2) ? '#00ff00' : '#0000ff'; }, 150)</script>)HTML",
                           "text/html"));
    auto root = View::create(Rect{0, 0, 400, 200});
    std::vector<std::shared_ptr<WebView>> webs = {WebView::create(Rect{0, 0, 200, 200}),
                                                  WebView::create(Rect{200, 0, 200, 200})};
    for (auto& web : webs) {
        root->addSubview(web);
        web->loadRequest(request(server->url("/tick")));
    }
    std::vector<std::set<const Image*>> seen(2);
    ASSERT_TRUE(runUntil(
        [&] {
            for (size_t i = 0; i < 2; ++i)
                if (auto img = pageImage(*webs[i])) seen[i].insert(img.get());
            return seen[0].size() >= 3 && seen[1].size() >= 3;
        },
        20))
        << seen[0].size() << " " << seen[1].size();
    takeFreshFrames(*root);
    saveSnapshot(*root, "chromium_two_pages");
}

}  // namespace

namespace {
// A button at a fixed place, and buttons the page's script inserts; each click posts its count.
// The page notes where its mouse events land, for a failure to show.
constexpr const char* kTapPage = R"HTML(<!doctype html><meta name=viewport content="width=device-width">
<body style="margin:0;font:18px sans-serif">
<button id=b style="position:absolute;left:40px;top:60px;width:160px;height:50px">点我</button>
<button id=warn style="position:absolute;left:220px;top:60px;width:80px;height:50px"
  onclick="alert('注意'); webkit.messageHandlers.orvi.postMessage('after alert')">提醒</button>
<script>
window.landed = [];
for (const t of ['mousedown', 'click'])
  document.addEventListener(t, (e) => landed.push(t + '@' + e.clientX + ',' + e.clientY), true);
let n = 0;
document.getElementById('b').onclick = () => webkit.messageHandlers.orvi.postMessage(++n);
function addButton(i) {
  const b = document.createElement('button');
  b.textContent = '新按钮';
  b.style.cssText = `position:absolute;left:${20 + i * 7 % 150}px;top:${140 + i * 13 % 90}px;width:120px;height:40px`;
  b.onclick = () => { webkit.messageHandlers.orvi.postMessage(++n); b.remove(); };
  document.body.appendChild(b);
  const r = b.getBoundingClientRect();
  return {x: r.left + r.width / 2, y: r.top + r.height / 2};
}
</script>)HTML";

// A page slow to handle each move of a finger: what it saw is read right after the drag and after
// a tap, as a screen reads a page it was just touched on.
constexpr const char* kSlowMovesPage = R"HTML(<!doctype html><meta name=viewport content="width=device-width">
<body style="margin:0;height:300px">
<script>
window.seen = [];
for (const t of ['mousedown', 'mousemove', 'mouseup'])
  document.addEventListener(t, (e) => {
    const until = performance.now() + (t === 'mousemove' ? 15 : 0);
    while (performance.now() < until) {}
    seen.push(t[5]);
  }, true);
</script>)HTML";

struct HeldAlert : UIDelegate {
    std::function<void()> held;
    void webViewRunJavaScriptAlertPanelWithMessage(WebView&, const std::string&, const FrameInfo&,
                                                   std::function<void()> done) override {
        held = std::move(done);
    }
};
}  // namespace

// A picture is taken right after every walk step, a tap in a page included: a fresh frame taken
// while the tap's events are on their way must not move them. Each round taps and takes a fresh
// frame at once, on a fixed button and on one the page's script has just inserted; every tap lands.
// A tap that opens an alert holds the page (no fresh frame while it waits); once the alert is
// answered, fresh frames and taps work again.
TEST_F(ChromiumPageTest, TapsRightBeforeAFreshFrameAllLand) {
    server->on("GET", "/taps", Reply::text(kTapPage, "text/html; charset=utf-8"));
    const auto shown = show({320, 300}, "/taps");
    const auto& [root, web, nav, messages] = shown;
    ASSERT_TRUE(runUntil([&] { return nav->has("finish") || nav->error; }, 30));
    auto evaluate = [&](const std::string& script) { return evaluateIn(*web, script); };
    for (int round = 0; round < 40; ++round) {
        const bool inserted = round % 2 == 1;
        evaluate("landed.length = 0");
        Point at{120, 85};
        if (inserted) {
            const Json centre = evaluate("addButton(" + std::to_string(round) + ")");
            ASSERT_TRUE(centre.is_object());
            at = {centre["x"].get<double>(), centre["y"].get<double>()};
        }
        const size_t before = messages->got.size();
        touch::tapAt(*web, at);
        EXPECT_TRUE(takeFreshFrame(*web, 5).ok());
        if (!runUntil([&] { return messages->got.size() > before; }, 5)) {
            ADD_FAILURE() << "round " << round << (inserted ? " (inserted button)" : "") << ": the tap at "
                          << at.x << "," << at.y << " was lost; the page saw "
                          << dumpJson(evaluate("landed"));
        }
    }
    EXPECT_EQ(messages->got.size(), 40u);

    auto alerts = std::make_shared<HeldAlert>();
    web->setUIDelegate(alerts);
    touch::tapAt(*web, {260, 85});
    ASSERT_TRUE(runUntil([&] { return alerts->held != nullptr; }, 10));
    EXPECT_FALSE(takeFreshFrame(*web, 0.3).ok());
    alerts->held();
    ASSERT_TRUE(runUntil([&] { return messages->got.size() == 41; }, 10));
    EXPECT_EQ(messages->got.back().body, "after alert");
    touch::tapAt(*web, {120, 85});
    EXPECT_TRUE(takeFreshFrame(*web, 5).ok());
    ASSERT_TRUE(runUntil([&] { return messages->got.size() == 42; }, 5));
}

// A script evaluated right after a drag or a tap sees all of it: the page's scripts wait for the
// finger's events in flight, however slowly the page handles them.
TEST_F(ChromiumPageTest, AScriptAfterADragSeesTheWholeDrag) {
    server->on("GET", "/moves", Reply::text(kSlowMovesPage, "text/html; charset=utf-8"));
    const auto shown = show({320, 300}, "/moves");
    const auto& [root, web, nav, messages] = shown;
    ASSERT_TRUE(runUntil([&] { return nav->has("finish") || nav->error; }, 30));
    auto evaluate = [&](const std::string& script) { return evaluateIn(*web, script); };
    for (int round = 0; round < 5; ++round) {
        evaluate("seen.length = 0");
        touch::pan(*root, {40, 150}, {280, 150}, 10, 0);
        const std::string drag = evaluate("seen.join('')").get<std::string>();
        // Pressed, moved (the browser may merge moves), released.
        const auto press = drag.find('d');
        EXPECT_TRUE(press != std::string::npos && drag.find('m', press) != std::string::npos &&
                    drag.ends_with('u'))
            << "round " << round << ": " << drag;
        touch::tapAt(*web, {100, 100});
        const std::string tapped = evaluate("seen.join('')").get<std::string>();
        EXPECT_TRUE(tapped.size() > drag.size() + 1 && tapped.ends_with("du"))
            << "round " << round << ": " << tapped;
    }
}
