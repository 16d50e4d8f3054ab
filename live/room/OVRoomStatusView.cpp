/*
 * Fills the overlay with a web page and turns one message from it into a callback. The web view is
 * attached in create(), setUrl() gives the gate the address and starts the load, and a script
 * message must pass the gate before its text is compared.
 */
#include "live/room/OVRoomStatusView.h"

#include "live/board/PageWebView.h"
#include "platform/ui/Constraints.h"

std::shared_ptr<OVRoomStatusView> OVRoomStatusView::create(platform::Rect frame) {
    auto view = std::make_shared<OVRoomStatusView>(frame);
    view->webView_ = orvi::board::makePageWebView(view, kHandlerName);
    view->addSubview(view->webView_);
    view->createLayout();
    return view;
}

// Leaves webView_ null, so an overlay constructed directly cannot take setUrl() or createLayout(),
// which use it unchecked.
OVRoomStatusView::OVRoomStatusView(platform::Rect frame) : platform::View(frame) {}

OVRoomStatusView::~OVRoomStatusView() {
    // The content controller outlives the overlay while anything holds the web view.
    if (webView_)
        webView_->configuration()->userContentController->removeScriptMessageHandlerForName(kHandlerName);
}

void OVRoomStatusView::createLayout() {
    webView_->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(*this); });
}

void OVRoomStatusView::setUrl(const std::string& address) {
    // The gate gets the address before the load starts, so that the new page's messages are not
    // judged by the previous address.
    gate_.loaded(address);
    platform::UrlRequest request;
    request.url = address;
    webView_->loadRequest(request);
}

void OVRoomStatusView::userContentController(platform::UserContentController&,
                                             const platform::ScriptMessage& message) {
    if (!gate_.admits(message)) return;
    // A body that is not text, another text or an unset block ends here without effect.
    if (message.body.is_string() && message.body.get<std::string>() == kReplayMessage && didRecordBlock_) {
        didRecordBlock_();
    }
}

void OVRoomStatusView::webViewRunJavaScriptAlertPanelWithMessage(platform::WebView&, const std::string&,
                                                                 const platform::FrameInfo&,
                                                                 std::function<void()> completionHandler) {
    completionHandler();
}
