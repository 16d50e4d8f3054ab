/*
 * Shows one web page with a thin load-progress bar. The web view and the bar are built on first
 * request, by loadView or by an earlier loadURL, and the root view places both at layout. Changes
 * of the web view's loading and estimatedProgress run observeValueForKeyPath, which updates the
 * bar, until removeObservation drops both observers. webView() takes a shared pointer to the
 * controller, so a std::shared_ptr must own the controller before the first call.
 */
#include "app/common/OVWebViewController.h"

#include "app/common/ScreenNavigation.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/WeakScriptMessageDelegate.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace {
// The screen's root: the page and, along its top, the progress bar start below an opaque
// navigation bar (the platform lays the view under it, and a page there would hide its first lines).
class WebPageRootView : public platform::View {
public:
    explicit WebPageRootView(platform::ViewController& owner) : owner_(owner.weak_from_this()) {}
    std::weak_ptr<platform::View> bar;
    std::weak_ptr<platform::View> page;
    void layoutSubviews() override {
        platform::View::layoutSubviews();
        auto owner = owner_.lock();
        if (!owner) return;
        const double top = orvi::common::topCoveredByBar(*owner);
        // With a 375 by 667 root and 64 points covered, the page gets y 64 and height 603, and the
        // bar lies over the page's first point.
        if (auto p = page.lock()) p->setFrame({0, top, bounds().width(), bounds().height() - top});
        if (auto b = bar.lock()) b->setFrame({0, top, bounds().width(), 1});
    }

private:
    std::weak_ptr<platform::ViewController> owner_;
};
}  // namespace

// Reads webView_ rather than webView(), which would build a web view for a screen that had none
// and ask for a shared pointer to an object already being destroyed.
OVWebViewController::~OVWebViewController() {
    removeObservation();
    if (webView_)
        webView_->configuration()->userContentController->removeScriptMessageHandlerForName(kHandlerName);
}

const std::shared_ptr<platform::WebView>& OVWebViewController::webView() {
    if (!webView_) {
        auto config = std::make_shared<platform::WebViewConfiguration>();
        config->userContentController = std::make_shared<platform::UserContentController>();
        auto self = std::static_pointer_cast<OVWebViewController>(shared_from_this());
        config->userContentController->addScriptMessageHandler(
            WeakScriptMessageDelegate::initWithDelegate(
                std::static_pointer_cast<platform::ScriptMessageHandler>(self)),
            kHandlerName);
        webView_ = platform::WebView::create({}, config);
        webView_->setBackgroundColor(Extend::colorWithHexString("f7f7f7"));
        webView_->setContentMode(platform::ContentMode::ScaleAspectFit);
        webView_->setNavigationDelegate(std::static_pointer_cast<platform::NavigationDelegate>(self));
        webView_->setUIDelegate(std::static_pointer_cast<platform::UIDelegate>(self));
        // The callbacks are held by a web view this controller owns, so a strong capture would
        // form a cycle.
        std::weak_ptr<OVWebViewController> weak = self;
        loadingToken_ = webView_->loading().observe([weak](const bool&, const bool&) {
            if (auto s = weak.lock()) s->observeValueForKeyPath(false);
        });
        progressToken_ = webView_->estimatedProgress().observe([weak](const double&, const double&) {
            if (auto s = weak.lock()) s->observeValueForKeyPath(true);
        });
        observing_ = true;
    }
    return webView_;
}

const std::shared_ptr<platform::ProgressView>& OVWebViewController::progressView() {
    if (!progressView_) {
        progressView_ = platform::ProgressView::create();
        progressView_->setBackgroundColor(Extend::colorWithHexString("cd3131"));
        progressView_->setAlpha(0);
    }
    return progressView_;
}

void OVWebViewController::loadView() {
    auto root = std::make_shared<WebPageRootView>(*this);
    root->setFrame(platform::Window::keyWindow() ? platform::Window::keyWindow()->bounds()
                                                 : platform::Screen::main().bounds());
    // Both are set before setView so that the first layout finds them; the root holds them weakly
    // and the controller's members own them.
    root->bar = progressView();
    root->page = webView();
    setView(root);
}

void OVWebViewController::viewDidLoad() {
    setTitle("用户协议");
    // The bar is added after the page so that it draws on top, since both start at the same y.
    view()->addSubview(webView());
    view()->addSubview(progressView());
    orvi::common::setBackItem(*this);
}

// The bar is shown also over a stack that hides it (the registration's); a pushed screen joins its
// navigation controller only after viewWillAppear, so it is asked again once the screen shows.
void OVWebViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

void OVWebViewController::viewDidAppear(bool animated) {
    platform::ViewController::viewDidAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void OVWebViewController::viewWillDisappear(bool animated) {
    platform::ViewController::viewWillDisappear(animated);
    removeObservation();
}

// Runs from viewWillDisappear and again from the destructor, which covers a screen released
// without having been shown. The flag keeps spent tokens from being removed twice.
void OVWebViewController::removeObservation() {
    if (!observing_ || !webView_) return;
    webView_->loading().removeObserver(loadingToken_);
    webView_->estimatedProgress().removeObserver(progressToken_);
    observing_ = false;
}

// Going through webView() means the observers are in place before the request starts, even when
// the screen's view is not loaded yet.
void OVWebViewController::loadURL(const std::string& url) {
    if (url.empty()) return;
    platform::UrlRequest request;
    request.url = url;
    webView()->loadRequest(request);
}

// Either observer sets the alpha, but the fill moves only on a progress change: at 0.4 while
// loading the bar is 40% full and opaque, and once loading turns false it is hidden with its fill
// unchanged.
void OVWebViewController::observeValueForKeyPath(bool progressChanged) {
    if (progressChanged) progressView()->setProgress(webView_->estimatedProgress().get(), true);
    progressView()->setAlpha(webView_->isLoading() ? 1.0 : 0.0);
}
