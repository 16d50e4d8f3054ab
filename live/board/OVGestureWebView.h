// One movable, resizable document window on the room's main view. It shows a document page (its
// web view), the whiteboard-mover page, a member's shared stream (view types 2 and 3) or a
// courseware player (4 video, 5 audio). Its page registers "orvi" through the weak forwarder, so
// the web view never keeps the window alive; page messages go to receiveScriptMessageBlock. The
// web view is fitted at 16:9 inside the window and the page is told its size once per layout
// pass. Pan and pinch move and resize the window within its parent while canMove is on.
//
// userType: 0 the driving teacher, 1 a follower. viewType: 0 document, 1 document with the edit
// overlay closed, 2 stream, 3 stream with the overlay closed, 4 video, 5 audio, 6 whiteboard
// mover. Setting either applies the visibility table (changeViewShow).
//
//   auto window = OVGestureWebView::create();
//   window->setPptModel(record);
//   window->setUserType(0);
//   window->setViewType(0);
//   window->setReceiveScriptMessageBlock([](OVGestureWebView&, auto& web, auto&, auto& msg) { … });
//   window->webView()->loadRequest({url});
#pragma once

#include "live/board/HeldStrokes.h"
#include "live/board/OVBaseGestureRecognizerView.h"
#include "live/board/OVHtmlPptModel.h"
#include "live/board/OVPPTPageView.h"
#include "live/board/OVPlayerAudioView.h"
#include "live/board/OVPlayerVideoView.h"
#include "media/OrviStatus.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/MaterialDesignSpinner.h"
#include "platform/ui/View.h"
#include "platform/web/WebView.h"
#include "ui/popups/OVButton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class OVGestureWebView : public platform::View,
                         public platform::ScriptMessageHandler,
                         public platform::NavigationDelegate,
                         public platform::UIDelegate,
                         public platform::GestureRecognizerDelegate {
public:
    // The notification the window posts when it closes (object: its page-state record).
    static constexpr const char* kCloseWebViewNotification = "closeWebView";
    static constexpr double kEditFadeSeconds = 0.3;

    using MoveEndBlock =
        std::function<void(OVGestureWebView&, platform::Rect frame, platform::Rect superFrame)>;
    using TapBlock = std::function<void(OVGestureWebView&, platform::GestureRecognizer&)>;
    using WindowBlock = std::function<void(OVGestureWebView&)>;
    using EditBlock = std::function<void(bool shown, OVGestureWebView&)>;
    using ReceiveScriptMessageBlock =
        std::function<void(OVGestureWebView&, const std::shared_ptr<platform::WebView>&,
                           platform::UserContentController&, const platform::ScriptMessage&)>;
    using AlertBlock =
        std::function<void(platform::WebView&, const std::string& message, const platform::FrameInfo&,
                           const std::function<void()>& completionHandler)>;
    using TimeBlock = orvi::CoursewarePlayerView::TimeBlock;

    // The window with its parts built (use these: the web view's forwarder needs the window's
    // shared pointer).
    static std::shared_ptr<OVGestureWebView> initWithFrame(platform::Rect frame);
    static std::shared_ptr<OVGestureWebView> create() { return initWithFrame({}); }
    explicit OVGestureWebView(platform::Rect frame = {});
    ~OVGestureWebView() override;
    std::string className() const override { return "OVGestureWebView"; }

    // ---- Settings ----
    int64_t userType() const { return userType_; }
    void setUserType(int64_t type);
    int64_t viewType() const { return viewType_; }
    void setViewType(int64_t type);
    // Pan and pinch move and resize the window only while on (taps work either way).
    void canMove(bool on) { isMove_ = on; }
    bool isMove() const { return isMove_; }
    bool canDoubleTap() const { return canDoubleTap_; }
    void setCanDoubleTap(bool on) { canDoubleTap_ = on; }
    bool gestureViewIsShow() const { return gestureViewIsShow_; }
    const std::optional<OVHtmlPptModel>& pptModel() const { return pptModel_; }
    void setPptModel(std::optional<OVHtmlPptModel> model) { pptModel_ = std::move(model); }
    const std::shared_ptr<OrviStatus>& status() const { return status_; }
    void setStatus(std::shared_ptr<OrviStatus> status) { status_ = std::move(status); }

    void setMoveEndBlock(MoveEndBlock b) { moveEndBlock_ = std::move(b); }
    void setTapBlock(TapBlock b) { tapBlock_ = std::move(b); }
    void setLargeOrShrinkBlock(WindowBlock b) { largeOrShrinkBlock_ = std::move(b); }
    void setEditBlock(EditBlock b) { editBlock_ = std::move(b); }
    void setReceiveScriptMessageBlock(ReceiveScriptMessageBlock b) {
        receiveScriptMessageBlock_ = std::move(b);
    }
    void setRunJavaScriptAlertPanelWithMessageBlock(AlertBlock b) { alertBlock_ = std::move(b); }
    // Handed to a player when it is made.
    void setAudioTimeBlock(TimeBlock b) { audioTimeBlock_ = std::move(b); }
    void setVideoTimeBlock(TimeBlock b) { videoTimeBlock_ = std::move(b); }

    // ---- Parts (made on first use) ----
    const std::shared_ptr<platform::WebView>& webView();
    const std::shared_ptr<OVPlayerAudioView>& playerAudioView();
    const std::shared_ptr<OVPlayerVideoView>& playerVideoView();
    const std::shared_ptr<platform::View>& contentType3VideoView() const { return contentType3VideoView_; }
    const std::shared_ptr<platform::Label>& titleLB() const { return titleLB_; }
    const std::shared_ptr<platform::View>& grayLine() const { return grayLine_; }
    const std::shared_ptr<OVButton>& nextBtn() const { return nextBtn_; }
    const std::shared_ptr<OVButton>& previousBtn() const { return previousBtn_; }
    const std::shared_ptr<OVButton>& closeBtn() const { return closeBtn_; }
    const std::shared_ptr<OVPPTPageView>& pageView() const { return pageView_; }
    // Hands a stroke to the page (`orviAction`), held until the page has loaded (`HeldStrokes`).
    void drawStroke(const std::string& data);
    // The spinner of the first page load; gone once that load ended.
    const std::shared_ptr<platform::MaterialDesignSpinner>& activity() const { return activity_; }
    std::shared_ptr<OVBaseGestureRecognizerView> gestureTempView() const { return gestureTempView_.lock(); }

    // ---- Actions ----
    void forwardAction();  // "orviPrevious()"
    void nextAction();     // "orviNext()"
    // Posts "closeWebView" with the record, resets the players and leaves the screen.
    void closeFile();
    // Resets the audio then the video player, removes them and clears the fields.
    void resetView();
    void doubleTapAction();
    void largeOrShrink();
    void showEdit();
    void closeEdit();
    void tapHandel(platform::GestureRecognizer& gesture);
    void panHandle(platform::PanGestureRecognizer& gesture);
    void pichHandel(platform::PinchGestureRecognizer& gesture);
    void changeViewShow();

    // ---- Platform roles ----
    void userContentController(platform::UserContentController& controller,
                               const platform::ScriptMessage& message) override;
    void webViewRunJavaScriptAlertPanelWithMessage(platform::WebView& web, const std::string& message,
                                                   const platform::FrameInfo& frame,
                                                   std::function<void()> completionHandler) override;
    bool gestureRecognizerShouldRecognizeSimultaneously(platform::GestureRecognizer&,
                                                        platform::GestureRecognizer&) override {
        return true;
    }
    void layoutSubviews() override;

private:
    void build();
    // Time block, controls by user type, place above `above`, edges on the window's.
    void installPlayer(const std::shared_ptr<orvi::CoursewarePlayerView>& player, const TimeBlock& block,
                       const platform::View* above);
    // Fits the web view and the stream view at 16:9 inside the window.
    void fitContent();
    void boundsChanged();
    void placePageButtons(double inset);
    void endMove();

    bool canDoubleTap_ = true;
    bool gestureViewIsShow_ = false;
    bool isMove_ = true;
    std::optional<OVHtmlPptModel> pptModel_;
    std::shared_ptr<OrviStatus> status_;
    int64_t userType_ = 0;
    int64_t viewType_ = 0;

    std::shared_ptr<OVPlayerAudioView> playerAudioView_;
    std::shared_ptr<OVPlayerVideoView> playerVideoView_;
    std::shared_ptr<platform::WebView> webView_;
    std::shared_ptr<platform::View> contentType3VideoView_;
    std::shared_ptr<platform::Label> titleLB_;
    std::shared_ptr<platform::View> grayLine_;
    std::shared_ptr<OVButton> nextBtn_;
    std::shared_ptr<OVButton> previousBtn_;
    std::shared_ptr<OVButton> closeBtn_;
    std::shared_ptr<OVPPTPageView> pageView_;
    std::weak_ptr<OVBaseGestureRecognizerView> gestureTempView_;
    std::shared_ptr<platform::MaterialDesignSpinner> activity_;

    MoveEndBlock moveEndBlock_;
    TapBlock tapBlock_;
    WindowBlock largeOrShrinkBlock_;
    EditBlock editBlock_;
    ReceiveScriptMessageBlock receiveScriptMessageBlock_;
    AlertBlock alertBlock_;
    TimeBlock audioTimeBlock_;
    TimeBlock videoTimeBlock_;

    uint64_t loadingObservation_ = 0;
    orvi::board::HeldStrokes strokes_;
    uint64_t boundsObservation_ = 0;
};
