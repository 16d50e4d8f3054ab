/*
 * Shows a local HTML page in a web view that is created on first use and constrained to the page's
 * edges. viewDidLoad puts the web view up first and then looks for the file, so a missing resource
 * leaves a titled, empty page and a log line rather than a failed load.
 */
#include "app/payments/OVRechargeProcessViewController.h"

#include "app/common/PageRoot.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Constraints.h"
#include "platform/web/WebView.h"

void OVRechargeProcessViewController::loadView() {
    orvi::common::loadPageRootView(*this);
}

void OVRechargeProcessViewController::viewDidLoad() {
    auto page = orvi::common::setUpGreyPage(*this, platform::localizedString("充值流程"));
    page->addSubview(webView());
    webView()->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(page); });
    auto path = platform::Bundle::mainBundle().pathForResource("index", "html");
    if (!path) {
        platform::logWarn("payments", "the how-to page is missing from the bundle");
        return;
    }
    platform::UrlRequest request;
    request.url = platform::fileUrlForPath(*path);
    webView()->loadRequest(request);
}

const std::shared_ptr<platform::WebView>& OVRechargeProcessViewController::webView() {
    if (!webView_) {
        // The bounds are just a starting frame; viewDidLoad's edge constraints decide the final
        // one.
        webView_ = platform::WebView::create(view()->bounds());
        webView_->setIdentifier("rechargeProcessWeb");
        webView_->setNavigationDelegate(
            std::static_pointer_cast<OVRechargeProcessViewController>(shared_from_this()));
    }
    return webView_;
}
