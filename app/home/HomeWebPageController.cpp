/*
 * Runs a service page in a web view for as long as the screen lives. The web view is built on
 * first access, since building it needs a shared pointer to the controller, which does not exist
 * during construction. Setting up lays the view out and starts observing, loading registers the
 * page's data ahead of the request, and appearing and disappearing attach and detach the session
 * listener.
 */
#include "app/home/HomeWebPageController.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Color.h"

HomeWebPageController::~HomeWebPageController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

const std::shared_ptr<platform::WebView>& HomeWebPageController::webView() {
    if (!web_.built()) {
        auto self = std::static_pointer_cast<HomeWebPageController>(shared_from_this());
        web_.build(self, self, self, handlers_);
    }
    return web_.webView();
}

void HomeWebPageController::refreshWeb() {
    web_.evaluate("orviRefresh()");
}

void HomeWebPageController::setUpPage(const std::string& title) {
    view()->setBackgroundColor(platform::Color::white());
    setTitle(title);
    webView();
    web_.layIn(*view());
    // A strong capture would let the notification centre keep the screen alive, and the destructor
    // that removes the observer would not run.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), "TeacherDetailList", [weak](const platform::Notification&) {
            if (auto self = std::static_pointer_cast<HomeWebPageController>(weak.lock())) self->refreshWeb();
        });
}

void HomeWebPageController::loadPage(const std::string& url, const std::string& variable,
                                     const platform::Json& data) {
    // Registered before the request, because the data has to be in place when the document starts.
    web_.addPageData(variable, data, url);
    platform::UrlRequest request;
    request.url = url;
    webView()->loadRequest(request);
}

void HomeWebPageController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    ServiceWebPage::appearPlain(*this);
    web_.keepBelowBar(*this);
    listener_.attach();
}

void HomeWebPageController::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    ServiceWebPage::appearPlain(*this);
    web_.keepBelowBar(*this);
}

void HomeWebPageController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    listener_.detach();
}
