// The teacher's room controller (role 1): publishes the teacher's camera and microphone, plays the
// other members' streams, opens documents and courseware, drives pages and strokes, and manages the
// layout snapshots and the members of the room.
//
// Its operations are grouped by concern, each group in its own source file:
//   TeacherInteractiveViewController.cpp            set-up, login success and publishing
//   TeacherInteractiveViewController+Playing.cpp    playing the other members' streams
//   TeacherInteractiveViewController+Documents.cpp  documents, pages, strokes, courseware media
//   TeacherInteractiveViewController+Layout.cpp     layout snapshots
//   TeacherInteractiveViewController+Members.cpp    member management
//   TeacherInteractiveViewController+Callbacks.cpp  member callbacks, hands-up, reconnection, calls
//
// Main thread, except where an operation says otherwise.
#pragma once

#include "live/room/InteractiveViewController.h"

class TeacherInteractiveViewController : public InteractiveViewController {
public:
    explicit TeacherInteractiveViewController(const RoomControllerStart& start);
    ~TeacherInteractiveViewController() override;
    std::string className() const override { return "TeacherInteractiveViewController"; }

    // ---- Set-up, login success and publishing ----------------------------------------------------
    // What the main view's menu item opens, by index and the library's help switch.
    enum class MenuItem { None, Setting, HelpView, Member, View, ImagePicker };
    static MenuItem menuItem(int64_t index, bool showHelp);
    // The publish retries a success restores.
    static constexpr int64_t kPublishRetries = 3;
    static constexpr double kRepublishDelaySeconds = 2.0;
    static constexpr const char* kRepublishText = "发布失败，2秒后尝试重新发布";
    static constexpr const char* kPublishGaveUpText = "尝试3次发布失败，请检查本地网络是否正常";

    bool hasAllAudio = false;  // the room-wide mute is in force
    int32_t handsCount = 0;    // raised hands on the hands badge
    // The own stream as the last successful publish returned it; the own tile goes by it.
    std::shared_ptr<OrviStatus> selfTempStatus;

    // The teacher's main view (user type 0, its blocks), the base's set-up, the menu, closed brush
    // tools, and the room-wide ban state read from the room status.
    void viewDidLoad() override;
    // The class starts: the offline indicator stops, the own stream is published, the member-state
    // list is rebuilt and the stored layout replayed.
    void loginSuccess(const std::optional<Room>& room) override;
    // Queues one publish attempt of the camera (when hasPublishVideo) and the microphone. Nothing
    // happens while an attempt is in flight or once leaving has begun. A failure shows a HUD and
    // tries again 2 s later, four times; a success restores the retries.
    void publish();
    // Announces the own stream for the live push: the "rtmp" status {"aid", "vid"}.
    void pushLive(const OrviStatus& status);
    // The settings panel's camera switch: toggles camera publishing and republishes.
    void changePublishVideoStat() override;
    // Stops the own stream when one is published (its tile goes either way) and publishes again.
    void changePublish();

    // ---- Playing the other members' streams ------------------------------------------------------
    // Plays the room's camera streams of members who are not teachers, in the room's order, at most
    // maxInteractive of them, each as a play task. At the login, after a reconnection and a call.
    void newSynPlayStreams();
    // A "stream" status added later is played, whatever its content type and role, unless it is
    // the teacher's own camera stream; other tags are ignored.
    void onStatusAdd(const Status& status) override;
    void playAnnouncedStreams() override;
    // A "stream" status deleted: the stream is stopped, its tile removed whatever the stop's outcome,
    // and its member marked off stage.
    void onStatusDelete(const Status& status) override;
    // A stream that plays: its tile, its member's hasStream, the stored tile places, and the place
    // kept for a member who comes back.
    void playSuccess(const std::shared_ptr<OrviStatus>& status);
    // Asks again 2 s later, while the stream's status is still in the room.
    void playError(const std::shared_ptr<OrviStatus>& status);

    // ---- Documents, pages, strokes and courseware media ------------------------------------------
    // Page records of the teacher's documents travel as classroom message 4003 under the snapshot
    // name "docpage_" + the document's id, so a late joiner finds each document's last state.

    // Opens the document list page over the room (the teacher's login id and the room's id in its
    // address); the page's pick opens the document (openListFile).
    void showView();
    // The list page's message: only a body with "orviOpenFile" ({"name", "type", "url"}, an object
    // or its JSON text) opens a document, under a new UUID as its id, and only an http(s) address:
    //   "doc", "pdf", "xls", "ppt"  a window with the page-version parameter (584); its first page
    //                               report sends the first record
    //   "img"                       the image on the whiteboard (586); no window, no record
    //   any other type              a courseware player (587), its record sent at once
    // The window opens with the room's alias and is raised.
    void openListFile(const platform::Json& body);
    // Sends one page record stamped with the next page-change number; no record sends nothing.
    // 634 is written with the record when the room took it, with the error (and the log uploaded)
    // when it did not.
    void sendHtml(const std::optional<OVHtmlPptModel>& record);
    // A document page reported a page change (its report as JSON text): the page is told its page
    // count and page, the window's label follows, and a record (mode "1", ppt, view 1) is sent. A
    // report that is no JSON object, or a window without a record, changes and sends nothing.
    void h5PageChange(const std::string& page, const std::shared_ptr<platform::WebView>& webView,
                      OVGestureWebView& window) override;
    void brushChange(const std::string& stroke, OVGestureWebView& window) override;
    void pkgBrushChange(const std::string& stroke, OVGestureWebView& window) override;
    void whiteBoardBrushChange(const std::string& stroke) override;
    void pkgWhiteBoardBrushChange(const std::string& stroke) override;
    // Installs the main view's close block and its four courseware-player blocks (below).
    void configDocumentCallBacks();
    // The close button of a document window: the window goes and its record is sent with view 2.
    void closeFile(const OVHtmlPptModel& record);
    // A courseware player played or paused at `seconds`: the record (the window's current one)
    // takes view 3 and the position; only a change of the play state is sent, and a start mutes the
    // whole room (the teacher's own all-mute switch stays as it is). A pause never unmutes.
    void coursewarePlayChange(const OVHtmlPptModel& record, double seconds, bool playing);
    // The player's position was moved: the record takes view 3, the position and the play state,
    // and is always sent; nothing is muted.
    void coursewareProgressChange(const OVHtmlPptModel& record, double seconds, bool playing);
    // The room's page changes, strokes and stroke packages, applied by the interactive controller.
    void receiveRpcFilePageChange(const Rpc& rpc) override;
    void receiveRpcFileAction(const Rpc& rpc) override;
    void recivePkgAction(const std::string& body) override;

    // ---- Layout snapshots ------------------------------------------------------------------------
    // The teacher owns the room's layout: every move, tap or double tap of a tile or a document
    // window goes to the room as a record under a snapshot name (tiles 4020, windows 4031). The
    // room keeps the latest record of each name and hands them all to whoever logs in later; the
    // outcome of a send is not observed (the next change of the same name corrects a lost one).
    static constexpr const char* kVideoResetText = "头像视频已复位";

    // The stored records of a room login, after the login and after a reconnection: the five
    // stores refilled, "videomain…" sets the strip along the top, the stored documents opened (in
    // the stored order when a "docsmain" record exists, with the stacking applied after them; else
    // newest first), then every window place applied. Tile records wait for their streams
    // (recoverVideoSnapShot); the count-down and stage records are not the teacher's. A record
    // that does not read opens or moves nothing.
    void synSnapShot(const std::optional<Room>& room);
    // A move or resize ended: a window sends "docpos_" + its document id with the new frame and
    // the reference size; a tile rewrites the place of every tile (videoAllLayout); any other
    // view sends nothing.
    void subViewEndHandle(platform::View& view, platform::Rect moveFrame, platform::Rect superViewFrame);
    // Every tile of the main view, in its order, through videoLayout.
    void videoAllLayout();
    // "videopos_" + stream key: the tile's frame and its parent's size (type 1), kept on the tile.
    void videoLayout(OVLiveSubView& tile);
    // A window is raised and "docsmain" sends the order of every window, "z" as text; a tile is
    // raised and "videopos_0" sends the order of every tile, "z" as text.
    void subViewTapHandle(platform::View& view);
    // The window raised; "docsmain" with every window full and their order, "z" as numbers.
    void subViewDoubleTapHandle(OVGestureWebView& window);
    // By the main view's kind: free tile to strip ("videopos_" + key back in the strip, then
    // "videomain" with the free tiles' order), strip to full screen ("videomain_full" with the
    // full-screen tiles' order), full screen to strip (both "videopos_" + key and
    // "videomain_full"). Other kinds send nothing. The pan is not used.
    void subVideoViewDoubleTapHandleWithType(int64_t kind, OVLiveSubView& view,
                                             platform::PanGestureRecognizer& pan);
    // The member list's video reset: kVideoResetText, the tiles back in the strip along the top,
    // and for each tile "videopos_" + key at (0, 0) with its size.
    void videoReset();

    // ---- Member management -----------------------------------------------------------------------
    // Opens the member list (tag 2000) in the controller's view: the member count, the room-wide
    // switches (allBan, hasAllAudio), the member-state list and the actions below.
    void showMember();
    // A member-list action (`OVMemberAction`) on the row's member; other codes do nothing.
    void memberAction(int64_t code, const OVUserSelectStatu& record);
    // Unless the row is the teacher's own: "您确定将 %@ 移出课堂吗？"; confirmed, the member is removed
    // and "移除成功" shows. Nothing shows when the own member cannot be looked up.
    void kickUser(const OVUserSelectStatu& record);
    // Toggle the member's microphone mute, brush grant and chat ban in the member's user extension.
    // The notice ("已静音" / "已取消静音", "已授权" / "已取消授权", "已禁言" / "已取消禁言") shows once the
    // service took the change; a refusal is logged (1003) and shows nothing. The chat ban is asked of
    // the course first: only its errorcode 0 lets the user extension change.
    void enableMic(const OVUserSelectStatu& record);
    void grantWithSelectUserStatus(const OVUserSelectStatu& record);
    void userChatBan(const OVUserSelectStatu& record);
    // Invites the member on stage ("已上台") or takes it down ("已下台"), then refreshes the list; a
    // full stage refuses.
    void ownerInvited(const OVUserSelectStatu& record);
    // The room-wide chat ban and mute: the course is asked to take the opposite of the current
    // switch; only when it answered errorcode 0 (and the room heard 1016 or 4029) does the switch
    // flip, the notice ("全体禁言" / "取消全体禁言", "全体静音" / "取消全体静音") show and the open
    // list's head follow. A refusal changes nothing.
    void allCanChat();
    void allEnableMic();

    // ---- Member callbacks, hands-up, reconnection and phone calls ----------------------------------
    // The error record of a member look-up that failed (chat, hands-up, a leaving member's RPC).
    static constexpr int32_t kMemberLookupFailedRecord = 1002;
    // The delay handed to the departure handling of a member who left or dropped.
    static constexpr int64_t kOffLineDelaySeconds = 15;

    // Another member entered: "<nickname> 进入课堂了" in the chat (the member list follows with the
    // count push). The own member entering again (after a reconnection) replaces the own entry of
    // the member-state list instead.
    void onUserIn(const User& user) override;
    // A member left or dropped: "<nickname> 离开了课堂", a raised hand taken off the count (the badge
    // follows at the next count push), the tile kept for a return and its stream stopped, the
    // entry removed, the member list refreshed.
    void onUserOut(const User& user) override;
    void onUserDisconnect(const User& user) override;
    // The member's record replaced in the member-state list; the member list refreshed.
    void onUserChanged(const std::optional<User>& old, const User& user) override;
    // The member-state list completed, the count kept and shown on the member list's head, the
    // hands badge redrawn.
    void onUserNumChanged(const Num& num) override;
    // A chat row once its sender is known: messageType 0 for the own session, 1 for another's.
    void onChatReceive(const Chat& chat) override;
    // 1004 raises, 1011 lowers a hand: the tile's hand, the count (never below 0), the badge and
    // the member's entry.
    void receiveRpcHandsUp(const Rpc& rpc, bool up) override;
    // 1020: a member announces leaving; its entry goes from the member-state list.
    void receiveRpcUserOut(const Rpc& rpc) override;
    // 1009: a member's publish on stage failed; its text is shown as it came.
    void receiveRpcOnStageError(const Rpc& rpc) override;
    // The signalling link went: the offline indicator runs.
    void onSelfDisconnect() override;
    // The link is back and the room logged into again: the indicator stops, the stored layout is
    // replayed, stale tiles swept, the streams played, the tiles and windows put back, the pages
    // redrawn and the own stream announced again. The room status is not read again.
    void onSelfConnect(const Room& room) override;
    // On the call centre's thread. A call starts: every played stream is stopped, then the own
    // publication (its tile removed whatever the stop answered), both as tasks of the room's queue.
    void callStart() override;
    // The call ended: the streams are played and the own stream published again.
    void callEnd() override;

private:
    std::shared_ptr<TeacherInteractiveViewController> selfPtr();

    // ---- Set-up, login success and publishing ----------------------------------------------------
    void configCallBack();
    void installLayoutBlocks();
    // The room status's ban state into hasAllAudio and allBan, and onto an open member list.
    void applyRoomStatus(const platform::Json& reply);
    void publishSucceeded(const std::shared_ptr<OrviStatus>& status);
    void publishFailed(const std::string& error);
    void logMark(const char* name, int line);

    // ---- Playing the other members' streams ------------------------------------------------------

    // ---- Documents, pages, strokes and courseware media ------------------------------------------
    // The record a courseware block reports on: the open window's own, which the blocks update, or
    // the reported one when its window is gone.
    OVHtmlPptModel coursewareRecord(const OVHtmlPptModel& reported);
    void keepCoursewareRecord(const OVHtmlPptModel& record);

    // ---- Layout snapshots ------------------------------------------------------------------------
    void sendVideoRecord(const std::string& name, const platform::Json& record);
    void sendWindowRecord(const std::string& name, const platform::Json& record);

    // ---- Member management -----------------------------------------------------------------------
    // The open member list's rows and its head switches from allBan and hasAllAudio.
    void showRoomWideSwitches();
    enum class RoomWideSwitch { ChatBan, Mute };
    void changeRoomWideSwitch(RoomWideSwitch which);

    // ---- Member callbacks, hands-up, reconnection and phone calls ----------------------------------
    // Looks the sender up; `done` gets the controller and the member on the main queue. A failed
    // look-up writes 1002 with the error and uploads the log; `done` is not called.
    void withSender(const std::string& sessionId,
                    std::function<void(TeacherInteractiveViewController&, const User&)> done);
    // What a member leaving and a member dropping have in common.
    void memberLeft(const User& user);
    // The hands badge shows handsCount (hidden below 1).
    void showHandsCount();
    // The member-state entry of the member (by user id), or none.
    OVUserSelectStatu* entryOfMember(const User& user);
};
