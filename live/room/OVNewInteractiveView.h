// The one view that fills a live-class screen. Back to front: the whiteboard page (always
// backmost), the document and shared-media windows, the video tiles of the members on stage, and
// the room's controls, which upCtrlBtn keeps above every tile and window.
//
//   auto room = OVNewInteractiveView::create();       // a zero frame; controls follow by constraints
//   room->setFrame({0, 0, 812, 375});
//   room->setInteractiveUserType(0);                  // the teacher: clear button, no status page
//   room->moveViewTapBlock = [](OVBaseTouchView& tile) { … };   // before the first addStream
//   room->addStream(status);                          // a tile in the strip, relaid
//
// Tiles are in four ordered sets: every tile, the strip, the free tiles and the full-screen
// tiles. A tile tells the view of its drags through the notifications of OVLiveSubView; the view
// moves it between the sets and relays the tiles. The view sends nothing to the network: it
// reports through the blocks below, read when they fire, except moveViewTapBlock and
// videoMoveEndBlock, which a tile receives when it is created. Main thread only.
#pragma once

#include "live/board/HeldStrokes.h"
#include "live/board/OVBrashModel.h"
#include "live/board/OVColorSelectView.h"
#include "live/board/OVGestureWebView.h"
#include "live/board/OVHtmlPptModel.h"
#include "live/board/PageMessageGate.h"
#include "live/room/OVFileViewMoveModel.h"
#include "live/room/OVInteractiveRoomIDView.h"
#include "live/room/OVLiveSubView.h"
#include "live/room/OVRoomStatusView.h"
#include "live/room/RoomTimings.h"
#include "live/tools/OVChatModel.h"
#include "live/tools/OVHandsView.h"
#include "live/tools/OVRespondView.h"
#include "live/tools/OVStudentHandsView.h"
#include "platform/core/OwnedTimer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MaterialDesignSpinner.h"
#include "platform/web/WebView.h"
#include "sdk/v3/manager/User.h"
#include "ui/popups/OVButton.h"
#include "ui/popups/OVPopHUDView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVNewInteractiveView : public platform::View,
                             public platform::ScriptMessageHandler,
                             public platform::NavigationDelegate,
                             public platform::UIDelegate {
public:
    using Tile = std::shared_ptr<OVLiveSubView>;
    using Tiles = std::vector<Tile>;
    using Window = std::shared_ptr<OVGestureWebView>;

    static constexpr const char* kHandlerName = "orvi";
    // Tags of the hover menu buttons; a sub-button reports its tag minus kMenuTagBase.
    static constexpr int64_t kMenuTagBase = 4000;
    static constexpr int64_t kMenuBtnTag = 5001;
    static constexpr int64_t kFourBtnTag = 5002;
    static constexpr int64_t kThirdBtnTag = 5003;
    static constexpr int64_t kPointerBoard = 5000;
    // Double-tap kinds: a strip tile went full screen, a full-screen tile back to the strip, a free
    // tile back to the strip.
    static constexpr int64_t kDoubleTapToFullScreen = 0;
    static constexpr int64_t kDoubleTapFullScreenToStrip = 1;
    static constexpr int64_t kDoubleTapFreeToStrip = 2;
    static constexpr double kDragOutAnimation = 0.3;
    static constexpr double kDockAnimation = 0.3;

    // The view with every subview made, stacked and constrained, observing its tiles'
    // notifications. A plain creation gives a zero frame.
    static std::shared_ptr<OVNewInteractiveView> create(platform::Rect frame = {});
    explicit OVNewInteractiveView(platform::Rect frame = {});
    ~OVNewInteractiveView() override;
    std::string className() const override { return "OVNewInteractiveView"; }

    // ---- Blocks (each replaces the previous one) -------------------------------------------
    std::function<void(int64_t index)> didMenuBlock;
    std::function<void(bool up)> handsUpBlock;
    std::function<void()> didDeleteBlock;
    std::function<void(const OVHtmlPptModel&)> webCloseBtnBlock;
    // A tile's move end, and a tile snapped into its strip slot: the tile, its new frame and the
    // reference frame the sender measured it against.
    OVBaseTouchView::MoveEndBlock videoMoveEndBlock;
    OVGestureWebView::MoveEndBlock fileMoveEndBlock;
    OVGestureWebView::TapBlock fileTapBlock;
    OVGestureWebView::WindowBlock largeOrShrinkBlock;
    OVBaseTouchView::TapBlock moveViewTapBlock;
    std::function<void(int64_t kind, OVLiveSubView&, platform::PanGestureRecognizer&)> moveViewDoubleTapBlock;
    OVGestureWebView::ReceiveScriptMessageBlock receiveScriptMessageBlock;
    OVGestureWebView::AlertBlock runJavaScriptAlertPanelWithMessageBlock;
    std::function<void(platform::UserContentController&, const platform::ScriptMessage&)> whiteBoardBlock;
    using MediaBlock = std::function<void(const OVHtmlPptModel&, float, float, bool)>;
    MediaBlock audioBlock, progressAudioTimeBlock, videoBlock, progressVideoTimeBlock;

    // ---- Flags ------------------------------------------------------------------------------
    bool isFullFile() const { return isFullFile_; }
    void setIsFullFile(bool on) { isFullFile_ = on; }
    bool isShowingHoverButton() const { return isShowingHoverButton_; }
    bool isShowColor() const { return isShowColor_; }
    int64_t interactiveUserType() const { return interactiveUserType_; }
    // 0 the teacher: hands-up button and status page hidden, clear button shown; any other value:
    // the status page and the hands-up button shown, the clear button hidden.
    void setInteractiveUserType(int64_t type);
    int64_t hoverButtonType() const { return hoverButtonType_; }
    // Builds the hover menu of the type (below).
    void setHoverButtonType(int64_t type);
    int64_t colorIndex() const { return colorIndex_; }
    int64_t lineWidthIndex() const { return lineWidthIndex_; }
    int64_t boardStatus() const { return boardStatus_; }
    // Strip placement: 0 top, 2 left, 3 bottom; other values lay out no strip.
    int64_t topLeftBottomCenterType() const { return topLeftBottomCenterType_; }
    int64_t timerOfflineNum() const { return timerOfflineNum_; }
    const std::optional<std::string>& tempWhiteBoardUrl() const { return tempWhiteBoardUrl_; }

    // ---- Hover menu, board tools and overlays -----------------------------------------------
    // Board tools (boardStatus and the tool buttons' tags); the menu button's tag is the active one.
    static constexpr int64_t kEditBoard = 5001;
    static constexpr int64_t kPenBoard = 5002;
    static constexpr int64_t kWipeBoard = 5003;
    // Fan-out: 46 points per button, 0.15 s, each button starting 0.02 s after the one before.
    static constexpr double kFanStep = 46;
    static constexpr double kFanDuration = 0.15;
    static constexpr double kFanStagger = 0.02;
    static constexpr double kChatFade = 0.15;
    static constexpr platform::Size kColorPadSize{200, 90};
    // The offline notice comes on the tick after the count has run down from this.
    static constexpr int64_t kOfflineCount = 5;
    static constexpr double kOfflineTick = 1.0;
    static constexpr const char* kOfflineTitle = "努力加载中...";

    // The hover buttons' images of a menu type (0 teacher, 1 student or assistant, 2 with the
    // brush grant, 3 listener), left to right, with or without help; none for other types.
    static std::vector<std::string> hoverButtonNames(int64_t type, bool help);
    // Brush colour (six hex digits, "cd3131" outside 0–11) and line width (0 outside 0–2).
    static std::string brushColor(int64_t colorIndex);
    static double brushLineWidth(int64_t lineWidthIndex);
    // The colour button's picture: a rounded frame holding a 4 × 4 dot of the colour.
    static std::shared_ptr<platform::Image> setBrushBtnImage(const std::string& color, double width,
                                                             double height);

    // Button actions.
    void menuBtnAction(platform::Button& button);
    void btnsAction(platform::Button& button);
    void thirdBtnAction(platform::Button& button);
    void deleteBtnAction();
    void showColorSelectView();
    // Fan the hover buttons out to the menu button's left and the tool buttons above it, or fold
    // them back behind it; the last of overlapping calls decides where they end.
    void showBtns();
    void hidenBtns();
    void showThirdBtn();
    void hidenThirdBtn();
    void showMenuBtn();
    void hidenMentBtn();

    // The tool's look only (images, tags, the colour button); sends nothing.
    void setBoardStatus(int64_t status);
    // Tool switches: every document window in order, then the whiteboard.
    void openBrush();
    void editBrush();
    void openWipe();
    void closeBrush();
    void changeBrushStatusImage();
    void changeEditStatusImage();
    void changeWipeStatusImage();
    bool getBrushStatus() const;
    bool getBrushEditStatus() const;
    bool getBrushWipeStatus() const;
    // A picker index: 0–11 a colour, 12–14 a width; sent with the pen to every board.
    void setBrashColor(int64_t index);
    void showColorPad(bool show);
    // Closes the picker when it is out.
    void hidColorSelectView();
    std::shared_ptr<OVColorSelectView> tempColorSelectView() const { return tempColorSelectView_.lock(); }

    // Chat panel: a row lights the unread dot while the panel is closed; the chat button opens
    // and closes the panel.
    void addChat(OVChatModel row);
    void chatBtnAction();
    void showChatView();
    void hidenChatView();
    void hideRoomStatusView(bool hide) { roomStatusView_->setHidden(hide); }
    // Offline indicator: the spinner at once, the notice on the sixth tick after the last start.
    void startOfflineTime();
    void showOffLine();
    void stopOfflineTime() { hideOffLine(); }
    void hideOffLine();
    std::shared_ptr<OVPopHUDView> popHud() const { return popHud_.lock(); }
    bool isOfflineTimerRunning() const { return timerOffline_.isRunning(); }

    // ---- Subviews ---------------------------------------------------------------------------
    const std::shared_ptr<platform::WebView>& whiteBoardWebView() const { return whiteBoardWebView_; }
    const std::shared_ptr<platform::MaterialDesignSpinner>& activity() const { return activity_; }
    const std::shared_ptr<OVRoomStatusView>& roomStatusView() const { return roomStatusView_; }
    const std::shared_ptr<OVInteractiveRoomIDView>& roomIdView() const { return roomIdView_; }
    const std::shared_ptr<OVButton>& menuBtn() const { return menuBtn_; }
    const std::shared_ptr<OVButton>& thirdBtn() const { return thirdBtn_; }
    const std::shared_ptr<OVButton>& fourBtn() const { return fourBtn_; }
    const std::shared_ptr<OVButton>& deleteBtn() const { return deleteBtn_; }
    const std::shared_ptr<OVButton>& brashColorSelectBtn() const { return brashColorSelectBtn_; }
    const std::shared_ptr<OVButton>& chatBtn() const { return chatBtn_; }
    const std::shared_ptr<OVButton>& outRoomBtn() const { return outRoomBtn_; }
    const std::shared_ptr<platform::ImageView>& redPoint() const { return redPoint_; }
    const std::shared_ptr<OVRespondView>& chatView() const { return chatView_; }
    const std::shared_ptr<OVStudentHandsView>& studentHandsView() const { return studentHandsView_; }
    const std::shared_ptr<OVHandsView>& handsView() const { return handsView_; }
    const std::shared_ptr<platform::MaterialDesignSpinner>& offlineActivity() const {
        return offlineActivity_;
    }
    // Made on first access; never added to the view.
    const std::shared_ptr<platform::ImageView>& OVLiveWhiteBKG();
    const std::vector<std::shared_ptr<OVButton>>& vbtnArr() const { return vbtnArr_; }
    const std::vector<std::shared_ptr<OVButton>>& btnArr() const { return btnArr_; }

    // Brings the controls to the front in their fixed order and sends the whiteboard to the back.
    void upCtrlBtn();

    // ---- Tiles ------------------------------------------------------------------------------
    // A tile for the member's stream, at the end of (or in place of the same member's tile in)
    // the strip, just below menuBtn; the tiles are relaid. A missing status is refused (logged).
    void addStream(const std::shared_ptr<OrviStatus>& status);
    // Puts the tile in the set: in place of the set's tile of the same member, else at the end. A
    // different tile so displaced leaves every set and the view.
    void addStreamViewToAllStreamStreamViewArr(const Tile& tile) {
        addStreamView(tile, allStreamStreamViewArr_);
    }
    void addStreamViewToOriginStreamViewArr(const Tile& tile) { addStreamView(tile, originStreamViewArr_); }
    void addStreamViewToMoveStreamViewArr(const Tile& tile) { addStreamView(tile, moveStreamViewArr_); }
    void addStreamViewToFullScreenStreamViewArr(const Tile& tile) {
        addStreamView(tile, fullScreenStreamViewArr_);
    }

    // Lookups in the all-tiles set; nothing when no tile matches.
    Tile getStreamView(const std::string& userId) const;
    Tile findStreamFromInteractiveStreams(const std::string& userId) const { return getStreamView(userId); }
    Tile getStreamViewWithAid(int64_t aid, int64_t vid) const;
    // By stream key "aid_vid".
    Tile liveSubView(const std::string& streamKey) const;
    static std::string streamKey(const OVLiveSubView& tile);

    const Tiles& getAllStreamView() const { return allStreamStreamViewArr_; }
    const Tiles& getStreamViewArr() const { return allStreamStreamViewArr_; }
    const Tiles& getMoveStreamViewZS() const { return moveStreamViewArr_; }
    const Tiles& getFullScreenStreamViewZS() const { return fullScreenStreamViewArr_; }
    const Tiles& originStreamViewArr() const { return originStreamViewArr_; }
    // Every tile, topmost first.
    Tiles getStreamViewZS() const;

    // A member's account may be in the room in two sessions (signed in twice, or back after a
    // drop before its old session was reported gone), each with its stream: the member's newest
    // tile shows, and the tile of its other session is covered, off the view and out of the sets,
    // until the newer one goes. Its stream plays on meanwhile.
    const Tiles& coveredStreamViews() const { return coveredStreamViewArr_; }

    // Remove the member's tile from every set and the view, then relay; a member without a tile
    // (or whose extension is unreadable) only relays. With a session (the status's owner, the
    // member's record), only that session's tile goes: a covered one, or the one on show, which
    // gives its place back to the member's covered tile of another session. Without one, the
    // member's tile on show goes.
    void removeStream(const std::shared_ptr<OrviStatus>& status);
    void removeStreamWithUser(const User& user);
    Tile removeStreamFromInteractiveStreamsWithStream(const std::shared_ptr<OrviStatus>& status);
    Tile removeStreamFromInteractiveStreamsWithUser(const User& user);
    // Takes the strip, free and full-screen tiles off the view and empties those sets.
    void removeAllStream();

    // Sorts the strip and full-screen sets, places them, stacks full-screen, free, then strip
    // tiles, and restores the controls above them.
    void refeshAllVideoLayout();
    // Gather the full-screen and free tiles into the strip and place it along one edge; no
    // restacking, and topLeftBottomCenterType stays.
    void videoTopLayout();
    void videoLeftLayout();
    void videoBottomLayout();
    void allStreamViewTop() { videoTopLayout(); }
    void setVideoLayout(int64_t type) { topLeftBottomCenterType_ = type; }
    // Raises the tile just below menuBtn.
    void streamUp(const Tile& tile);
    // Teacher, then assistant, then the others by the sum of their id's UTF-16 units.
    static Tiles sortNameArr(const Tiles& tiles);
    static int64_t getStringIntCount(const std::string& text);

    void doubleHandle(const Tile& tile, platform::PanGestureRecognizer& pan);
    // True when some tile stands where a strip of three would put it at the top.
    bool hasInitialPosition() const;
    void setHandUp(const User& user, bool on);

    // ---- Document windows -------------------------------------------------------------------
    std::vector<Window>& fileViewArr() { return fileViewArr_; }
    std::vector<Window>& streamFileViewArr() { return streamFileViewArr_; }
    // The first frame of a window just added to its list: floating (stepped, halved for audio), or
    // docked beside the strip; then the controls are raised again.
    void oneFileLayout(const Window& window);

    // ---- Documents, whiteboard and layout records --------------------------------------------
    // Ids of the board: the whiteboard itself, its mover window, the shared-media window.
    static constexpr const char* kWhiteBoardID = "whiteid";
    static constexpr const char* kMoveWhiteID = "moveWhite";
    static constexpr const char* kSharedMediaID = "obsVideo";
    static constexpr double kFileAnimation = 0.3;
    static constexpr double kRemoveFileDelay = 1.0;

    // Loads "<whiteboard page>&room_id=<room id>&document_id=whiteid" (the room id
    // percent-encoded), remembered as tempWhiteBoardUrl; loadWhiteBoard loads the bare page.
    void loadWhiteBoardWith(const std::string& roomId);
    void loadWhiteBoard();
    // Removes the website data modified from now on (data stored before is kept).
    void clearWebViewCache();
    // The address of a document page: the record's url as it is without a room id or when it
    // already names "document_id" and "room_id="; else url + "&room_id=…&document_id=…" with both
    // values percent-encoded. Loaded only when it is http(s).
    static std::optional<std::string> documentAddress(const OVHtmlPptModel& record,
                                                      const std::optional<std::string>& roomId);
    void loadModel(const OVHtmlPptModel& record, const std::shared_ptr<platform::WebView>& web,
                   const std::optional<std::string>& roomId);

    // Opens a window for the record (below the first tile, else below the visible status page,
    // else below menuBtn), or pages the open one. A record without an http(s) url opens nothing.
    void addFile(const OVHtmlPptModel& record, const std::optional<std::string>& roomId = std::nullopt);
    // Applies a received or replayed page state: view 1 pages (or opens), 2 closes, 3 drives the
    // courseware player; any other view, or a record without url, does nothing.
    void updateFilePage(const OVHtmlPptModel& record);
    // Strokes to "whiteid" go to the whiteboard, others to the window of their id; a stroke for a
    // page still loading is held until its load ends (HeldStrokes).
    void updateBrush(const OVBrashModel& stroke);
    // One second later: the first window with the record's id leaves fileViewArr and the view.
    void removeFile(const OVHtmlPptModel& record);
    // A shared-media window around the stream's video view; removal takes the first one.
    void addFileWithContentType3(const std::shared_ptr<OrviStatus>& status);
    void removeFileWithContentType3();
    // The first document window with the id; for "obsVideo" with none, the first shared-media one.
    Window searchFileView(const std::string& id) const;
    // Whether a document window has the record's id or url.
    bool isHasFile(const OVHtmlPptModel& record) const;
    // Raises the window of the id, then the whiteboard mover, then the controls.
    void setFileViewToUp(const std::string& id);
    // Brings the window in front of the other windows, below every tile and control, and to index
    // 0 of its array.
    void webViewToUp(const Window& window);
    // Raises the window and makes every window fill the view (isFullFile unchanged).
    void webViewDoubleHandle(const Window& window);
    // Each document page, then the whiteboard, reloads its drawing, on the next turn of the loop.
    void recoverySnapShot();
    void refreshAllBrashSnapShotWithRoomID(const std::string& roomId);
    void refreshSnapShot(const OVHtmlPptModel& record, const std::string& roomId);

    // Layout records. A frame is scaled from the sender's main view; a record with no positive
    // reference size moves nothing.
    void videoMove(const OVVideoMoveModel& record, bool isT);
    void fullChange(const OVVideoMoveModel& record);
    void fileMove(const OVFileViewMoveModel& record);
    // Shared-media and document windows, topmost first (windows off the view last).
    std::vector<Window> getFileViewZS() const;
    const std::vector<Window>& getAllFileView() const { return fileViewArr_; }
    const std::vector<Window>& getStreamFileView() const { return streamFileViewArr_; }
    void removeAllFile();

    // The whiteboard's navigation duties: alerts complete at once; a finished load takes the
    // spinner off; a terminated content process or a navigation that fails to start reloads the
    // page, backing off and stopping after the bound of RoomTimings (a finished load resets it).
    void webViewRunJavaScriptAlertPanelWithMessage(platform::WebView& web, const std::string& message,
                                                   const platform::FrameInfo& frame,
                                                   std::function<void()> completionHandler) override;
    void webViewWebContentProcessDidTerminate(platform::WebView& web) override;
    void webViewDidFinishNavigation(platform::WebView& web, const platform::Navigation& navigation) override;
    void webViewDidFailProvisionalNavigation(platform::WebView& web, const platform::Navigation& navigation,
                                             const platform::WebError& error) override;
    int whiteBoardReloads() const { return whiteBoardReloads_; }

    // Whiteboard page messages go to whiteBoardBlock; then the colour picker closes.
    void userContentController(platform::UserContentController& controller,
                               const platform::ScriptMessage& message) override;

private:
    void initWithFrame();
    void creatLayout();
    void observeTiles();
    void addStreamView(const Tile& tile, Tiles& set);
    void retire(const Tile& tile);
    Tile removeTileOf(const std::string& userId, const std::string& sessionId);
    void placeStrip(int64_t type);
    void gatherIntoStrip();
    void translationMove(const Tile& tile);
    void videoMovedOut(const Tile& tile);
    void videoAddBack(const Tile& tile);

    bool isFullFile_ = true;
    bool isShowingHoverButton_ = false;
    bool isShowColor_ = false;
    int64_t interactiveUserType_ = 0;
    int64_t hoverButtonType_ = 0;
    int64_t colorIndex_ = 0;
    int64_t lineWidthIndex_ = 0;
    int64_t boardStatus_ = kPointerBoard;
    int64_t topLeftBottomCenterType_ = 0;
    int64_t timerOfflineNum_ = 0;
    std::optional<std::string> tempWhiteBoardUrl_;

    Tiles allStreamStreamViewArr_, originStreamViewArr_, moveStreamViewArr_, fullScreenStreamViewArr_;
    Tiles coveredStreamViewArr_;  // tiles of a member's other session, oldest first
    std::vector<Window> fileViewArr_, streamFileViewArr_;
    std::vector<std::shared_ptr<OVButton>> vbtnArr_, btnArr_;

    std::shared_ptr<platform::WebView> whiteBoardWebView_;
    uint64_t loadingObservation_ = 0;
    orvi::board::HeldStrokes whiteBoardStrokes_;  // strokes for the whiteboard before its page loaded
    std::shared_ptr<platform::MaterialDesignSpinner> activity_;
    std::shared_ptr<OVRoomStatusView> roomStatusView_;
    std::shared_ptr<OVInteractiveRoomIDView> roomIdView_;
    std::shared_ptr<OVButton> menuBtn_, thirdBtn_, fourBtn_, deleteBtn_, brashColorSelectBtn_, chatBtn_,
        outRoomBtn_;
    std::shared_ptr<platform::ImageView> redPoint_;
    std::shared_ptr<OVRespondView> chatView_;
    std::shared_ptr<OVStudentHandsView> studentHandsView_;
    std::shared_ptr<OVHandsView> handsView_;
    std::shared_ptr<platform::MaterialDesignSpinner> offlineActivity_;
    std::shared_ptr<platform::ImageView> liveWhiteBKG_;

    // Hover menu, board tools and overlays
    void installToolsAndOverlays();
    void fan(const std::shared_ptr<OVButton>& button, platform::Point from, platform::Point to, bool out,
             double begin);
    // Every document window's web view in order, then the whiteboard's.
    std::vector<std::shared_ptr<platform::WebView>> boards();
    void setMenuImages(const char* normal, const char* selected);
    // Folds the menu and shows the tool as the active one.
    void foldAndShowTool(int64_t tool);
    std::weak_ptr<OVColorSelectView> tempColorSelectView_;
    std::weak_ptr<OVPopHUDView> popHud_;
    platform::OwnedTimer timerOffline_;
    // Documents and whiteboard
    void observeDocuments();
    void insertWindow(const Window& window);
    void wireDocumentWindow(const Window& window);
    void showRecord(const Window& window, const OVHtmlPptModel& record,
                    const std::optional<std::string>& roomId);
    void driveMedia(const Window& window, const OVMediaJsonModel& media, bool opening);
    void removeWebView(const OVHtmlPptModel& record);
    void fillView(const Window& window);
    void reloadWhiteBoardLater();
    // Loads a page the room hosts; its messages then count only from its main frame at its origin.
    void loadAddress(platform::WebView& web, const std::string& address);
    orvi::PageMessageGate whiteBoardGate_{"whiteboard"};
    orvi::PageMessageGates documentGates_{"document window"};
    orvi::RoomTimings boardTimings_ = orvi::RoomTimings::current();
    int whiteBoardReloads_ = 0;  // reloads since the last finished load
    platform::OwnedTimer whiteBoardReload_;
};
