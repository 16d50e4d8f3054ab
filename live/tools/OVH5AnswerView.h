// The answer card ("答题器"): a small movable panel with a title strip, a close button and a web
// page on which a participant answers a question put to the class. It hosts the page and hands
// every page message and the close press to its blocks; it reads neither questions nor answers.
//
//   auto card = OVH5AnswerView::create();
//   card->loadType(1);                        // "student.html" of the resource bundle
//   card->setWebBlock([](OVH5AnswerView&, platform::WebView&, platform::UserContentController&,
//                        const platform::ScriptMessage& m) { … });
//
// The page's handler "orvi" is registered through the weak forwarder, so the panel can go while
// its web view lives; the panel removes the handler when it goes. Main thread only.
#pragma once

#include "live/board/PageMessageGate.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/web/WebView.h"
#include "ui/popups/OVButton.h"

#include <cstdint>
#include <functional>
#include <memory>

class OVH5AnswerView : public platform::View,
                       public platform::ScriptMessageHandler,
                       public platform::UIDelegate,
                       public platform::GestureRecognizerDelegate {
public:
    using WebBlock = std::function<void(OVH5AnswerView&, platform::WebView&, platform::UserContentController&,
                                        const platform::ScriptMessage&)>;
    using CloseBlock = std::function<void()>;
    static constexpr const char* kHandlerName = "orvi";
    static constexpr double kTitleHeight = 30;

    static std::shared_ptr<OVH5AnswerView> create(platform::Rect frame = {}) {
        return std::make_shared<OVH5AnswerView>(frame);
    }
    explicit OVH5AnswerView(platform::Rect frame = {});
    ~OVH5AnswerView() override;
    std::string className() const override { return "OVH5AnswerView"; }

    // The web view, made on first use with its own content controller and the "orvi" handler.
    const std::shared_ptr<platform::WebView>& webView();

    const WebBlock& webBlock() const { return webBlock_; }
    void setWebBlock(WebBlock block) { webBlock_ = std::move(block); }
    const CloseBlock& closeBlock() const { return closeBlock_; }
    void setCloseBlock(CloseBlock block) { closeBlock_ = std::move(block); }

    // Loads the page: the configured answer-card address when there is one, else "student.html"
    // (kind not 0) or "teacher.html" (kind 0) of the resource bundle.
    void loadType(int64_t kind);
    // The close button: calls the close block.
    void closeActions();
    void panHandle(platform::PanGestureRecognizer& pan);

    const std::shared_ptr<platform::Label>& titleLB() const { return titleLB_; }
    const std::shared_ptr<platform::View>& line() const { return line_; }
    const std::shared_ptr<OVButton>& close() const { return close_; }

    void userContentController(platform::UserContentController& controller,
                               const platform::ScriptMessage& message) override;
    // Completes at once: the page shows no alerts.
    void webViewRunJavaScriptAlertPanelWithMessage(platform::WebView&, const std::string& message,
                                                   const platform::FrameInfo&,
                                                   std::function<void()> completionHandler) override;
    bool gestureRecognizerShouldRecognizeSimultaneously(platform::GestureRecognizer&,
                                                        platform::GestureRecognizer&) override {
        return true;
    }

private:
    std::shared_ptr<platform::WebView> webView_;
    WebBlock webBlock_;
    CloseBlock closeBlock_;
    std::shared_ptr<platform::Label> titleLB_;
    std::shared_ptr<platform::View> line_;
    std::shared_ptr<OVButton> close_;
    orvi::PageMessageGate gate_{"answer card"};  // messages of the loaded page's main frame only
};
