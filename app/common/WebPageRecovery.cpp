#include "app/common/WebPageRecovery.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

struct WebPageRecovery::State {
    std::shared_ptr<platform::Button> notice;
    std::weak_ptr<platform::WebView> web;
    std::string address;            // of the latest navigation: what a retry loads
    uint64_t ownReload = 0;         // the navigation started after a content process ended
    bool reloadedAfterEnd = false;  // since a load of the app's, the page's or the user's began

    // The address again: a reload of the page shown, else a new load (a first page that never
    // committed has nothing to reload). The id of the navigation, 0 when nothing was started.
    uint64_t loadAgain(platform::WebView& page) {
        if (address.empty() || page.url() == address) return page.reload();
        platform::UrlRequest request;
        request.url = address;
        return page.loadRequest(request);
    }
};

WebPageRecovery::WebPageRecovery(const char* logTag) : tag_(logTag), state_(std::make_shared<State>()) {}

WebPageRecovery::~WebPageRecovery() {
    if (state_->notice) state_->notice->removeFromSuperview();
}

std::shared_ptr<platform::Button> WebPageRecovery::failureNotice() const {
    return state_->notice;
}

bool WebPageRecovery::showsFailure() const {
    return state_->notice && !state_->notice->isHidden() && state_->notice->superviewPtr();
}

void WebPageRecovery::webViewDidStartProvisionalNavigation(platform::WebView&,
                                                           const platform::Navigation& nav) {
    if (nav.id != state_->ownReload) state_->reloadedAfterEnd = false;
    state_->address = nav.url;
}

void WebPageRecovery::webViewDidCommitNavigation(platform::WebView&, const platform::Navigation&) {
    if (state_->notice) state_->notice->setHidden(true);
}

void WebPageRecovery::webViewDidFailProvisionalNavigation(platform::WebView& web,
                                                          const platform::Navigation& nav,
                                                          const platform::WebError& error) {
    webViewDidFailNavigation(web, nav, error);
}

void WebPageRecovery::webViewDidFailNavigation(platform::WebView& web, const platform::Navigation& nav,
                                               const platform::WebError& error) {
    if (error.domain == platform::kNSURLErrorDomain && error.code == platform::kURLErrorCancelled) {
        // Replaced by a newer load (whose start names its address) or stopped: the page shown stays.
        if (auto shown = web.url()) state_->address = *shown;
        return;
    }
    if (!nav.url.empty()) state_->address = nav.url;
    platform::logWarn(tag_, "page failed to load ({} {}): the failure line shows", error.domain, error.code);
    showFailure(web);
}

void WebPageRecovery::webViewWebContentProcessDidTerminate(platform::WebView& web) {
    if (state_->reloadedAfterEnd) {
        platform::logWarn(tag_,
                          "page's content process ended again before a new load: the failure line shows");
        showFailure(web);
        return;
    }
    platform::logWarn(tag_, "page's content process ended: loading the page again");
    state_->reloadedAfterEnd = true;
    state_->ownReload = state_->loadAgain(web);
    if (state_->ownReload == 0) showFailure(web);  // nothing to load again
}

void WebPageRecovery::showFailure(platform::WebView& web) {
    auto& notice = state_->notice;
    if (!notice) {
        notice = platform::Button::create(platform::ButtonType::Custom);
        notice->setIdentifier("pageFailure");
        notice->setBackgroundColor(platform::Color::white());
        notice->setTitleColor(Extend::colorWithHexString("999999"));
        notice->titleLabel()->setFont(platform::Font::systemFont(15));
        notice->titleLabel()->setNumberOfLines(1);
        notice->titleLabel()->setLineBreakMode(platform::LineBreakMode::TruncateTail);
        notice->setAutoresizingMask(platform::AutoresizingFlexibleWidth |
                                    platform::AutoresizingFlexibleHeight);
        std::weak_ptr<State> weak = state_;
        notice->addAction(
            [weak](platform::Control&) {
                auto state = weak.lock();
                auto page = state ? state->web.lock() : nullptr;
                if (page) state->loadAgain(*page);
            },
            platform::ControlEventTouchUpInside);
    }
    state_->web = std::static_pointer_cast<platform::WebView>(web.shared_from_this());
    notice->setTitle(platform::localizedString(kFailureText));
    notice->setFrame({0, 0, web.bounds().width(), web.bounds().height()});
    notice->setHidden(false);
    web.addSubview(notice);
    notice->layoutIfNeeded();  // its line placed now, not at the screen's next layout pass
}
