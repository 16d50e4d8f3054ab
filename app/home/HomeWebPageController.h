// What a teacher's home page and the list of its courses share: the service page in a web view
// (ServiceWebPage), the plain bar and dark status-bar text on every appearance, the listening to
// the SDK's connection while shown, and the page's reload ("orviRefresh()") on every
// "TeacherDetailList" while the screen lives. Page alerts complete at once (the UI delegate's
// default). A page that fails says so and is loaded again on a tap (WebPageRecovery).
#pragma once

#include "app/common/SessionOffListener.h"
#include "app/common/WebPageRecovery.h"
#include "app/home/ServiceWebPage.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"

#include <memory>
#include <string>
#include <vector>

class HomeWebPageController : public platform::ViewController,
                              public platform::ScriptMessageHandler,
                              public WebPageRecovery,
                              public platform::UIDelegate {
public:
    ~HomeWebPageController() override;

    const std::shared_ptr<platform::WebView>& webView();
    const std::shared_ptr<platform::ProgressView>& progressView() { return web_.progressView(); }
    void refreshWeb();

    void viewWillAppear(bool animated) override;
    // Again once shown: a first push joins the stack only after viewWillAppear.
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

protected:
    // `logTag`: the screen's log tag (a literal).
    HomeWebPageController(std::vector<std::string> handlers, const char* logTag)
        : WebPageRecovery(logTag), handlers_(std::move(handlers)) {}
    // White ground, the title, the web view laid over the view, and the reload on
    // "TeacherDetailList"; then the page is loaded by the screen.
    void setUpPage(const std::string& title);
    // Hands the data to the page (document start, own host only) and loads the address.
    void loadPage(const std::string& url, const std::string& variable, const platform::Json& data);

    ServiceWebPage web_;

private:
    std::vector<std::string> handlers_;
    SessionOffListener listener_;
};
