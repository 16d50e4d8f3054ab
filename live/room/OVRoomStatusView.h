// The class-status page a following member sees over the room while the teacher's stream is
// absent: a web page filling the overlay. The page's replay button posts "dianjihuifang" to the
// handler "orvi", which fires didRecordBlock, from the page's main frame at the origin of the
// address last set (PageMessageGate); page alerts complete at once.
//
//   auto status = OVRoomStatusView::create();
//   status->setDidRecordBlock([weak] { … });
//   status->setUrl(address);   // loads the address; the overlay does not keep it
#pragma once

#include "live/board/PageMessageGate.h"
#include "platform/web/WebView.h"

#include <functional>
#include <memory>
#include <string>

class OVRoomStatusView : public platform::View,
                         public platform::ScriptMessageHandler,
                         public platform::NavigationDelegate,
                         public platform::UIDelegate {
public:
    static constexpr const char* kHandlerName = "orvi";
    static constexpr const char* kReplayMessage = "dianjihuifang";

    // The overlay with its web view (the web view's forwarder needs the overlay's shared pointer).
    static std::shared_ptr<OVRoomStatusView> create(platform::Rect frame = {});
    explicit OVRoomStatusView(platform::Rect frame = {});
    ~OVRoomStatusView() override;
    std::string className() const override { return "OVRoomStatusView"; }

    void setUrl(const std::string& address);
    void setDidRecordBlock(std::function<void()> block) { didRecordBlock_ = std::move(block); }
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }

    void userContentController(platform::UserContentController& controller,
                               const platform::ScriptMessage& message) override;
    void webViewRunJavaScriptAlertPanelWithMessage(platform::WebView&, const std::string& message,
                                                   const platform::FrameInfo&,
                                                   std::function<void()> completionHandler) override;

private:
    void createLayout();

    std::shared_ptr<platform::WebView> webView_;
    std::function<void()> didRecordBlock_;
    orvi::PageMessageGate gate_{"class-status page"};
};
