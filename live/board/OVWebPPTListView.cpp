/*
 * Hosts the document page in a lazily built web view with a spinner above it. create() assembles
 * both; setContentUrl() then sets the message gate and starts the load. What the page posts comes
 * back through userContentController(), passes the gate, reaches the block and ends in hidden().
 * The layout methods keep a band free above the page, and the touch test tells that band from the
 * page.
 */
#include "live/board/OVWebPPTListView.h"

#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/device/UIDevice+OVDevice.h"
#include "foundation/tools/UIColor+Extend.h"
#include "live/board/PageWebView.h"
#include "platform/device/Device.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Screen.h"

#include <array>
#include <string_view>

using platform::ConstraintMaker;

std::shared_ptr<OVWebPPTListView> OVWebPPTListView::create() {
    auto list = std::make_shared<OVWebPPTListView>();
    // The web view goes in first so that the spinner is drawn over it. This cannot move into the
    // constructor: webView() calls shared_from_this(), which needs an owning shared_ptr.
    list->addSubview(list->webView());
    list->addSubview(list->activity());
    list->activity_->makeConstraints([&](ConstraintMaker& make) {
        make.size().equalTo(platform::Size{45, 45});
        make.center().equalTo(*list);
    });
    return list;
}

OVWebPPTListView::OVWebPPTListView(platform::Rect frame) : OVPopShadowView(frame) {}

OVWebPPTListView::~OVWebPPTListView() {
    // A list constructed without create() may never have built its web view, and then there is
    // nothing to undo. Otherwise the web view can outlive the list, since the message block is
    // handed the shared pointer.
    if (webView_) {
        webView_->loading().removeObserver(loadingObservation_);
        webView_->configuration()->userContentController->removeScriptMessageHandlerForName(kHandlerName);
    }
}

const std::shared_ptr<platform::WebView>& OVWebPPTListView::webView() {
    if (webView_) return webView_;
    auto self = std::static_pointer_cast<OVWebPPTListView>(shared_from_this());
    webView_ = orvi::board::makePageWebView(self, kHandlerName, {.fixedContentInsets = false});
    // The callback holds a raw `this`, so `alive` has to be tested before anything of the list is
    // touched.
    loadingObservation_ = webView_->loading().observe([this, alive = ref()](bool, bool loading) {
        if (alive) activity()->setAnimating(loading);
    });
    return webView_;
}

const std::shared_ptr<platform::MaterialDesignSpinner>& OVWebPPTListView::activity() {
    if (activity_) return activity_;
    activity_ = platform::MaterialDesignSpinner::create({0, 0, 45, 45});
    activity_->setLineWidth(1);
    activity_->setDuration(1.0);
    activity_->setTintColor(Extend::colorWithHexString("cd3131", 0.9));
    return activity_;
}

void OVWebPPTListView::setContentUrl(const std::string& url) {
    contentUrl_ = url;
    // The gate learns the address before the load starts, so the new page's first message is
    // already compared with the new origin.
    gate_.loaded(url);
    platform::UrlRequest request;
    request.url = url;
    webView()->loadRequest(request);
}

double OVWebPPTListView::webViewTopOffset() {
    static constexpr std::array<std::string_view, 4> kBoardHighAsScreen = {"iPhone X", "iPhone XR",
                                                                           "iPhone XS Max", "Simulator"};
    const platform::Size screen = platform::Screen::main().bounds().size;
    const double w = screen.width, h = screen.height;
    const std::string device = OVDevice::getDeviceType(platform::Device::current());
    for (std::string_view name : kBoardHighAsScreen) {
        // The listed devices take a seventh of the full height: 812 high gives 116.
        if (device == name) return h / 7;
    }
    // Elsewhere the board is a 16:9 area centred vertically. For 320 × 568 it is 180 high, so the
    // offset is 180 / 7 + (568 − 180) / 2, about 219.7.
    const double boardHeight = w * 9 / 16;
    return boardHeight / 7 + (h - boardHeight) / 2;
}

void OVWebPPTListView::userContentController(platform::UserContentController& controller,
                                             const platform::ScriptMessage& message) {
    if (!gate_.admits(message)) return;
    // The block may release the last outside reference to the list; `keep` holds it until hidden()
    // has returned.
    auto keep = shared_from_this();
    if (scriptMessageBlock_) scriptMessageBlock_(*this, webView_, controller, message);
    hidden();
}

void OVWebPPTListView::webViewRunJavaScriptAlertPanelWithMessage(platform::WebView&,
                                                                 const std::string& message,
                                                                 const platform::FrameInfo&,
                                                                 std::function<void()> completionHandler) {
    // The page never waits for the notice.
    if (completionHandler) completionHandler();
    PushVC::showMBProgressHUDInWindow("alert message " + message);
}

bool OVWebPPTListView::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                                           const platform::Touch& touch) {
    auto hit = touch.view.lock();
    // Climbs from the touched view to the root, so a touch on a view nested inside the web view
    // counts as the page's too. If the touched view is gone, the loop is skipped and the base
    // class decides.
    for (auto* v = hit.get(); v != nullptr; v = v->superviewPtr())
        if (v == webView_.get()) return false;
    return OVPopShadowView::gestureRecognizerShouldReceiveTouch(recognizer, touch);
}

void OVWebPPTListView::subViewLayout() {
    webView()->makeConstraints([&](ConstraintMaker& make) {
        make.leading().trailing().bottom().equalTo(*this);
        make.top().equalTo(*this).offset(webViewTopOffset());
    });
}

void OVWebPPTListView::changeLayoutAnimate() {
    // Without a superview there is nothing to pin to. Laying out the container here applies the
    // new edges within this call.
    if (auto container = superview()) {
        makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(container); });
        container->layoutIfNeeded();
    }
}
