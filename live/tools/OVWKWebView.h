// The web view the chat table hands its touches to while it takes none itself.
#pragma once

#include "platform/web/WebView.h"

class OVWKWebView : public platform::WebView {
public:
    using platform::WebView::WebView;
    std::string className() const override { return "OVWKWebView"; }
};
