#include "platform/core/Log.h"
#include "platform/web/ChromiumInternal.h"

// Whether a page's renderer still answers. A page whose script spins (at load, or in a timer each
// time it fires), or that is held some other way (a synchronous request that never ends), takes
// its renderer's main thread and answers nothing. Such a page is ended as a renderer past its
// memory ceiling is: the renderer goes, each page it served gets the terminate call the screens
// handle (a whiteboard reloads), and the app and other pages go on. A page whose document comes
// slowly is not judged before it commits (or the navigation time-out stops it), one waiting on its
// other resources still answers (its renderer waits idle), and one busy for less than the bound is
// kept.

namespace platform {

void ChromiumPage::State::checkAnswering(double now, double bound) {
    auto& browser = chromium_detail::Browser::shared();
    auto forget = [&] {
        if (pingId) browser.forgetPing(pingId);
        pingId = 0;
    };
    if (!live() || rendererGone) {
        forget();
        return;
    }
    if (endingSince > 0) {
        if (now - endingSince >= bound) closeUnanswering();
        return;
    }
    // An alert holds the page for the app, and so does a navigation the app is deciding on; an
    // evaluate of the app's has its own stop, which also stops a script of the page that holds the
    // evaluate up.
    if (alertOpen || deciding > 0 || !evals.empty()) {
        forget();
        return;
    }
    // The browser holds every command to a page while its main frame navigates, until the new
    // document commits or the navigation stops; a slow server holds it that long too. A
    // navigation that has not stopped a bound past the navigation time-out (at which the engine
    // stops it) is held by a renderer that answers nothing.
    if (navigatingSince > 0) {
        forget();
        const double held = now - navigatingSince;
        if (held >= ChromiumTunables::current().navigationTimeoutSeconds + bound)
            endUnanswering(held, bound, true);
        return;
    }
    if (pingId && browser.answered(pingId)) pingId = 0;
    if (!pingId) {
        pingId = browser.ping(sessionId);
        pingSentAt = chromium_detail::monotonicSeconds();
        return;
    }
    if (now - pingSentAt >= bound) endUnanswering(now - pingSentAt, bound, false);
}

// The renderer is ended from the browser's side of the pipe (`Page.crash` is handled on the
// renderer's IO thread, so a main thread that runs a script forever is no obstacle). A page whose
// navigation is under way cannot be reached so: it is closed instead (closeUnanswering).
void ChromiumPage::State::endUnanswering(double silentFor, double bound, bool navigating) {
    auto* v = webView();
    logWarn(chromium_detail::kTag,
            "the page {} answered nothing for {:.1f} s (\"pageHangSeconds\" {} s{}); {}",
            v && v->committedUrl() ? *v->committedUrl() : std::string("about:blank"), silentFor, bound,
            navigating ? ", a navigation held past its time-out" : "",
            navigating ? "it is closed" : "its renderer is ended");
    if (navigating) {
        closeUnanswering();
        return;
    }
    auto& browser = chromium_detail::Browser::shared();
    browser.forgetPing(pingId);
    pingId = 0;
    endingSince = chromium_detail::monotonicSeconds();
    std::weak_ptr<State> weak = shared_from_this();
    const uint64_t generation = this->generation;
    browser.send("Page.crash", Json::object(), sessionId, [weak, generation](const Json& reply) {
        auto self = weak.lock();
        if (!self || reply.contains("result") || self->endingSince == 0 || self->generation != generation)
            return;
        self->closeUnanswering();  // refused
    });
}

// A page whose renderer could not be ended: its target is closed and the page terminated here;
// its next load opens a new target.
void ChromiumPage::State::closeUnanswering() {
    endingSince = 0;
    if (!live()) return;
    auto& browser = chromium_detail::Browser::shared();
    browser.send("Target.closeTarget", {{"targetId", targetId}}, "");
    browser.removeSession(sessionId);
    terminated(true, "the page stopped answering", false);
}

}  // namespace platform
