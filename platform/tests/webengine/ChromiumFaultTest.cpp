// The chromium engine against a browser that misbehaves: a fake of the tests' own on the same pipe
// (fake-browser.py) that exits, never answers, or writes a malformed, truncated or oversized frame;
// and no browser at all. Every load ends with a clear error, nothing hangs, and the next load
// starts a new browser.
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/tests/webengine/WebEngineTestSupport.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "testing/Fixtures.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace platform;
using orvi::loopback::runUntil;
using orvi::loopback::settle;

namespace {

class ChromiumFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        setWebEngine(WebEngineKind::Chromium);
        tunables.executable =
            std::string(std::getenv("ORVI_SOURCE_DIR")) + "/platform/tests/webengine/fake-browser.py";
        tunables.navigationTimeoutSeconds = 1;
        tunables.evaluateTimeoutSeconds = 1;
        tunables.maxFrameBytes = 64 << 10;
        ChromiumTunables::set(tunables);
    }
    void TearDown() override {
        stopChromium();
        ChromiumTunables::reset();
        unsetenv("FAKE_BROWSER_MODE");
    }
    std::shared_ptr<WebView> load(std::shared_ptr<NavEvents> nav) {
        auto web = WebView::create(Rect{0, 0, 320, 200});
        web->setNavigationDelegate(nav);
        UrlRequest r;
        r.url = "https://127.0.0.1:9/page";
        web->loadRequest(r);
        return web;
    }
    ChromiumTunables tunables;
};

TEST_F(ChromiumFaultTest, EveryFaultEndsTheLoadWithAClearErrorAndTheNextLoadStartsAnew) {
    struct Case {
        std::string mode;
        int64_t code;      // the provisional failure
        std::string says;  // in its description
        bool terminates;   // the page had been attached
    };
    const std::vector<Case> cases = {
        {"exit", kURLErrorUnknown, "the web engine stopped", false},
        {"silent", kURLErrorTimedOut, "timed out", false},
        {"malformed", kURLErrorUnknown, "malformed", true},
        {"truncated", kURLErrorUnknown, "inside a message", true},
        {"oversized", kURLErrorUnknown, "oversized", true},
    };
    uint64_t starts = chromiumStatus().starts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        setenv("FAKE_BROWSER_MODE", c.mode.c_str(), 1);
        // The navigation's time-out counts from the load, the browser's start included (the trust
        // store set up, the fake's interpreter started: seconds on a loaded machine). Only the
        // silent browser is to end by it; the others end by their own fault, however slowly.
        tunables.navigationTimeoutSeconds = c.mode == "silent" ? 1 : 120;
        ChromiumTunables::set(tunables);
        auto nav = std::make_shared<NavEvents>();
        auto web = load(nav);
        ASSERT_TRUE(runUntil([&] { return nav->error.has_value(); }, 60));
        EXPECT_EQ(nav->error->code, c.code);
        EXPECT_NE(nav->error->localizedDescription().find(c.says), std::string::npos)
            << nav->error->localizedDescription();
        if (c.terminates) {
            EXPECT_TRUE(runUntil([&] { return nav->events.back() == "terminated"; }, 5));
        }
        EXPECT_FALSE(web->isLoading());
        // Each case's load started a browser of its own, and one that died under it one more (the
        // load goes once more).
        starts += c.mode == "silent" ? 1 : 2;
        EXPECT_EQ(chromiumStatus().starts, starts);
        stopChromium();  // the silent one is still running
    }
}

TEST_F(ChromiumFaultTest, AnEvaluateThatGetsNoAnswerTimesOutAndOneOfADeadBrowserFails) {
    setenv("FAKE_BROWSER_MODE", "silent", 1);
    auto web = WebView::create(Rect{0, 0, 320, 200});
    auto error = std::make_shared<std::optional<WebError>>();  // outlives a failed wait
    web->evaluateJavaScript(
        "1 + 1", [error](const std::optional<Json>&, const std::optional<WebError>& e) { *error = e; });
    ASSERT_TRUE(runUntil([&] { return error->has_value(); }, 10));
    EXPECT_EQ((*error)->domain, kWKErrorDomain);
    EXPECT_EQ((*error)->code, kWKErrorUnknown);

    error->reset();
    web->evaluateJavaScript(
        "2 + 2", [error](const std::optional<Json>&, const std::optional<WebError>& e) { *error = e; });
    stopChromium();
    ASSERT_TRUE(runUntil([&] { return error->has_value(); }, 10));
    EXPECT_EQ((*error)->code, kWKErrorWebContentProcessTerminated);
}

TEST_F(ChromiumFaultTest, WithoutTheEngineEveryLoadSaysWhatToInstallAndTheAppGoesOn) {
    tunables.executable = "orvi-no-such-browser";
    ChromiumTunables::set(tunables);
    for (int i = 0; i < 2; ++i) {
        auto nav = std::make_shared<NavEvents>();
        auto web = load(nav);
        ASSERT_TRUE(runUntil([&] { return nav->error.has_value(); }, 5));
        EXPECT_EQ(nav->events,
                  (std::vector<std::string>{"start https://127.0.0.1:9/page", "failProvisional -1"}));
        EXPECT_NE(nav->error->localizedDescription().find("install the Debian package chromium"),
                  std::string::npos)
            << nav->error->localizedDescription();
    }
    EXPECT_FALSE(chromiumStatus().running);
}

TEST_F(ChromiumFaultTest, APagePastTheBoundFailsAtOnceWithAClearError) {
    setenv("FAKE_BROWSER_MODE", "answering", 1);
    tunables.maxPages = 2;
    tunables.navigationTimeoutSeconds = 30;
    ChromiumTunables::set(tunables);
    std::vector<std::shared_ptr<NavEvents>> navs;
    std::vector<std::shared_ptr<WebView>> webs;
    for (int i = 0; i < 2; ++i) {
        navs.push_back(std::make_shared<NavEvents>());
        webs.push_back(load(navs.back()));
    }
    ASSERT_TRUE(runUntil([&] { return chromiumStatus().livePages == 2; }, 10));
    auto nav = std::make_shared<NavEvents>();
    auto third = load(nav);
    ASSERT_TRUE(runUntil([&] { return nav->error.has_value(); }, 5));
    EXPECT_NE(nav->error->localizedDescription().find("too many web pages are open (at most 2)"),
              std::string::npos);
    EXPECT_FALSE(navs[0]->error);
    // A page closed makes room.
    webs.pop_back();
    nav->error.reset();
    UrlRequest r;
    r.url = "https://127.0.0.1:9/again";
    third->loadRequest(r);
    ASSERT_TRUE(runUntil([&] { return chromiumStatus().livePages == 2; }, 10));
    settle(0.2);
    EXPECT_FALSE(nav->error);
}

// A browser that dies at every start (as one whose singleton's socket path is too long does): it is
// started again with a back-off, within the restarts a minute allows; then every load fails at once
// with a clear error, and the log has the browser's own words once, until a load after a pause tries
// one start.
TEST_F(ChromiumFaultTest, ABrowserThatDiesAtEveryStartIsRestartedWithinItsCapThenEveryLoadFailsAtOnce) {
    setenv("FAKE_BROWSER_MODE", "exit", 1);
    tunables.navigationTimeoutSeconds = 120;
    tunables.restartBackOffSeconds = 0.05;
    tunables.maxRestartsPerMinute = 3;
    tunables.restartPauseSeconds = 600;
    ChromiumTunables::set(tunables);
    ScopedLogCapture log;
    const std::string said = "fake-browser: exits at every start, as asked";  // its stderr
    auto linesSaying = [&] {
        int n = 0;
        for (const auto& line : log.sink().lines()) n += line.text.find(said) != std::string::npos;
        return n;
    };
    std::vector<std::shared_ptr<NavEvents>> navs;
    std::vector<std::shared_ptr<WebView>> webs;
    for (int i = 0; i < 3; ++i) {
        navs.push_back(std::make_shared<NavEvents>());
        webs.push_back(WebView::create(Rect{0, 0, 320, 200}));
        webs.back()->setNavigationDelegate(navs.back());
    }
    // Loads the first `pages` at once, as screens that load again after a failure do: each load gets
    // one error, with a code and a text. Their texts, a line each.
    auto loadAll = [&](int pages) {
        for (int i = 0; i < pages; ++i) {
            navs[i]->events.clear();
            navs[i]->error.reset();
            UrlRequest r;
            r.url = "https://127.0.0.1:9/page" + std::to_string(i);
            webs[i]->loadRequest(r);
        }
        EXPECT_TRUE(runUntil(
            [&] {
                for (int i = 0; i < pages; ++i)
                    if (!navs[i]->error) return false;
                return true;
            },
            60));
        settle(0.2);  // nothing more comes
        std::string texts;
        for (int i = 0; i < pages; ++i) {
            const std::string url = "https://127.0.0.1:9/page" + std::to_string(i);
            EXPECT_EQ(navs[i]->events, (std::vector<std::string>{"start " + url, "failProvisional -1"}));
            texts += (navs[i]->error ? navs[i]->error->localizedDescription() : "none") + "\n";
        }
        return texts;
    };
    auto eachSays = [](const std::string& texts, const std::string& what) {
        std::istringstream lines(texts);
        for (std::string text; std::getline(lines, text);)
            EXPECT_NE(text.find(what), std::string::npos) << text;
    };
    uint64_t before = chromiumStatus().starts;
    // A second restart within the minute waits its back-off (here longer than the test), until the
    // app's own stop, which starts it at once.
    loadAll(1);
    EXPECT_EQ(chromiumStatus().starts, before + 2);
    tunables.restartBackOffSeconds = 600;
    ChromiumTunables::set(tunables);
    UrlRequest waits;
    waits.url = "https://127.0.0.1:9/waits";
    navs[0]->events.clear();
    navs[0]->error.reset();
    webs[0]->loadRequest(waits);
    settle(0.5);
    EXPECT_EQ(chromiumStatus().starts, before + 2);
    EXPECT_EQ(navs[0]->events, (std::vector<std::string>{"start " + waits.url}));
    stopChromium();
    ASSERT_TRUE(runUntil([&] { return navs[0]->error.has_value(); }, 60));
    EXPECT_EQ(chromiumStatus().starts, before + 4);
    tunables.restartBackOffSeconds = 0.05;
    ChromiumTunables::set(tunables);
    stopChromium();

    before = chromiumStatus().starts;
    // A load goes once more to a new browser when its own dies: the first round takes two starts, the
    // second the third and fourth, past which (three restarts) the engine gives up.
    loadAll(3);
    EXPECT_EQ(chromiumStatus().starts, before + 2);
    EXPECT_EQ(linesSaying(), 0);
    eachSays(loadAll(3), "could not be kept running: it stopped 4 times within a minute");
    EXPECT_EQ(chromiumStatus().starts, before + 1 + tunables.maxRestartsPerMinute);
    EXPECT_EQ(linesSaying(), 1);
    const auto gaveUp = std::chrono::steady_clock::now();
    for (int round = 0; round < 3; ++round) {
        eachSays(loadAll(3), "could not be kept running");  // at once: no browser is started
        EXPECT_EQ(chromiumStatus().starts, before + 4);
    }
    EXPECT_EQ(linesSaying(), 1);

    // After the pause a load tries one start, which dies too: the engine gives up again at once. (The
    // pause, shortened to end now, still holds after that second giving up.)
    auto since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - gaveUp).count();
    };
    while (since() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tunables.restartPauseSeconds = since() - 0.1;
    ChromiumTunables::set(tunables);
    eachSays(loadAll(1), "could not be kept running: it stopped again after a pause");
    EXPECT_EQ(chromiumStatus().starts, before + 5);
    EXPECT_EQ(linesSaying(), 2);
    tunables.restartPauseSeconds = 600;
    ChromiumTunables::set(tunables);
    eachSays(loadAll(3), "could not be kept running");
    EXPECT_EQ(chromiumStatus().starts, before + 5);
    // The app's own stop ends that state: the next load starts a browser at once.
    stopChromium();
    eachSays(loadAll(1), "the web engine stopped");
    EXPECT_EQ(chromiumStatus().starts, before + 7);
}

}  // namespace
