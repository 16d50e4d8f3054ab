// The base of every room controller: the room it was started for, the road into the room (set-up,
// camera and microphone checks, the signalling connection, the room login with the user extension,
// the alerts of each failure), the room's serial task queue, the one road out (`logoutRoom`), the
// connection's session events, and the room's action log — the log operations every room
// controller calls, the samplers (ping, CPU and memory, network type and signal, bandwidth and
// stream volumes) with their 5- and 30-second timers, and the upload triggers of the log files.
//
// Road: presenting the controller loads its view; viewDidLoad prepares the room's services, writes
// 625 and asks for camera and then microphone access; once both are granted `connetcSign` connects
// (when needed) and logs into the room, and `loginSuccess` runs with the login's result. Leaving
// stops the samplers, drops the queue, writes 626, stops publishing, logs out of the room and
// dismisses the controller; a second leave does nothing.
//
// Records go to "General.log" (the room's own) and "sdkLog.log" (the media engine's and the SDK's
// alarms) in the documents directory through OVUILayerLogTool, and are uploaded by OVLogManager
// when the network is reachable and the file is not empty. Samples are written in batches: one
// record per ten pings, and one record per kind every 30 s (614 CPU and memory, 618 bandwidth and
// volumes, 646 network type and signal); while the network is down the lists keep growing.
//
// Threads: the samplers and timers report on the main queue. saveLog may be called from any
// thread and has written the record when it returns. Every sample list but the ping list has its
// own lock; the ping list is touched by the ping sampler's block only.
//
//   auto room = std::make_shared<OVBaseLiveViewController>(start);
//   room->startPing(); room->startGetSysInfo(); room->startLog30(); room->startGetNetInfo();
//   room->saveMethodLog("MARK: -[Room join], 12");
#pragma once

#include "live/room/RoomControllerRegistry.h"
#include "live/room/RoomRoster.h"
#include "live/room/RoomTimings.h"
#include "platform/core/OwnedTimer.h"
#include "platform/json/Json.h"
#include "platform/net/Reachability.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "sdk/LogManager.h"
#include "sdk/OrviSDKFLog.h"
#include "sdk/v3/manager/ChatManagerDelegate.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "sdk/v3/manager/OrviPkgIOManager.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "sdk/v3/manager/Room.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class CallCenter;
class OperationQueue;
}  // namespace platform

class OVPingTester;
class OVSysInfoTool;
class OrviMediaTool;
struct OVUserExtend;

// Per-stream sample records of the log format; the room keeps its volume samples in volumArr.
struct OVVolumeModel {
    std::string aidVid;
    std::vector<int64_t> volumeArr;
};
struct OVYuvModel {
    std::string aidVid;
    std::vector<int64_t> fpsArr;
    int32_t tempNum = 0;
};

// The room's network type codes as the 30-second records carry them.
namespace RoomNetType {
inline constexpr int64_t kWifi = 10;
inline constexpr int64_t kNone = 14;  // no network, unknown, or a named carrier on another radio
inline constexpr int64_t kOtherCarrier = 15;
// 1–9 for the three named carriers on 4G, 3G, 2G; kNone for a named carrier on another
// generation, kOtherCarrier for any other carrier.
int64_t cellular(const std::string& carrierName, const std::optional<std::string>& generation);
}  // namespace RoomNetType

class OVBaseLiveViewController : public platform::ViewController,
                                 public platform::GestureRecognizerDelegate,
                                 public ConnectDelegate,
                                 public UserDelegate,
                                 public StatusDelegate,
                                 public ChatDelegate,
                                 public LogDelegate,
                                 public OrviRpcIODelegate,
                                 public OrviPkgIODelegate,
                                 public OrviLogDelegate {
public:
    static constexpr const char* kGeneralLog = "General.log";
    static constexpr const char* kSdkLog = "sdkLog.log";
    // Posted when the room is closed (object: the room record) and after a pushed session-off
    // has closed it (no object).
    static constexpr const char* kClosedRoomNotification = "closedRoom";
    static constexpr const char* kSessionOffNotification = "NotificationOnSessionOff";

    // Reachability statuses handed to netWorkStatus.
    enum NetworkStatus : int32_t { kUnknown = -1, kNotReachable = 0, kCellular = 1, kWifi = 2 };
    // The status of the reachability flags: reachable without a connection to make first is
    // cellular or Wi-Fi, anything else not reachable. Unknown is only the state before the first
    // answer.
    static NetworkStatus networkStatus(const platform::ReachabilityFlags& flags);

    explicit OVBaseLiveViewController(const RoomControllerStart& start);
    ~OVBaseLiveViewController() override;
    std::string className() const override { return "OVBaseLiveViewController"; }

    int64_t role = 0;
    OVRoomModel roomModel;
    std::optional<OVURLRoomInfoModel> tempRoomModel;

    // Flags of the room, with their values at set-up. isDisable and isPublishing are read by the
    // publishers on the task queue.
    std::atomic<bool> isDisable{false};  // leaving has begun; nothing publishes any more
    std::atomic<bool> isPublishing{false};
    bool isFrontCamera = true;
    bool hasPublishVideo = true;
    bool hasPublishAudio = true;
    bool hasSelfPublishMic = true;
    bool oneBan = false;
    bool allBan = false;
    bool audioAllBan = false;
    int64_t rePublishTime = 3;  // publish retries left

    // ---- Set-up and the road into the room -------------------------------------------------------
    // The set-up, in order: keep-awake timer, flags, the room id in the library's configuration,
    // call detector, samplers, hardware record, listeners, then the camera and microphone checks
    // (the connection starts from there, after this returns), white background, the reachability
    // block, the application-state observers, the log check and the 625 record.
    void viewDidLoad() override;
    // Connects the signalling link when needed and logs into the room: a URL entry always makes a
    // new link with the URL's login id; a normal entry leaves an open room login first (a failure
    // of that only writes 1004) and connects with the signed-in user's id when not connected.
    // Failures show an alert whose buttons retry, sign out or leave.
    void connetcSign();
    // The normal entry's user extension, then the room login.
    void userManagerLogin();
    // The role's start in the room: runs on the main thread with the login's result.
    virtual void loginSuccess(const std::optional<Room>& room) { (void)room; }
    // Whether the role's start has run with the room login's result. The SDK counts itself logged
    // in a moment before that: it hands the result to the main thread after.
    bool hasEnteredRoom() const { return enteredRoom_; }
    // The user extension the room login sends: the URL entry's when there is a URL record.
    OVUserExtend userExtendForLogin() const;
    // The own member as the room roster knows it (D3): its id, number and vouched role.
    orvi::RosterSelf rosterSelf() const;
    // Listener of the SDK's chat, user, status, connection and log managers; receiver of the
    // classroom RPCs, relayed packages and the SDK's log lines (held weakly there); the media
    // facade's bandwidth and alarm blocks (holding the controller weakly).
    void registDelegate();
    // Undoes the five manager registrations only.
    void removeDelegate();

    // ---- Leaving and session events ----------------------------------------------------------------
    // The one road out: log check, samplers and timers stopped, queue dropped, 626, isDisable,
    // keep-awake timer ended, then stopAllMedia. The completion runs after the dismissal. A second
    // call does nothing.
    void logoutRoom(std::function<void()> completion);
    bool isLeaving() const { return leaving_.load(); }
    // Where a step that waits for answers stops waiting: the leave's one deadline, set when it
    // starts, while leaving; otherwise one bound from now.
    double stepDeadline() const;
    // The leave's three steps, one after another on the concurrent queue "stopAllMediaQueue":
    // stopLocalAllVideo, baseCloseMediaAndPublish, baseCloseSignal.
    void stopAllMedia(std::function<void()> completion);
    // Stops the own published stream and the media engine; waits (bounded) for the facade.
    void baseCloseMediaAndPublish();
    // Logs out of the room (bounded wait), removes the listeners, posts "closedRoom" and dismisses
    // the controller with the completion.
    void baseCloseSignal(std::function<void()> completion);
    // Hook of the interactive controller: stops playing every stream (off the main thread).
    virtual void stopLocalAllVideo() {}

    void onSessionConnected() override;
    void onSessionDisconnected() override;
    // A pushed session-off: the same leave, then "NotificationOnSessionOff".
    void onSessionOff() override;
    void onSessionPackageLost() override {}
    void onServerArrChanged() override {}

    // ---- Receivers the roles fill ----------------------------------------------------------------
    void recivePkgAction(const std::string& body) override { (void)body; }
    // The SDK's log line (a JSON text): its dictionary goes to OrviSdkFLogInfo below.
    void OrviSdkFLogInfo(const std::string& info) override;

    // ---- View-controller answers ------------------------------------------------------------------
    // The status bar stays shown in the default style (the platform's defaults). The navigation
    // controller's swipe-back gesture is refused.
    bool gestureRecognizerShouldBegin(platform::GestureRecognizer&) override { return false; }

    // ---- Action log ---------------------------------------------------------------------------
    // Appends one record with the room's identity: user id (the URL record's login id for a URL
    // entry, else the signed-in user's id), nickname, device id of the session and the room. The
    // URL entry's token is never written (D1): without a session the device id stays empty.
    void saveLog(int32_t level, int32_t code, const std::any& log, const std::string& fileName);
    // Level 1, code 643, "General.log".
    void saveMethodLog(const std::string& text);
    // Uploads the file when the network is reachable and the file is not empty.
    void uplog(const std::string& fileName);
    // A trace line, then uplog of "sdkLog.log" and "General.log".
    void logCheckUp();
    // An alarm of the media engine or the SDK: level ≥ 0 → an information record in "sdkLog.log";
    // negative → an error record there, then logCheckUp.
    void onError(int32_t level, int32_t code, const std::string& text) override;
    // A failed script evaluation in a web page: passed to the library's page-error hook, then
    // written (624, level 2) as {"line", "msg", "url"} of the WebKit keys — the whole dictionary
    // when none is present — and "General.log" uploaded. A null dictionary writes nothing.
    void OrviSdkFLogInfo(const platform::Json& userInfo);

    // ---- Samples ------------------------------------------------------------------------------
    void outAveBandwidthSendBandwidth(int64_t send, int64_t recv);
    // Appends the level to the stream's volume list, creating {key: [level]} for a new stream.
    void addVolumValue(int64_t level, const std::string& aidVid);
    // Called with the last ten round trips before they are dropped; the interactive controller
    // summarises them.
    virtual void pingSummonry(const std::vector<int64_t>& pings);
    // One ping answer (milliseconds, -1 after a time-out): ten of them make a 623 record.
    void addPingSample(float milliseconds);

    void getHardwareInfo();
    void startPing();
    void stopPing();
    void startGetSysInfo();
    void stopGetSysInfo();
    void startGetNetInfo();
    void endGetNetInfo();
    void startLog30();
    void endLog30();
    // 5-second tick: the current network type and signal into their lists.
    void getNetInfo();
    // 30-second summary: nothing while the network is down; else 614, 618, 646, the log check, and
    // the lists emptied.
    void upload30Log();
    // A reachability change (NetworkStatus): sets the network type and signal and writes 615; a
    // reachable network uploads the pending files at once.
    void netWorkStatus(int32_t status);

    // ---- Task queue ---------------------------------------------------------------------------
    // The room's media work (publish, play, stop) runs as tasks of one serial queue, one at a time
    // in the order added, on a pool thread; held while the application is in the background.
    // Callable from any thread; does nothing once leaving has dropped the queue.
    void addTaskToQueue(std::function<void()> task);
    void OVApplicationBecomeActive();
    void OVApplicationEnterBackground();
    // Observes the application's foreground and background notifications for the two above.
    void observeApplicationState();
    // Leaving: tasks not started are dropped, a running one finishes, later adds do nothing.
    void dropTaskQueue();

    // ---- Phone calls ----------------------------------------------------------------------------
    // Makes the call centre: a call that rings or is dialled calls callStart, its end callEnd, on
    // the call centre's thread; a connected call changes nothing. The handler holds the controller
    // weakly; leaving drops the call centre.
    void detectCall();
    // Hooks of the roles: stop the room's media for a call and restore it afterwards.
    virtual void callStart() {}
    virtual void callEnd() {}

    // ---- Observed state -----------------------------------------------------------------------
    // The own member's login id: the URL record's login id for a URL entry, else the signed-in
    // user's id ("" without either).
    const std::string& loginId() const { return identity_.userID; }
    int64_t netType() const;
    int64_t netData() const;
    std::vector<int64_t> pingSamples() const { return pingArr_; }
    bool isPinging() const { return pingTester_ != nullptr; }
    // The keep-awake tool, from set-up on.
    const std::shared_ptr<OrviMediaTool>& mediaTool() const { return mediaTool_; }

private:
    // A list with its own lock.
    struct Samples {
        mutable std::mutex mu;
        platform::Json list = platform::Json::array();
        void append(platform::Json value);
        platform::Json snapshot() const;
        void clear();
    };

    // Who the records name, read once: the session cannot change while a room is open.
    struct Identity {
        std::string userID;
        std::string userName;
        std::string device;
    };
    static Identity identityFor(const std::optional<OVURLRoomInfoModel>& urlRoom);

    const Identity identity_;
    std::vector<int64_t> pingArr_;
    Samples sCpuArr_, sMemArr_, downUploadArr_, volumArr_, netTypeArr_, netDataArr_;
    mutable std::mutex netMu_;
    int64_t netType_ = 0;
    int64_t netData_ = 0;

    mutable std::mutex taskMu_;
    std::shared_ptr<platform::OperationQueue> taskQueue_;

    std::shared_ptr<platform::CallCenter> callCenter_;
    std::shared_ptr<OVPingTester> pingTester_;
    std::shared_ptr<OVSysInfoTool> sysInfoTool_;
    platform::OwnedTimer time30_;
    platform::OwnedTimer timeNet5_;

    std::shared_ptr<OVBaseLiveViewController> self();
    std::shared_ptr<orvi::ManagerListener> asListener();
    // The room login with this user extension; the progress indicator is hidden after the result.
    void sendRoomLogin(const OVUserExtend& extend);
    // A failed connection or room login: 1001 and its upload, then the alert whose done button
    // starts the road again and whose "退出课堂" shows the toast (if any) and leaves.
    void roadFailed(const std::string& error, const std::string& message, const std::string& retryName,
                    std::optional<std::string> toast);
    // The normal entry's room login, after an open one was left.
    void leaveEarlierRoomThenLogin();
    void showProgress();
    void hideProgress();
    // A two-button alert in the room view whose blocks reach the controller weakly.
    void showRoomAlert(const std::string& text, const std::string& doneName, const std::string& cancelName,
                       std::function<void(OVBaseLiveViewController&)> done,
                       std::function<void(OVBaseLiveViewController&)> cancel);
    // Sign-out of "重新登陆": always a disconnect and the sign-in root.
    static void signOutToSignIn();
    void dismissRoom(const std::function<void()>& completion);
    void stopObserving();

    const orvi::RoomTimings timings_;
    std::shared_ptr<OrviMediaTool> mediaTool_;
    std::optional<platform::Reachability::Token> reachabilityToken_;
    std::atomic<bool> leaving_{false};
    std::atomic<double> leaveDeadline_{0};  // set before leaving_ turns true
    bool enteredRoom_ = false;              // main thread
};
