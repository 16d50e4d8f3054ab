/*
 * Runs one document window that stacks a web page, a stream view and two courseware players, then
 * shows the subset that a fixed table picks for the current user type and view type. The window is
 * built in two steps, because its web page is made with a shared pointer to the window. Taps, pans
 * and pinches reach the same three handlers whether they start on the window or on the edit
 * overlay. Moving and resizing happen here, while taps, edit changes, finished moves and page
 * messages go out through the blocks the owner sets. The audio and video players can be dropped
 * and are made again on the next request.
 */
#include "live/board/OVGestureWebView.h"

#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "live/board/NSObject+FileCtrlJS.h"
#include "live/board/OrviFileCtrlManager.h"
#include "live/board/PageWebView.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Constraints.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr const char* kOVGestureWebViewTag = "DocumentWindow";
// Used both to register the handler with the page and to remove it in the destructor, so the two
// must stay the same.
constexpr const char* kHandlerName = "orvi";
constexpr double kPageButtonSize = 47;
constexpr double kPageButtonInset = 10;
constexpr double kWidePageButtonInset = 40;

// Which parts show, by user type (0, 1) and view type (0–6), and whether the edit overlay closes.
struct Visibility {
    // The rows of kVisibility fill these fields by position, so reordering them here shifts the
    // meaning of every column. For example, user type 0 with view type 6 is {1,0,0,0,1,1,0,1,1,0}:
    // web, next, previous, close and title show, but not the page counter. closeEdit is an action,
    // not a part.
    bool web, stream, video, audio, next, previous, page, close, title, closeEdit;
};
// clang-format off
constexpr std::array<std::array<Visibility, 7>, 2> kVisibility = {{
    {{{1, 0, 0, 0, 1, 1, 1, 1, 0, 0},
      {1, 0, 0, 0, 1, 1, 1, 1, 0, 1},
      {0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 1, 0, 0, 0, 0, 0, 0, 0, 1},
      {0, 0, 1, 0, 0, 0, 0, 1, 0, 0},
      {0, 0, 0, 1, 0, 0, 0, 1, 0, 0},
      {1, 0, 0, 0, 1, 1, 0, 1, 1, 0}}},
    {{{1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
      {1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
      {0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
      {1, 0, 0, 0, 0, 0, 0, 0, 1, 0}}},
}};
// clang-format on

void show(const std::shared_ptr<platform::View>& v, bool shown) {
    // Null is allowed because resetView() clears the player fields and a later change of type
    // still runs through here. Hiding changes only the alpha, so the view keeps its place in the
    // stack and its constraints.
    if (v) v->setAlpha(shown ? 1 : 0);
}

}  // namespace

// build() cannot move into the constructor: it reaches webView(), which calls shared_from_this(),
// and that works only once a shared_ptr owns the window.
std::shared_ptr<OVGestureWebView> OVGestureWebView::initWithFrame(platform::Rect frame) {
    auto window = std::make_shared<OVGestureWebView>(frame);
    window->build();
    return window;
}

OVGestureWebView::OVGestureWebView(platform::Rect frame) : platform::View(frame) {}

// The order of adding sets the stacking: page, stream, audio, video, then the buttons and labels
// on top. The bounds observer comes last because its callback uses the buttons and the stream
// view.
void OVGestureWebView::build() {
    setBackgroundColor(Extend::colorWithHexString("f7f7f7"));
    layer().shadowOpacity = 0.5;
    layer().shadowColor = platform::Color::gray();
    layer().shadowRadius = 3;
    layer().shadowOffset = {1, 1};

    addSubview(webView());
    contentType3VideoView_ = platform::View::create();
    addSubview(contentType3VideoView_);
    // The stream view must already be a subview here, since both players are inserted relative to
    // it.
    playerAudioView();
    playerVideoView();

    nextBtn_ = OVButton::initWithTarget(this, &OVGestureWebView::nextAction);
    nextBtn_->setImage(Util::setImageName("翻下页"));
    nextBtn_->setIdentifier("pageNext");
    previousBtn_ = OVButton::initWithTarget(this, &OVGestureWebView::forwardAction);
    previousBtn_->setImage(Util::setImageName("翻上页"));
    previousBtn_->setIdentifier("pagePrevious");
    pageView_ = OVPPTPageView::create();
    pageView_->setPageCurrent("0", "0");
    closeBtn_ = OVButton::initWithTarget(this, &OVGestureWebView::closeFile);
    closeBtn_->setImage(Util::setImageName("文档的关闭"));
    closeBtn_->setIdentifier("documentClose");
    titleLB_ = platform::Label::create();
    titleLB_->setText("移动白板");
    titleLB_->setTextAlignment(platform::TextAlignment::Center);
    titleLB_->setFont(platform::Font::systemFont(9));
    titleLB_->setTextColor(Extend::colorWithHexString("666666"));
    titleLB_->setBackgroundColor(Extend::colorWithHexString("e7e7e7"));
    grayLine_ = platform::View::create();
    grayLine_->setBackgroundColor(Extend::colorWithHexString("cccccc"));
    for (auto& v : std::initializer_list<std::shared_ptr<platform::View>>{nextBtn_, previousBtn_, pageView_,
                                                                          closeBtn_, titleLB_}) {
        addSubview(v);
    }
    titleLB_->addSubview(grayLine_);

    // The leading offset here and the trailing offset of the next button are the two constraints
    // that placePageButtons() later updates. The next button takes its size and vertical place
    // from this one.
    previousBtn_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().height().equalTo(kPageButtonSize);
        m.centerY().equalTo(*this);
        m.leading().equalTo(*this).offset(kPageButtonInset);
    });
    nextBtn_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.size().equalTo(previousBtn_);
        m.centerY().equalTo(previousBtn_);
        m.trailing().equalTo(*this).offset(-kPageButtonInset);
    });
    pageView_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().equalTo(32.0);
        m.height().equalTo(12.0);
        m.bottom().equalTo(*this).offset(-11);
        m.leading().equalTo(*this).offset(12);
    });
    closeBtn_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().height().equalTo(44.0);
        m.top().trailing().equalTo(*this);
    });
    titleLB_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().trailing().equalTo(*this);
        m.height().equalTo(16.0);
        // The title's bottom is tied to the window's top, so the 16-point strip sits above the
        // window, outside its bounds.
        m.bottom().equalTo(*this, platform::LayoutAttribute::Top);
    });
    grayLine_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().bottom().trailing().equalTo(titleLB_);
        m.height().equalTo(1.0);
    });

    // The window's recognisers work together with the page's own handling of a finger: the page
    // keeps every touch (press, moves, release) while they recognise, so a drag with the pen on is
    // drawn whole by the page and the same drag with no tool moves the window.
    auto tap =
        platform::TapGestureRecognizer::create([this](platform::GestureRecognizer& g) { tapHandel(g); });
    tap->setNumberOfTouchesRequired(1);
    // As delegate the window answers true to every question about simultaneous recognition, so a
    // pan and a pinch may run at the same time.
    tap->setDelegate(this);
    tap->setCancelsTouchesInView(false);
    addGestureRecognizer(tap);
    auto pan = platform::PanGestureRecognizer::create([this](platform::GestureRecognizer& g) {
        panHandle(static_cast<platform::PanGestureRecognizer&>(g));
    });
    pan->setDelegate(this);
    pan->setCancelsTouchesInView(false);
    addGestureRecognizer(pan);
    auto pinch = platform::PinchGestureRecognizer::create([this](platform::GestureRecognizer& g) {
        pichHandel(static_cast<platform::PinchGestureRecognizer&>(g));
    });
    pinch->setDelegate(this);
    pinch->setCancelsTouchesInView(false);
    addGestureRecognizer(pinch);

    boundsObservation_ =
        observeBounds([this](const platform::Rect&, const platform::Rect&) { boundsChanged(); });
}

OVGestureWebView::~OVGestureWebView() {
    // Reads the field instead of calling webView(), which would make a page if there were none and
    // would need shared_from_this() while the window is being destroyed.
    if (webView_) {
        webView_->configuration()->userContentController->removeScriptMessageHandlerForName(kHandlerName);
        webView_->loading().removeObserver(loadingObservation_);
    }
    removeBoundsObserver(boundsObservation_);
    platform::logInfo(kOVGestureWebViewTag, "OVGestureWebView dealloc");
}

// ---- Parts ------------------------------------------------------------------------------------

const std::shared_ptr<platform::WebView>& OVGestureWebView::webView() {
    if (webView_) return webView_;
    webView_ = orvi::board::makePageWebView(std::static_pointer_cast<OVGestureWebView>(shared_from_this()),
                                            kHandlerName);
    // The page a finger draws on or turns (`drag #documentPage DX DY` in a walk).
    webView_->setIdentifier("documentPage");

    activity_ = platform::MaterialDesignSpinner::create({0, 0, 45, 45});
    activity_->setLineWidth(1);
    activity_->setDuration(1);
    activity_->setTintColor(Extend::colorWithHexString("EF334E", 0.9));
    activity_->setAutoresizingMask(
        platform::AutoresizingFlexibleLeftMargin | platform::AutoresizingFlexibleRightMargin |
        platform::AutoresizingFlexibleTopMargin | platform::AutoresizingFlexibleBottomMargin);
    webView_->addSubview(activity_);
    // The observer holds a bare this, so it tests ref before it touches a member.
    auto ref = this->ref();
    loadingObservation_ = webView_->loading().observe([this, ref](bool, bool loading) {
        if (!ref) return;
        // Comes before the spinner check, because the spinner is gone after the first load while
        // the held strokes must still hear of every later one.
        strokes_.loading(loading, webView_);
        if (!activity_) return;
        if (loading) {
            activity_->startAnimating();
        } else {
            // Only the first load has a spinner. Once it is cleared, later loads leave through the
            // null check above, and fitContent() skips centring it.
            activity_->stopAnimating();
            activity_->removeFromSuperview();
            activity_.reset();
        }
    });
    return webView_;
}

void OVGestureWebView::drawStroke(const std::string& data) {
    strokes_.draw(webView(), data);
}

// Controls are enabled for user type 0 only. changeViewShow() applies the same rule again when the
// type changes, so a player gets the right setting whether it is made before or after that.
void OVGestureWebView::installPlayer(const std::shared_ptr<orvi::CoursewarePlayerView>& player,
                                     const TimeBlock& block, const platform::View* above) {
    player->setTimeBlock(block);
    player->canCtrl(userType_ == 0);
    insertSubviewAbove(player, above);
    player->makeConstraints([&](platform::ConstraintMaker& m) { m.edges().equalTo(*this); });
}

const std::shared_ptr<OVPlayerAudioView>& OVGestureWebView::playerAudioView() {
    if (!playerAudioView_) {
        playerAudioView_ = OVPlayerAudioView::create();
        installPlayer(playerAudioView_, audioTimeBlock_, contentType3VideoView_.get());
    }
    return playerAudioView_;
}

const std::shared_ptr<OVPlayerVideoView>& OVGestureWebView::playerVideoView() {
    if (!playerVideoView_) {
        playerVideoView_ = OVPlayerVideoView::create();
        // The video player goes above the audio player if there is one, otherwise above the
        // stream. An audio player made later goes just above the stream, so the order stream,
        // audio, video holds whichever is made first.
        installPlayer(playerVideoView_, videoTimeBlock_,
                      playerAudioView_ ? static_cast<platform::View*>(playerAudioView_.get())
                                       : contentType3VideoView_.get());
    }
    return playerVideoView_;
}

// ---- Visible parts ----------------------------------------------------------------------------

void OVGestureWebView::setUserType(int64_t type) {
    userType_ = type;
    changeViewShow();
}

void OVGestureWebView::setViewType(int64_t type) {
    viewType_ = type;
    changeViewShow();
}

// A user type other than 0 or 1 changes nothing at all. A view type outside 0 to 6 still updates
// the players' controls but leaves the visible parts as they were.
void OVGestureWebView::changeViewShow() {
    if (userType_ != 0 && userType_ != 1) return;
    // Reads the fields, not the getters, so that changing a type never makes a player.
    for (auto* player : {static_cast<orvi::CoursewarePlayerView*>(playerAudioView_.get()),
                         static_cast<orvi::CoursewarePlayerView*>(playerVideoView_.get())}) {
        if (player) player->canCtrl(userType_ == 0);
    }
    if (viewType_ < 0 || viewType_ > 6) return;
    // The two range checks above are what keep these indices inside the table. User type 1 with
    // view type 4, for example, picks the row that shows the video player alone.
    const Visibility& v = kVisibility[static_cast<size_t>(userType_)][static_cast<size_t>(viewType_)];
    show(webView_, v.web);
    show(contentType3VideoView_, v.stream);
    show(playerVideoView_, v.video);
    show(playerAudioView_, v.audio);
    show(nextBtn_, v.next);
    show(previousBtn_, v.previous);
    show(pageView_, v.page);
    show(closeBtn_, v.close);
    show(titleLB_, v.title);
    show(grayLine_, v.title);
    // Set only for user type 0 with view types 1 and 3. This path does not run editBlock_; only
    // doubleTapAction() does.
    if (v.closeEdit) closeEdit();
}

// ---- Geometry ---------------------------------------------------------------------------------

void OVGestureWebView::fitContent() {
    double w = bounds().width(), h = bounds().height();
    platform::Rect web, stream;
    // The height is the limit here, so the content is centred sideways. A window of 1600 by 450
    // has 450 < 900, which gives a width of 800 and a left edge at 400.
    if (h < w * 9 / 16) {
        double fitted = h * 16 / 9;
        web = {{(w - fitted) / 2, 0}, {fitted, h}};
        stream = {{(w - fitted) / 2, 0}, {fitted, h}};
    } else {
        // The width is the limit, or the window is exactly 16:9 and the margin is 0. A window of
        // 800 by 600 gives a height of 450 and a top edge at 75.
        double fitted = w * 0.5625;
        web = {{0, (h - fitted) / 2}, {w, fitted}};
        stream = {{0, (h - fitted) / 2}, {w, fitted}};
    }
    if (webView_) webView_->setFrame(web);
    contentType3VideoView_->setFrame(stream);
    // The spinner is a subview of the page, so its centre is in the page's own coordinates and
    // leaves out the page's offset in the window.
    if (activity_)
        activity_->setCenter(web.size.width > 0 ? platform::Point{web.size.width / 2, web.size.height / 2}
                                                : platform::Point{});
}

void OVGestureWebView::layoutSubviews() {
    View::layoutSubviews();
    // The overlay is placed by frame, not by constraints, so it has to be resized by hand on each
    // layout pass.
    if (auto overlay = gestureTempView_.lock()) overlay->setFrame(bounds());
    fitContent();
    if (webView_) {
        // The page gets whole numbers, cut and not rounded: 562.5 is sent as 562. boundsChanged()
        // also refits the content but does not report a size.
        OrviFileCtrlManager::sharedInstance().fileViewResizeWithWidth(
            static_cast<int32_t>(webView_->frame().width()), static_cast<int32_t>(webView_->frame().height()),
            webView_);
    }
}

void OVGestureWebView::placePageButtons(double inset) {
    previousBtn_->updateConstraints(
        [&](platform::ConstraintMaker& m) { m.leading().equalTo(*this).offset(inset); });
    nextBtn_->updateConstraints(
        [&](platform::ConstraintMaker& m) { m.trailing().equalTo(*this).offset(-inset); });
}

// Runs on each change of bounds. The buttons move further in when the window is less than 10 short
// of its parent's width: in a parent 1000 wide, 991 gives an inset of 40 and 990 gives 10. Without
// a parent the width counts as 0, which gives the wide inset.
void OVGestureWebView::boundsChanged() {
    auto parent = superview();
    double parentWidth = parent ? parent->bounds().width() : 0;
    double width = bounds().width();
    placePageButtons(width == parentWidth || width > parentWidth - 10 ? kWidePageButtonInset
                                                                      : kPageButtonInset);
    fitContent();
}

// Without a parent the block gets an empty rectangle as the parent's frame.
void OVGestureWebView::endMove() {
    if (!moveEndBlock_) return;
    auto parent = superview();
    moveEndBlock_(*this, frame(), parent ? parent->frame() : platform::Rect{});
}

// Moves the window by the finger's step and keeps it inside the parent. Any state other than
// Changed goes to endMove().
void OVGestureWebView::panHandle(platform::PanGestureRecognizer& gesture) {
    if (!isMove_) return;
    if (gesture.state() != platform::GestureState::Changed) {
        endMove();
        return;
    }
    auto parent = superview();
    if (!parent) return;  // nothing to move within
    platform::Point t = gesture.translationInView(parent.get());
    platform::Size size = gesture.view() ? gesture.view()->frame().size : frame().size;
    platform::Point c{center().x + t.x, center().y + t.y};
    // The centre stays half a window away from each edge: a window 400 wide in a parent 1000 wide
    // has x held between 200 and 800. If the window is larger than its parent the limits cross and
    // the outer min wins, a case std::clamp does not allow.
    c.x = std::min(std::max(c.x, size.width / 2), parent->bounds().width() - size.width / 2);
    c.y = std::min(std::max(c.y, size.height / 2), parent->bounds().height() - size.height / 2);
    setCenter(c);
    // Resetting makes the next translation a step from here. Without it the whole distance would
    // be added again on each call and the window would run ahead of the finger.
    gesture.setTranslation({0, 0}, parent.get());
}

void OVGestureWebView::pichHandel(platform::PinchGestureRecognizer& gesture) {
    if (!isMove_) return;
    if (gesture.state() != platform::GestureState::Changed) {
        endMove();
        return;
    }
    auto parent = superview();
    if (!parent) return;  // no parent to size against
    platform::Size p = parent->bounds().size;
    double s = gesture.scale();
    // Both minimums come to 0.625 of the parent's size. In a parent of 1920 by 1080 the window
    // stays between 1200 by 675 and the full parent, so a window of 1600 by 900 pinched by 0.5
    // stops at 1200 by 675.
    double minWidth = p.width * 800 * 1.5 / 1920;
    double minHeight = p.height * 450 * 1.5 / 1080;
    double width = std::min(std::max(bounds().width() * s, minWidth), p.width);
    double height = std::min(std::max(bounds().height() * s, minHeight), p.height);
    platform::Rect r{{0, 0}, {width, height}};
    setBounds(r);
    webView()->setFrame(r);
    // As with the pan, the scale starts again from 1 because it has already been applied to the
    // bounds.
    gesture.setScale(1);
}

// ---- Edit overlay -----------------------------------------------------------------------------

void OVGestureWebView::showEdit() {
    gestureViewIsShow_ = true;
    auto overlay = OVBaseGestureRecognizerView::initWithFrame(bounds());
    // A window with a status is titled as video even if it also has a record. With neither, or
    // with a record that has no name, the title is empty.
    std::string title = status_ ? "视频" : (pptModel_ ? pptModel_->docName.value_or("") : "");
    overlay->titleLB()->setText(title);
    // The window owns the overlay as a subview and the overlay owns these callbacks, so a shared
    // pointer in them would form a cycle and keep both alive.
    std::weak_ptr<OVGestureWebView> weak = std::static_pointer_cast<OVGestureWebView>(shared_from_this());
    overlay->closeBtn()->addAction(
        [weak](platform::Control&) {
            if (auto self = weak.lock()) self->closeFile();
        },
        platform::ControlEventTouchUpInside);
    overlay->setTapBlock([weak](OVBaseGestureRecognizerView&, platform::TapGestureRecognizer& g) {
        if (auto self = weak.lock()) self->tapHandel(g);
    });
    overlay->setPanBlock([weak](platform::PanGestureRecognizer& g) {
        if (auto self = weak.lock()) self->panHandle(g);
    });
    overlay->setPichBlock([weak](platform::PinchGestureRecognizer& g) {
        if (auto self = weak.lock()) self->pichHandel(g);
    });
    // Held weakly: the subview list keeps the overlay alive, and this pointer empties by itself
    // once the overlay is removed and released.
    gestureTempView_ = overlay;
    overlay->setAlpha(0);
    addSubview(overlay);
    platform::animateWithDuration(kEditFadeSeconds, [&] { overlay->setAlpha(1); });
}

// The flag is cleared at once, even when no overlay exists, while the view stays until the fade
// ends. The completion holds its own shared pointer, so it removes this overlay even if showEdit()
// has put a new one in the field.
void OVGestureWebView::closeEdit() {
    gestureViewIsShow_ = false;
    auto overlay = gestureTempView_.lock();
    if (!overlay) return;
    platform::animateWithDuration(
        kEditFadeSeconds, [&] { overlay->setAlpha(0); }, [overlay](bool) { overlay->removeFromSuperview(); });
}

void OVGestureWebView::doubleTapAction() {
    if (!canDoubleTap_) return;
    gestureViewIsShow_ ? closeEdit() : showEdit();
    // Runs after the switch, so the block receives the new state: true when the overlay has just
    // opened.
    if (editBlock_) editBlock_(gestureViewIsShow_, *this);
}

// Changes no size itself; the block has to do that.
void OVGestureWebView::largeOrShrink() {
    if (largeOrShrinkBlock_) largeOrShrinkBlock_(*this);
}

// Shared by the window's own recogniser and the overlay. Telling one tap from two is left to the
// block, as nothing here calls doubleTapAction().
void OVGestureWebView::tapHandel(platform::GestureRecognizer& gesture) {
    if (tapBlock_) tapBlock_(*this, gesture);
}

// ---- Page buttons, closing --------------------------------------------------------------------

void OVGestureWebView::forwardAction() {
    // Only asks the page to turn. The page counter is not touched here, nor in nextAction().
    FileCtrlJS::callJsPrevious(webView());
}

void OVGestureWebView::nextAction() {
    FileCtrlJS::callJsNext(webView());
}

// The record is posted first, while the window is still on screen with its players. The players
// are reset next, and removal comes last.
void OVGestureWebView::closeFile() {
    auto keep = shared_from_this();  // the parent may hold the last reference
    if (pptModel_) {
        platform::NotificationCenter::defaultCenter().post(kCloseWebViewNotification,
                                                           platform::NotificationObject::value(*pptModel_));
    } else {
        // No record: nothing the room could look the window up by.
        platform::logWarn(kOVGestureWebViewTag, "a window without a record closed; nothing posted");
    }
    resetView();
    removeFromSuperview();
}

// Each player is reset before it is removed. Clearing the field makes a second call harmless and
// lets the getter build a new player later.
void OVGestureWebView::resetView() {
    if (playerAudioView_) {
        playerAudioView_->resetPlayer();
        playerAudioView_->removeFromSuperview();
        playerAudioView_.reset();
    }
    if (playerVideoView_) {
        playerVideoView_->resetPlayer();
        playerVideoView_->removeFromSuperview();
        playerVideoView_.reset();
    }
}

// ---- Page side --------------------------------------------------------------------------------

void OVGestureWebView::userContentController(platform::UserContentController& controller,
                                             const platform::ScriptMessage& message) {
    // The message is passed on unread; without a block it is dropped.
    if (receiveScriptMessageBlock_) receiveScriptMessageBlock_(*this, webView_, controller, message);
}

void OVGestureWebView::webViewRunJavaScriptAlertPanelWithMessage(platform::WebView& web,
                                                                 const std::string& message,
                                                                 const platform::FrameInfo& frame,
                                                                 std::function<void()> completionHandler) {
    // The page never waits for the alert: it completes before anything else.
    if (completionHandler) completionHandler();
    // The block gets a handler that does nothing more: the page's has run once already.
    if (alertBlock_) alertBlock_(web, message, frame, [] {});
    // Shown whether or not a block is set.
    PushVC::showMBProgressHUDInWindow("alert message " + message);
}
