/*
 * Runs a web view's navigation state machine and passes scripts, messages, touches and alerts
 * between the app and the page's engine. A load waits in pending_ until the main loop asks the
 * delegate; then its address is checked, the engine navigates, and its reports return through
 * Events as commit, progress, finish or failure. loading_ tells a started navigation from one
 * still waiting for its policy, and the committed flag parts the provisional phase from the rest.
 * A delegate may stop or start navigations inside its callback, so navigation ids are compared or
 * copies used around such calls.
 */
#include "platform/web/WebView.h"

#include "platform/core/Hex.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/device/OpenUrl.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/Sandbox.h"
#include "platform/ui/Canvas.h"
#include "platform/web/PageEngine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace platform {

namespace {

constexpr std::string_view kWebViewTag = "WebView";

std::string lowerCopy(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Turns each %XX pair into its byte and leaves a broken one as it stands: "a%20b" gives "a b",
// while "%zz" and a trailing "%2" stay unchanged.
std::string percentDecode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hexDigitValue(s[i + 1]), lo = hexDigitValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// Why an address cannot be loaded, or nothing when it can.
std::vector<std::filesystem::path>& handedFolders() {
    // One list for the whole process, made on first use. allowWebFileFolder adds to it, so a
    // folder must be added before a page from it is loaded.
    static std::vector<std::filesystem::path> folders;
    return folders;
}

// Whether the file (an absolute path) lies in a folder the app hands the engine: links and ".."
// are resolved first, so none leads out of them.
bool inHandedFolder(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file = fs::weakly_canonical(path, ec);
    // A path that cannot be resolved counts as outside.
    if (ec) return false;
    auto within = [&file](const std::string& folder) {
        if (folder.empty()) return false;
        std::error_code ec;
        const fs::path root = fs::weakly_canonical(folder, ec);
        if (ec || root.empty()) return false;
        // Compares whole path parts, so the root /data/app takes /data/app/x.html but not
        // /data/apple/x.html. The second test is for a root that ends in a slash: its last part is
        // empty and matches no part of the file.
        auto [end, _] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
        return end == root.end() || (std::next(end) == root.end() && end->empty());
    };
    if (within(Bundle::mainBundle().bundlePath()) || within(homeDirectory())) return true;
    for (const auto& folder : handedFolders()) {
        if (within(folder.string())) return true;
    }
    return false;
}

// Answers nothing for an address that may be loaded, else the error to report. A file must exist
// and lie in an allowed folder; schemes other than http, https and file are unsupported. An
// address without a colon has an empty scheme and ends up there too.
std::optional<WebError> checkAddress(const std::string& url) {
    auto colon = url.find(':');
    std::string scheme = colon == std::string::npos ? "" : lowerCopy(url.substr(0, colon));
    if (scheme == "http" || scheme == "https") {
        std::string_view rest = std::string_view(url).substr(colon + 1);
        if (rest.substr(0, 2) != "//" || rest.size() <= 2 || rest[2] == '/') {
            return WebError::url(kURLErrorUnsupportedURL, "unsupported URL", url);
        }
        return std::nullopt;
    }
    if (scheme == "file") {
        std::string_view rest = std::string_view(url).substr(colon + 1);
        if (rest.substr(0, 2) == "//") rest.remove_prefix(2);
        if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
        // The query and fragment are cut off before decoding, so an encoded %3F or %23 stays part
        // of the file's name.
        auto q = rest.find_first_of("?#");
        std::string path = percentDecode(rest.substr(0, q));
        std::error_code ec;
        if (path.empty() || path[0] != '/' || !std::filesystem::exists(path, ec)) {
            return WebError::url(kURLErrorFileDoesNotExist, "The requested URL was not found on this server.",
                                 url);
        }
        if (!inHandedFolder(path)) {
            return WebError::url(kURLErrorNoPermissionsToReadFile,
                                 "The file is outside the folders the app's pages may show.", url);
        }
        return std::nullopt;
    }
    return WebError::url(kURLErrorUnsupportedURL, "unsupported URL", url);
}

bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes the lead byte calls for, and 9 marks a byte that
        // cannot lead. 0xE2 gives 2, so two more bytes must follow; a text cut in the middle of a
        // character fails the length test below.
        size_t n = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
        if (n == 9 || i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n + 1;
    }
    return true;
}

}  // namespace

// ---- WebError ---------------------------------------------------------------------------------

std::string WebError::localizedDescription() const {
    // Without a description, or with one that is not a string, the text is built from the domain
    // and code.
    auto it = userInfo.find(kNSLocalizedDescriptionKey);
    if (it != userInfo.end() && it->is_string()) return it->get<std::string>();
    return fmt::format("The operation couldn't be completed. ({} error {}.)", domain, code);
}

WebError WebError::javaScriptException(std::string message, int64_t line, std::string sourceUrl,
                                       int64_t column) {
    WebError e{kWKErrorDomain, kWKErrorJavaScriptExceptionOccurred, Json::object()};
    e.userInfo[kNSLocalizedDescriptionKey] = "A JavaScript exception occurred";
    e.userInfo[kWKJavaScriptExceptionMessage] = std::move(message);
    e.userInfo[kWKJavaScriptExceptionLineNumber] = line;
    e.userInfo[kWKJavaScriptExceptionColumnNumber] = column;
    if (!sourceUrl.empty()) e.userInfo[kWKJavaScriptExceptionSourceURL] = std::move(sourceUrl);
    return e;
}

WebError WebError::url(int64_t code, std::string description, const std::string& failingUrl) {
    WebError e{kNSURLErrorDomain, code, Json::object()};
    e.userInfo[kNSLocalizedDescriptionKey] = std::move(description);
    // An address that is not valid UTF-8 is left out, since it would make userInfo impossible to
    // represent as JSON.
    if (!failingUrl.empty() && validUtf8(failingUrl)) e.userInfo[kNSErrorFailingURLStringKey] = failingUrl;
    return e;
}

std::string fileUrlForPath(std::string_view path) {
    // Each segment percent-encoded as a URL's unreserved set has it; the slashes stay.
    std::string url = "file://";
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        url += openurl::encode(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        url += '/';
        start = slash + 1;
    }
    return url;
}

void allowWebFileFolder(const std::string& folder) {
    if (!folder.empty()) handedFolders().emplace_back(folder);
}

// Walks arrays and objects and gives up at the first part JSON cannot carry: NaN or infinity,
// binary data, a discarded value, or a string or key that is not valid UTF-8. post applies it
// before a message is queued or delivered; deliverNow does not repeat the test.
bool isJsonRepresentable(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_float:
            return std::isfinite(value.get<double>());
        case Json::value_t::string:
            return validUtf8(value.get_ref<const std::string&>());
        case Json::value_t::binary:
        case Json::value_t::discarded:
            return false;
        case Json::value_t::array:
            for (const auto& v : value) {
                if (!isJsonRepresentable(v)) return false;
            }
            return true;
        case Json::value_t::object:
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!validUtf8(it.key()) || !isJsonRepresentable(it.value())) return false;
            }
            return true;
        default:
            return true;
    }
}

// ---- UserContentController ------------------------------------------------------------------

bool UserContentController::addScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler,
                                                    const std::string& name) {
    // deliver calls the stored handler without a null test, so an empty one must not get into the
    // map.
    if (!handler || name.empty()) {
        logWarn(kWebViewTag, "script message handler refused: no handler or no name");
        return false;
    }
    // The first handler of a name stays. To replace it, remove it by name and then add the new
    // one.
    if (handlers_.count(name)) {
        logWarn(kWebViewTag, "script message handler \"{}\" already exists; refused", name);
        return false;
    }
    handlers_[name] = std::move(handler);
    return true;
}

void UserContentController::removeScriptMessageHandlerForName(const std::string& name) {
    handlers_.erase(name);
}

void UserContentController::removeAllScriptMessageHandlers() {
    handlers_.clear();
}

std::vector<std::string> UserContentController::handlerNames() const {
    std::vector<std::string> out;
    for (const auto& [name, h] : handlers_) out.push_back(name);
    return out;
}

bool UserContentController::hasHandler(const std::string& name) const {
    return handlers_.count(name) > 0;
}

void UserContentController::addUserScript(UserScript script) {
    userScripts_.push_back(std::move(script));
}

void UserContentController::removeAllUserScripts() {
    userScripts_.clear();
}

bool UserContentController::deliver(const ScriptMessage& message) {
    auto it = handlers_.find(message.name);
    if (it == handlers_.end()) return false;
    auto handler = it->second;  // survives its own removal during the call
    handler->userContentController(*this, message);
    return true;
}

// ---- WebsiteDataStore -----------------------------------------------------------------------

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::defaultDataStore() {
    // Made on first use and shared by the views whose configuration brings no store of its own.
    static auto store = std::make_shared<WebsiteDataStore>();
    return store;
}

std::set<std::string> WebsiteDataStore::allWebsiteDataTypes() {
    return {"WKWebsiteDataTypeDiskCache",
            "WKWebsiteDataTypeMemoryCache",
            "WKWebsiteDataTypeOfflineWebApplicationCache",
            "WKWebsiteDataTypeCookies",
            "WKWebsiteDataTypeSessionStorage",
            "WKWebsiteDataTypeLocalStorage",
            "WKWebsiteDataTypeWebSQLDatabases",
            "WKWebsiteDataTypeIndexedDBDatabases"};
}

void WebsiteDataStore::removeDataOfTypes(std::set<std::string> types, int64_t modifiedSinceMs,
                                         std::function<void()> completion) {
    // The request is recorded as given, types and time included; the engine is told only its kind
    // and the completion.
    removals_.push_back({std::move(types), modifiedSinceMs});
    clearPageEngineData(webEngine(), std::move(completion));
}

// ---- WebView --------------------------------------------------------------------------------

// What the page tells the view: the engine drives the view's navigation state machine, its
// messages and its panels through these, and reads the view's state.
struct WebView::Events final : PageEvents {
    // A plain reference is enough, because the view owns this object and destroys it along with
    // itself.
    explicit Events(WebView& view) : v(view) {}
    WebView& v;

    Size pageSize() const override { return v.bounds().size; }
    const WebViewConfiguration& pageConfiguration() const override { return *v.configuration_; }
    const std::optional<std::string>& committedUrl() const override { return v.url_; }
    const std::optional<std::string>& committedTitle() const override { return v.title_; }
    // Points into the view's own optional, so the pointer must not be kept past a call that may
    // end or replace the navigation.
    const PendingNavigation* pending() const override { return v.pending_ ? &*v.pending_ : nullptr; }
    bool isLoading() const override { return v.isLoading(); }
    double progress() const override { return v.estimatedProgress_.get(); }

    bool commitPending(std::optional<std::string> title, std::optional<std::string> committedUrl) override {
        return v.commitPending(std::move(title), std::move(committedUrl));
    }
    bool setProgress(double progress) override { return v.setProgress(progress); }
    bool finishPending() override { return v.finishPending(); }
    bool failPendingProvisional(const WebError& error) override { return v.failPendingProvisional(error); }
    bool failPending(const WebError& error) override { return v.failPending(error); }
    void contentProcessTerminated() override { v.contentProcessTerminated(); }
    void pageNavigation(const std::string& url, NavigationType type,
                        std::function<void(bool)> decided) override {
        v.pageNavigation(url, type, std::move(decided));
    }
    // Only the address changes: the history, the pending navigation and the loading state stay as
    // they are. A later reload asks for this new address.
    void navigatedWithinDocument(const std::string& url) override { v.url_ = url; }
    void titleChanged(std::string title) override { v.title_ = std::move(title); }

    bool post(const std::string& name, const Json& body, const std::optional<FrameInfo>& frame) override {
        return v.post(name, body, frame);
    }
    bool deliverNow(const std::string& name, const Json& body,
                    const std::optional<FrameInfo>& frame) override {
        return v.deliverNow(name, body, frame);
    }
    std::shared_ptr<const bool> runAlert(const std::string& message, const FrameInfo& frame,
                                         std::function<void()> onCompleted) override {
        return v.runAlert(message, frame, std::move(onCompleted));
    }
    int uncompletedAlerts() const override { return *v.uncompletedAlerts_; }
};

std::shared_ptr<WebView> WebView::create(Rect frame, std::shared_ptr<WebViewConfiguration> configuration) {
    return std::make_shared<WebView>(frame, std::move(configuration));
}

WebView::WebView(Rect frame, std::shared_ptr<WebViewConfiguration> configuration)
    : View(frame),
      configuration_(configuration ? std::move(configuration) : std::make_shared<WebViewConfiguration>()) {
    // Both parts are filled in here so that later code can use them without null tests. They are
    // written into the caller's own configuration object, so views made from the same one share
    // its controller and store.
    if (!configuration_->userContentController) {
        configuration_->userContentController = std::make_shared<UserContentController>();
    }
    if (!configuration_->websiteDataStore)
        configuration_->websiteDataStore = WebsiteDataStore::defaultDataStore();
    // The order matters: the kind is fixed for this view, and events_ must exist before the
    // engine, which keeps a reference to it.
    engineKind_ = webEngine();
    events_ = std::make_unique<Events>(*this);
    engine_ = makePageEngine(engineKind_, *events_);
    // The observer belongs to the view, so it never outlives the engine it calls.
    observeBounds([this](const Rect& before, const Rect& after) {
        // A view that only moves needs no new page layout, so the engine hears of size changes
        // alone.
        if (before.size.width != after.size.width || before.size.height != after.size.height)
            engine_->resize();
    });
}

WebView::~WebView() {
    // The engine refers to events_ and, through it, to this view, so it has to go before either of
    // them.
    engine_.reset();  // its page closes while the view is whole
}

const PageEvents& WebView::pageEventsForTesting() const {
    return *events_;
}

std::shared_ptr<WebView> WebView::self() {
    // Works only while a shared_ptr owns the view, as after create; it cannot be used from the
    // constructor.
    return std::static_pointer_cast<WebView>(shared_from_this());
}

uint64_t WebView::loadRequest(const UrlRequest& request) {
    engine_->loadAsked(request.url);
    // The target -1 names no history entry, so the commit adds a new one.
    return startNavigation(request.url, NavigationType::Other, -1);
}

uint64_t WebView::reload() {
    // With no committed page there is nothing to reload, and 0 tells the caller that no navigation
    // began.
    if (!url_) return 0;
    engine_->loadAsked(*url_);
    // Aiming at the current entry makes the commit stay on it instead of adding another.
    return startNavigation(*url_, NavigationType::Reload, historyIndex_);
}

uint64_t WebView::goBack() {
    if (!canGoBack()) return 0;
    // The index moves only at the commit. Two calls in a row from entry 3 therefore both aim at
    // entry 2, and the second cancels the first.
    const auto& target = history_[historyIndex_ - 1];
    engine_->loadAsked(target);
    return startNavigation(target, NavigationType::BackForward, historyIndex_ - 1);
}

uint64_t WebView::goForward() {
    if (!canGoForward()) return 0;
    const auto& target = history_[historyIndex_ + 1];
    engine_->loadAsked(target);
    return startNavigation(target, NavigationType::BackForward, historyIndex_ + 1);
}

uint64_t WebView::startNavigation(const std::string& url, NavigationType type, int64_t historyTarget) {
    // A new navigation replaces one still pending (as a page does), which fails as cancelled.
    if (pending_) stopLoading();
    uint64_t id = nextNavigation_++;
    pending_ = PendingNavigation{Navigation{id, url, type}, false, {}, historyTarget};
    std::weak_ptr<View> weak = weak_from_this();
    // The policy is asked on a later turn of the loop, after the caller has its id. The weak
    // pointer lets the view go in the meantime, and the id lets beginProvisional ignore a
    // navigation that was stopped or replaced.
    RunLoop::main().post([weak, id] {
        if (auto v = weak.lock()) static_cast<WebView&>(*v).beginProvisional(id);
    });
    return id;
}

void WebView::beginProvisional(uint64_t id) {
    if (!pending_ || pending_->navigation.id != id) return;
    auto me = self();
    NavigationAction action;
    action.request.url = pending_->navigation.url;
    action.navigationType = pending_->navigation.type;
    // The delegate may answer at once or much later, so this holds the view weakly and acts only
    // if the same navigation is still pending.
    auto proceed = [weak = std::weak_ptr<WebView>(me), id](NavigationActionPolicy policy) {
        auto v = weak.lock();
        if (!v || !v->pending_ || v->pending_->navigation.id != id) return;
        // A refused navigation never started, so it is dropped without a failure callback and the
        // loading state is left alone.
        if (policy == NavigationActionPolicy::Cancel) {
            v->pending_.reset();
            return;
        }
        // From here the navigation counts as started: commitPending, setProgress and
        // failPendingProvisional answer false until this flag is set.
        v->loading_.set(true);
        v->estimatedProgress_.set(0.1);
        Navigation nav = v->pending_->navigation;
        if (auto d = v->navigationDelegate()) d->webViewDidStartProvisionalNavigation(*v, nav);
        // The delegate may have stopped or replaced the navigation in the call above, and the
        // engine must not be sent after the old one.
        if (!v->pending_ || v->pending_->navigation.id != id) return;
        // Tested once the start has been announced, so the delegate sees a bad address as a start
        // followed by a provisional failure.
        if (auto bad = checkAddress(nav.url)) {
            v->failProvisional(*bad);
            return;
        }
        if (nav.type == NavigationType::Reload) {
            v->engine_->reload(nav);
        } else if (nav.type == NavigationType::BackForward) {
            // The engine wants a distance, not an index: from entry 3 to entry 2 it is -1.
            v->engine_->goInHistory(nav, static_cast<int>(v->pending_->historyTarget - v->historyIndex_));
        } else {
            v->engine_->navigate(nav);
        }
    };
    if (auto d = navigationDelegate()) {
        d->webViewDecidePolicyForNavigationAction(*this, action, proceed);
    } else {
        proceed(NavigationActionPolicy::Allow);
    }
}

// Needs a pending navigation; the callers test for it. The state is cleared before the delegate is
// told, so a new load it starts in the callback is not wiped out afterwards. finishPending and
// failPending keep the same order.
void WebView::failProvisional(const WebError& error) {
    Navigation nav = pending_->navigation;
    pending_.reset();
    estimatedProgress_.set(1.0);
    loading_.set(false);
    logInfo(kWebViewTag, "navigation failed before commit: {} ({})", error.code,
            error.localizedDescription());
    if (auto d = navigationDelegate()) d->webViewDidFailProvisionalNavigation(*this, nav, error);
}

void WebView::stopLoading() {
    if (!pending_) return;
    // Before loading_ is set the engine has not been told to navigate, so it has nothing to stop.
    if (loading_.get()) engine_->stop();
    cancelPending();
}

// Ends the navigation on the view's side only, without a word to the engine. pageNavigation relies
// on this, because there the page is already moving on by itself.
void WebView::cancelPending() {
    if (!pending_) return;
    WebError cancelled = WebError::url(kURLErrorCancelled, "cancelled", pending_->navigation.url);
    if (!loading_.get()) {  // not started yet: it simply never starts
        pending_.reset();
        return;
    }
    // The phase picks the callback: after the commit the delegate hears webViewDidFailNavigation,
    // before it webViewDidFailProvisionalNavigation.
    if (pending_->committed) {
        Navigation nav = pending_->navigation;
        pending_.reset();
        loading_.set(false);
        if (auto d = navigationDelegate()) d->webViewDidFailNavigation(*this, nav, cancelled);
    } else {
        failProvisional(cancelled);
    }
}

bool WebView::commitPending(std::optional<std::string> title, std::optional<std::string> committedUrl) {
    // Refuses a second commit, and one for a navigation that still waits for its policy.
    if (!pending_ || pending_->committed || !loading_.get()) return false;
    pending_->committed = true;
    if (committedUrl) pending_->navigation.url = *committedUrl;  // where redirects led
    const auto& nav = pending_->navigation;
    url_ = nav.url;
    title_ = std::move(title);
    // A reload or history step lands on its existing entry and the list stays as it is. Any other
    // commit cuts the entries ahead and appends: [a, b, c] at index 0 with a load of d becomes [a,
    // d] at index 1.
    if (pending_->historyTarget >= 0 && pending_->historyTarget < static_cast<int64_t>(history_.size())) {
        historyIndex_ = pending_->historyTarget;
    } else {
        if (historyIndex_ + 1 < static_cast<int64_t>(history_.size())) history_.resize(historyIndex_ + 1);
        history_.push_back(nav.url);
        historyIndex_ = static_cast<int64_t>(history_.size()) - 1;
    }
    // Keeps the progress from falling back: 0.1 rises to 0.5, but 0.7 stays.
    estimatedProgress_.set(std::max(estimatedProgress_.get(), 0.5));
    // nav refers into pending_, which the delegate may reset or replace, so the callback and the
    // later id comparison use a copy.
    Navigation copy = nav;
    if (auto d = navigationDelegate()) d->webViewDidCommitNavigation(*this, copy);
    engine_->userScriptsDue(UserScriptInjectionTime::AtDocumentStart);
    // Waiting messages belong to this navigation. If the delegate or a start script has ended or
    // replaced it, they are not delivered.
    if (pending_ && pending_->navigation.id == copy.id) {
        // The list is moved out first, because a handler may end the navigation and destroy the
        // list while it is being walked.
        auto waiting = std::move(pending_->waitingMessages);
        pending_->waitingMessages.clear();
        for (auto& [name, body, frame] : waiting) deliverNow(name, body, frame);
    }
    return true;
}

bool WebView::setProgress(double progress) {
    // NaN is refused here because clamping cannot bring it into range. Finite values are clamped,
    // so 1.7 becomes 1; a value lower than the last one is accepted.
    if (!pending_ || !loading_.get() || !std::isfinite(progress)) return false;
    estimatedProgress_.set(std::clamp(progress, 0.0, 1.0));
    return true;
}

bool WebView::finishPending() {
    if (!pending_ || !pending_->committed) return false;
    Navigation nav = pending_->navigation;
    // The end scripts run before the state is cleared, so a handler they post to still finds the
    // view loading.
    engine_->userScriptsDue(UserScriptInjectionTime::AtDocumentEnd);
    pending_.reset();
    estimatedProgress_.set(1.0);
    loading_.set(false);
    if (auto d = navigationDelegate()) d->webViewDidFinishNavigation(*this, nav);
    return true;
}

bool WebView::failPendingProvisional(const WebError& error) {
    // A failure after the commit is not taken here; failPending handles that phase.
    if (!pending_ || pending_->committed || !loading_.get()) return false;
    failProvisional(error);
    return true;
}

bool WebView::failPending(const WebError& error) {
    if (!pending_ || !pending_->committed) return false;
    Navigation nav = pending_->navigation;
    pending_.reset();
    estimatedProgress_.set(1.0);
    loading_.set(false);
    if (auto d = navigationDelegate()) d->webViewDidFailNavigation(*this, nav, error);
    return true;
}

void WebView::contentProcessTerminated() {
    // A navigation lost this way gets no failure callback of its own; the delegate hears only that
    // the process ended. The address and history stay, so the app can call reload from there.
    pending_.reset();
    if (loading_.get()) loading_.set(false);
    if (auto d = navigationDelegate()) d->webViewWebContentProcessDidTerminate(*this);
}

void WebView::evaluateJavaScript(const std::string& script, ScriptCompletion completion) {
    engine_->evaluate(script, std::move(completion));
}

bool WebView::deliverNow(const std::string& name, const Json& body, const std::optional<FrameInfo>& frame) {
    auto& controller = *configuration_->userContentController;
    if (!controller.hasHandler(name)) {
        logDebug(kWebViewTag, "script message to \"{}\" dropped: no handler", name);
        return false;
    }
    engine_->delivering(name, body);
    // A message without a frame counts as coming from the main frame. The address is read at
    // delivery, so a message that waited for the commit carries the new page's address.
    ScriptMessage message{name, body, std::static_pointer_cast<WebView>(shared_from_this()),
                          frame.value_or(FrameInfo{true, url_.value_or("")})};
    return controller.deliver(message);
}

bool WebView::post(const std::string& name, const Json& body, const std::optional<FrameInfo>& frame) {
    // Tested before anything else, so that neither the waiting list nor a handler gets such a body
    // from here.
    if (!isJsonRepresentable(body)) {
        logWarn(kWebViewTag, "script message to \"{}\" refused: body is not JSON-representable", name);
        return false;
    }
    // Only a started, uncommitted navigation holds messages back; while the policy is still open
    // they are delivered directly. The handler is looked up now for the answer and again at
    // delivery, so one removed in between loses the message although this returned true.
    if (pending_ && !pending_->committed && loading_.get()) {
        if (!configuration_->userContentController->hasHandler(name)) return false;
        pending_->waitingMessages.emplace_back(name, body, frame);
        return true;
    }
    return deliverNow(name, body, frame);
}

void WebView::drawContent(Canvas& canvas) const {
    const Rect b = bounds();
    if (b.isEmpty()) return;
    engine_->draw(canvas, b);
}

// Takes a navigation that the page itself begins. With a decided callback, the address and then
// the delegate are asked before it may go on; without one, it is entered as already under way. The
// engine is not called to navigate, since the page does that itself.
void WebView::pageNavigation(const std::string& url, NavigationType type, std::function<void(bool)> decided) {
    std::weak_ptr<View> weak = weak_from_this();
    auto begin = [weak, url, type, decided](NavigationActionPolicy policy) {
        auto v = std::static_pointer_cast<WebView>(weak.lock());
        if (!v) return;
        if (policy == NavigationActionPolicy::Cancel) {
            if (decided) decided(false);
            return;
        }
        // Runs only once the new navigation is allowed, so a refused one leaves the pending load
        // untouched.
        v->cancelPending();  // one still pending gives way, as cancelled
        const uint64_t id = v->nextNavigation_++;
        // The history target -1 makes the commit add an entry, as for a load by the app.
        v->pending_ = PendingNavigation{Navigation{id, url, type}, false, {}, -1, true};
        v->loading_.set(true);
        v->estimatedProgress_.set(0.1);
        Navigation nav = v->pending_->navigation;
        if (auto d = v->navigationDelegate()) d->webViewDidStartProvisionalNavigation(*v, nav);
        // Answered last, so an engine that reports progress or a commit from inside this call
        // finds the navigation pending and loading.
        if (decided) decided(true);
    };
    if (!decided) {  // it has happened already: nothing to ask
        begin(NavigationActionPolicy::Allow);
        return;
    }
    // Unlike a load by the app, a bad address is refused before the delegate is asked, and the
    // delegate gets no failure callback.
    if (auto bad = checkAddress(url)) {
        logWarn(kWebViewTag, "a page's navigation refused: {}", bad->localizedDescription());
        decided(false);
        return;
    }
    NavigationAction action;
    action.request.url = url;
    action.navigationType = type;
    if (auto d = navigationDelegate()) {
        d->webViewDecidePolicyForNavigationAction(*this, action, begin);
    } else {
        begin(NavigationActionPolicy::Allow);
    }
}

// The page is given the position of the first touch only. With no touch, or when the page does not
// take it, the event goes on to the base view; the three methods below do the same for their
// phases.
void WebView::touchesBegan(const TouchList& touches) {
    if (touches.empty() || !engine_->touch(TouchPhase::Began, touches.front().locationIn(this)))
        View::touchesBegan(touches);
}

void WebView::touchesMoved(const TouchList& touches) {
    if (touches.empty() || !engine_->touch(TouchPhase::Moved, touches.front().locationIn(this)))
        View::touchesMoved(touches);
}

void WebView::touchesEnded(const TouchList& touches) {
    if (touches.empty() || !engine_->touch(TouchPhase::Ended, touches.front().locationIn(this)))
        View::touchesEnded(touches);
}

void WebView::touchesCancelled(const TouchList& touches) {
    if (touches.empty() || !engine_->touch(TouchPhase::Cancelled, touches.front().locationIn(this)))
        View::touchesCancelled(touches);
}

namespace {
// Watches an alert's completion: marks it called, or counts and logs it when the last copy of
// the completion goes without a call.
struct AlertWatch {
    // Held apart from the watch, so the flag returned by runAlert stays readable after the
    // completion and the watch are gone.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
    // Shares the view's counter, so a completion dropped after the view has gone still has a place
    // to count. It must be set before the watch is destroyed, as the destructor uses it without a
    // test.
    std::shared_ptr<int> uncompleted;
    ~AlertWatch() {
        if (!*done) {
            ++*uncompleted;
            logError(kWebViewTag, "the completion handler of a script alert was never called");
        }
    }
};
}  // namespace

std::shared_ptr<const bool> WebView::runAlert(const std::string& message, const FrameInfo& frame,
                                              std::function<void()> onCompleted) {
    // The completion's copies own the watch, and this local one goes when the function returns. A
    // delegate that drops the completion uncalled is therefore counted by then, while one that
    // stores it is counted only when its last copy goes.
    auto watch = std::make_shared<AlertWatch>();
    watch->uncompleted = uncompletedAlerts_;
    auto done = watch->done;
    std::function<void()> completion = [watch, onCompleted = std::move(onCompleted)] {
        // The flag is shared by the copies of the completion, so onCompleted runs at most once
        // whichever copies are called.
        if (*watch->done) {
            logWarn(kWebViewTag, "the completion handler of a script alert was called twice");
            return;
        }
        *watch->done = true;
        if (onCompleted) onCompleted();
    };
    if (auto d = uiDelegate()) {
        d->webViewRunJavaScriptAlertPanelWithMessage(*this, message, frame, std::move(completion));
    } else {
        // With no UI delegate the alert counts as dismissed at once, so the page is not left
        // waiting and the returned flag is already true.
        completion();
    }
    return done;
}

}  // namespace platform
