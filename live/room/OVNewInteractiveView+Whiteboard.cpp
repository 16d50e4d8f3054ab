// The whiteboard page's navigation duties on the room's main view: the loading spinner, alerts,
// and reloads after a terminated content process or a navigation that failed to start, backed
// off and bounded (RoomTimings).
#include "live/room/OVNewInteractiveView.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kOVNewInteractiveViewWhiteboardTag = "live";

}  // namespace

void OVNewInteractiveView::webViewRunJavaScriptAlertPanelWithMessage(
    platform::WebView&, const std::string&, const platform::FrameInfo&,
    std::function<void()> completionHandler) {
    // The page never waits on an alert; nothing is shown.
    completionHandler();
}

void OVNewInteractiveView::webViewDidFinishNavigation(platform::WebView& web, const platform::Navigation&) {
    if (&web != whiteBoardWebView_.get()) return;
    whiteBoardReloads_ = 0;
    whiteBoardReload_.stop();
    if (activity_->superview()) {
        activity_->stopAnimating();
        activity_->removeFromSuperview();
    }
}

void OVNewInteractiveView::webViewWebContentProcessDidTerminate(platform::WebView& web) {
    if (&web != whiteBoardWebView_.get()) return;
    platform::logWarn(kOVNewInteractiveViewWhiteboardTag, "whiteboard content process ended");
    reloadWhiteBoardLater();
}

void OVNewInteractiveView::webViewDidFailProvisionalNavigation(platform::WebView& web,
                                                               const platform::Navigation&,
                                                               const platform::WebError& error) {
    if (&web != whiteBoardWebView_.get()) return;
    if (activity_->superview()) {
        activity_->stopAnimating();
        activity_->removeFromSuperview();
    }
    // A navigation cancelled by a newer load has been replaced: reloading would cancel that one.
    if (error.domain == platform::kNSURLErrorDomain && error.code == platform::kURLErrorCancelled) return;
    platform::logWarn(kOVNewInteractiveViewWhiteboardTag, "whiteboard failed to load ({} {})", error.domain,
                      error.code);
    reloadWhiteBoardLater();
}

// The current address again, or the last whiteboard address when the page has none. The first
// reload goes at once, each further one waits twice as long as the one before, up to the bound;
// past the limit the page stays as it is until a load finishes (D11).
void OVNewInteractiveView::reloadWhiteBoardLater() {
    if (whiteBoardReload_.isRunning()) return;  // one reload on its way is enough
    if (whiteBoardReloads_ >= boardTimings_.whiteBoardReloadLimit) {
        platform::logWarn(kOVNewInteractiveViewWhiteboardTag,
                          "whiteboard not reloaded: {} reloads without a finished load", whiteBoardReloads_);
        return;
    }
    const double wait =
        whiteBoardReloads_ == 0
            ? 0.0
            : std::min(boardTimings_.whiteBoardReloadFirstWaitSeconds * std::pow(2.0, whiteBoardReloads_ - 1),
                       boardTimings_.whiteBoardReloadMaxWaitSeconds);
    ++whiteBoardReloads_;
    std::weak_ptr<OVNewInteractiveView> weak =
        std::static_pointer_cast<OVNewInteractiveView>(shared_from_this());
    whiteBoardReload_.startOneShot(wait, [weak] {
        auto self = weak.lock();
        if (!self) return;
        const auto& web = self->whiteBoardWebView_;
        if (web->url()) {
            web->reload();
        } else if (self->tempWhiteBoardUrl_) {
            self->loadAddress(*web, *self->tempWhiteBoardUrl_);
        }
    });
}
