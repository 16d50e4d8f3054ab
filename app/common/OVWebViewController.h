// A web page under the title "用户协议" (shown as written): the page fills the screen and a 1-point
// bar in cd3131 along its top follows the load progress, opaque only while the page loads. Page
// alerts are completed at once without showing anything; messages to "orvi" are received and
// ignored. The screen registers a WeakScriptMessageDelegate (not itself, which the page would
// keep alive) and takes its handler off again when it goes; the progress observation ends when the
// screen is about to disappear (once; a second time does nothing). A page that fails says so and
// is loaded again on a tap; one whose content process ended is loaded again once (WebPageRecovery).
//
//   auto page = std::make_shared<OVWebViewController>();
//   PushVC::pushVC(*this, page);
//   page->loadURL(OVOutdoorApiManager::shareInstance().agreementURL());
#pragma once

#include "app/common/WebPageRecovery.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"

#include <cstdint>
#include <memory>
#include <string>

class OVWebViewController : public platform::ViewController,
                            public WebPageRecovery,
                            public platform::UIDelegate,
                            public platform::ScriptMessageHandler {
public:
    static constexpr const char* kHandlerName = "orvi";

    OVWebViewController() : WebPageRecovery("web-page") {}
    ~OVWebViewController() override;
    std::string className() const override { return "OVWebViewController"; }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::shared_ptr<platform::WebView>& webView();
    const std::shared_ptr<platform::ProgressView>& progressView();

    // Loads the address; nothing for an empty one.
    void loadURL(const std::string& url);

    void webViewRunJavaScriptAlertPanelWithMessage(platform::WebView&, const std::string&,
                                                   const platform::FrameInfo&,
                                                   std::function<void()> completionHandler) override {
        completionHandler();
    }
    void userContentController(platform::UserContentController&, const platform::ScriptMessage&) override {}

    // True while the two web-view properties are observed.
    bool isObserving() const { return observing_; }

private:
    void observeValueForKeyPath(bool progressChanged);
    void removeObservation();

    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::ProgressView> progressView_;
    uint64_t loadingToken_ = 0, progressToken_ = 0;
    bool observing_ = false;
};
