/*
 * Builds the room's main view and keeps the members' video tiles, document windows and controls in
 * order. Each shown tile stands in the list of all tiles and, by its placement, in the strip, free
 * or full-screen set; gestures, records and joins change the sets first and then call
 * refeshAllVideoLayout, which sorts, places and restacks everything. A member has one tile on
 * show, while tiles of the account's other sessions wait in a covered list. Creation runs in two
 * steps, and callbacks hold the view weakly because its children own them.
 */
#include "live/room/OVNewInteractiveView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "foundation/tools/WeakScriptMessageDelegate.h"
#include "live/room/DocumentPlacement.h"
#include "live/room/UIView+InteractiveLayout.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/TextRange.h"
#include "ui/extensions/ImageNames.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kOVNewInteractiveViewTag = "live";

using Tile = OVNewInteractiveView::Tile;
using Tiles = OVNewInteractiveView::Tiles;

// The layout functions take plain views; the list is copied, but it points to the same tiles, so
// frames set there apply to them.
InteractiveLayout::Tiles asViews(const Tiles& tiles) {
    return {tiles.begin(), tiles.end()};
}

// Compares pointers, not members: another tile of the same user does not count as contained.
bool contains(const Tiles& set, const Tile& tile) {
    return std::find(set.begin(), set.end(), tile) != set.end();
}

void erase(Tiles& set, const Tile& tile) {
    set.erase(std::remove(set.begin(), set.end(), tile), set.end());
}

// Returns a reference, so a tile without a stream needs a string that outlives the call, hence the
// static. All such tiles share the empty id.
const std::string& userIdOf(const Tile& tile) {
    static const std::string none;
    return tile->stream() ? tile->stream()->user_extend.user_id : none;
}

// The session whose stream the tile shows ("" for the own stream, which no status names yet).
const std::string& sessionOf(const Tile& tile) {
    static const std::string none;
    return tile->stream() ? tile->stream()->session_id : none;
}

// Whether two tiles of one member show the streams of two sessions of its account.
bool otherSessions(const Tile& a, const Tile& b) {
    // An empty session id means unknown, not different: a tile without one is never taken for
    // another session's.
    return !sessionOf(a).empty() && !sessionOf(b).empty() && sessionOf(a) != sessionOf(b);
}

std::shared_ptr<platform::MaterialDesignSpinner> makeSpinner() {
    auto spinner = platform::MaterialDesignSpinner::create();
    spinner->setLineWidth(1);
    spinner->setDuration(1);
    spinner->setTintColor(Extend::colorWithHexString("EF334E", 0.9));
    return spinner;
}

// Without a second image the button keeps the same picture in every state.
std::shared_ptr<OVButton> makeButton(const char* normal, const char* other = nullptr,
                                     unsigned otherState = platform::ControlStateSelected) {
    auto button = OVButton::initWithTarget();
    button->setImage(Util::setImageName(normal));
    if (other) button->setImage(Util::setImageName(other), otherState);
    return button;
}

}  // namespace

// Creation takes two steps because initWithFrame needs shared_from_this(), which works only once a
// shared_ptr owns the object, so not inside the constructor.
std::shared_ptr<OVNewInteractiveView> OVNewInteractiveView::create(platform::Rect frame) {
    auto view = std::make_shared<OVNewInteractiveView>(frame);
    view->initWithFrame();
    return view;
}

OVNewInteractiveView::OVNewInteractiveView(platform::Rect frame) : platform::View(frame) {}

OVNewInteractiveView::~OVNewInteractiveView() {
    platform::logInfo(kOVNewInteractiveViewTag, "OVNewInteractiveView dealloc");
    // The web view is created in initWithFrame, so it may be null if only the constructor ran. The
    // handler and the loading observer are registered there and are taken back here.
    if (whiteBoardWebView_) {
        whiteBoardWebView_->configuration()->userContentController->removeScriptMessageHandlerForName(
            kHandlerName);
        whiteBoardWebView_->loading().removeObserver(loadingObservation_);
    }
    // The address of an object can differ between its base classes, so the cast names the observer
    // by its platform::View address.
    platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const platform::View*>(this));
    if (offlineActivity_) offlineActivity_->stopAnimating();
}

// ---- Creation ---------------------------------------------------------------------------------

void OVNewInteractiveView::initWithFrame() {
    setClipsToBounds(true);
    setBackgroundColor(platform::Color::clear());
    auto self = std::static_pointer_cast<OVNewInteractiveView>(shared_from_this());
    // The blocks set below are stored in child views that this view owns. A strong reference in
    // them would form a cycle, and the destructor would never run.
    std::weak_ptr<OVNewInteractiveView> weak = self;

    studentHandsView_ = OVStudentHandsView::create();
    studentHandsView_->setHandsBlock([weak](bool up) {
        // handsUpBlock is read at the moment of the press, so the owner may set or replace it
        // after creation.
        if (auto s = weak.lock(); s && s->handsUpBlock) s->handsUpBlock(up);
    });
    handsView_ = OVHandsView::create();
    handsView_->setHidden(true);

    menuBtn_ = makeButton(ImageNames::live("大选择-默认"), ImageNames::live("大选择-选中"));
    // These tags last only until setBoardStatus replaces them, on all three buttons, with the
    // tools they then stand for.
    menuBtn_->setTag(kMenuBtnTag);
    thirdBtn_ = makeButton(ImageNames::live("橡皮檫-默认"), ImageNames::live("橡皮檫-选中"),
                           platform::ControlStateHighlighted);
    thirdBtn_->setTag(kThirdBtnTag);
    fourBtn_ = makeButton(ImageNames::live("画笔-未选中"), ImageNames::live("画笔-选中"),
                          platform::ControlStateHighlighted);
    fourBtn_->setTag(kFourBtnTag);
    // The tool buttons start folded and invisible; showThirdBtn brings them out.
    thirdBtn_->setAlpha(0);
    fourBtn_->setAlpha(0);
    deleteBtn_ = makeButton(ImageNames::live("清屏"));
    brashColorSelectBtn_ = makeButton(ImageNames::live("选中颜色"));
    chatBtn_ = makeButton(ImageNames::live("开启聊天"), ImageNames::live("消息_选中54"));
    outRoomBtn_ = makeButton(ImageNames::live("退出课堂54"));
    // Icon-only buttons carry identifiers a walk names them by (the table in tools/orvi-app/README.md).
    menuBtn_->setIdentifier("roomMenu");
    thirdBtn_->setIdentifier("boardTool1");
    fourBtn_->setIdentifier("boardTool2");
    deleteBtn_->setIdentifier("boardClear");
    brashColorSelectBtn_->setIdentifier("brushColor");
    chatBtn_->setIdentifier("roomChat");
    outRoomBtn_->setIdentifier("leaveRoom");
    redPoint_ = platform::ImageView::create(Util::setImageName("消息小红点"));
    redPoint_->setAlpha(0);
    chatView_ = OVRespondView::create();
    chatView_->setAlpha(0);
    roomIdView_ = std::make_shared<OVInteractiveRoomIDView>();
    roomStatusView_ = OVRoomStatusView::create();
    activity_ = makeSpinner();
    offlineActivity_ = makeSpinner();

    auto config = std::make_shared<platform::WebViewConfiguration>();
    // WebKit's content controller keeps its handler alive, and this view owns the web view. The
    // wrapper stands between them, so that view, page, configuration and view do not hold each
    // other in a ring.
    config->userContentController->addScriptMessageHandler(
        OVWeakScriptMessageDelegate::initWithDelegate(
            std::static_pointer_cast<platform::ScriptMessageHandler>(self)),
        kHandlerName);
    whiteBoardWebView_ = platform::WebView::create({}, config);
    whiteBoardWebView_->setContentMode(platform::ContentMode::ScaleAspectFit);
    whiteBoardWebView_->setUIDelegate(std::static_pointer_cast<platform::UIDelegate>(self));
    whiteBoardWebView_->setNavigationDelegate(std::static_pointer_cast<platform::NavigationDelegate>(self));
    whiteBoardWebView_->setOpaque(false);
    whiteBoardWebView_->setBackgroundColor(platform::Color::clear());
    whiteBoardWebView_->scrollView().adjustsContentInsets = false;
    // The spinner turns while the page loads and leaves the screen for good once it has loaded.
    loadingObservation_ = whiteBoardWebView_->loading().observe([weak](bool, bool loading) {
        auto s = weak.lock();
        if (!s) return;
        // Told of every change while the view lives, also once the spinner is gone; the early
        // return below must therefore stay after it.
        s->whiteBoardStrokes_.loading(loading, s->whiteBoardWebView_);
        // The first finished load takes the spinner off the whiteboard, and from then on later
        // loads do not bring it back.
        if (!s->activity_->superview()) return;
        if (loading) {
            s->activity_->startAnimating();
        } else {
            s->activity_->stopAnimating();
            s->activity_->removeFromSuperview();
        }
    });

    // Everything is added before creatLayout, because the constraints relate views to each other
    // and need them in one hierarchy. The order of adding matters little for stacking, as
    // upCtrlBtn sorts the controls afterwards.
    addSubview(studentHandsView_);
    addSubview(menuBtn_);
    addSubview(roomStatusView_);
    addSubview(thirdBtn_);
    addSubview(fourBtn_);
    addSubview(whiteBoardWebView_);
    whiteBoardWebView_->addSubview(activity_);
    sendSubviewToBack(whiteBoardWebView_.get());
    addSubview(deleteBtn_);
    addSubview(brashColorSelectBtn_);
    addSubview(chatView_);
    addSubview(chatBtn_);
    addSubview(outRoomBtn_);
    chatBtn_->addSubview(redPoint_);
    addSubview(roomIdView_);
    addSubview(offlineActivity_);
    addSubview(handsView_);
    upCtrlBtn();
    // The order sets the column above the menu button: showThirdBtn puts the first entry one step
    // up and the second two steps up.
    vbtnArr_ = {thirdBtn_, fourBtn_};
    // Tile observers, button targets and document observers follow only when all views exist and
    // are placed.
    creatLayout();
    observeTiles();
    installToolsAndOverlays();
    observeDocuments();
}

// Places the controls once, by constraints, so they follow each size change. The right-hand column
// hangs on the hand button: it starts at 80 and is 36 high, so chat starts at 116 and leaving the
// room at 152.
void OVNewInteractiveView::creatLayout() {
    using platform::LayoutAttribute;
    using M = platform::ConstraintMaker;
    const platform::Size button{36, 36};
    studentHandsView_->makeConstraints([&](M& m) {
        m.size().equalTo(button);
        m.trailing().equalTo(*this).offset(-17);
        m.top().equalTo(*this).offset(80);
    });
    // The same slot as the hand button; setInteractiveUserType shows one of the two.
    deleteBtn_->makeConstraints([&](M& m) {
        m.size().equalTo(button);
        m.trailing().equalTo(*this).offset(-17);
        m.top().equalTo(*this).offset(80);
    });
    chatBtn_->makeConstraints([&](M& m) {
        m.size().equalTo(button);
        // Tied to the hand button even while that one is hidden for the teacher; a hidden view
        // still takes part in the constraints, so the column does not shift.
        m.top().equalTo(*studentHandsView_, LayoutAttribute::Bottom);
        m.leading().equalTo(*studentHandsView_);
    });
    outRoomBtn_->makeConstraints([&](M& m) {
        m.size().equalTo(button);
        m.top().equalTo(*chatBtn_, LayoutAttribute::Bottom);
        m.leading().equalTo(*studentHandsView_);
    });
    redPoint_->makeConstraints([&](M& m) {
        m.size().equalTo(platform::Size{8, 8});
        m.top().trailing().equalTo(*chatBtn_);
    });
    chatView_->makeConstraints([&](M& m) {
        m.size().equalTo(platform::Size{260, 240});
        m.trailing().equalTo(*chatBtn_, LayoutAttribute::Leading).offset(-13);
        // 80 above the chat button's top: with the button at 116 the panel runs from 36 to 276.
        m.top().equalTo(*chatBtn_).offset(-80);
    });
    handsView_->makeConstraints([&](M& m) {
        m.size().equalTo(platform::Size{50, 50});
        m.centerY().leading().equalTo(*this);
    });
    roomIdView_->makeConstraints([&](M& m) {
        m.size().equalTo(platform::Size{150, 16});
        m.top().centerX().equalTo(*this);
    });
    offlineActivity_->makeConstraints([&](M& m) {
        m.size().equalTo(platform::Size{10, 10});
        m.trailing().equalTo(*roomIdView_, LayoutAttribute::Leading);
        m.centerY().equalTo(*roomIdView_);
    });
    menuBtn_->makeConstraints([&](M& m) {
        m.size().equalTo(platform::Size{44, 44});
        m.bottom().equalTo(*this).offset(-20);
        m.trailing().equalTo(*this).offset(-15);
    });
    // The hover menu's sub-buttons start folded onto the menu button; the menu moves them.
    for (const auto& b : {thirdBtn_, fourBtn_}) {
        b->makeConstraints([&](M& m) {
            m.size().equalTo(platform::Size{40, 40});
            m.center().equalTo(*menuBtn_);
        });
    }
    // Up and to the left of the menu button: this one covers 55 to 99 from the right edge, the
    // menu button 15 to 59.
    brashColorSelectBtn_->makeConstraints([&](M& m) {
        m.size().equalTo(platform::Size{44, 44});
        m.bottom().equalTo(*this).offset(-50);
        m.trailing().equalTo(*this).offset(-55);
    });
    roomStatusView_->makeConstraints([&](M& m) { m.edges().equalTo(*this); });
    whiteBoardWebView_->makeConstraints([&](M& m) { m.edges().equalTo(*this); });
    activity_->makeConstraints([&](M& m) {
        m.size().equalTo(platform::Size{45, 45});
        m.center().equalTo(*whiteBoardWebView_);
    });
}

// Lets tile gestures reach this view through notifications. Each handler is a member function
// taking the tile, wrapped so that it runs only for a live view and a tile of its own.
void OVNewInteractiveView::observeTiles() {
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<OVNewInteractiveView> weak =
        std::static_pointer_cast<OVNewInteractiveView>(shared_from_this());
    // Tiles of another room's view post the same names: only this view's own tiles count.
    auto forOwnTile = [weak](void (OVNewInteractiveView::*handle)(const Tile&)) {
        return [weak, handle](const platform::Notification& n) {
            auto self = weak.lock();
            auto* tile = n.object.as<std::shared_ptr<OVLiveSubView>>();
            // Covers a view that has gone, a notification whose object is not a tile, and a tile
            // that is not in this view's list of all tiles.
            if (!self || !tile || !contains(self->allStreamStreamViewArr_, *tile)) return;
            ((*self).*handle)(*tile);
        };
    };
    auto self = shared_from_this();
    center.addObserver(self, OVLiveSubView::kTranslationNotification,
                       forOwnTile(&OVNewInteractiveView::translationMove));
    center.addObserver(self, OVLiveSubView::kMovedOutNotification,
                       forOwnTile(&OVNewInteractiveView::videoMovedOut));
    center.addObserver(self, OVLiveSubView::kAddBackNotification,
                       forOwnTile(&OVNewInteractiveView::videoAddBack));
}

const std::shared_ptr<platform::ImageView>& OVNewInteractiveView::OVLiveWhiteBKG() {
    // Created on first use and kept. The returned reference is to the member, so it must not
    // outlive the view.
    if (!liveWhiteBKG_) liveWhiteBKG_ = platform::ImageView::create(Util::setImageName("OVLiveWhiteBKG"));
    return liveWhiteBKG_;
}

void OVNewInteractiveView::setInteractiveUserType(int64_t type) {
    // addStream reads this when it creates a tile, so tiles already there keep their tap and drag
    // settings when the type changes.
    interactiveUserType_ = type;
    const bool teacher = type == 0;
    // One slot: the clear button for the teacher, the hand button for everyone else.
    studentHandsView_->setHidden(teacher);
    deleteBtn_->setHidden(!teacher);
    roomStatusView_->setHidden(teacher);
}

// Brings the controls back over tiles and windows and the whiteboard under them. It has to follow
// any step that raises a tile or window. Later entries end higher: the hover and tool buttons come
// out above the rest.
void OVNewInteractiveView::upCtrlBtn() {
    for (const platform::View* v : std::initializer_list<const platform::View*>{
             studentHandsView_.get(), menuBtn_.get(), deleteBtn_.get(), brashColorSelectBtn_.get(),
             roomIdView_.get(), chatView_.get(), chatBtn_.get(), outRoomBtn_.get(), handsView_.get()}) {
        bringSubviewToFront(v);
    }
    for (const auto& b : vbtnArr_) bringSubviewToFront(b.get());
    for (const auto& b : btnArr_) bringSubviewToFront(b.get());
    sendSubviewToBack(whiteBoardWebView_.get());
}

void OVNewInteractiveView::userContentController(platform::UserContentController& controller,
                                                 const platform::ScriptMessage& message) {
    // A message the gate does not admit ends here: the owner's block does not see it and the
    // colour pad stays open.
    if (!whiteBoardGate_.admits(message)) return;
    if (whiteBoardBlock) whiteBoardBlock(controller, message);
    // Any admitted message from the whiteboard page closes the colour pad, whatever it says.
    hidColorSelectView();
}

// ---- Tiles ------------------------------------------------------------------------------------

void OVNewInteractiveView::addStream(const std::shared_ptr<OrviStatus>& status) {
    if (!status) {
        platform::logWarn(kOVNewInteractiveViewTag, "room view: no status to show");
        return;
    }
    auto tile = std::make_shared<OVLiveSubView>();
    std::weak_ptr<OVNewInteractiveView> weak =
        std::static_pointer_cast<OVNewInteractiveView>(shared_from_this());
    // Asked anew whenever the tile wants to know, so the answer follows the current layout; once
    // the view is gone it is false.
    tile->setCanAutoMoveBlock([weak] {
        auto self = weak.lock();
        return self && self->hasInitialPosition();
    });
    // The owner's tap and move-end blocks are handed over as they stand now, so they must be set
    // before the first tile is added.
    if (moveViewTapBlock) tile->setTapBlock(moveViewTapBlock);
    if (videoMoveEndBlock) tile->setMoveEndBlock(videoMoveEndBlock);
    tile->setDoubleTapBlock([weak](OVBaseTouchView& v, platform::PanGestureRecognizer& pan) {
        if (auto self = weak.lock()) {
            // The block receives the base type. The cast holds because this block is set only on
            // an OVLiveSubView.
            self->doubleHandle(std::static_pointer_cast<OVLiveSubView>(v.shared_from_this()), pan);
        }
    });
    // For user type 1 tiles are for watching only: neither taps nor drags.
    if (interactiveUserType_ == 1) {
        tile->setCanTap(false);
        tile->setCanMove(false);
    }
    tile->setStream(status);
    insertSubviewBelow(tile, menuBtn_.get());

    // Must be looked up before the new tile is added, since adding replaces the member's entry in
    // the list of all tiles and the old tile could not be found any more.
    auto old = getStreamView(status->user_extend.user_id);
    addStreamViewToAllStreamStreamViewArr(tile);
    addStreamViewToOriginStreamViewArr(tile);
    // The member's earlier tile may still be free or full screen: nothing could remove it later.
    if (old) retire(old);
    // Another session's tile waits, covered, until this one goes.
    if (old && otherSessions(old, tile)) {
        // One covered tile per session at most: an earlier one of the same session is dropped
        // first. Appending keeps the newest at the end, where removeTileOf looks first.
        std::erase_if(coveredStreamViewArr_, [&](const Tile& t) { return sessionOf(t) == sessionOf(old); });
        coveredStreamViewArr_.push_back(old);
    }
    refeshAllVideoLayout();
}

// Keeps each set to one tile per user. A new tile for a user already there takes over the old
// one's position instead of going to the end, and adding the same tile twice changes nothing.
void OVNewInteractiveView::addStreamView(const Tile& tile, Tiles& set) {
    if (!tile) return;
    const std::string& id = userIdOf(tile);
    auto it = std::find_if(set.begin(), set.end(), [&](const Tile& t) { return userIdOf(t) == id; });
    if (it == set.end()) {
        set.push_back(tile);
        return;
    }
    if (*it == tile) return;
    // Copied before the slot is overwritten: the set may have held the last reference, and the
    // tile is still needed for the check below.
    Tile displaced = *it;
    *it = tile;
    // A tile in no set any more would stay on screen where nothing can reach it.
    if (!contains(allStreamStreamViewArr_, displaced) && !contains(originStreamViewArr_, displaced) &&
        !contains(moveStreamViewArr_, displaced) && !contains(fullScreenStreamViewArr_, displaced)) {
        displaced->removeFromSuperview();
    }
}

// Takes one exact tile out of the four sets and off the screen. The covered list is left alone, so
// addStream can still put the tile there afterwards.
void OVNewInteractiveView::retire(const Tile& tile) {
    for (Tiles* set :
         {&allStreamStreamViewArr_, &originStreamViewArr_, &moveStreamViewArr_, &fullScreenStreamViewArr_}) {
        erase(*set, tile);
    }
    tile->removeFromSuperview();
}

// Searches the tiles on show only; a member's covered tiles are not found here.
Tile OVNewInteractiveView::getStreamView(const std::string& userId) const {
    for (const auto& t : allStreamStreamViewArr_) {
        if (userIdOf(t) == userId) return t;
    }
    return nullptr;
}

Tile OVNewInteractiveView::getStreamViewWithAid(int64_t aid, int64_t vid) const {
    for (const auto& t : allStreamStreamViewArr_) {
        if (t->stream() && t->stream()->stream_info.aid == aid && t->stream()->stream_info.vid == vid)
            return t;
    }
    return nullptr;
}

// The key by which layout records name a tile: aid 7 and vid 2 give "7_2". Without a stream the
// key is empty.
std::string OVNewInteractiveView::streamKey(const OVLiveSubView& tile) {
    if (!tile.stream()) return {};
    return std::to_string(tile.stream()->stream_info.aid) + "_" +
           std::to_string(tile.stream()->stream_info.vid);
}

Tile OVNewInteractiveView::liveSubView(const std::string& key) const {
    for (const auto& t : allStreamStreamViewArr_) {
        // The stream check keeps an empty key from matching a tile that has no stream yet.
        if (t->stream() && streamKey(*t) == key) return t;
    }
    return nullptr;
}

Tiles OVNewInteractiveView::getStreamViewZS() const {
    Tiles tiles = allStreamStreamViewArr_;
    const auto& stack = subviews();
    // The position among the subviews, higher being nearer the front; sorting it downwards lists
    // the topmost tile first.
    auto depth = [&](const Tile& t) { return std::find(stack.begin(), stack.end(), t) - stack.begin(); };
    std::stable_sort(tiles.begin(), tiles.end(),
                     [&](const Tile& a, const Tile& b) { return depth(a) > depth(b); });
    return tiles;
}

// Removes a member's tile for one session and returns it, or null when there is nothing to remove.
// A covered tile simply leaves its list. A shown tile leaves all sets, and a covered one of the
// same member takes its place. The caller takes the returned tile off the screen and refreshes the
// layout.
Tile OVNewInteractiveView::removeTileOf(const std::string& userId, const std::string& sessionId) {
    auto ofMember = [&](const Tile& t) { return userIdOf(t) == userId; };
    // An empty session id means any session: the covered list is skipped and the tile on show
    // goes.
    if (!sessionId.empty()) {
        auto covered = std::ranges::find_if(
            coveredStreamViewArr_, [&](const Tile& t) { return ofMember(t) && sessionOf(t) == sessionId; });
        if (covered != coveredStreamViewArr_.end()) {
            // Copied before the erase, which makes the iterator invalid and may drop the last
            // reference.
            Tile tile = *covered;
            coveredStreamViewArr_.erase(covered);
            return tile;
        }
    }
    Tile tile = findStreamFromInteractiveStreams(userId);
    if (!tile) return nullptr;
    // The tile on show is another session's: that session stays.
    if (!sessionId.empty() && !sessionOf(tile).empty() && sessionOf(tile) != sessionId) return nullptr;
    for (Tiles* set :
         {&originStreamViewArr_, &moveStreamViewArr_, &fullScreenStreamViewArr_, &allStreamStreamViewArr_}) {
        erase(*set, tile);
    }
    // The member's newest covered tile shows again, in the strip.
    auto covered =
        std::ranges::find_if(coveredStreamViewArr_.rbegin(), coveredStreamViewArr_.rend(), ofMember);
    if (covered != coveredStreamViewArr_.rend()) {
        Tile back = *covered;
        // A reverse iterator's base() points one element further on, so it is advanced first. With
        // two covered tiles and a hit on the second, std::next(covered).base() is the second
        // again, which is the one to erase.
        coveredStreamViewArr_.erase(std::next(covered).base());
        // The tile left the view when it was covered, so it has to be inserted again, below the
        // menu button like a new one.
        insertSubviewBelow(back, menuBtn_.get());
        addStreamViewToAllStreamStreamViewArr(back);
        addStreamViewToOriginStreamViewArr(back);
    }
    return tile;
}

Tile OVNewInteractiveView::removeStreamFromInteractiveStreamsWithStream(
    const std::shared_ptr<OrviStatus>& status) {
    if (!status) {
        platform::logWarn(kOVNewInteractiveViewTag, "room view: no status to remove");
        return nullptr;
    }
    // The status names user and session, so a late removal for one session leaves the tile of the
    // account's other session on show.
    return removeTileOf(status->user_extend.user_id, status->session_id);
}

Tile OVNewInteractiveView::removeStreamFromInteractiveStreamsWithUser(const User& user) {
    // The user id is inside the member's extension; if that cannot be read, no tile can be named
    // and nothing is removed.
    auto member = OrviUser::fromUserExtend(user.user_extend);
    if (!member) {
        platform::logWarn(kOVNewInteractiveViewTag,
                          "room view: member to remove has an unreadable extension");
        return nullptr;
    }
    return removeTileOf(member->user_id, user.session_id);
}

void OVNewInteractiveView::removeStream(const std::shared_ptr<OrviStatus>& status) {
    if (auto tile = removeStreamFromInteractiveStreamsWithStream(status)) tile->removeFromSuperview();
    // Runs even when no tile was removed; the layout is simply worked out again from the same
    // sets.
    refeshAllVideoLayout();
}

void OVNewInteractiveView::removeStreamWithUser(const User& user) {
    if (auto tile = removeStreamFromInteractiveStreamsWithUser(user)) tile->removeFromSuperview();
    refeshAllVideoLayout();
}

void OVNewInteractiveView::removeAllStream() {
    for (Tiles* set : {&originStreamViewArr_, &moveStreamViewArr_, &fullScreenStreamViewArr_}) {
        for (const auto& t : *set) t->removeFromSuperview();
        set->clear();
    }
}

// A number for sorting, not a unique key: "ab" gives 97 + 98 = 195, and so does "ba".
int64_t OVNewInteractiveView::getStringIntCount(const std::string& text) {
    int64_t sum = 0;
    for (char16_t unit : platform::toUtf16(text)) sum += unit;
    return sum;
}

// Gives the strip an order that depends on the user ids rather than on who joined first: the
// teacher, then the assistant, then the others by the sum of their id's units. The argument stays
// unchanged.
Tiles OVNewInteractiveView::sortNameArr(const Tiles& tiles) {
    Tiles sorted = tiles;
    // Different ids can have equal sums; the stable sort keeps such tiles in their present order,
    // so repeated refreshes do not swap them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Tile& a, const Tile& b) {
        return getStringIntCount(userIdOf(a)) < getStringIntCount(userIdOf(b));
    });
    Tile teacher, assistant;
    // If several tiles have the same role, the last in sorted order is the one moved to the front;
    // the others stay among the rest.
    for (const auto& t : sorted) {
        const int32_t role = t->stream() ? t->stream()->user_extend.role : 0;
        if (role == 1) teacher = t;
        if (role == 3) assistant = t;
    }
    // Each is inserted at the very front, so the teacher has to come second to end up first.
    for (const Tile& front : {assistant, teacher}) {
        if (!front) continue;
        erase(sorted, front);
        sorted.insert(sorted.begin(), front);
    }
    return sorted;
}

// Lays out the strip set at the given edge without storing that edge; with any other type the
// tiles keep their frames.
void OVNewInteractiveView::placeStrip(int64_t type) {
    const auto views = asViews(originStreamViewArr_);
    switch (type) {
        case DocumentPlacement::kStripTop:
            InteractiveLayout::topLayout(views, *this);
            break;
        case DocumentPlacement::kStripLeft:
            InteractiveLayout::leftLayout(views, *this);
            break;
        case DocumentPlacement::kStripBottom:
            InteractiveLayout::bottomLayout(views, *this);
            break;
        default:
            break;
    }
}

// The one place that turns the sets into frames and stacking; call it after changing a set. Free
// tiles keep their frames and are only restacked.
void OVNewInteractiveView::refeshAllVideoLayout() {
    originStreamViewArr_ = sortNameArr(originStreamViewArr_);
    fullScreenStreamViewArr_ = sortNameArr(fullScreenStreamViewArr_);
    placeStrip(topLeftBottomCenterType_);
    InteractiveLayout::fullScreenLayout(asViews(fullScreenStreamViewArr_), *this);
    // Each tile is raised in turn, so later sets end higher: full-screen tiles lie at the back,
    // free ones over them and the strip on top.
    for (const Tiles* set : {&fullScreenStreamViewArr_, &moveStreamViewArr_, &originStreamViewArr_}) {
        for (const auto& t : *set) bringSubviewToFront(t.get());
    }
    // Comes last because the loop has just raised the tiles over the controls.
    upCtrlBtn();
}

// Moves all full-screen and free tiles into the strip set and sorts it. Frames are left to the
// placeStrip call that follows in each of the layouts below.
void OVNewInteractiveView::gatherIntoStrip() {
    for (Tiles* set : {&fullScreenStreamViewArr_, &moveStreamViewArr_}) {
        const Tiles moving = std::move(*set);
        // A moved-from vector may hold anything, so it is cleared explicitly. The loop then works
        // on its own list.
        set->clear();
        for (const auto& t : moving) addStreamViewToOriginStreamViewArr(t);
    }
    originStreamViewArr_ = sortNameArr(originStreamViewArr_);
}

// Gathers and places, but does not store the edge: fullChange sets topLeftBottomCenterType_ before
// calling, or the next refresh would move the strip back to the old edge.
void OVNewInteractiveView::videoTopLayout() {
    gatherIntoStrip();
    placeStrip(DocumentPlacement::kStripTop);
}

void OVNewInteractiveView::videoLeftLayout() {
    gatherIntoStrip();
    placeStrip(DocumentPlacement::kStripLeft);
}

void OVNewInteractiveView::videoBottomLayout() {
    gatherIntoStrip();
    placeStrip(DocumentPlacement::kStripBottom);
}

void OVNewInteractiveView::streamUp(const Tile& tile) {
    // Directly below the menu button, so the tile rises as far as it can without covering that
    // button.
    if (tile) insertSubviewBelow(tile, menuBtn_.get());
}

// ---- Gestures ---------------------------------------------------------------------------------

void OVNewInteractiveView::translationMove(const Tile& tile) {
    auto it = std::find(originStreamViewArr_.begin(), originStreamViewArr_.end(), tile);
    // For a tile that is not in the strip, find gives the end and the index equals n, which is the
    // slot just after the last tile.
    const double i = static_cast<double>(it - originStreamViewArr_.begin());
    const double n = static_cast<double>(originStreamViewArr_.size());
    // The row is divided into at least five slots: at a width of 1000, three tiles get 200 each
    // and eight get 125.
    const double w = bounds().width() / std::max(n, 5.0);
    std::weak_ptr<OVNewInteractiveView> weak =
        std::static_pointer_cast<OVNewInteractiveView>(shared_from_this());
    std::weak_ptr<OVLiveSubView> weakTile = tile;
    // No visible movement: the frame is set at once, and the completion then reports the place the
    // tile has taken.
    platform::animateWithDuration(
        0,
        [&] {
            tile->setFrame({w * i, 0, w, InteractiveLayout::videoMaxHeight()});
        },
        [weak, weakTile](bool) {
            auto self = weak.lock();
            auto t = weakTile.lock();
            if (!self || !t || !self->videoMoveEndBlock) return;
            const platform::Size size = self->bounds().size;
            const double m = std::max(size.width, size.height);
            // The area reported is 16:9 over the longer side of the view: for 1000 by 700 it is
            // 1000 by 562.5.
            self->videoMoveEndBlock(*t, t->frame(), {0, 0, m, m * 9 / 16});
        });
}

void OVNewInteractiveView::videoMovedOut(const Tile& tile) {
    // Tested before the tile leaves the set, so the count still includes it. With six tiles on a
    // width of 1000, the one taken out grows from about 167 to 200 wide and 112.5 high.
    if (originStreamViewArr_.size() > 5) {
        // A strip of six or more has narrower tiles: one taken out gets the size of five.
        const double w = bounds().width() / 5;
        const platform::Point origin = tile->frame().origin;
        platform::animateWithDuration(kDragOutAnimation, [&] {
            tile->setFrame({origin.x, origin.y, w, w * 9 / 16});
        });
    }
    // The tile changes sets before the refresh, so the strip closes the gap and the free tile
    // keeps its frame.
    erase(originStreamViewArr_, tile);
    addStreamViewToMoveStreamViewArr(tile);
    refeshAllVideoLayout();
}

void OVNewInteractiveView::videoAddBack(const Tile& tile) {
    // The reverse of videoMovedOut; the refresh gives the tile a strip slot again.
    addStreamViewToOriginStreamViewArr(tile);
    erase(moveStreamViewArr_, tile);
    refeshAllVideoLayout();
}

// Moves a double-tapped tile to its next state: free to strip, strip to full screen, full screen
// to strip. The present state is read from the frame, not from the sets: a y other than 0 means
// free, the strip's width means strip, and the rest full screen.
void OVNewInteractiveView::doubleHandle(const Tile& tile, platform::PanGestureRecognizer& pan) {
    if (!tile) return;
    const size_t n = originStreamViewArr_.size();
    // Up to five tiles have the fixed maximum width, more share the view's width. The test below
    // compares for exact equality, so this must follow the same formula as the strip's layout.
    const double stripWidth =
        n < 6 ? InteractiveLayout::videoMaxWidth() : bounds().width() / static_cast<double>(n);
    int64_t kind;
    if (tile->frame().y() != 0) {
        erase(moveStreamViewArr_, tile);
        addStreamViewToOriginStreamViewArr(tile);
        kind = kDoubleTapFreeToStrip;
    } else if (tile->frame().width() == stripWidth) {
        tile->removeGestureRecognizer(tile->pan().get());  // a full-screen tile does not drag
        erase(originStreamViewArr_, tile);
        addStreamViewToFullScreenStreamViewArr(tile);
        kind = kDoubleTapToFullScreen;
    } else {
        const auto& attached = tile->gestureRecognizers();
        // The recogniser is added only if it is missing, so a tile does not end up with it twice.
        if (std::find(attached.begin(), attached.end(), tile->pan()) == attached.end()) {
            tile->addGestureRecognizer(tile->pan());
        }
        erase(fullScreenStreamViewArr_, tile);
        addStreamViewToOriginStreamViewArr(tile);
        kind = kDoubleTapFullScreenToStrip;
    }
    refeshAllVideoLayout();
    // Called after the refresh, so the receiver finds the sets and the layout already changed.
    if (moveViewDoubleTapBlock) moveViewDoubleTapBlock(kind, *tile, pan);
}

// True if at least one tile sits in a slot of a three-column grid along the top edge. At a width
// of 900 that is 300 by 168.75 with x at 0, 300 or 600. Width and height must match exactly; x is
// cut to whole points first.
bool OVNewInteractiveView::hasInitialPosition() const {
    const double c = bounds().width() / 3;
    const auto whole = static_cast<int64_t>(c);
    return std::any_of(allStreamStreamViewArr_.begin(), allStreamStreamViewArr_.end(), [&](const Tile& t) {
        const platform::Rect f = t->frame();
        if (f.y() != 0 || f.width() != c || f.height() != c * 9 / 16) return false;
        const auto x = static_cast<int64_t>(f.x());
        // A view narrower than three points makes the column width 0 in whole points, and the
        // remainder would divide by zero.
        return whole == 0 ? x == 0 : x % whole == 0;
    });
}

void OVNewInteractiveView::setHandUp(const User& user, bool on) {
    auto member = OrviUser::fromUserExtend(user.user_extend);
    if (!member) {
        platform::logWarn(kOVNewInteractiveViewTag,
                          "room view: hand of a member with an unreadable extension");
        return;
    }
    // Only the tile on show gets the hand; a member without one is passed over silently.
    if (auto tile = getStreamView(member->user_id)) tile->showHand(on);
}

// ---- Document windows -------------------------------------------------------------------------

void OVNewInteractiveView::oneFileLayout(const Window& window) {
    if (!window) return;
    // Counts the windows of both lists; floatingFrame uses the number to choose the place.
    const size_t n = fileViewArr_.size() + streamFileViewArr_.size();
    const platform::Size size = bounds().size;
    if (isFullFile_) {
        // The window's open record may be missing or have no media; both count as not audio.
        const auto& record = window->pptModel();
        const bool audio = record && record->media && record->media->isAudio;
        window->setFrame(DocumentPlacement::floatingFrame(n, size, audio));
    } else {
        // Where the strip's edge gives no docked frame, the window gets a floating one instead, so
        // it is placed in either case.
        const platform::Rect target = DocumentPlacement::dockedFrame(topLeftBottomCenterType_, size)
                                          .value_or(DocumentPlacement::floatingFrame(n, size));
        // The window fits its content to every new size by itself.
        platform::animateWithDuration(kDockAnimation, [&] { window->setFrame(target); });
    }
    // The window may lie over the controls, so they are raised again.
    upCtrlBtn();
}
