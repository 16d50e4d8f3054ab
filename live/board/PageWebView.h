// The web view a board page is hosted in: the page posts to its host under a handler name through
// the weak forwarder (OVWeakScriptMessageDelegate), so the web view never keeps the host; the
// host is its UI delegate and, when it takes that role, its navigation delegate (both held
// weakly); the content is fitted aspect-true. The host removes the handler by name when it goes.
//
//   webView_ = orvi::board::makePageWebView(self, "orvi");                   // black, insets fixed
//   webView_ = orvi::board::makePageWebView(self, "orvi", {.fixedContentInsets = false});
#pragma once

#include "platform/ui/Color.h"
#include "platform/web/WebView.h"

#include <memory>
#include <type_traits>

namespace orvi::board {

struct PageWebViewLook {
    platform::Color background = platform::Color::black();
    bool opaque = true;
    // The scroll view never adjusts its content insets (false: left as the platform has it).
    bool fixedContentInsets = true;
};

std::shared_ptr<platform::WebView> makePageWebView(
    const std::shared_ptr<platform::ScriptMessageHandler>& handler, const char* handlerName,
    const std::shared_ptr<platform::UIDelegate>& ui,
    const std::shared_ptr<platform::NavigationDelegate>& navigation, const PageWebViewLook& look = {});

// The same with one host in every role it takes.
template <class Host>
std::shared_ptr<platform::WebView> makePageWebView(const std::shared_ptr<Host>& host, const char* handlerName,
                                                   const PageWebViewLook& look = {}) {
    std::shared_ptr<platform::NavigationDelegate> navigation;
    if constexpr (std::is_base_of_v<platform::NavigationDelegate, Host>) navigation = host;
    return makePageWebView(host, handlerName, host, navigation, look);
}

}  // namespace orvi::board
