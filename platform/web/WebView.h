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
// The view holds one engine (PageEngine.h), made from the process's choice before the first web
// view (WebEngine.h), and knows it only through that interface:
// - chromium: pages are fetched, run and drawn by a headless Chromium driven over its DevTools
//   pipe (ChromiumEngine.h); the page's own scripts post messages and raise alerts.
// - scripted: nothing is fetched or run. Every load and every evaluated script is recorded in order
//   (scripted(web)->journal(), WebViewTesting.h), a navigation moves on when the test drives it
//   (simulateCommit, simulateFinish …), scripts answer what the test scripted (onScript) and the
//   page's messages and alerts are injected (simulateScriptMessage, simulateAlert). Unit tests that
//   play the page's side use it; it is the library's default.
// Delegate callbacks run on the main loop; everything here is main-thread only.
#pragma once
#include "platform/core/Observable.h"
#include "platform/json/Json.h"
#include "platform/net/UrlSession.h"
#include "platform/ui/Geometry.h"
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
class PageEngine;
class PageEvents;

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
inline constexpr int64_t kURLErrorNoPermissionsToReadFile = -1102;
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

// `file:` loads show files of the main bundle and of the app's home only, and of the folders handed
// in here (a tool's or a test's own); any other file fails with -1102 (a missing one, -1100).
void allowWebFileFolder(const std::string& folder);

// The `file:` address of an absolute path: each byte but letters, digits, "/-._~" as %XX, so a
// space, "#", "?" or "%" in a folder's name stays part of the path.
std::string fileUrlForPath(std::string_view path);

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

// The navigation a view has under way (one at a time).
struct PendingNavigation {
    Navigation navigation;
    bool committed = false;
    // Messages the page posted while the navigation was provisional: delivered at its commit.
    std::vector<std::tuple<std::string, Json, std::optional<FrameInfo>>> waitingMessages;
    int64_t historyTarget = -1;  // back/forward: index the commit moves to
    bool fromPage = false;       // the page's own navigation (a link, location =)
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
    WebEngineKind engine() const { return engineKind_; }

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
    // The page as its engine last drew it (never waiting for the engine: a screen's loop does not
    // block on a page); see the engines' headers for what each draws.
    void drawContent(Canvas& canvas) const override;

    // ---- Input --------------------------------------------------------------------------------
    // A touch on the view goes into the page at that point; a view whose page takes none passes
    // it on.
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void touchesCancelled(const TouchList& touches) override;

    // The engine behind the view and what it reads of the view, for the test API (WebViewTesting.h)
    // only.
    PageEngine& pageEngineForTesting() { return *engine_; }
    const PageEngine& pageEngineForTesting() const { return *engine_; }
    const PageEvents& pageEventsForTesting() const;

private:
    struct Events;  // the view's PageEvents: what its page tells it (WebView.cpp)
    uint64_t startNavigation(const std::string& url, NavigationType type, int64_t historyTarget);
    void beginProvisional(uint64_t id);
    void failProvisional(const WebError& error);
    void cancelPending();  // the pending navigation fails as cancelled, here only
    bool post(const std::string& name, const Json& body, const std::optional<FrameInfo>& frame);
    bool deliverNow(const std::string& name, const Json& body,
                    const std::optional<FrameInfo>& frame = std::nullopt);
    std::shared_ptr<WebView> self();

    // The navigation state machine the engine drives.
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

    WebEngineKind engineKind_ = WebEngineKind::Scripted;
    std::shared_ptr<WebViewConfiguration> configuration_;
    std::weak_ptr<NavigationDelegate> navigationDelegate_;
    std::weak_ptr<UIDelegate> uiDelegate_;
    Observable<bool> loading_{false};
    Observable<double> estimatedProgress_{0.0};
    std::optional<std::string> url_;
    std::optional<std::string> title_;
    std::vector<std::string> history_;
    int64_t historyIndex_ = -1;
    std::optional<PendingNavigation> pending_;
    uint64_t nextNavigation_ = 1;
    WebScrollView scrollView_;
    std::shared_ptr<int> uncompletedAlerts_ = std::make_shared<int>(0);
    std::unique_ptr<Events> events_;
    std::unique_ptr<PageEngine> engine_;  // last: ended first, while the view is whole
};

}  // namespace platform
