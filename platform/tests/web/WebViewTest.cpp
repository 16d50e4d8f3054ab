/*
 * Drives a WebView whose page is scripted: a test issues a request, drains the main run loop so
 * the navigation starts, then plays the page's part by simulating progress, commit, finish,
 * failure, messages or alerts. Small recorders turn delegate callbacks and script messages into
 * lists, and the tests compare those lists as a whole, so order counts as much as content. Loads
 * and script completions wait for the main loop, so results must be read after draining it. The
 * page's journal and load list show the same events from the other side.
 */
#include "platform/web/WebView.h"

#include "platform/core/RunLoop.h"
#include "platform/ui/Render.h"
#include "platform/web/WebViewTesting.h"
#include "testing/Fixtures.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>

using namespace platform;

namespace {

UrlRequest request(std::string url) {
    UrlRequest r;
    r.url = std::move(url);
    return r;
}

// Records every navigation callback as a short line.
struct NavRecorder : NavigationDelegate {
    // Lines are in callback order; failures add the error code after the address.
    std::vector<std::string> events;
    std::optional<WebError> lastError;
    // Read at each decision, so a test can change it between two loads.
    NavigationActionPolicy policy = NavigationActionPolicy::Allow;
    void webViewDecidePolicyForNavigationAction(WebView&, const NavigationAction& a,
                                                std::function<void(NavigationActionPolicy)> h) override {
        events.push_back("decide " + a.request.url);
        // Answers before the callback returns, so the navigation is not left waiting for a later
        // decision.
        h(policy);
    }
    void webViewDidStartProvisionalNavigation(WebView&, const Navigation& n) override {
        events.push_back("start " + n.url);
    }
    void webViewDidCommitNavigation(WebView&, const Navigation& n) override {
        events.push_back("commit " + n.url);
    }
    void webViewDidFinishNavigation(WebView&, const Navigation& n) override {
        events.push_back("finish " + n.url);
    }
    // Failure before the commit; it gets a different word from the one below so that the tests can
    // tell the two phases apart.
    void webViewDidFailProvisionalNavigation(WebView&, const Navigation& n, const WebError& e) override {
        events.push_back("failProvisional " + n.url + " " + std::to_string(e.code));
        lastError = e;
    }
    void webViewDidFailNavigation(WebView&, const Navigation& n, const WebError& e) override {
        events.push_back("fail " + n.url + " " + std::to_string(e.code));
        lastError = e;
    }
    void webViewWebContentProcessDidTerminate(WebView&) override { events.push_back("terminated"); }
};

struct MessageRecorder : ScriptMessageHandler {
    // Copies of name and body, so they can be compared after the callback has returned.
    std::vector<std::pair<std::string, Json>> got;
    void userContentController(UserContentController&, const ScriptMessage& m) override {
        got.emplace_back(m.name, m.body);
    }
};

// The weak forwarding proxy a screen registers instead of itself.
struct WeakProxy : ScriptMessageHandler {
    // Weak, so that registering the proxy does not keep the real handler alive.
    std::weak_ptr<ScriptMessageHandler> target;
    explicit WeakProxy(std::weak_ptr<ScriptMessageHandler> t) : target(std::move(t)) {}
    void userContentController(UserContentController& c, const ScriptMessage& m) override {
        // The lock keeps the target alive during the call; once it is gone, the message is
        // silently dropped.
        if (auto t = target.lock()) t->userContentController(c, m);
    }
};

// Each test gets a fresh view with a recorder already attached, so callbacks are noted from the
// first load on.
class WebViewTest : public ::testing::Test {
protected:
    std::shared_ptr<WebView> web = WebView::create(Rect{0, 0, 320, 480});
    std::shared_ptr<NavRecorder> nav = std::make_shared<NavRecorder>();
    void SetUp() override { web->setNavigationDelegate(nav); }
    // Runs the work queued on the main loop. Without it a requested load has not started and
    // script completions have not run.
    void pump() { RunLoop::main().drain(); }
    UserContentController& controller() { return *web->configuration()->userContentController; }
};

TEST_F(WebViewTest, IsAViewWithPageProperties) {
    auto root = View::create(Rect{0, 0, 375, 812});
    root->addSubview(web);
    EXPECT_EQ(root->subviews().front().get(), web.get());
    web->setOpaque(false);
    web->setBackgroundColor(Color::black());
    // The scroll view is handed out by reference, so the inset written here is the one read back
    // below.
    web->scrollView().contentInset = EdgeInsets{10, 0, 0, 0};
    web->scrollView().adjustsContentInsets = false;
    EXPECT_FALSE(web->isOpaque());
    EXPECT_EQ(web->scrollView().contentInset.top, 10);
    EXPECT_EQ(web->className(), "WebView");
}

TEST_F(WebViewTest, NavigationGoesThroughItsPhasesWithLoadingAndProgressObserved) {
    std::vector<std::string> seen;
    // Observers receive the old and the new value and are not called on registration: the list
    // checked below starts with "loading", not "idle".
    web->loading().observe([&](bool, bool now) { seen.push_back(now ? "loading" : "idle"); });
    web->estimatedProgress().observe(
        [&](double, double p) { seen.push_back("p" + std::to_string(int(p * 10))); });

    // Navigations are numbered from 1; 0 is what reload() returns when there is nothing to load.
    EXPECT_EQ(web->loadRequest(request("https://board.test/page?id=1")), 1u);
    EXPECT_FALSE(web->isLoading());  // starts on the main loop, not inline
    pump();
    EXPECT_TRUE(web->isLoading());
    EXPECT_TRUE(scripted(web)->simulateProgress(0.7));
    EXPECT_TRUE(scripted(web)->simulateCommit("Board"));
    EXPECT_EQ(web->url(), "https://board.test/page?id=1");
    EXPECT_TRUE(scripted(web)->simulateFinish());
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(web->estimatedProgress().get(), 1.0);
    EXPECT_EQ(nav->events,
              (std::vector<std::string>{
                  "decide https://board.test/page?id=1", "start https://board.test/page?id=1",
                  "commit https://board.test/page?id=1", "finish https://board.test/page?id=1"}));
    // Progress is cut to tenths: p1 is reported at the start, p7 is the simulated 0.7, the second
    // p7 a further report within the same tenth, p10 the finish. Loading turns off last, so an
    // observer seeing "idle" finds the progress already at 1.
    EXPECT_EQ(seen, (std::vector<std::string>{"loading", "p1", "p7", "p7", "p10", "idle"}));
    EXPECT_FALSE(scripted(web)->simulateFinish());  // nothing pending any more
}

TEST_F(WebViewTest, AddressesThatCannotLoadFailProvisionally) {
    auto file = std::filesystem::temp_directory_path() / "orvi-web-page.html";
    // The temporary stream closes at the end of the statement, so the page is on disk before it is
    // requested.
    std::ofstream(file) << "<html></html>";
    // The folder is allowed before any file address in it is loaded.
    allowWebFileFolder(file.parent_path().string());
    struct Case {
        std::string url;
        int64_t code;  // 0: starts normally
    };
    // The scheme is matched whatever its case, and an address without a host counts as
    // unsupported. A missing file has a code of its own, so it stays distinct from a scheme that
    // cannot load.
    const std::vector<Case> cases = {
        {"http://host.test/", 0},
        {"HTTPS://host.test/a", 0},
        {"file://" + file.string(), 0},
        {"file:///no/such/file.html", kURLErrorFileDoesNotExist},
        {"ftp://host.test/x", kURLErrorUnsupportedURL},
        {"javascript:alert(1)", kURLErrorUnsupportedURL},
        {"orvi://open?room=1", kURLErrorUnsupportedURL},
        {"not a url", kURLErrorUnsupportedURL},
        {"http:///nohost", kURLErrorUnsupportedURL},
        {"", kURLErrorUnsupportedURL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // All rows share one recorder; an error kept from the row before would be taken for this
        // row's.
        nav->events.clear();
        nav->lastError.reset();
        web->loadRequest(request(c.url));
        pump();
        if (c.code == 0) {
            EXPECT_TRUE(web->isLoading());
            EXPECT_FALSE(nav->lastError);
            // Ends the load, so the next row does not start with the view still loading.
            scripted(web)->simulateLoadFinished();
        } else {
            EXPECT_FALSE(web->isLoading());
            // Stops the test here if no error came, before the optional is read.
            ASSERT_TRUE(nav->lastError);
            EXPECT_EQ(nav->lastError->code, c.code);
            EXPECT_EQ(nav->lastError->domain, kNSURLErrorDomain);
        }
    }
    std::filesystem::remove(file);
}

// A folder whose name holds a space, "#", "?" or "%" still loads its page; the address keeps them
// in the path.
TEST_F(WebViewTest, AFileAddressKeepsEveryCharacterOfItsPath) {
    // "#" and "?" would otherwise start the fragment or the query, and "%" would read as an
    // escape. "页" becomes its three UTF-8 bytes E9 A1 B5, while the slashes stay as separators.
    EXPECT_EQ(fileUrlForPath("/a b/#c?%d/页.html"), "file:///a%20b/%23c%3F%25d/%E9%A1%B5.html");
    const auto folder = std::filesystem::temp_directory_path() / "orvi web #1?%";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "page.html") << "<html></html>";
    allowWebFileFolder(folder.string());
    web->loadRequest(request(fileUrlForPath((folder / "page.html").string())));
    pump();
    EXPECT_TRUE(web->isLoading());
    // No error means the escaped address was turned back into the folder's real name, since a file
    // that is not found fails provisionally.
    EXPECT_FALSE(nav->lastError);
    scripted(web)->simulateLoadFinished();
    std::filesystem::remove_all(folder);
}

TEST_F(WebViewTest, PolicyCancelStopAndFailuresAfterCommit) {
    // A refused navigation ends at the decision: neither a start nor a failure is reported.
    nav->policy = NavigationActionPolicy::Cancel;
    web->loadRequest(request("https://a.test/"));
    pump();
    EXPECT_FALSE(web->isLoading());
    EXPECT_EQ(nav->events, (std::vector<std::string>{"decide https://a.test/"}));

    nav->policy = NavigationActionPolicy::Allow;
    nav->events.clear();
    web->loadRequest(request("https://b.test/"));
    pump();
    // Nothing has been committed yet, so the stop is reported as a provisional failure, with code
    // -999.
    web->stopLoading();
    EXPECT_EQ(nav->events.back(), "failProvisional https://b.test/ -999");
    EXPECT_FALSE(web->isLoading());

    web->loadRequest(request("https://c.test/"));
    pump();
    // The commit moves the navigation to its second phase, so the same kind of error now arrives
    // as "fail".
    scripted(web)->simulateCommit();
    EXPECT_TRUE(scripted(web)->simulateFail(WebError::url(-1005, "connection lost")));
    EXPECT_EQ(nav->events.back(), "fail https://c.test/ -1005");
    EXPECT_FALSE(web->isLoading());

    web->loadRequest(request("https://d.test/"));
    pump();
    // Termination also drops the pending navigation, which is why the commit below is refused.
    scripted(web)->simulateContentProcessTermination();
    EXPECT_EQ(nav->events.back(), "terminated");
    EXPECT_FALSE(web->isLoading());
    EXPECT_FALSE(scripted(web)->simulateCommit());
}

TEST_F(WebViewTest, HistoryReloadAndBack) {
    EXPECT_EQ(web->reload(), 0u);  // nothing loaded yet
    EXPECT_FALSE(web->canGoBack());
    // Each load is finished before the next begins, so both addresses enter the history.
    for (std::string u : {"https://x.test/1", "https://x.test/2"}) {
        web->loadRequest(request(u));
        pump();
        scripted(web)->simulateLoadFinished();
    }
    EXPECT_TRUE(web->canGoBack());
    // Going back is itself a load: it needs the loop drained and the page finished before the
    // address changes.
    web->goBack();
    pump();
    scripted(web)->simulateLoadFinished();
    EXPECT_EQ(web->url(), "https://x.test/1");
    EXPECT_FALSE(web->canGoBack());
    EXPECT_TRUE(web->canGoForward());
    // A reload loads the current entry again and leaves the list at two entries, with the forward
    // one kept.
    web->reload();
    pump();
    scripted(web)->simulateLoadFinished();
    EXPECT_EQ(web->backForwardList().size(), 2u);
    web->loadRequest(request("https://x.test/3"));  // a new page drops the forward entries
    pump();
    scripted(web)->simulateLoadFinished();
    EXPECT_EQ(web->backForwardList(), (std::vector<std::string>{"https://x.test/1", "https://x.test/3"}));
    // Unlike the history, this list keeps every load: 1, 2, the step back to 1, the reload of 1,
    // then 3.
    EXPECT_EQ(scripted(web)->loads(),
              (std::vector<std::string>{"https://x.test/1", "https://x.test/2", "https://x.test/1",
                                        "https://x.test/1", "https://x.test/3"}));
}

TEST_F(WebViewTest, ScriptsAreRecordedInOrderAndCompleteOnMainWithScriptedOutcomes) {
    // Replies are found by a piece of the script's text, so "broken(" answers broken(1). A reply
    // holds a result, an error and the messages the script posts.
    scripted(web)->onScript("getState(", ScriptReply{Json{{"page", 3}}, std::nullopt, {}});
    scripted(web)->onScript("broken(", ScriptReply{std::nullopt,
                                                   WebError::javaScriptException("ReferenceError: x", 12,
                                                                                 "https://b.test/app.js"),
                                                   {}});
    // NaN has no JSON form, so this result reaches its completion as an unsupported-type error.
    scripted(web)->onScript("bad(", ScriptReply{Json(std::nan("")), std::nullopt, {}});

    // Queued but not drained yet, so the load takes the first place in the journal, ahead of the
    // scripts.
    web->loadRequest(request("https://b.test/"));
    std::vector<std::string> order;
    std::optional<Json> state;
    std::optional<WebError> failure, unsupported;
    bool plainDone = false;
    // The completions write to locals by reference, so the loop must be drained before this test
    // returns.
    web->evaluateJavaScript("getState()", [&](auto& r, auto& e) {
        EXPECT_TRUE(RunLoop::isMainThread());
        EXPECT_FALSE(e);
        state = r;
        order.push_back("getState");
    });
    web->evaluateJavaScript("broken(1)", [&](auto& r, auto& e) {
        EXPECT_FALSE(r);
        failure = e;
        order.push_back("broken");
    });
    web->evaluateJavaScript("bad()", [&](auto&, auto& e) { unsupported = e; });
    // No reply is set up for this script: it completes with neither a result nor an error.
    web->evaluateJavaScript("plain()", [&](auto& r, auto& e) { plainDone = !r && !e; });
    web->evaluateJavaScript("noCompletion()");
    EXPECT_TRUE(order.empty());  // never inline
    pump();

    EXPECT_EQ(order, (std::vector<std::string>{"getState", "broken"}));
    EXPECT_EQ(state, (Json{{"page", 3}}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->domain, kWKErrorDomain);
    EXPECT_EQ(failure->code, kWKErrorJavaScriptExceptionOccurred);
    EXPECT_EQ(failure->userInfo[kWKJavaScriptExceptionLineNumber], 12);
    EXPECT_EQ(failure->userInfo[kWKJavaScriptExceptionMessage], "ReferenceError: x");
    EXPECT_EQ(failure->userInfo[kWKJavaScriptExceptionSourceURL], "https://b.test/app.js");
    ASSERT_TRUE(unsupported);
    EXPECT_EQ(unsupported->code, kWKErrorJavaScriptResultTypeIsUnsupported);
    EXPECT_TRUE(plainDone);

    EXPECT_EQ(scripted(web)->evaluatedScripts(),
              (std::vector<std::string>{"getState()", "broken(1)", "bad()", "plain()", "noCompletion()"}));
    // One load and five scripts, including the one without a completion.
    ASSERT_EQ(scripted(web)->journal().size(), 6u);
    EXPECT_EQ(scripted(web)->journal()[0].kind, ScriptedPage::EntryKind::Load);
    EXPECT_EQ(scripted(web)->journal()[1].text, "getState()");
}

TEST_F(WebViewTest, CompletionOfAViewThatWentAwayStillRunsOnMain) {
    bool called = false;
    web->evaluateJavaScript("x()", [&](auto&, auto&) { called = true; });
    // The view goes while the completion is still queued, so running it must not depend on the
    // view.
    web.reset();
    pump();
    EXPECT_TRUE(called);
}

TEST_F(WebViewTest, MessagesReachHandlersByNameAndAreDroppedOtherwise) {
    auto a = std::make_shared<MessageRecorder>();
    auto b = std::make_shared<MessageRecorder>();
    EXPECT_TRUE(controller().addScriptMessageHandler(a, "orvi"));
    EXPECT_TRUE(controller().addScriptMessageHandler(b, "orviShare"));
    // A name has one handler. The refusal leaves the first in place: all later "orvi" messages
    // arrive at a, and b receives only its own.
    EXPECT_FALSE(controller().addScriptMessageHandler(b, "orvi"));  // name taken

    // One body for each kind of JSON value, with nesting, to show that each arrives unchanged.
    const std::vector<Json> bodies = {Json("dianjihuifang"),
                                      Json(42),
                                      Json(1.5),
                                      Json(true),
                                      Json(nullptr),
                                      Json::array({1, "two"}),
                                      Json{{"type", "share"}, {"n", {1, 2}}}};
    for (const auto& body : bodies) EXPECT_TRUE(scripted(web)->simulateScriptMessage("orvi", body));
    // Takes the body as JSON text and parses it before delivery.
    EXPECT_TRUE(scripted(web)->simulateScriptMessageText("orviShare", R"({"title":"课"})"));
    ASSERT_EQ(a->got.size(), bodies.size());
    for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(a->got[i].second, bodies[i]);
    ASSERT_EQ(b->got.size(), 1u);
    EXPECT_EQ(b->got[0].second["title"], "课");

    // Not JSON-representable, or not JSON at all: refused, nothing delivered.
    EXPECT_FALSE(scripted(web)->simulateScriptMessage("orvi", Json(std::nan(""))));
    // A number that JSON cannot hold spoils the whole body, even inside an object.
    EXPECT_FALSE(scripted(web)->simulateScriptMessage("orvi", Json{{"x", INFINITY}}));
    // These two bytes are not valid UTF-8, so the string cannot be written as JSON.
    EXPECT_FALSE(scripted(web)->simulateScriptMessage("orvi", Json(std::string("\xff\xfe"))));
    EXPECT_FALSE(scripted(web)->simulateScriptMessageText("orvi", "{not json"));
    EXPECT_EQ(a->got.size(), bodies.size());

    // Removal works by name, so the handler under "orviShare" stays registered.
    controller().removeScriptMessageHandlerForName("orvi");
    EXPECT_FALSE(scripted(web)->simulateScriptMessage("orvi", Json("late")));
    EXPECT_FALSE(scripted(web)->simulateScriptMessage("unknown", Json(1)));
    EXPECT_EQ(a->got.size(), bodies.size());
    EXPECT_EQ(controller().handlerNames(), (std::vector<std::string>{"orviShare"}));
}

TEST_F(WebViewTest, OwnerBehindAWeakProxyIsFreedWhileTheWebViewLives) {
    auto owner = std::make_shared<MessageRecorder>();
    std::weak_ptr<MessageRecorder> watch = owner;
    // The proxy is a temporary here; the controller's reference alone keeps it alive for the
    // second message.
    controller().addScriptMessageHandler(std::make_shared<WeakProxy>(owner), "orvi");
    scripted(web)->simulateScriptMessage("orvi", Json("one"));
    EXPECT_EQ(owner->got.size(), 1u);
    // This was the last strong reference, as the proxy holds only a weak one, so the recorder is
    // destroyed at once.
    owner.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(
        scripted(web)->simulateScriptMessage("orvi", Json("two")));  // the proxy takes it; nobody behind
}

TEST_F(WebViewTest, UserScriptsRunAtTheirTimeAndBeforeThePagesMessages) {
    auto rec = std::make_shared<MessageRecorder>();
    controller().addScriptMessageHandler(rec, "orvi");
    controller().addUserScript({"window.start=1", UserScriptInjectionTime::AtDocumentStart});
    controller().addUserScript({"window.end=1", UserScriptInjectionTime::AtDocumentEnd});
    // The third part of the reply makes the script post a message to "orvi" as soon as it runs.
    scripted(web)->onScript("window.start",
                            ScriptReply{std::nullopt, std::nullopt, {{"orvi", Json("from-user-script")}}});

    web->loadRequest(request("https://p.test/"));
    pump();
    EXPECT_TRUE(scripted(web)->simulateScriptMessage("orvi", Json("page-ready")));  // waits for the document
    EXPECT_TRUE(rec->got.empty());
    // The commit creates the document: the start script runs, its own message goes out, and only
    // then is the waiting page message delivered.
    scripted(web)->simulateCommit();
    scripted(web)->simulateFinish();

    std::vector<std::string> kinds;
    for (const auto& e : scripted(web)->journal()) kinds.push_back(e.text);
    // A message is journalled as its name and its body in JSON, which is why the strings keep
    // their quotes.
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"https://p.test/", "window.start=1", "orvi \"from-user-script\"",
                                        "orvi \"page-ready\"", "window.end=1"}));
    ASSERT_EQ(rec->got.size(), 2u);
    EXPECT_EQ(rec->got[1].second, "page-ready");
}

TEST_F(WebViewTest, AlertsMustComplete) {
    // Without a UI delegate the alert completes at once.
    EXPECT_TRUE(*scripted(web)->simulateAlert("hello"));

    struct Holding : UIDelegate {
        // Holding the completion keeps the alert open until a test calls it.
        std::function<void()> kept;
        std::string message;
        bool drop = false;
        void webViewRunJavaScriptAlertPanelWithMessage(WebView&, const std::string& m, const FrameInfo&,
                                                       std::function<void()> done) override {
            message = m;
            // With drop set, the completion is destroyed uncalled when this method returns.
            if (!drop) kept = std::move(done);
        }
    };
    auto ui = std::make_shared<Holding>();
    web->setUIDelegate(ui);
    // The returned flag follows the alert: false while the completion is held, true once it has
    // been called.
    auto done = scripted(web)->simulateAlert("wait");
    EXPECT_EQ(ui->message, "wait");
    EXPECT_FALSE(*done);
    ui->kept();
    EXPECT_TRUE(*done);
    // Lets go of the completion after its call; the count below shows that releasing a used one is
    // not taken for a lost alert.
    ui->kept = nullptr;
    EXPECT_EQ(scripted(web)->uncompletedAlerts(), 0);

    ui->drop = true;  // a delegate that forgets the completion is caught
    // The completion dies without having run, so the flag stays false and the alert is counted as
    // uncompleted.
    EXPECT_FALSE(*scripted(web)->simulateAlert("lost"));
    EXPECT_EQ(scripted(web)->uncompletedAlerts(), 1);
}

TEST_F(WebViewTest, DataStoreRecordsRemovalsAndCompletesOnMain) {
    auto store = web->configuration()->websiteDataStore;
    // A configuration that is given no store uses the default one.
    EXPECT_EQ(store, WebsiteDataStore::defaultDataStore());
    bool done = false;
    store->removeDataOfTypes(WebsiteDataStore::allWebsiteDataTypes(), 0, [&] { done = true; });
    // The removal does not complete inline; its callback waits for the main loop.
    EXPECT_FALSE(done);
    pump();
    EXPECT_TRUE(done);
    ASSERT_EQ(store->removals().size(), 1u);
    EXPECT_TRUE(store->removals()[0].types.count("WKWebsiteDataTypeCookies"));
}

}  // namespace

namespace {

// Records the frame of every message it is handed.
struct FrameRecorder : ScriptMessageHandler {
    // Copies, so the frames can be examined after delivery.
    std::vector<FrameInfo> frames;
    void userContentController(UserContentController&, const ScriptMessage& m) override {
        frames.push_back(m.frameInfo);
    }
};

TEST(WebViewFrames, AMessageCarriesTheFrameItWasPostedFrom) {
    auto config = std::make_shared<WebViewConfiguration>();
    auto recorder = std::make_shared<FrameRecorder>();
    // The handler is registered on the configuration before the view is made from it, and messages
    // to the view still find it.
    config->userContentController->addScriptMessageHandler(recorder, "orvi");
    auto web = WebView::create({0, 0, 320, 480}, config);
    web->loadRequest(request("https://pages.example/DetailsPage?x=1"));
    RunLoop::main().drain();
    // Posted while the page is still provisional: waits for the commit, keeping its frame.
    ASSERT_TRUE(
        scripted(web)->simulateScriptMessage("orvi", "a", FrameInfo{false, "https://ads.example/frame"}));
    // Commits and finishes in one step, which releases the waiting message "a" before "b" is
    // posted.
    ASSERT_TRUE(scripted(web)->simulateLoadFinished());
    // Posted without a frame, so it is given the main frame with the page's current address.
    ASSERT_TRUE(scripted(web)->simulateScriptMessage("orvi", "b"));
    // A frame passed in is delivered as given, even a main frame whose address is not the page's.
    ASSERT_TRUE(scripted(web)->simulateScriptMessage("orvi", "c", FrameInfo{true, "https://other.example/"}));
    ASSERT_EQ(recorder->frames.size(), 3u);
    EXPECT_FALSE(recorder->frames[0].mainFrame);
    EXPECT_EQ(recorder->frames[0].url, "https://ads.example/frame");
    EXPECT_TRUE(recorder->frames[1].mainFrame);
    EXPECT_EQ(recorder->frames[1].url, "https://pages.example/DetailsPage?x=1");
    EXPECT_EQ(recorder->frames[2].url, "https://other.example/");
}

TEST(WebViewFrames, TheViewDrawsTheAddressItHolds) {
    auto web = WebView::create({0, 0, 320, 480});
    web->setBackgroundColor(Color::white());
    // The picture before any load, to compare with the one after the commit.
    auto blank = renderView(*web, 1);
    web->loadRequest(request("https://pages.example/DetailsPage"));
    RunLoop::main().drain();
    ASSERT_TRUE(scripted(web)->simulateCommit(std::string("课程详情")));
    auto drawn = renderView(*web, 1);
    // Both pictures must exist before their data is read.
    ASSERT_TRUE(blank && drawn);
    // Size, scale and background are the same in both, so a difference in the bytes comes from
    // what is drawn for the loaded page.
    EXPECT_NE(blank->pngData(), drawn->pngData());
}

}  // namespace
