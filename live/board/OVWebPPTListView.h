// The document list pop-up: the room's document list page in a web view over the room, with a
// spinner while it loads. Each message the page posts to "orvi" from its main frame at the origin
// of the content address goes to `scriptMessageBlock`, and the list then closes, whatever the
// message held (other frames' messages are dropped, PageMessageGate); page alerts complete at once and then
// show as a window notice. A tap on the page stays the page's; a tap above it closes the list. The page
// begins a seventh of the 16:9 board area below the area's top.
//
// The page registers through the weak script-message proxy, so the web view never keeps the list;
// the list removes its handler and its "loading" observation when it goes.
//
//   auto list = OVWebPPTListView::create();
//   list->setScriptMessageBlock([weak](OVWebPPTListView&, auto web, auto& controller, const auto& msg) {…});
//   list->setContentUrl(address);
//   list->showInView(rootView);
#pragma once

#include "live/board/PageMessageGate.h"
#include "platform/ui/MaterialDesignSpinner.h"
#include "platform/web/WebView.h"
#include "ui/popups/OVPopShadowView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class OVWebPPTListView : public OVPopShadowView,
                         public platform::ScriptMessageHandler,
                         public platform::UIDelegate {
public:
    using ScriptMessageBlock = std::function<void(
        OVWebPPTListView& list, const std::shared_ptr<platform::WebView>& webView,
        platform::UserContentController& controller, const platform::ScriptMessage& message)>;

    static constexpr const char* kHandlerName = "orvi";

    // A list with its web view and spinner (the web view first).
    static std::shared_ptr<OVWebPPTListView> create();
    explicit OVWebPPTListView(platform::Rect frame = {});
    ~OVWebPPTListView() override;
    std::string className() const override { return "OVWebPPTListView"; }

    // Made on first use: black, aspect-fit, the list its UI delegate, "orvi" through the weak proxy.
    const std::shared_ptr<platform::WebView>& webView();
    // Made on first use: 45 × 45, centred, line width 1, 1.0 s per turn, "cd3131" at alpha 0.9.
    const std::shared_ptr<platform::MaterialDesignSpinner>& activity();

    const std::string& contentUrl() const { return contentUrl_; }
    // Keeps the address and loads it.
    void setContentUrl(const std::string& url);
    const ScriptMessageBlock& scriptMessageBlock() const { return scriptMessageBlock_; }
    void setScriptMessageBlock(ScriptMessageBlock block) { scriptMessageBlock_ = std::move(block); }

    // Distance of the page's top below the list's top on the main screen as it is now.
    static double webViewTopOffset();

    void userContentController(platform::UserContentController& controller,
                               const platform::ScriptMessage& message) override;
    void webViewRunJavaScriptAlertPanelWithMessage(platform::WebView& web, const std::string& message,
                                                   const platform::FrameInfo& frame,
                                                   std::function<void()> completionHandler) override;

    void subViewLayout() override;
    void changeLayoutAnimate() override;
    // A tap on the page is the page's (a row it converts before it answers, an alert it shows);
    // a tap on the dimmed band above the page closes the list.
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer& recognizer,
                                             const platform::Touch& touch) override;

private:
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::MaterialDesignSpinner> activity_;
    std::string contentUrl_;
    ScriptMessageBlock scriptMessageBlock_;
    uint64_t loadingObservation_ = 0;
    orvi::PageMessageGate gate_{"document list"};  // messages of the loaded page's main frame only
};
