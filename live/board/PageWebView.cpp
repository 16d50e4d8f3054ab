/*
 * Assembles a web view for a hosted page: the message handler is wired first, then the look, then
 * the delegates.
 */
#include "live/board/PageWebView.h"

#include "foundation/tools/WeakScriptMessageDelegate.h"

namespace orvi::board {

std::shared_ptr<platform::WebView> makePageWebView(
    const std::shared_ptr<platform::ScriptMessageHandler>& handler, const char* handlerName,
    const std::shared_ptr<platform::UIDelegate>& ui,
    const std::shared_ptr<platform::NavigationDelegate>& navigation, const PageWebViewLook& look) {
    auto config = std::make_shared<platform::WebViewConfiguration>();
    // Registered on the configuration the web view is built from, so the handler exists before a
    // page can load.
    config->userContentController->addScriptMessageHandler(
        OVWeakScriptMessageDelegate::initWithDelegate(handler), handlerName);
    auto web = platform::WebView::create({}, config);
    web->setBackgroundColor(look.background);
    web->setOpaque(look.opaque);
    web->setContentMode(platform::ContentMode::ScaleAspectFit);
    web->setUIDelegate(ui);
    // A null navigation delegate means the host does not take that role; the property stays
    // untouched.
    if (navigation) web->setNavigationDelegate(navigation);
    if (look.fixedContentInsets) web->scrollView().adjustsContentInsets = false;
    return web;
}

}  // namespace orvi::board
