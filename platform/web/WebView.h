// The headless web view: a view of the view tree that records what the app asks of a page and lets
// a test play the page's side.
//
//   auto config = std::make_shared<platform::WebViewConfiguration>();
//   config->userContentController->addScriptMessageHandler(proxy, "orvi");
//   auto web = platform::WebView::create(platform::Rect{}, config);
//   web->setNavigationDelegate(self);               // held weakly
//   platform::UrlRequest request;
//   request.url = "https://example.test/board";
//   web->loadRequest(request);
//   web->evaluateJavaScript("setup(1)", [](const std::optional<platform::Json>& result,
//                                          const std::optional<platform::WebError>& error) { … });
//
// Two engines sit behind it, chosen per process before the first web view (WebEngine.h):
// - chromium: pages are fetched, run and drawn by a headless Chromium driven over its DevTools
//   pipe (ChromiumEngine.h); the page's own scripts post messages and raise alerts.
// - scripted: nothing is fetched or run. Every load and every evaluated script is recorded in order
//   (scripted()->journal()), a navigation moves on when the test drives it (simulateCommit,
//   simulateFinish …), scripts answer what the test scripted (onScript) and the page's messages and
//   alerts are injected (simulateScriptMessage, simulateAlert). Unit tests that play the page's
//   side use it; it is the library's default.
// Delegate callbacks run on the main loop; everything here is main-thread only.
#pragma once
#include "platform/core/Observable.h"
#include "platform/json/Json.h"
#include "platform/net/UrlSession.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"
#include "platform/web/ScriptMessageHandler.h"
#include "platform/web/WebEngine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace platform {

class WebView;
class UserContentController;
class ScriptedPage;
class ChromiumPage;

// Error domains and codes the Parts meet.
inline constexpr const char* kWKErrorDomain = "WKErrorDomain";
inline constexpr int64_t kWKErrorUnknown = 1;
inline constexpr int64_t kWKErrorWebContentProcessTerminated = 2;
inline constexpr int64_t kWKErrorJavaScriptExceptionOccurred = 4;
inline constexpr int64_t kWKErrorJavaScriptResultTypeIsUnsupported = 5;
inline constexpr const char* kNSURLErrorDomain = "NSURLErrorDomain";
inline constexpr int64_t kURLErrorUnknown = -1;
inline constexpr int64_t kURLErrorCancelled = -999;
inline constexpr int64_t kURLErrorBadURL = -1000;
inline constexpr int64_t kURLErrorTimedOut = -1001;
inline constexpr int64_t kURLErrorUnsupportedURL = -1002;
inline constexpr int64_t kURLErrorCannotFindHost = -1003;
inline constexpr int64_t kURLErrorCannotConnectToHost = -1004;
inline constexpr int64_t kURLErrorNetworkConnectionLost = -1005;
inline constexpr int64_t kURLErrorNotConnectedToInternet = -1009;
inline constexpr int64_t kURLErrorFileDoesNotExist = -1100;
inline constexpr int64_t kURLErrorSecureConnectionFailed = -1200;
inline constexpr int64_t kURLErrorServerCertificateHasBadDate = -1201;
inline constexpr int64_t kURLErrorServerCertificateUntrusted = -1202;
inline constexpr int64_t kURLErrorServerCertificateHasUnknownRoot = -1203;
// User-info keys of a script error.
inline constexpr const char* kWKJavaScriptExceptionLineNumber = "WKJavaScriptExceptionLineNumber";
inline constexpr const char* kWKJavaScriptExceptionMessage = "WKJavaScriptExceptionMessage";
inline constexpr const char* kWKJavaScriptExceptionSourceURL = "WKJavaScriptExceptionSourceURL";
inline constexpr const char* kWKJavaScriptExceptionColumnNumber = "WKJavaScriptExceptionColumnNumber";
inline constexpr const char* kNSLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* kNSErrorFailingURLStringKey = "NSErrorFailingURLStringKey";

struct WebError {
    std::string domain;
    int64_t code = 0;
    Json userInfo = Json::object();  // NSLocalizedDescription, WKJavaScriptException… keys

    std::string localizedDescription() const;
    // A script exception as the page reports it (domain WKErrorDomain, code 4).
    static WebError javaScriptException(std::string message, int64_t line, std::string sourceUrl = {},
                                        int64_t column = 0);
    static WebError url(int64_t code, std::string description, const std::string& failingUrl = {});
};

// True when the value can cross into a page and back: finite numbers and valid UTF-8 texts only.
bool isJsonRepresentable(const Json& value);

enum class NavigationType { LinkActivated, FormSubmitted, BackForward, Reload, FormResubmitted, Other };
enum class NavigationActionPolicy { Cancel, Allow };

struct Navigation {
    uint64_t id = 0;
    std::string url;
    NavigationType type = NavigationType::Other;
};

struct NavigationAction {
    UrlRequest request;
    NavigationType navigationType = NavigationType::Other;
    bool targetsMainFrame = true;
};

struct FrameInfo {
    bool mainFrame = true;
    std::string url;
};

struct ScriptMessage {
    std::string name;
    Json body;
    std::weak_ptr<WebView> webView;
    FrameInfo frameInfo;
};

enum class UserScriptInjectionTime { AtDocumentStart, AtDocumentEnd };

struct UserScript {
    std::string source;
    UserScriptInjectionTime injectionTime = UserScriptInjectionTime::AtDocumentEnd;
    bool forMainFrameOnly = true;
};

// Handlers are held strongly (as the platform does), so a screen registers itself through a weak
// proxy. One handler per name: adding a second under a taken name is refused and logged.
class UserContentController {
public:
    bool addScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler, const std::string& name);
    void removeScriptMessageHandlerForName(const std::string& name);
    void removeAllScriptMessageHandlers();
    std::vector<std::string> handlerNames() const;
    bool hasHandler(const std::string& name) const;

    void addUserScript(UserScript script);
    void removeAllUserScripts();
    const std::vector<UserScript>& userScripts() const { return userScripts_; }

    // Delivers to the handler of the message's name; false (message dropped) when there is none.
    bool deliver(const ScriptMessage& message);

private:
    std::map<std::string, std::shared_ptr<ScriptMessageHandler>> handlers_;
    std::vector<UserScript> userScripts_;
};

// The website data store: types are the platform's names ("WKWebsiteDataTypeCookies" …).
// Removals do nothing but are recorded, and complete on the main loop.
class WebsiteDataStore {
public:
    static std::shared_ptr<WebsiteDataStore> defaultDataStore();
    static std::set<std::string> allWebsiteDataTypes();

    struct Removal {
        std::set<std::string> types;
        int64_t modifiedSinceMs = 0;  // 0: everything ("distant past")
    };
    void removeDataOfTypes(std::set<std::string> types, int64_t modifiedSinceMs,
                           std::function<void()> completion);
    std::vector<Removal> removals() const { return removals_; }

private:
    std::vector<Removal> removals_;
};

struct WebViewConfiguration {
    std::shared_ptr<UserContentController> userContentController = std::make_shared<UserContentController>();
    std::shared_ptr<WebsiteDataStore> websiteDataStore = WebsiteDataStore::defaultDataStore();
    bool allowsInlineMediaPlayback = false;
    bool mediaPlaybackRequiresUserAction = true;
};

// Navigation callbacks (all optional). The selectors share their first keyword, so each name
// carries its second keyword too.
class NavigationDelegate {
public:
    virtual ~NavigationDelegate() = default;
    // Default: allow. The handler may be called later; the navigation waits for it.
    virtual void webViewDecidePolicyForNavigationAction(
        WebView&, const NavigationAction&, std::function<void(NavigationActionPolicy)> decisionHandler) {
        decisionHandler(NavigationActionPolicy::Allow);
    }
    virtual void webViewDidStartProvisionalNavigation(WebView&, const Navigation&) {}
    virtual void webViewDidCommitNavigation(WebView&, const Navigation&) {}
    virtual void webViewDidFinishNavigation(WebView&, const Navigation&) {}
    virtual void webViewDidFailProvisionalNavigation(WebView&, const Navigation&, const WebError&) {}
    virtual void webViewDidFailNavigation(WebView&, const Navigation&, const WebError&) {}
    virtual void webViewWebContentProcessDidTerminate(WebView&) {}
};

// Page panels. The alert's completion must be called (once); one dropped uncalled is logged and
// counted (WebView::uncompletedAlerts). Without a UI delegate an alert completes at once.
class UIDelegate {
public:
    virtual ~UIDelegate() = default;
    virtual void webViewRunJavaScriptAlertPanelWithMessage(WebView&, const std::string& message,
                                                           const FrameInfo&,
                                                           std::function<void()> completionHandler) {
        (void)message;
        completionHandler();
    }
};

// What the scroll view of the page exposes.
struct WebScrollView {
    EdgeInsets contentInset;
    bool adjustsContentInsets = true;  // false: "never adjust" on newer systems
    bool scrollEnabled = true;
    bool bounces = true;
};

using ScriptCompletion =
    std::function<void(const std::optional<Json>& result, const std::optional<WebError>& error)>;

// What a scripted page answers to a script: a result (none = undefined), or an error; and
// messages the script posts to handlers while it runs.
struct ScriptReply {
    std::optional<Json> result;
    std::optional<WebError> error;
    std::vector<std::pair<std::string, Json>> postsMessages;
};

class WebView : public View {
public:
    static std::shared_ptr<WebView> create(Rect frame = {},
                                           std::shared_ptr<WebViewConfiguration> configuration = nullptr);
    explicit WebView(Rect frame = {}, std::shared_ptr<WebViewConfiguration> configuration = nullptr);
    ~WebView() override;
    std::string className() const override { return "WebView"; }

    const std::shared_ptr<WebViewConfiguration>& configuration() const { return configuration_; }
    // The engine this view was made with (the process's choice at that time).
    WebEngineKind engine() const { return engine_; }

    void setNavigationDelegate(const std::shared_ptr<NavigationDelegate>& d) { navigationDelegate_ = d; }
    void setUIDelegate(const std::shared_ptr<UIDelegate>& d) { uiDelegate_ = d; }
    std::shared_ptr<NavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
    std::shared_ptr<UIDelegate> uiDelegate() const { return uiDelegate_.lock(); }

    // ---- Loading ----------------------------------------------------------------------------
    // Records the load and starts a navigation on the main loop: policy decision, then
    // "provisional" (loading true). http, https and file URLs are accepted; any other scheme, an
    // unparsable address or a missing file fails provisionally (NSURLErrorDomain).
    // Returns the navigation's id (0 when nothing was started). The request is the HTTP
    // session's type; only its URL is read.
    uint64_t loadRequest(const UrlRequest& request);
    uint64_t reload();   // the current address again; nothing when there is none
    void stopLoading();  // a pending navigation fails with "cancelled" (-999)
    bool canGoBack() const { return historyIndex_ > 0; }
    bool canGoForward() const { return historyIndex_ + 1 < static_cast<int64_t>(history_.size()); }
    uint64_t goBack();
    uint64_t goForward();
    // Committed addresses, oldest first, and the index of the current one (-1: none).
    const std::vector<std::string>& backForwardList() const { return history_; }
    std::optional<std::string> url() const { return url_; }
    std::optional<std::string> title() const { return title_; }

    // Observable properties ("loading", "estimatedProgress").
    Observable<bool>& loading() { return loading_; }
    Observable<double>& estimatedProgress() { return estimatedProgress_; }
    bool isLoading() const { return loading_.get(); }

    // ---- Scripts ----------------------------------------------------------------------------
    // Runs the script in the page's main frame and completes on the main loop (never inline), also
    // after the view is gone. The result is the script's value as JSON (none for undefined); a
    // script error is WKErrorDomain 4, a value JSON cannot carry 5, a script stopped after running
    // too long 1, a page whose renderer went away 2. On the scripted engine the script is recorded
    // and answers what the test scripted for it; unscripted scripts give no result and no error.
    void evaluateJavaScript(const std::string& script, ScriptCompletion completion = nullptr);

    // ---- Appearance ---------------------------------------------------------------------------
    WebScrollView& scrollView() { return scrollView_; }
    // Chromium: the page's latest frame over the bounds (the background until the first paint).
    // Scripted: the address it loaded (or is loading) and the page's title, so a picture of a
    // screen tells which page it holds; before any load it is blank.
    void drawContent(Canvas& canvas) const override;
    // Chromium: takes a fresh frame of the page now, waiting at most `seconds`; false when none
    // came (no page, or it did not paint in time). Scripted: nothing to take (true).
    bool takeFreshFrame(double seconds = 2.0);

    // Posts `body` to the handler `name` the way the page's own script does
    // (window.webkit.messageHandlers.NAME.postMessage): through the page on chromium, from its main
    // frame at its address on the scripted engine. `done(false)` when it could not be posted.
    void postMessageFromPage(const std::string& name, const Json& body,
                             std::function<void(bool)> done = nullptr);

    // ---- Input (chromium) ------------------------------------------------------------------------
    // A touch on the view goes into the page at that point (as mouse events: press, moves, release).
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void touchesCancelled(const TouchList& touches) override;
    // Where the innermost element showing `text` lies, its centre in the view's coordinates (none:
    // no element of the page shows it, or there is no page).
    void findTextInPage(const std::string& text, std::function<void(std::optional<Point>)> done);
    // Types `text` into the page's element of that id (focused first); false when there is none.
    void typeIntoPage(const std::string& elementId, const std::string& text, std::function<void(bool)> done);

    // ---- Page queries (chromium; the scripted engine answers none) -------------------------------
    // What a tap on the innermost element showing `text` would reach, looked at now (the element
    // scrolled into view first). `Ready` arms a one-shot watch on the page's next click: after the
    // tap's release, confirmTapInPage(token) says whether that element received it.
    struct PageTapAim {
        enum class State { Absent, Disabled, Covered, Ready };
        State state = State::Absent;
        Point at;           // the element's centre, in the view's coordinates
        std::string what;   // the element, as `button "进入课堂"`
        std::string cover;  // Covered: what lies on top at its centre
        std::string token;  // Ready: names the watch
    };
    void aimTapInPage(const std::string& text, std::function<void(PageTapAim)> done);
    // Once the page has handled the input sent to it (at most `seconds`): whether the click that
    // followed the aim `token` reached its element; else what it reached (or that none came).
    struct PageTapOutcome {
        bool reached = false;
        std::string what;
    };
    void confirmTapInPage(const std::string& token, double seconds, std::function<void(PageTapOutcome)> done);
    // The text the page shows (rendered: not hidden), a line each, as it stands now; waits for the
    // page's answer at most `seconds` on the calling (main) thread. Empty while the page loads, and
    // for a view without a page.
    std::vector<std::string> pageTextNow(double seconds = 2.0);
    // The frame of the innermost element showing `text` in the view's coordinates, now (at most
    // `seconds`); none when no element shows it.
    std::optional<Rect> pageElementFrameNow(const std::string& text, double seconds = 2.0);
    // Whether the page's last navigation ran past the engine's navigation time-out (it stopped
    // loading without finishing).
    bool pageLoadTimedOut() const;

    // ---- Test side ----------------------------------------------------------------------------
    // The scripted page of this view: the record of what the app asked and the calls that play the
    // page's side. Null on the chromium engine.
    ScriptedPage* scripted() { return scriptedPage_.get(); }
    const ScriptedPage* scripted() const { return scriptedPage_.get(); }

    enum class EntryKind { Load, Script, UserScript, Message };
    struct Entry {
        EntryKind kind;
        std::string text;  // address, script source, or "<name> <body JSON>"
    };

    // The view's pixels as the engine drew them last (chromium), or null.
    std::shared_ptr<Image> pageImage() const { return pageImage_; }

private:
    friend class ScriptedPage;
    friend class ChromiumPage;
    struct Pending {
        Navigation navigation;
        bool committed = false;
        std::vector<std::tuple<std::string, Json, std::optional<FrameInfo>>> waitingMessages;
        int64_t historyTarget = -1;  // back/forward: index the commit moves to
        bool fromPage = false;       // the page's own navigation (a link, location =)
    };
    uint64_t startNavigation(const std::string& url, NavigationType type, int64_t historyTarget);
    void beginProvisional(uint64_t id);
    void failProvisional(const WebError& error);
    void cancelPending();  // the pending navigation fails as cancelled, here only
    void runUserScripts(UserScriptInjectionTime when);
    bool post(const std::string& name, const Json& body, const std::optional<FrameInfo>& frame);
    bool deliverNow(const std::string& name, const Json& body,
                    const std::optional<FrameInfo>& frame = std::nullopt);
    std::shared_ptr<WebView> self();
    void record(EntryKind kind, std::string text);

    // The navigation state machine both engines drive.
    bool commitPending(std::optional<std::string> title,
                       std::optional<std::string> committedUrl = std::nullopt);
    bool setProgress(double progress);
    bool finishPending();
    bool failPendingProvisional(const WebError& error);
    bool failPending(const WebError& error);
    void contentProcessTerminated();
    std::shared_ptr<const bool> runAlert(const std::string& message, const FrameInfo& frame,
                                         std::function<void()> onCompleted);
    // A navigation the page starts itself: asks the delegate, then `decided(allowed)`; when allowed
    // it becomes the pending navigation (started, provisional).
    void pageNavigation(const std::string& url, NavigationType type,
                        std::function<void(bool allowed)> decided);
    void setPageImage(std::shared_ptr<Image> image);
    void setTitle(std::string title) { title_ = std::move(title); }

    WebEngineKind engine_ = WebEngineKind::Scripted;
    std::unique_ptr<ScriptedPage> scriptedPage_;
    std::shared_ptr<ChromiumPage> chromium_;
    std::shared_ptr<Image> pageImage_;
    std::shared_ptr<WebViewConfiguration> configuration_;
    std::weak_ptr<NavigationDelegate> navigationDelegate_;
    std::weak_ptr<UIDelegate> uiDelegate_;
    Observable<bool> loading_{false};
    Observable<double> estimatedProgress_{0.0};
    std::optional<std::string> url_;
    std::optional<std::string> title_;
    std::vector<std::string> history_;
    int64_t historyIndex_ = -1;
    std::optional<Pending> pending_;
    uint64_t nextNavigation_ = 1;
    std::vector<Entry> journal_;
    std::vector<std::pair<std::string, ScriptReply>> scriptRules_;
    std::function<std::optional<ScriptReply>(const std::string&)> scriptResponder_;
    WebScrollView scrollView_;
    std::shared_ptr<int> uncompletedAlerts_ = std::make_shared<int>(0);
};

// The page's side of a view on the scripted engine: what the app asked of it (every load,
// evaluated script, injected user script and delivered message, in order) and the calls that
// drive its navigation and post its messages and alerts.
class ScriptedPage {
public:
    explicit ScriptedPage(WebView& view) : view_(view) {}

    const std::vector<WebView::Entry>& journal() const { return view_.journal_; }
    std::vector<std::string> loads() const;             // requested addresses, in order
    std::vector<std::string> evaluatedScripts() const;  // evaluateJavaScript texts, in order

    // Scripts starting with `prefix` answer `reply` (the latest matching rule wins); a function
    // may decide instead (nothing: fall through to the rules).
    void onScript(std::string prefix, ScriptReply reply);
    void setScriptResponder(std::function<std::optional<ScriptReply>(const std::string& script)> responder);

    // Drives the pending navigation (each returns false when there is none in that phase).
    bool simulateCommit(std::optional<std::string> title = std::nullopt) {  // document start scripts run
        return view_.commitPending(std::move(title));
    }
    bool simulateProgress(double progress) { return view_.setProgress(progress); }
    bool simulateFinish() { return view_.finishPending(); }  // document end scripts run
    bool simulateFailProvisional(const WebError& error) { return view_.failPendingProvisional(error); }
    bool simulateFail(const WebError& error) { return view_.failPending(error); }  // after commit
    // The page navigates itself (a link, `location =`): the delegate decides, then the navigation
    // starts as the view's own does.
    void simulatePageNavigation(const std::string& url, NavigationType type = NavigationType::LinkActivated) {
        view_.pageNavigation(url, type, [](bool) {});
    }
    void simulateContentProcessTermination() { view_.contentProcessTerminated(); }
    // Commit and finish the pending navigation in one go.
    bool simulateLoadFinished() { return simulateCommit() && simulateFinish(); }

    // A message from the page. Dropped (false) when no handler has the name or the body is not
    // JSON-representable. A page posts only once its document exists: while the navigation is
    // provisional the message waits for the commit (after the document-start scripts).
    bool simulateScriptMessage(const std::string& name, const Json& body) {
        return view_.post(name, body, std::nullopt);
    }
    // The same from a given frame: a sub-frame (mainFrame false) or a page of another address
    // (the frame's `url`), as an embedded or foreign page would post it.
    bool simulateScriptMessage(const std::string& name, const Json& body, const FrameInfo& frame) {
        return view_.post(name, body, frame);
    }
    // The same with the body given as JSON text (refused when it does not parse).
    bool simulateScriptMessageText(const std::string& name, std::string_view bodyJson);

    // An alert from the page, shown through the UI delegate. The returned flag turns true when
    // the completion has been called.
    std::shared_ptr<const bool> simulateAlert(const std::string& message);
    int uncompletedAlerts() const { return *view_.uncompletedAlerts_; }

private:
    WebView& view_;
};

}  // namespace platform
