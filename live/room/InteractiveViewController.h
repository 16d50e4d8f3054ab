// The room controller every role derives from: it owns the room's main view (landscape, 16:9),
// decides whether the class-status page covers the room, turns ping batches into the signal
// level, keeps the member-state list and the departed members' tiles, holds the layout snapshot
// stores and page-change counters the roles fill, offers the in-room tools (settings panel, chat
// entry, help, image upload, trophy sound, microphone switches, volume bars) and, when the room
// is left, stops playing every stream and takes its tile or window away.
//
// Road: presenting loads the view; viewDidLoad runs the base's set-up (connection and room login)
// and builds the background, the main view and the trophy picture. The roles call checkStartTime
// after their room login and on every stream status added or deleted; the base's leave calls
// stopLocalAllVideo off the main thread before it stops publishing.
//
//   class StudentRoom : public InteractiveViewController {
//       void viewDidLoad() override {
//           InteractiveViewController::viewDidLoad();
//           interactiveView()->setInteractiveUserType(1);
//       }
//       void loginSuccess(const std::optional<Room>&) override { checkStartTime(); }
//   };
//
// Main thread only, except stopLocalAllVideo. Every block handed to a view, a facade or a request
// holds the controller weakly.
#pragma once

#include "foundation/net/OVBasePost.h"
#include "live/board/OVSnapShotModel.h"
#include "live/room/OVBaseLiveViewController.h"
#include "live/room/OVEnableMicModel.h"
#include "live/room/OVNewInteractiveView.h"
#include "live/room/StageInvitations.h"
#include "live/tools/OVTextInputView.h"
#include "live/tools/OVUserSelectStatu.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class OVMamberView;
class OVLiveSetting;
namespace platform {
class Player;
}

class InteractiveViewController : public OVBaseLiveViewController {
public:
    using Tile = OVNewInteractiveView::Tile;
    using Tiles = OVNewInteractiveView::Tiles;

    // The settings key of the support telephone number of the help dialog, and its default.
    static constexpr const char* kSettingsSection = "live";
    static constexpr const char* kHelpTelephoneKey = "helpTelephone";
    static constexpr const char* kDefaultHelpTelephone = "400-616-1288";
    // The main view's user type of the teacher; every other role is a follower (1).
    static constexpr int64_t kTeacherUserType = 0;
    // Seconds the camera button stays disabled after a switch, and the trophy sound plays.
    static constexpr double kCameraLockSeconds = 1.0;
    static constexpr double kCupSoundSeconds = 3.0;

    explicit InteractiveViewController(const RoomControllerStart& start);
    ~InteractiveViewController() override;
    std::string className() const override { return "InteractiveViewController"; }

    // ---- Data the roles read and write -----------------------------------------------------------
    int64_t maxInteractive = 1000;  // stage and stream limit; only equality refuses
    int64_t userNumCount = 0;       // member count last reported to the role
    std::vector<std::shared_ptr<OrviStatus>> interactiveStreams;
    std::vector<OVUserSelectStatu> userStatus;  // member-state list, in order of addition
    Tiles videoViewRecordArr;                   // tiles of members who left, one per member
    // Layout snapshot stores, refilled by every replay of the roles.
    std::vector<OVSnapShotModel> videoFrameArr, videomainFrameArr, docPagesArr, docPosArr, docsmainArr;
    int32_t rpcNums = 0;  // expected number of the next page change
    bool firstSnapShot = true;
    bool orviPreparedH5 = false;
    bool loadingEnd = false;
    bool grantBrush = false;
    std::shared_ptr<OVTextInputView> textInputChatView;

    // ---- Snapshot stores and layout replay --------------------------------------------------------
    // Main thread. Applies the stored video records to the main view: each "videopos_" record, in
    // store order, once for every stream status of its stream key (a record that matches none is
    // skipped and stays stored), then the "videomain" and "videomain_full" records. The teacher
    // passes true.
    void recoverVideoSnapShot(bool isTeacher);
    // Queues the tile sweep on the room's task queue: it waits for the room's stream statuses (three
    // reads a second apart, then it gives up), then stops and removes every tile whose stream has no
    // status (the own tile stays) and the first shared-media window likewise. The stops are not
    // awaited; a failed stop still removes. The lists are read on the main thread.
    void snapshotClearVideo();
    // Main thread. Closes every document window whose record id no stored "docpage_", "docpos_" or
    // "docsmain" record names; a shared-media window ("obsVideo") stays, a window without an id goes.
    void snapshotClearFile();

    // ---- Views, built on first access ------------------------------------------------------------
    const std::shared_ptr<OVNewInteractiveView>& interactiveView();
    const std::shared_ptr<platform::ImageView>& backgroundImageView();
    const std::shared_ptr<platform::ImageView>& imgView();  // trophy picture, hidden

    // ---- Life cycle and answers ------------------------------------------------------------------
    // The base's set-up, landscape right, the counters, the background, the main view by the
    // 16:9 rule, the trophy picture, the lists and the volume meters.
    void viewDidLoad() override;
    // Back to portrait.
    void viewDidDisappear(bool animated) override;
    platform::StatusBarStyle preferredStatusBarStyle() const override {
        return platform::StatusBarStyle::LightContent;
    }
    bool prefersStatusBarHidden() const override { return true; }
    unsigned supportedInterfaceOrientations() const override {
        return platform::InterfaceOrientationMaskLandscapeRight;
    }
    bool shouldAutorotate() const override { return false; }
    platform::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
        return platform::InterfaceOrientation::LandscapeRight;
    }

    // ---- Class status ------------------------------------------------------------------------
    // The page's code and time text for a following member; no code (and the page hidden) while
    // the teacher streams. Pure: reads the room record and the clock.
    struct ClassStatusPage {
        bool hidden = false;
        std::optional<std::string> sta;
        std::string time;
    };
    static ClassStatusPage classStatusPage(const OVRoomModel& room, bool teacherStreaming);
    // Shows or hides the class-status page and points it at the room-status page address; the
    // teacher's page stays hidden and untouched.
    void checkStartTime();
    // The room's course and user properties for this member (login id as loginId()); the block gets
    // the reply as the request layer gives it.
    void fetchRoomStatus(OVBasePost::Block block);
    // The room caption's signal icon from a batch of ten pings.
    void pingSummonry(const std::vector<int64_t>& pings) override;
    // Stops each played stream in turn (waiting for each answer, bounded) and removes its tile or
    // its shared-media window; tiles and windows whose stream does not play stay. Off the main
    // thread only.
    void stopLocalAllVideo() override;
    // "确定退出课堂吗?" in the window; confirm leaves the room.
    virtual void backLastView();

    // ---- Hooks of the roles (empty here) -------------------------------------------------------
    virtual void changePublishVideoStat() {}
    virtual void brushChange(const std::string& stroke, OVGestureWebView& window) {
        (void)stroke;
        (void)window;
    }
    virtual void pkgBrushChange(const std::string& stroke, OVGestureWebView& window) {
        (void)stroke;
        (void)window;
    }
    virtual void whiteBoardBrushChange(const std::string& stroke) { (void)stroke; }
    virtual void pkgWhiteBoardBrushChange(const std::string& stroke) { (void)stroke; }
    virtual void h5PageChange(const std::string& page, const std::shared_ptr<platform::WebView>& webView,
                              OVGestureWebView& window) {
        (void)page;
        (void)webView;
        (void)window;
    }

    // ---- Member-state list ------------------------------------------------------------------------
    // Adds an entry for every current SDK member (not a listener, with a user id) that has none;
    // a member listed twice gets one. Existing entries keep their flags.
    void updateUserStatuList();
    // After the room login that follows a reconnection: the SDK's member list is the room's again,
    // and the members that left while the link was down were never reported out. Entries of members
    // no longer in the room go; the others take the member's new record (its new session) and keep
    // their flags; members who came meanwhile are added.
    void replaceUserStatuList();
    // Appends an entry unless the member is a listener (no check for an existing one).
    void addUserStatue(const User& user);
    void updateUserInfo(const User& user);
    void removeUserStatus(const User& user);
    // Copies audioStatus, videoStatus and hasStream into the entry of the same member.
    void updateUserStatusWithStat(const std::optional<OVUserSelectStatu>& statu);
    void updateUserStatusWithOnStageWithStatus(const OrviStatus& status);
    void updateUserStatusWithDownStageWithStatus(const OrviStatus& status);
    void updateUserStatusWithDownStageWithUser(const User& user);
    void updateMemberList(OVMamberView& view);
    // Refills the member list when it is shown (the view with its tag in the controller's view).
    void refreshOpenMemberList();
    // The member list's head-row switches of the entries, in list order.
    std::vector<OVEnableMicModel> updateMemberListHeadStreamView() const;

    // ---- Departed members, stage count, hidden video ---------------------------------------------
    // A member left: the tile is recorded (replacing the member's older record) and, when its
    // stream plays, stopped and removed; a departing teacher's first shared-media window likewise.
    // Acts at once, then runs the block once (the roles' departure notices).
    void checkOffLineUser(const User& user, int64_t delay, std::function<void()> block);
    static Tile getOffLineUserStreamView(const User& user, const Tiles& tiles);
    void removeOffLineUserStreamViewLayout(const User& user);
    // Stream statuses whose owner is not the teacher.
    int64_t checkRemoteStudentStreamNum() const;

    // ---- The stage (D3) -------------------------------------------------------------------------
    // Who is on stage by a commanding member's invitation; the roles seed it at each room login,
    // the first one also with the streams announced before the member came. A commanding member
    // then also stores the class's state again for those who come later (RecordRenewal.h).
    orvi::StageInvitations stageInvitations;
    void seedStage(const std::optional<Room>& room, bool firstLogin);
    // Whether the room plays the stream: by its owner's record and the stage (StageInvitations.h).
    bool mayPlay(const OrviStatus& stream) const;
    // Members' streams played now that count against maxInteractive: camera streams of members
    // other than the teacher.
    int64_t playedMemberStreams() const;
    // A checked 1040 or 1041: the stage changes, and streams announced before the invitation
    // arrived are played now (playAnnouncedStreams).
    void receiveRpcOnStageSnapShot(const Rpc& rpc, bool on) override;
    virtual void playAnnouncedStreams() {}
    // Each tile shows its video unless its member's privilege hides it (asked of the SDK).
    void personVideoHideSnapShot();

    // ---- In-room tools ------------------------------------------------------------------------
    void showSetting();
    // Disables the control for a second, flips the camera.
    void changeCamare(platform::Control& button);
    void changePublishAudioStat();
    void changePublishAudioStatWithStat(bool on);
    void sendNotificationShowChat();
    void showChatView();
    void addSystemMessage(const std::string& text);
    void showHelpView();
    void showImagePicker();
    void uploadImage(const platform::Image& image);
    void playCupSound();
    // The trophy player while it plays.
    const std::shared_ptr<platform::Player>& cupPlayer() const { return cupPlayer_; }
    // The support telephone number (settings, with the default above).
    static std::string helpTelephone();

    // ---- Page messages, page and stroke appliers
    // A document window's page message (installed at set-up on the main view): the logger line
    // is written (631), then the keys go to the role's hooks by the main view's user type. A
    // prepared page is brought to the current page and tool.
    void receiveScript(OVGestureWebView& window, const std::shared_ptr<platform::WebView>& webView,
                       platform::UserContentController& controller, const platform::ScriptMessage& message);
    // The whiteboard page's message: logger line, strokes to the role's whiteboard hooks, and a
    // prepared whiteboard brought to the current page (follower) or tool (teacher).
    void whiteBoardScript(platform::UserContentController& controller,
                          const platform::ScriptMessage& message);
    // A received page change (4003): own echoes dropped, the number checked against rpcNums
    // (a gap or repeat is logged as 636 and the log uploaded), then applied to its window. A
    // message that is not a page record is refused with a log line and changes nothing.
    void h5PPTRpc(const Rpc& rpc);
    // A received stroke (4010): own echoes dropped, then applied to its board.
    void H5ActionRpc(const Rpc& rpc);
    // A relayed stroke package: applied when its type is 4010; anything else is ignored.
    void pkgH5ActionRpc(const std::string& body);

private:
    std::shared_ptr<InteractiveViewController> selfPtr();
    void buildInteractiveView();
    void layoutInteractiveView();
    void installVolumeMeters();
    // Refreshes the mute icon of the member's tile from the member's privilege.
    void refreshMuteIcon(const OrviUser& member);
    OVUserSelectStatu* entryOf(const std::string& userId);
    void logMethod(const char* name, int line);

    std::shared_ptr<OVNewInteractiveView> interactiveView_;
    std::shared_ptr<platform::ImageView> backgroundImageView_;
    std::shared_ptr<platform::ImageView> imgView_;
    std::shared_ptr<platform::Player> cupPlayer_;
    uint64_t cupStop_ = 0;
    const orvi::RoomTimings roomTimings_;

    // Snapshot stores and layout replay
    // The tile sweep's walk once statuses exist; main thread.
    void sweepStaleStreams(const std::vector<std::shared_ptr<OrviStatus>>& streams);

    // Page messages and appliers
    void installPageMessageHandlers();
    // The main view's board tool sent again to every board: pen, else edit, else eraser.
    void reapplyBoardTool();
    bool isOwnEcho(const Rpc& rpc) const;
};
