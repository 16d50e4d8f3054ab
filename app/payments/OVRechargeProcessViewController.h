// The how-to page of a top-up "充值流程": the app's own page "index.html" of the main bundle in a
// web view filling the screen. A page that fails says so and is loaded again on a tap
// (WebPageRecovery).
#pragma once

#include "app/common/OVBaseViewController.h"
#include "app/common/WebPageRecovery.h"
#include "platform/web/WebView.h"

#include <memory>

class OVRechargeProcessViewController : public OVBaseViewController, public WebPageRecovery {
public:
    OVRechargeProcessViewController() : WebPageRecovery("payments") {}
    std::string className() const override { return "OVRechargeProcessViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    const std::shared_ptr<platform::WebView>& webView();

private:
    std::shared_ptr<platform::WebView> webView_;
};
