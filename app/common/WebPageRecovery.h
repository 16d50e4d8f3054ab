// What a screen showing a web page does when its page fails, so it never stays blank or stale
// without a word (D19):
// - a load that fails, before or after its commit (a server that refuses, no answer within the
//   engine's time-out, a browser that cannot start), covers the web view with one line,
//   "页面加载失败，轻点重试" (looked up), on a white ground; a tap on it loads the failed address
//   again. A cancelled load (-999: a newer load or a stop replaced it) shows nothing;
// - a page whose content process ended (a crash, a renderer ended for its bounds, the browser
//   gone) is loaded again once; a further end before the app, the page or the user starts a load
//   of its own shows the line, so a page that keeps ending its renderer is not reloaded for ever.
// The line goes when a page commits. Each failure gives one log line with the error's domain and
// code, never the address (a page's address may carry the session's token); nothing is stored.
//
// A screen derives from it in place of platform::NavigationDelegate and is its web view's
// navigation delegate; an override of one of these calls must call this one too.
//
//   class OVWebViewController : public platform::ViewController, public WebPageRecovery, … {
//       OVWebViewController() : WebPageRecovery("web-page") {}
//   };
//   web->setNavigationDelegate(std::static_pointer_cast<platform::NavigationDelegate>(self));
#pragma once

#include "platform/ui/Button.h"
#include "platform/web/WebView.h"

#include <cstdint>
#include <memory>
#include <string>

class WebPageRecovery : public platform::NavigationDelegate {
public:
    // The line's key in the strings tables.
    static constexpr const char* kFailureText = "页面加载失败，轻点重试";

    ~WebPageRecovery() override;

    void webViewDidStartProvisionalNavigation(platform::WebView& web,
                                              const platform::Navigation& nav) override;
    void webViewDidCommitNavigation(platform::WebView& web, const platform::Navigation& nav) override;
    void webViewDidFailProvisionalNavigation(platform::WebView& web, const platform::Navigation& nav,
                                             const platform::WebError& error) override;
    void webViewDidFailNavigation(platform::WebView& web, const platform::Navigation& nav,
                                  const platform::WebError& error) override;
    void webViewWebContentProcessDidTerminate(platform::WebView& web) override;

    // The line over the page (identifier "pageFailure"): null before the first failure, hidden
    // while no failure shows.
    std::shared_ptr<platform::Button> failureNotice() const;
    bool showsFailure() const;

protected:
    // `logTag`: the screen's log tag (a literal).
    explicit WebPageRecovery(const char* logTag);

private:
    struct State;
    void showFailure(platform::WebView& web);

    const char* tag_;
    // Shared with the line's tap, which holds it weakly: the line may outlive the screen in a web
    // view someone else still holds.
    std::shared_ptr<State> state_;
};
