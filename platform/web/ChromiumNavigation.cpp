#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/web/ChromiumInternal.h"

#include <string>
#include <string_view>

// Navigations of a page: the view's own loads, the page's own navigations (held while the
// navigation delegate decides), commits, the time-out, and the engine's network errors.

namespace platform {

namespace {

// Network errors of the engine, as the platform's URL error codes.
int64_t urlErrorCode(std::string_view netError) {
    struct Row {
        std::string_view prefix;
        int64_t code;
    };
    static constexpr Row rows[] = {
        {"net::ERR_ABORTED", kURLErrorCancelled},
        {"net::ERR_BLOCKED_BY_CLIENT", kURLErrorCancelled},
        {"net::ERR_CONNECTION_TIMED_OUT", kURLErrorTimedOut},
        {"net::ERR_TIMED_OUT", kURLErrorTimedOut},
        {"net::ERR_INVALID_URL", kURLErrorBadURL},
        {"net::ERR_UNKNOWN_URL_SCHEME", kURLErrorUnsupportedURL},
        {"net::ERR_DISALLOWED_URL_SCHEME", kURLErrorUnsupportedURL},
        {"net::ERR_NAME_NOT_RESOLVED", kURLErrorCannotFindHost},
        {"net::ERR_NAME_RESOLUTION_FAILED", kURLErrorCannotFindHost},
        {"net::ERR_CONNECTION_REFUSED", kURLErrorCannotConnectToHost},
        {"net::ERR_CONNECTION_FAILED", kURLErrorCannotConnectToHost},
        {"net::ERR_ADDRESS_UNREACHABLE", kURLErrorCannotConnectToHost},
        {"net::ERR_CONNECTION_CLOSED", kURLErrorNetworkConnectionLost},
        {"net::ERR_CONNECTION_RESET", kURLErrorNetworkConnectionLost},
        {"net::ERR_EMPTY_RESPONSE", kURLErrorNetworkConnectionLost},
        {"net::ERR_INTERNET_DISCONNECTED", kURLErrorNotConnectedToInternet},
        {"net::ERR_FILE_NOT_FOUND", kURLErrorFileDoesNotExist},
        {"net::ERR_CERT_DATE_INVALID", kURLErrorServerCertificateHasBadDate},
        {"net::ERR_CERT_", kURLErrorServerCertificateUntrusted},
        {"net::ERR_SSL_", kURLErrorSecureConnectionFailed},
    };
    for (const auto& r : rows) {
        if (netError.substr(0, r.prefix.size()) == r.prefix) return r.code;
    }
    return kURLErrorUnknown;
}

WebError navigationError(const std::string& netError, const std::string& url) {
    return WebError::url(urlErrorCode(netError), netError.empty() ? "the page could not be loaded" : netError,
                         url);
}

}  // namespace

void ChromiumPage::State::mainFrameNavigated(const Json& frame) {
    auto* v = webView();
    const std::string url = frame.value("url", "") + frame.value("urlFragment", "");
    if (frame.contains("unreachableUrl")) {  // the engine's error page: the navigation failed
        // Reported here when its error is known, else by the failed request or the navigate answer.
        const std::string loader = frame.value("loaderId", "");
        if (v->pending() && !v->pending()->committed && loader == navLoader && loaderErrors.count(loader)) {
            navTimer.stop();
            v->failPendingProvisional(navigationError(loaderErrors[frame.value("loaderId", "")],
                                                      frame.value("unreachableUrl", "")));
        }
        return;
    }
    if (url == "about:blank" && !v->pending()) return;  // the page's first, empty document
    if (!v->pending() || v->pending()->committed) {
        // A navigation no request of which was seen (history, the cache, about:blank): it has
        // happened, so it is reported without asking.
        v->pageNavigation(url, NavigationType::Other, nullptr);
    }
    navLoader = frame.value("loaderId", "");
    if (!navTimer.isRunning()) startNavTimer(v->pending()->navigation.id);
    v->commitPending(std::nullopt, url);
}

void ChromiumPage::State::requestPaused(const Json& params) {
    const std::string requestId = params.value("requestId", "");
    const std::string url = params.value("request", Json::object()).value("url", "");
    auto* v = webView();
    auto proceed = [requestId, session = sessionId](bool allowed) {
        if (allowed) {
            chromium_detail::Browser::shared().send("Fetch.continueRequest", {{"requestId", requestId}},
                                                    session);
        } else {
            chromium_detail::Browser::shared().send(
                "Fetch.failRequest", {{"requestId", requestId}, {"errorReason", "Aborted"}}, session);
        }
    };
    if (!v || params.value("frameId", "") != targetId) {
        proceed(true);
        return;
    }
    // The view's own navigation (or a redirect of one under way) goes on; a new one of the page's
    // asks the delegate first.
    if (v->pending() && !v->pending()->committed && v->isLoading()) {
        proceed(true);
        return;
    }
    NavigationType type = NavigationType::Other;
    if (lastRequestReason == "anchorClick") type = NavigationType::LinkActivated;
    if (lastRequestReason.rfind("formSubmission", 0) == 0) type = NavigationType::FormSubmitted;
    if (lastRequestReason == "reload") type = NavigationType::Reload;
    lastRequestReason.clear();
    std::weak_ptr<State> weak = shared_from_this();
    ++deciding;
    v->pageNavigation(url, type, [weak, proceed](bool allowed) {
        proceed(allowed);
        auto self = weak.lock();
        if (self) {
            // The navigation goes on from here: the time the app took to decide is not the page's.
            --self->deciding;
            if (self->navigatingSince > 0) self->navigatingSince = chromium_detail::monotonicSeconds();
        }
        if (allowed && self) {
            if (auto* v = self->webView(); v && v->pending())
                self->startNavTimer(v->pending()->navigation.id);
        }
    });
}

void ChromiumPage::State::startNavTimer(uint64_t id) {
    std::weak_ptr<State> weak = shared_from_this();
    loadTimedOut.reset();
    const double limit = ChromiumTunables::current().navigationTimeoutSeconds;
    navTimer.startOneShot(limit, [weak, id, limit] {
        auto self = weak.lock();
        auto* v = self ? self->webView() : nullptr;
        if (!v || !v->pending() || v->pending()->navigation.id != id) return;
        self->loadTimedOut = PageLoadTimeout{limit, v->pending()->navigation.url};
        chromium_detail::Browser::shared().send("Page.stopLoading", Json::object(), self->sessionId);
        const WebError timedOut =
            WebError::url(kURLErrorTimedOut, "The request timed out.", v->pending()->navigation.url);
        if (v->pending()->committed) {
            v->failPending(timedOut);
        } else {
            v->failPendingProvisional(timedOut);
        }
    });
}

void ChromiumPage::navigate(const Navigation& navigation) {
    page().startLoad(navigation, 0, false);
}

void ChromiumPage::reload(const Navigation& navigation) {
    page().startLoad(navigation, 0, false);
}

void ChromiumPage::goInHistory(const Navigation& navigation, int delta) {
    page().startLoad(navigation, delta, false);
}

// `byAddress`: a reload or a step in the history goes to the navigation's address instead (a new
// browser has neither the page nor its history). So does one of a page whose target is gone (its
// browser died, or it was closed for not answering): a new target has neither.
void ChromiumPage::State::startLoad(const Navigation& navigation, int historyDelta, bool byAddress) {
    std::weak_ptr<State> weak = shared_from_this();
    byAddress = byAddress || !live();
    startNavTimer(navigation.id);  // a browser that never answers counts too
    navLoader.clear();             // what the last one still reports is not this one's
    whenAttached([weak, navigation, historyDelta, byAddress](const OpStatus& attached) {
        auto self = weak.lock();
        auto* v = self ? self->webView() : nullptr;
        if (!v || !v->pending() || v->pending()->navigation.id != navigation.id) return;
        if (!attached.ok()) {
            if (self->loadingAgain == navigation.id) return;  // the browser died; it goes once more
            v->failPendingProvisional(WebError::url(kURLErrorUnknown, attached.text(), navigation.url));
            return;
        }
        self->syncUserScripts();
        self->syncLanguage();
        auto& b = chromium_detail::Browser::shared();
        auto onReply = [weak, id = navigation.id, url = navigation.url](const Json& reply) {
            auto self = weak.lock();
            auto* v = self ? self->webView() : nullptr;
            if (!v || !v->pending() || v->pending()->navigation.id != id || v->pending()->committed) return;
            // A browser that died is the page's termination to handle (the load may go once more).
            if (!reply.contains("result") &&
                self->generation != chromium_detail::Browser::shared().generation())
                return;
            std::string error;
            if (!reply.contains("result")) {
                error = reply.value("error", Json::object()).value("message", "net::ERR_FAILED");
            } else {
                error = reply["result"].value("errorText", "");
                if (error.empty() && reply["result"].contains("loaderId")) {
                    self->navLoader = reply["result"].value("loaderId", "");
                }
            }
            if (!error.empty()) {
                self->navTimer.stop();
                v->failPendingProvisional(navigationError(error, url));
            }
        };
        if (navigation.type == NavigationType::Reload && !byAddress) {
            b.send("Page.reload", Json::object(), self->sessionId);
        } else if (navigation.type == NavigationType::BackForward && !byAddress) {
            b.send("Page.getNavigationHistory", Json::object(), self->sessionId,
                   [weak, historyDelta](const Json& reply) {
                       auto self = weak.lock();
                       if (!self || !reply.contains("result")) return;
                       const Json& r = reply["result"];
                       const int64_t at = r.value("currentIndex", 0) + historyDelta;
                       const Json entries = r.value("entries", Json::array());
                       if (at < 0 || at >= static_cast<int64_t>(entries.size())) return;
                       chromium_detail::Browser::shared().send("Page.navigateToHistoryEntry",
                                                               {{"entryId", entries[at].value("id", 0)}},
                                                               self->sessionId);
                   });
        } else {
            self->noteStage(&ChromiumPageStages::navigate);
            b.send("Page.navigate", {{"url", navigation.url}, {"transitionType", "typed"}}, self->sessionId,
                   onReply);
        }
    });
}

// A load the app started that was still in flight when the browser died goes once to the next
// browser; the page's own navigations, a load tried again already, or one that has committed do not.
bool ChromiumPage::State::willLoadAgain() {
    auto* v = webView();
    if (!v || closed || !v->pending() || v->pending()->committed || v->pending()->fromPage || !v->isLoading())
        return false;
    const uint64_t id = v->pending()->navigation.id;
    if (loadedAgain.count(id)) return false;
    loadedAgain.insert(id);
    loadingAgain = id;
    return true;
}

void ChromiumPage::State::loadAgain() {
    const uint64_t id = loadingAgain;
    std::weak_ptr<State> weak = shared_from_this();
    RunLoop::main().post([weak, id] {
        auto self = weak.lock();
        auto* v = self ? self->webView() : nullptr;
        if (!v || self->closed || self->loadingAgain != id) return;
        self->loadingAgain = 0;
        if (!v->pending() || v->pending()->navigation.id != id || v->pending()->committed) return;
        logWarn(chromium_detail::kTag, "the web engine stopped during a load; the load starts once more");
        self->startLoad(v->pending()->navigation, 0, true);
    });
}

void ChromiumPage::stop() {
    if (!state_) return;
    state_->navTimer.stop();
    if (state_->live())
        chromium_detail::Browser::shared().send("Page.stopLoading", Json::object(), state_->sessionId);
}

}  // namespace platform
