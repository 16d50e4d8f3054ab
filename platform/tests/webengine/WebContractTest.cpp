// The contract of a web view, one table of cases run on both engines: what the app sees of a page
// (delegate calls in order, codes, results, messages and their frames, user scripts, alerts,
// history, a renderer's end) is the same whether a real page runs in chromium or the test plays it
// on the scripted engine. Each case says what the page does; `Env` has it done by the browser, or
// plays it on the scripted page.
#include "platform/core/RunLoop.h"
#include "platform/net/Settings.h"
#include "platform/tests/webengine/WebEngineTestSupport.h"
#include "platform/web/ChromiumEngine.h"
#include "platform/web/WebView.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"
#include "testing/loopback/HttpServer.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace platform;
using orvi::loopback::HttpServer;
using orvi::loopback::Reply;
using orvi::loopback::runUntil;

namespace {

struct ContractNav : NavEvents {
    NavigationActionPolicy policy = NavigationActionPolicy::Allow;
    void webViewDecidePolicyForNavigationAction(WebView&, const NavigationAction& a,
                                                std::function<void(NavigationActionPolicy)> decide) override {
        events.push_back("decide " + a.request.url);
        decide(policy);
    }
};

struct AlertHolder : UIDelegate {
    std::vector<std::string> alerts;
    std::function<void()> held;
    void webViewRunJavaScriptAlertPanelWithMessage(WebView&, const std::string& message, const FrameInfo&,
                                                   std::function<void()> done) override {
        alerts.push_back(message);
        held = std::move(done);
    }
};

// The pages of the cases: served over HTTPS by one origin, with a sub-frame of the same origin and
// one of another site (localhost, which the browser keeps in a process of its own).
class Env {
public:
    explicit Env(WebEngineKind kind) : kind_(kind) {
        setWebEngine(kind);
        HttpServer::Options o;
        o.tls = true;
        server_ = std::make_unique<HttpServer>(o);
        o.host = "127.0.0.1";
        other_ = std::make_unique<HttpServer>(o);
        // One bundle with both servers' CAs.
        // In the test's own home, which goes when the test ends.
        const char* home = std::getenv("ORVI_HOME");
        const auto bundle = std::filesystem::path(home != nullptr ? home : ".") / "contract-ca.pem";
        {
            std::ofstream out(bundle);
            for (const auto* s : {server_.get(), other_.get()})
                out << std::ifstream(s->caBundlePath()).rdbuf() << '\n';
        }
        Settings::shared().set("net", "caBundle", bundle.string());
        const auto page = [](std::string body) {
            return Reply::text("<!doctype html><meta charset=utf-8>" + body, "text/html");
        };
        server_->on("GET", "/a", page("<title>A</title>a"));
        server_->on("GET", "/b", page("<title>B</title><a id=link href=/a>to a</a>"));
        server_->on("GET", "/frames",
                    page("<title>F</title><iframe src=/inner></iframe><iframe src=\"" + otherUrl("/inner") +
                         "\"></iframe>"));
        const auto inner =
            page("<script>webkit.messageHandlers.orvi.postMessage('from ' + location.host)</script>");
        server_->on("GET", "/inner", inner);
        other_->on("GET", "/inner", inner);
        server_->on(
            "GET", "/scripts",
            page("<title>S</title><script>window.order = (window.order || []).concat('page')</script>"));
        server_->on("GET", "/alert",
                    page("<script>setTimeout(() => { alert('hi'); "
                         "webkit.messageHandlers.orvi.postMessage('after'); }, 0)</script>"));
        web = WebView::create(Rect{0, 0, 320, 240});
        web->setNavigationDelegate(nav);
        web->setUIDelegate(ui);
        web->configuration()->userContentController->addScriptMessageHandler(messages, "orvi");
    }
    ~Env() {
        web.reset();
        stopChromium();
        Settings::shared().clearOverrides();
    }
    bool real() const { return kind_ == WebEngineKind::Chromium; }
    std::string url(const std::string& path) const { return server_->url(path); }
    std::string otherUrl(const std::string& path) const {
        return "https://localhost:" + std::to_string(other_->port()) + path;
    }
    ScriptedPage& page() { return *scripted(web); }

    void load(const std::string& path) {
        UrlRequest r;
        r.url = url(path);
        web->loadRequest(r);
    }
    // The page loads to its end (or fails): the browser's own time, or played.
    void settle(std::optional<std::string> title = std::nullopt, int line = __builtin_LINE()) {
        RunLoop::main().drain();  // the navigation starts on the main loop
        if (real()) {
            EXPECT_TRUE(runUntil([&] { return !web->isLoading(); }, 20)) << "the load of line " << line;
            return;
        }
        if (web->isLoading()) page().simulateCommit(title) && page().simulateFinish();
    }
    // Runs a script; the completion's result and error.
    std::pair<std::optional<Json>, std::optional<WebError>> eval(const std::string& script) {
        // The completion holds what it writes: a wait that runs out leaves it to a late answer.
        auto out = std::make_shared<std::optional<std::pair<std::optional<Json>, std::optional<WebError>>>>();
        web->evaluateJavaScript(script, [out](const std::optional<Json>& r,
                                              const std::optional<WebError>& e) { out->emplace(r, e); });
        EXPECT_TRUE(runUntil([&] { return out->has_value(); }, 10)) << script;
        return out->value_or(std::make_pair(std::optional<Json>(), std::optional<WebError>()));
    }
    // Ends the page's renderer as a crash would.
    void crashRenderer() {
        if (!real()) {
            page().simulateContentProcessTermination();
            return;
        }
        const std::string profile = chromiumStatus().profilePath;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(entry.path() / "cwd", ec).string() != profile) continue;
            std::ifstream in(entry.path() / "cmdline");
            std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (cmdline.find("--type=renderer") != std::string::npos)
                kill(std::stoi(entry.path().filename()), SIGKILL);
        }
        EXPECT_TRUE(runUntil([&] { return nav->has("terminated"); }, 10));
    }

    std::shared_ptr<WebView> web;
    std::shared_ptr<ContractNav> nav = std::make_shared<ContractNav>();
    std::shared_ptr<MessageLog> messages = std::make_shared<MessageLog>();
    std::shared_ptr<AlertHolder> ui = std::make_shared<AlertHolder>();

private:
    WebEngineKind kind_;
    std::unique_ptr<HttpServer> server_, other_;
};

class WebContractTest : public ::testing::TestWithParam<WebEngineKind> {};

TEST_P(WebContractTest, BothEnginesKeepOneContract) {
    Env env(GetParam());
    const bool real = env.real();
    auto& nav = env.nav->events;

    // Load: decide, start, commit, finish; the title.
    env.load("/a");
    env.settle("A");
    EXPECT_EQ(nav, (std::vector<std::string>{"decide " + env.url("/a"), "start " + env.url("/a"),
                                             "commit " + env.url("/a"), "finish " + env.url("/a")}));
    EXPECT_EQ(env.web->title(), "A");

    // Failures with their codes: a refused connection, an address the rules refuse.
    struct Failure {
        std::string url;
        int64_t code;
    };
    const int closedPort = [] {
        HttpServer gone;
        return gone.port();
    }();
    for (const auto& f : std::vector<Failure>{
             {"https://127.0.0.1:" + std::to_string(closedPort) + "/none", kURLErrorCannotConnectToHost},
             {"ftp://127.0.0.1/x", kURLErrorUnsupportedURL},
             {"file:///no/such/page.html", kURLErrorFileDoesNotExist}}) {
        SCOPED_TRACE(f.url);
        nav.clear();
        UrlRequest r;
        r.url = f.url;
        env.web->loadRequest(r);
        RunLoop::main().drain();
        if (!real && env.web->isLoading())
            env.page().simulateFailProvisional(WebError::url(f.code, "failed", f.url));
        EXPECT_TRUE(runUntil([&] { return env.nav->has("failProvisional"); }, 20));
        EXPECT_EQ(nav, (std::vector<std::string>{"decide " + f.url, "start " + f.url,
                                                 "failProvisional " + std::to_string(f.code)}));
    }

    // Policy cancel: nothing starts.
    nav.clear();
    env.nav->policy = NavigationActionPolicy::Cancel;
    env.load("/b");
    env.settle();
    EXPECT_EQ(nav, (std::vector<std::string>{"decide " + env.url("/b")}));
    env.nav->policy = NavigationActionPolicy::Allow;

    // The page's own navigation asks first, then goes through its phases.
    env.load("/b");
    env.settle("B");
    nav.clear();
    if (real) {
        env.eval("document.getElementById('link').click()");
    } else {
        env.page().simulatePageNavigation(env.url("/a"));
    }
    EXPECT_TRUE(runUntil([&] { return env.nav->has("start"); }, 10));
    env.settle("A");
    EXPECT_EQ(nav, (std::vector<std::string>{"decide " + env.url("/a"), "start " + env.url("/a"),
                                             "commit " + env.url("/a"), "finish " + env.url("/a")}));

    // Back and forward over the committed pages.
    EXPECT_TRUE(env.web->canGoBack());
    env.web->goBack();
    env.settle("B");
    EXPECT_EQ(env.web->url(), env.url("/b"));
    EXPECT_TRUE(env.web->canGoForward());
    env.web->goForward();
    env.settle("A");
    EXPECT_EQ(env.web->url(), env.url("/a"));

    // Evaluate: results as JSON, errors with their codes.
    if (!real) {
        env.page().onScript("6 * 7", {Json(42), std::nullopt, {}});
        env.page().onScript("({a", {Json{{"a", Json::array({1, "x"})}}, std::nullopt, {}});
        env.page().onScript("NaN", {Json(std::nan("")), std::nullopt, {}});
        env.page().onScript(
            "\n  nope",
            {std::nullopt, WebError::javaScriptException("ReferenceError: nope is not defined", 2), {}});
    }
    EXPECT_EQ(env.eval("6 * 7").first, Json(42));
    EXPECT_EQ(env.eval("({a: [1, 'x']})").first, (Json{{"a", Json::array({1, "x"})}}));
    const auto undefinedResult = env.eval("undefined");
    EXPECT_FALSE(undefinedResult.first);
    EXPECT_FALSE(undefinedResult.second);
    EXPECT_EQ(env.eval("NaN").second.value_or(WebError{}).code, kWKErrorJavaScriptResultTypeIsUnsupported);
    const auto thrown = env.eval("\n  nope");
    ASSERT_TRUE(thrown.second);
    EXPECT_EQ(thrown.second->code, kWKErrorJavaScriptExceptionOccurred);
    EXPECT_EQ(thrown.second->userInfo[kWKJavaScriptExceptionLineNumber], 2);
    EXPECT_EQ(thrown.second->userInfo[kWKJavaScriptExceptionMessage], "ReferenceError: nope is not defined");

    // Messages from the main frame, a sub-frame, and a sub-frame of another site.
    env.messages->got.clear();
    env.load("/frames");
    if (real) {
        env.settle();
        EXPECT_TRUE(runUntil([&] { return env.messages->got.size() >= 2; }, 10));
        env.eval("webkit.messageHandlers.orvi.postMessage({main: true})");
        EXPECT_TRUE(runUntil([&] { return env.messages->got.size() >= 3; }, 10));
    } else {
        env.settle("F");
        env.page().simulateScriptMessage("orvi",
                                         "from 127.0.0.1:" + env.url("").substr(env.url("").rfind(':') + 1),
                                         FrameInfo{false, env.url("/inner")});
        env.page().simulateScriptMessage("orvi", "from " + env.otherUrl("").substr(8),
                                         FrameInfo{false, env.otherUrl("/inner")});
        env.page().simulateScriptMessage("orvi", Json{{"main", true}});
    }
    std::map<std::string, std::pair<bool, std::string>> frames;
    for (const auto& m : env.messages->got)
        frames[dumpJson(m.body)] = {m.frameInfo.mainFrame, m.frameInfo.url};
    const std::string own = "\"from " + env.url("").substr(8) + "\"";
    const std::string foreign = "\"from " + env.otherUrl("").substr(8) + "\"";
    EXPECT_EQ(frames[own], std::make_pair(false, env.url("/inner")));
    EXPECT_EQ(frames[foreign], std::make_pair(false, env.otherUrl("/inner")));
    EXPECT_EQ(frames["{\"main\":true}"], std::make_pair(true, env.url("/frames")));

    // User scripts in the order added: document start ones before the page's own script, document
    // end ones after it.
    auto& controller = *env.web->configuration()->userContentController;
    controller.addUserScript(
        {"window.order = (window.order || []).concat('start 1')", UserScriptInjectionTime::AtDocumentStart});
    controller.addUserScript(
        {"window.order = (window.order || []).concat('end')", UserScriptInjectionTime::AtDocumentEnd});
    controller.addUserScript(
        {"window.order = (window.order || []).concat('start 2')", UserScriptInjectionTime::AtDocumentStart});
    env.load("/scripts");
    env.settle("S");
    std::vector<std::string> order;
    if (real) {
        for (const auto& v : env.eval("window.order").first.value_or(Json::array()))
            order.push_back(v.get<std::string>());
    } else {
        const auto& journal = env.page().journal();
        for (auto it = journal.end() - 3; it != journal.end(); ++it) {
            if (it->kind == ScriptedPage::EntryKind::UserScript)
                order.push_back(
                    it->text.substr(it->text.rfind("('") + 2, it->text.size() - it->text.rfind("('") - 4));
        }
        order.insert(order.begin() + 2, "page");  // the page's own script runs between them
    }
    EXPECT_EQ(order, (std::vector<std::string>{"start 1", "start 2", "page", "end"}));
    controller.removeAllUserScripts();

    // An alert: the page waits until the app completes it.
    env.messages->got.clear();
    env.load("/alert");
    std::shared_ptr<const bool> done;
    if (!real) {
        env.settle();
        done = env.page().simulateAlert("hi");
    }
    EXPECT_TRUE(runUntil([&] { return !env.ui->alerts.empty(); }, 10));
    EXPECT_EQ(env.ui->alerts, (std::vector<std::string>{"hi"}));
    orvi::loopback::settle(0.3);
    EXPECT_TRUE(env.messages->got.empty());  // still waiting
    env.ui->held();
    if (!real) {
        EXPECT_TRUE(*done);
        env.page().simulateScriptMessage("orvi", "after");
    }
    EXPECT_TRUE(runUntil([&] { return !env.messages->got.empty(); }, 10));

    // A renderer's end: the terminate call; the next load works.
    nav.clear();
    env.crashRenderer();
    EXPECT_TRUE(env.nav->has("terminated"));
    env.load("/a");
    env.settle("A");
    EXPECT_TRUE(env.nav->has("finish"));
    EXPECT_EQ(env.web->title(), "A");
}

INSTANTIATE_TEST_SUITE_P(Engines, WebContractTest,
                         ::testing::Values(WebEngineKind::Scripted, WebEngineKind::Chromium),
                         [](const auto& info) { return webEngineName(info.param); });

}  // namespace
