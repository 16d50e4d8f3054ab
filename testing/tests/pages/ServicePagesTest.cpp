// The service's text pages as the app opens them, run by the chromium engine: the user agreement
// at the catalogue's address on the loopback API (through the app's web page screen) and the
// privacy policy it links to, and the top-up how-to page of the app's own bundle. Each is looked
// at as a user would: its title and heading, its style applied, nothing fetched from elsewhere.
#include "app/common/OVWebViewController.h"
#include "app/payments/OVRechargeProcessViewController.h"
#include "foundation/catalog/OVOutdoorApiManager.h"
#include "platform/core/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"
#include "testing/loopback/ApiService.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace platform;
using orvi::loopback::ApiService;
using orvi::loopback::runUntil;

namespace {

class ServicePagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        setWebEngine(WebEngineKind::Chromium);
        api.useAsApiBase();
        orvi::loopback::trustServer(api.server());
        window = Window::create();
        window->makeKeyAndVisible();
        nav = NavigationController::create(std::make_shared<ViewController>());
        nav->navigationBar()->setTranslucent(false);  // as the app's bars
        window->setRootViewController(nav);
    }
    void TearDown() override { stopChromium(); }

    void push(const std::shared_ptr<ViewController>& screen) {
        nav->pushViewController(screen, false);
        window->layoutIfNeeded();
    }
    // Waits until the page has finished loading and shows `title`.
    void waitForPage(const std::shared_ptr<WebView>& web, const std::string& title) {
        ASSERT_TRUE(runUntil([&] { return !web->isLoading() && web->title() == std::optional(title); }, 30))
            << "title " << web->title().value_or("(none)") << ", " << chromiumStatus().logPath;
    }

    Json eval(const std::shared_ptr<WebView>& web, const std::string& script) {
        // The completion holds what it writes: a wait that runs out leaves it to a late answer.
        auto out = std::make_shared<std::optional<Json>>();
        web->evaluateJavaScript(
            script, [out](const std::optional<Json>& r, const std::optional<WebError>& e) {
                *out = e ? Json("error: " + e->localizedDescription()) : r.value_or(Json());
            });
        EXPECT_TRUE(runUntil([&] { return out->has_value(); }, 15)) << script;
        return out->value_or(Json());
    }

    // What a user and a check see of the page shown: its heading, the style sheet's body colour,
    // the main column's width, and every address the page fetched besides itself.
    Json looks(const std::shared_ptr<WebView>& web) {
        return eval(web, R"JS(({
            heading: document.querySelector('h1') ? document.querySelector('h1').textContent : null,
            background: getComputedStyle(document.body).backgroundColor,
            columnWidth: document.querySelector('main') ? document.querySelector('main').getBoundingClientRect().width : 0,
            pageWidth: document.documentElement.scrollWidth,
            viewWidth: window.innerWidth,
            fetched: performance.getEntriesByType('resource').map(e => e.name),
        }))JS");
    }

    // Taps the page's element showing `text`, where a finger would.
    void tapInPage(const std::shared_ptr<WebView>& web, const std::string& text) {
        auto at = std::make_shared<std::optional<std::optional<Point>>>();
        findTextInPage(*web, text, [at](std::optional<Point> p) { *at = p; });
        ASSERT_TRUE(runUntil([&] { return at->has_value(); }, 15));
        ASSERT_TRUE(**at) << "nothing in the page shows " << text;
        touch::tapAt(*web, ***at);
    }

    // The rows of the page's heading in a picture of the window, counted from the page's top: the
    // first run of rows holding its dark text (#222; the date under it is lighter), once the page
    // has painted it. {-1, -1} when no picture within 30 s shows it.
    std::pair<int, int> headingRows(const std::shared_ptr<WebView>& web, const std::string& name) {
        std::pair<int, int> rows{-1, -1};
        runUntil(
            [&] {
                window->layoutIfNeeded();  // as a walk's step before its picture
                orvi::ViewSnapshot shot(*window, name);
                const auto& image = *shot.image();
                const double s = image.scale();
                const Rect frame = web->convertRectTo(web->bounds(), nullptr);
                const int top = static_cast<int>(frame.minY() * s),
                          bottom = static_cast<int>(frame.maxY() * s);
                const int left = static_cast<int>(frame.minX() * s),
                          right = static_cast<int>(frame.maxX() * s);
                rows = {-1, -1};
                for (int y = top; y < bottom && y < image.pixelHeight(); ++y) {
                    bool dark = false;
                    for (int x = left; x < right && !dark; ++x) {
                        const Color c = image.pixelAt(x, y);
                        dark = c.r < 0.4 && c.g < 0.4 && c.b < 0.4;
                    }
                    if (dark && rows.first < 0) rows.first = y - top;
                    if (!dark && rows.first >= 0) break;
                    if (dark) rows.second = y - top;
                }
                return rows.first >= 0;
            },
            30);
        return rows;
    }

    ApiService api;
    std::shared_ptr<Window> window;
    std::shared_ptr<NavigationController> nav;
};

// The registration's agreement: the app's web page screen loads the catalogue's address; the page
// fits the phone's width, its style sheet comes from the same origin, and its link leads to the
// privacy policy and back.
TEST_F(ServicePagesTest, AgreementAtTheAppsAddressLeadsToThePrivacyPolicyAndBack) {
    const std::string url = OVOutdoorApiManager::shareInstance().agreementURL();
    ASSERT_EQ(url, api.baseUrl() + "/client_cdn/h5/agreement.html");
    auto screen = std::make_shared<OVWebViewController>();
    auto web = screen->webView();
    push(screen);
    screen->loadURL(url);
    waitForPage(web, "用户协议");

    auto seen = looks(web);
    EXPECT_EQ(seen["heading"], "欧维课堂用户协议");
    EXPECT_EQ(seen["background"], "rgb(248, 248, 248)");  // service.css applied
    EXPECT_EQ(seen["pageWidth"], seen["viewWidth"]);      // nothing wider than the phone
    EXPECT_EQ(seen["columnWidth"], seen["viewWidth"]);
    EXPECT_EQ(seen["fetched"], Json::array({api.baseUrl() + "/client_cdn/h5/service.css"}));
    // The page's own drawing: its text on the white column, just below the bar, once the browser
    // has painted it (a slow machine may show the blank page for a moment after the load).
    EXPECT_TRUE(orvi::loopback::runUntil([&] {
        return orvi::ViewSnapshot(*window, "service_page_agreement")
            .showsOtherThan({16, 110, 200, 24}, Color::white());
    }));

    tapInPage(web, "《隐私政策》");
    waitForPage(web, "隐私政策");
    EXPECT_EQ(web->url(), api.baseUrl() + "/client_cdn/h5/privacy.html");
    seen = looks(web);
    EXPECT_EQ(seen["heading"], "欧维课堂隐私政策");
    EXPECT_EQ(seen["pageWidth"], seen["viewWidth"]);
    EXPECT_EQ(seen["fetched"], Json::array({api.baseUrl() + "/client_cdn/h5/service.css"}));
    orvi::ViewSnapshot privacy(*window, "service_page_privacy");

    tapInPage(web, "返回《用户协议》");
    waitForPage(web, "用户协议");
    EXPECT_EQ(web->url(), url);
}

// The agreement drawn at its own scale wherever its screen opens: alone as the browser's first
// page, presented over a screen showing a page, and pushed after one. Its screen is asked for the
// page before it shows (as an opener sets it up) and laid out only for a picture, as a walk's step
// shows it, so the page is opened and may load while its view has no size yet; its heading lies
// in the same rows of the picture each time.
TEST_F(ServicePagesTest, APageOverAPageIsDrawnAtItsScale) {
    const std::string url = OVOutdoorApiManager::shareInstance().agreementURL();
    const std::string under = api.baseUrl() + "/client_cdn/h5/privacy.html";
    auto opened = [&](const std::string& address) {
        auto screen = std::make_shared<OVWebViewController>();
        screen->loadURL(address);
        return screen;
    };
    auto showUnder = [&] {
        auto first = opened(under);
        push(first);
        waitForPage(first->webView(), "隐私政策");
        EXPECT_NE(headingRows(first->webView(), "page_under").first, -1);
    };
    std::map<std::string, std::pair<int, int>> rows;
    for (const std::string road : {"alone", "presented over a page", "pushed after a page"}) {
        SCOPED_TRACE(road);
        // The page alone and the page under it are each a browser's first page; the pushed case
        // takes the browser as the presented case left it.
        if (road != "pushed after a page") stopChromium();
        SetUp();
        if (road != "alone") showUnder();
        auto screen = opened(url);
        // As a walk's step shows it: laid out for the step's picture, once the main loop has run.
        if (road == "pushed after a page")
            nav->pushViewController(screen, true);
        else
            nav->topViewController()->presentViewController(screen, true);
        waitForPage(screen->webView(), "用户协议");
        rows[road] = headingRows(screen->webView(), "service_page_agreement_" + std::to_string(rows.size()));
        EXPECT_NE(rows[road].first, -1)
            << "the page shows no heading; its view " << toString(screen->webView()->bounds())
            << ", the page "
            << dumpJson(eval(screen->webView(), "[innerWidth, innerHeight, document.visibilityState]"));
        EXPECT_EQ(eval(screen->webView(), "visualViewport.scale"), 1);
    }
    EXPECT_EQ(rows["presented over a page"], rows["alone"]);
    EXPECT_EQ(rows["pushed after a page"], rows["alone"]);
}

// A loopback port nothing listens on: bound for a moment, then closed.
int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (fd >= 0) ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

// A page whose server refuses: the web page screen says so in one line over the page, with the
// error's code in the log and no address, and a tap tries again (and fails again).
TEST_F(ServicePagesTest, APageThatCannotLoadSaysSoAndATapTriesAgain) {
    ScopedLogCapture logs;
    const int port = closedLoopbackPort();
    ASSERT_NE(port, 0);
    auto screen = std::make_shared<OVWebViewController>();
    auto web = screen->webView();
    push(screen);
    screen->loadURL("http://127.0.0.1:" + std::to_string(port) + "/client_cdn/h5/agreement.html");
    ASSERT_TRUE(runUntil([&] { return screen->showsFailure(); }, 30)) << chromiumStatus().logPath;
    EXPECT_FALSE(web->isLoading());
    auto notice = screen->failureNotice();
    EXPECT_EQ(notice->titleLabel()->text(), "页面加载失败，轻点重试");
    EXPECT_EQ(notice->convertRectTo(notice->bounds(), nullptr), web->convertRectTo(web->bounds(), nullptr));
    orvi::ViewSnapshot shot(*window, "service_page_cannot_load");
    EXPECT_TRUE(shot.showsContent(*notice->titleLabel()));
    const auto frame = web->convertRectTo(web->bounds(), nullptr);
    EXPECT_FALSE(
        shot.showsOtherThan({frame.minX() + 2, frame.minY() + 4, frame.width() - 4, 100}, Color::white()))
        << "the engine's own error page shows through";
    EXPECT_TRUE(logs.contains("page failed to load (NSURLErrorDomain -1004)"));

    EXPECT_EQ(touch::tap(*notice), notice);
    ASSERT_TRUE(runUntil([&] { return web->isLoading(); }, 10));
    ASSERT_TRUE(runUntil([&] { return !web->isLoading(); }, 30));
    EXPECT_TRUE(screen->showsFailure());
    size_t lines = 0;
    for (const auto& line : logs.sink().lines())
        if (line.text.find("page failed to load") != std::string::npos) {
            ++lines;
            EXPECT_EQ(line.text.find(std::to_string(port)), std::string::npos) << "no address: " << line.text;
        }
    EXPECT_EQ(lines, 2u) << "one line per failure";
}

// The how-to page of a top-up, as the top-up's link opens it: the app's own file, complete
// without any network.
TEST_F(ServicePagesTest, TopUpHowToIsTheBundlesOwnPage) {
    auto screen = std::make_shared<OVRechargeProcessViewController>();
    push(screen);
    auto web = screen->webView();
    waitForPage(web, "充值流程");
    ASSERT_TRUE(web->url());
    EXPECT_TRUE(web->url()->starts_with("file://")) << *web->url();
    const auto seen = looks(web);
    EXPECT_EQ(seen["heading"], "充值流程");
    EXPECT_EQ(seen["pageWidth"], seen["viewWidth"]);
    EXPECT_EQ(seen["fetched"], Json::array());
    EXPECT_EQ(eval(web, "document.querySelectorAll('li').length"), 4);
    orvi::ViewSnapshot(*window, "service_page_topup_howto");
}

}  // namespace
