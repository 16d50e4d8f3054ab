/*
 * Runs a live room from set-up through signalling connection and room login to media teardown,
 * logout and dismissal, with logging and sampling alongside. viewDidLoad starts the monitors and
 * listeners, and its permission callbacks lead to connetcSign, whose successful paths end in
 * sendRoomLogin. logoutRoom raises the leaving flag once, stops the monitors and hands the rest to
 * a queue that stops media before it logs out. Asynchronous callbacks mostly hold the controller
 * weakly and check isLeaving, so a late answer does not restart a room being left. Samples
 * gathered meanwhile are written to the log every 30 seconds.
 */
#include "live/room/OVBaseLiveViewController.h"

#include "foundation/controller/UIViewController+PermissionCheck.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/device/OVPingTester.h"
#include "foundation/device/OVSysInfoTool.h"
#include "foundation/device/UIDevice+OVDevice.h"
#include "foundation/log/MediaEngineFacts.h"
#include "foundation/log/OVHardwareInfoModel.h"
#include "foundation/log/OVLogManager.h"
#include "foundation/log/OVUILayerLogTool.h"
#include "foundation/net/OVBasePost.h"
#include "foundation/session/RootClass.h"
#include "live/board/SnapshotReplay.h"
#include "live/room/OrviLiveUIManager.h"
#include "live/room/StepWait.h"
#include "live/tools/OVUserExtend.h"
#include "media/OrviMediaManager.h"
#include "media/OrviMediaTool.h"
#include "media/V3_MediaManager.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/device/Device.h"
#include "platform/device/Telephony.h"
#include "platform/net/Settings.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/web/WebView.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"
#include "ui/popups/OVAlertView.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kOVBaseLiveViewControllerTag = "OVBaseLiveViewController";

constexpr double kLog30Seconds = 30.0;
constexpr double kNetInfoSeconds = 5.0;
constexpr size_t kPingsPerRecord = 10;
constexpr const char* kDefaultPingHost = "www.orvi.example";

std::string optionalText(const std::optional<std::string>& value) {
    return value.value_or(std::string());
}

std::string roomIdRecord(const OVRoomModel& room) {
    return platform::dumpJson(platform::Json{{"id", optionalText(room.room_id)}});
}

// The SDK's error text for a step that ran out of time.
std::string boundError(const char* what) {
    return platform::dumpJson(
        platform::Json{{"errorcode", -40}, {"errormsg", std::string(what) + " timed out"}});
}

}  // namespace

// Numbers a carrier and generation pair as 1 + carrier index + 3 * generation index. The first
// carrier gives 1, 4 and 7 for 4G, 3G and 2G; the second on 3G gives 1 + 1 + 3 = 5. A listed
// carrier with an absent or unlisted generation gives kNone, the value also used when there is no
// connection, while an unlisted carrier gives kOtherCarrier whatever the generation.
int64_t RoomNetType::cellular(const std::string& carrierName, const std::optional<std::string>& generation) {
    static const char* const kCarriers[] = {"移动运营商", "联通运营商", "电信运营商"};
    static const char* const kGenerations[] = {"4G", "3G", "2G"};
    for (int64_t c = 0; c < 3; ++c) {
        if (carrierName != kCarriers[c]) continue;
        for (int64_t g = 0; g < 3; ++g) {
            if (generation == kGenerations[g]) return 1 + c + 3 * g;
        }
        return kNone;
    }
    return kOtherCarrier;
}

// The lock lets samples arrive from callbacks while the 30-second upload reads or clears the list.
// addVolumValue takes the same lock itself, because it edits an entry in place.
void OVBaseLiveViewController::Samples::append(platform::Json value) {
    std::lock_guard lock(mu);
    list.push_back(std::move(value));
}

// Returns a copy made under the lock, so upload30Log can turn it into text without holding up new
// samples.
platform::Json OVBaseLiveViewController::Samples::snapshot() const {
    std::lock_guard lock(mu);
    return list;
}

void OVBaseLiveViewController::Samples::clear() {
    std::lock_guard lock(mu);
    // Resets to an empty array and not to null, so an interval without samples is written as [].
    list = platform::Json::array();
}

// Works out whom the log records name. With URL data the id is its login_id, even if that is
// absent; otherwise it is the session user's number. The name goes the other way round: a
// non-empty session nickname comes first and the URL's is the fallback. Whatever is missing stays
// an empty text.
OVBaseLiveViewController::Identity OVBaseLiveViewController::identityFor(
    const std::optional<OVURLRoomInfoModel>& urlRoom) {
    Identity identity;
    auto session = RootClass::rootEntity();
    const OVUser* user = session && session->user ? &*session->user : nullptr;
    if (urlRoom) {
        identity.userID = optionalText(urlRoom->login_id);
    } else if (user) {
        identity.userID = std::to_string(user->userId);
    }
    if (user && user->userNickname && !user->userNickname->empty()) {
        identity.userName = *user->userNickname;
    } else if (urlRoom) {
        identity.userName = optionalText(urlRoom->user_nickname);
    }
    if (session) identity.device = optionalText(session->device);
    return identity;
}

OVBaseLiveViewController::OVBaseLiveViewController(const RoomControllerStart& start)
    : role(start.role),
      roomModel(start.roomModel),
      tempRoomModel(start.tempRoomModel),
      identity_(identityFor(start.tempRoomModel)),
      taskQueue_(platform::OperationQueue::create("taskQueue", 1)),
      timings_(orvi::RoomTimings::current()) {}

// Repeats part of logoutRoom for a room destroyed without a leave. The three stop helpers reset
// what they stopped, so running them a second time finds nothing left to do. None of them may call
// self(), because shared_from_this throws once the last owner is gone.
OVBaseLiveViewController::~OVBaseLiveViewController() {
    stopPing();
    stopGetSysInfo();
    stopObserving();
    if (mediaTool_) mediaTool_->endIdleTimer();
}

// Needs a controller already owned by a shared_ptr, so it cannot be used in the constructor or the
// destructor.
std::shared_ptr<OVBaseLiveViewController> OVBaseLiveViewController::self() {
    return std::static_pointer_cast<OVBaseLiveViewController>(shared_from_this());
}

std::shared_ptr<orvi::ManagerListener> OVBaseLiveViewController::asListener() {
    return self();
}

// A route that still needs a connection set up counts as not reachable, and this is tested before
// the cellular flag, so that flag matters only on a usable link. kUnknown is not produced here.
OVBaseLiveViewController::NetworkStatus OVBaseLiveViewController::networkStatus(
    const platform::ReachabilityFlags& flags) {
    if (!flags.reachable || flags.connectionRequired) return kNotReachable;
    return flags.cellular ? kCellular : kWifi;
}

// ---- Set-up -------------------------------------------------------------------------------------

void OVBaseLiveViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto nav = navigationController()) {
        if (const auto& pop = nav->interactivePopGestureRecognizer()) pop->setDelegate(this);
    }
    mediaTool_ = OrviMediaTool::create();
    mediaTool_->startIdleTimer();
    OrviLiveUIManager::sharedInstance().setRoomInfoJson(roomModel.room_id);
    detectCall();
    startPing();
    getHardwareInfo();
    startGetSysInfo();
    startLog30();
    startGetNetInfo();
    // The listeners are registered before the permission chain below can reach connetcSign, so the
    // room hears the events of its own connection from the start.
    registDelegate();

    std::weak_ptr<OVBaseLiveViewController> weak = self();
    // The checks are nested, camera first and microphone inside its callback, and the connection
    // starts only from the inner one. Each callback locks the weak pointer afresh and stops if the
    // room has gone or begun to leave in the meantime.
    PermissionCheck::checkCamareStatus(*this, [weak] {
        auto room = weak.lock();
        if (!room || room->isLeaving()) return;
        PermissionCheck::checkMicPhoneStatus(*room, [weak] {
            auto room = weak.lock();
            if (!room || room->isLeaving()) return;
            // The names are set before connetcSign runs. If the media manager is absent or of
            // another type they are skipped, and the connection starts all the same.
            if (auto media = std::dynamic_pointer_cast<V3_MediaManager>(OrviSDKManager::getMediaManager())) {
                auto session = RootClass::rootEntity();
                std::string userName;
                // The URL's nickname wins here, the reverse of identityFor, so the name given to
                // the media manager can differ from the one in the log records.
                if (room->tempRoomModel) {
                    userName = optionalText(room->tempRoomModel->user_nickname);
                } else if (session && session->user) {
                    userName = optionalText(session->user->userNickname);
                }
                media->setUserName(userName);
                media->setRoomName(optionalText(room->roomModel.room_name));
            }
            room->connetcSign();
        });
    });

    view()->setBackgroundColor(platform::Color::white());
    // The token is kept because stopObserving needs it to take this observer off the shared
    // monitor, which outlives the room.
    reachabilityToken_ =
        platform::Reachability::shared().addObserver([weak](platform::ReachabilityFlags flags) {
            if (auto room = weak.lock()) room->netWorkStatus(networkStatus(flags));
        });
    // The monitor answers once with the current status when it starts.
    platform::dispatchMain([weak] {
        if (auto room = weak.lock(); room && !room->isLeaving())
            room->netWorkStatus(networkStatus(platform::Reachability::shared().flags()));
    });
    observeApplicationState();
    logCheckUp();
    saveLog(1, 625, roomIdRecord(roomModel), kGeneralLog);
}

void OVBaseLiveViewController::showProgress() {
    // Asks for the view only if it is loaded, so a call before or after the view's life does not
    // load one just to cover it.
    if (auto v = viewIfLoaded()) platform::ProgressHUD::showHUDAddedTo(v, true);
}

void OVBaseLiveViewController::hideProgress() {
    if (auto v = viewIfLoaded()) platform::ProgressHUD::hideHUDForView(*v, true);
}

void OVBaseLiveViewController::showRoomAlert(const std::string& message, const std::string& doneName,
                                             const std::string& cancelName,
                                             std::function<void(OVBaseLiveViewController&)> done,
                                             std::function<void(OVBaseLiveViewController&)> cancel) {
    std::weak_ptr<OVBaseLiveViewController> weak = self();
    // Wraps a button's action so that the alert holds the room weakly: an open alert does not keep
    // the room alive, and a button pressed after the room has gone does nothing. An absent action
    // stays an empty block and is not hidden inside a wrapper.
    auto reach = [weak](std::function<void(OVBaseLiveViewController&)> action) -> OVAlertView::Block {
        if (!action) return {};
        return [weak, action] {
            if (auto room = weak.lock()) action(*room);
        };
    };
    OVAlertView::initAlertView(message, doneName, cancelName, reach(std::move(done)),
                               reach(std::move(cancel)))
        ->showInView(view());
}

void OVBaseLiveViewController::signOutToSignIn() {
    // Captures nothing of the room, so it can run after the room has gone. The link is closed
    // first; then one string, "LoginController" with the stored phone number appended if there is
    // one, is posted to change the root view.
    auto finish = [] {
        if (auto connect = OrviSDKManager::getConnectManager(); connect && connect->isConnect())
            connect->disconnect();
        auto phone = platform::UserDefaults::standardUserDefaults().stringForKey(RootClass::kPhoneNumKey);
        platform::NotificationCenter::defaultCenter().post(OVBasePost::kChangeRootViewController,
                                                           "LoginController" + phone.value_or(""));
    };
    // Without a stored session the sign-out's block would never run: go to sign-in at once.
    auto session = RootClass::rootEntity();
    if (!session) return finish();
    // Both results of the logout are ignored: a refused logout leads to the sign-in screen just as
    // a successful one does.
    session->logout([finish](bool, std::optional<std::string>) { finish(); });
}

// ---- Signalling connection and room login -------------------------------------------------------

void OVBaseLiveViewController::connetcSign() {
    // There are two ways in. A room opened with URL data makes a new connection under the URL's
    // login_id; a signed-in user keeps an open connection and, if the SDK still counts as logged
    // in, leaves that earlier room first. The retry buttons of the failure alerts call this method
    // again, so it decides from the managers' present state and not from what an earlier attempt
    // did.
    saveMethodLog("MARK: -[OVBaseLiveViewController connetcSign], " + std::to_string(__LINE__));
    auto connect = OrviSDKManager::getConnectManager();
    auto users = OrviSDKManager::getUserManager();
    if (!connect || !users) return;
    std::weak_ptr<OVBaseLiveViewController> weak = self();

    if (tempRoomModel) {
        saveMethodLog("回调验证");
        // An open connection is dropped and not reused, because this path has to connect under the
        // URL's login_id.
        if (connect->isConnect()) connect->disconnect();
        showProgress();
        connect->connect(optionalText(tempRoomModel->login_id), "",
                         Receipt<>::init(
                             [weak] {
                                 // The answer moves to the main thread, since it changes the
                                 // progress indicator and starts the login from there. The room is
                                 // checked after the move, as a leave may begin in between.
                                 platform::dispatchMain([weak] {
                                     auto room = weak.lock();
                                     if (!room || room->isLeaving()) return;
                                     // The indicator of the connect step goes before the login's
                                     // own is shown, so each show keeps its matching hide; the
                                     // login's answer does the second one.
                                     room->hideProgress();
                                     auto extend = room->userExtendForLogin();
                                     room->showProgress();
                                     room->sendRoomLogin(extend);
                                 });
                             },
                             [weak](const std::string&) {
                                 platform::dispatchMain([weak] {
                                     auto room = weak.lock();
                                     if (!room || room->isLeaving()) return;
                                     room->hideProgress();
                                     room->showRoomAlert(
                                         "链接信令失败", "重新连接", "重新登陆",
                                         [](OVBaseLiveViewController& r) { r.connetcSign(); },
                                         [](OVBaseLiveViewController&) { signOutToSignIn(); });
                                 });
                             }));
        return;
    }

    saveMethodLog("正常方式连接信令");
    // Connected but not logged in means the link can be used as it is, so the room login follows
    // without another connect.
    if (connect->isConnect()) {
        if (users->isLogin()) return leaveEarlierRoomThenLogin();
        return userManagerLogin();
    }
    auto session = RootClass::rootEntity();
    const std::string userId =
        session && session->user ? std::to_string(session->user->userId) : std::string();
    connect->connect(userId, "",
                     Receipt<>::init(
                         [weak] {
                             auto room = weak.lock();
                             if (!room || room->isLeaving()) return;
                             // The manager and its login state are read again here, because either
                             // may have changed while the connection was being made.
                             auto users = OrviSDKManager::getUserManager();
                             if (users && users->isLogin()) return room->leaveEarlierRoomThenLogin();
                             room->userManagerLogin();
                         },
                         [weak](const std::string& error) {
                             if (auto room = weak.lock())
                                 room->roadFailed(error, "连接信令失败", "重试", "连接信令失败，请重试");
                         }));
}

// Common end of a failed connect on the signed-in path and of a failed room login on either path.
// Logging is done on the calling thread and the alert on the main thread, with isLeaving checked
// on both sides because a leave can start in between. Retry goes back to connetcSign even after a
// login failure, so the connection is judged afresh. The other button leaves the room, after
// showing the toast if one was given; the login failure passes none.
void OVBaseLiveViewController::roadFailed(const std::string& error, const std::string& message,
                                          const std::string& retryName, std::optional<std::string> toast) {
    if (isLeaving()) return;
    saveLog(2, 1001, error, kGeneralLog);
    uplog(kGeneralLog);
    std::weak_ptr<OVBaseLiveViewController> weak = self();
    platform::dispatchMain([weak, message, retryName, toast] {
        auto room = weak.lock();
        if (!room || room->isLeaving()) return;
        room->hideProgress();
        room->showRoomAlert(
            message, retryName, "退出课堂", [](OVBaseLiveViewController& r) { r.connetcSign(); },
            [toast](OVBaseLiveViewController& r) {
                if (toast) PushVC::showTextHUDInWindow(*toast);
                r.logoutRoom(nullptr);
            });
    });
}

// Logs in to this room only from the success receipt, so the login never overlaps the logout of
// the earlier room. A failure is logged and uploaded without a login. Callers must have seen
// isLogin on an existing user manager, since it is used here without a null check.
void OVBaseLiveViewController::leaveEarlierRoomThenLogin() {
    std::weak_ptr<OVBaseLiveViewController> weak = self();
    OrviSDKManager::getUserManager()->logout(Receipt<>::init(
        [weak] {
            auto room = weak.lock();
            if (room && !room->isLeaving()) room->userManagerLogin();
        },
        [weak](const std::string& error) {
            if (auto room = weak.lock()) {
                room->saveLog(2, 1004, error, kGeneralLog);
                room->uplog(kGeneralLog);
            }
        }));
}

void OVBaseLiveViewController::userManagerLogin() {
    saveMethodLog("MARK: -[OVBaseLiveViewController userManagerLogin], " + std::to_string(__LINE__));
    // D3: the roles the room record vouches for judge the senders from the first push on.
    OrviRpcIOManager::setRoomRoles(orvi::roomRoster(roomModel, rosterSelf()));
    sendRoomLogin(userExtendForLogin());
}

// An empty userNumber means that no phone number is stored. The controller's role is vouched for
// only on the signed-in path; with URL data the function returns early with the id alone.
orvi::RosterSelf OVBaseLiveViewController::rosterSelf() const {
    orvi::RosterSelf self;
    self.userId = loginId();
    if (tempRoomModel) return self;  // an app-URL member: no number, and its role is the URL's
    auto session = RootClass::rootEntity();
    if (session && session->user) self.userNumber = session->user->phoneNum.value_or("");
    self.vouchedRole = role;
    return self;
}

// Call this after the connection is made, because the session token is read from it; without a
// connection session the token stays unset. URL data takes precedence over the stored session, and
// a signed-in path without a stored user falls back to a default OVUser.
OVUserExtend OVBaseLiveViewController::userExtendForLogin() const {
    std::optional<std::string> token;
    if (auto connect = OrviSDKManager::getConnectManager()) {
        if (auto session = connect->getSession()) token = session->session_token;
    }
    if (tempRoomModel) return OVUserExtend::forAppURL(*tempRoomModel, roomModel, token);
    auto session = RootClass::rootEntity();
    const OVUser user = session && session->user ? *session->user : OVUser{};
    return OVUserExtend::forSignedInUser(static_cast<int32_t>(role), user, roomModel, token);
}

void OVBaseLiveViewController::sendRoomLogin(const OVUserExtend& extend) {
    auto users = OrviSDKManager::getUserManager();
    if (!users) return;
    std::weak_ptr<OVBaseLiveViewController> weak = self();
    users->login(optionalText(roomModel.room_id), extend.toJSONString(),
                 Receipt<Room>::init(
                     [weak](const Room& value) {
                         // The receipt passes the Room by reference, so it is copied before the
                         // move to the main thread, where that reference might no longer hold.
                         std::optional<Room> result = value;
                         platform::dispatchMain([weak, result] {
                             auto room = weak.lock();
                             if (!room || room->isLeaving()) return;
                             // loginSuccess runs before enteredRoom_ is set, so code reached from
                             // it still sees the flag's earlier value.
                             room->loginSuccess(result);
                             room->enteredRoom_ = true;
                             room->hideProgress();
                         });
                     },
                     [weak](const std::string& error) {
                         if (auto room = weak.lock())
                             room->roadFailed(error, "登录课堂失败", "重新登录", std::nullopt);
                     }));
}

// ---- Listeners ----------------------------------------------------------------------------------

void OVBaseLiveViewController::registDelegate() {
    // The first five managers get the room added as a listener, and removeDelegate takes it off
    // each of them. The rpc, pkg and log objects are given weak pointers instead, which expire
    // with the room and need no removal.
    auto listener = asListener();
    if (auto m = OrviSDKManager::getChatManager()) m->addDelegate(listener);
    if (auto m = OrviSDKManager::getUserManager()) m->addDelegate(listener);
    if (auto m = OrviSDKManager::getStatusManager()) m->addDelegate(listener);
    if (auto m = OrviSDKManager::getConnectManager()) m->addDelegate(listener);
    if (auto m = OrviSDKManager::getLogManager()) m->addDelegate(listener);
    auto room = self();
    if (auto rpc = OrviRpcIOManager::sharedInstance())
        rpc->setDelegate(std::weak_ptr<OrviRpcIODelegate>(room));
    if (auto pkg = OrviPkgIOManager::sharedInstance())
        pkg->setDelegate(std::weak_ptr<OrviPkgIODelegate>(room));
    OrviSDKFLog::sharedInstance().setDelegate(std::weak_ptr<OrviLogDelegate>(room));
    // The facade keeps its blocks after the room: they hold the controller weakly.
    std::weak_ptr<OVBaseLiveViewController> weak = room;
    auto facade = OrviMediaManager::sharedInstance();
    facade->outAveBandBlock = [weak](int64_t send, int64_t recv) {
        if (auto r = weak.lock()) r->outAveBandwidthSendBandwidth(send, recv);
    };
    facade->outAveAlarmLogBlock = [weak](int32_t level, int32_t code, const std::string& log, int32_t) {
        if (auto r = weak.lock()) r->onError(level, code, log);
    };
}

void OVBaseLiveViewController::removeDelegate() {
    saveMethodLog("MARK: -[OVBaseLiveViewController removeDelegate], " + std::to_string(__LINE__));
    auto listener = asListener();
    if (auto m = OrviSDKManager::getChatManager()) m->removeDelegate(listener);
    if (auto m = OrviSDKManager::getUserManager()) m->removeDelegate(listener);
    if (auto m = OrviSDKManager::getStatusManager()) m->removeDelegate(listener);
    if (auto m = OrviSDKManager::getConnectManager()) m->removeDelegate(listener);
    if (auto m = OrviSDKManager::getLogManager()) m->removeDelegate(listener);
}

void OVBaseLiveViewController::OrviSdkFLogInfo(const std::string& info) {
    // A text that does not parse as a dictionary is passed on as one JSON string, so the report is
    // still logged.
    auto parsed = JsonUtils::getDictionaryByJsonString(info);
    OrviSdkFLogInfo(parsed ? *parsed : platform::Json(info));
}

// ---- Leaving ------------------------------------------------------------------------------------

void OVBaseLiveViewController::stopObserving() {
    // Runs in logoutRoom and again in the destructor, so the token and the call centre are reset
    // and the second run passes over them. The call handler is cleared before the call centre is
    // let go, so that a late event has nothing to run.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (reachabilityToken_) platform::Reachability::shared().removeObserver(*reachabilityToken_);
    reachabilityToken_.reset();
    if (callCenter_) callCenter_->setCallEventHandler(nullptr);
    callCenter_.reset();
}

void OVBaseLiveViewController::logoutRoom(std::function<void()> completion) {
    // One leave per room: a second call (a button pressed twice, a session-off during a leave)
    // would stop and log out again and dismiss twice.
    if (leaving_.load()) return;
    // The deadline is stored before the flag goes up, because stepDeadline trusts it as soon as
    // isLeaving is true. The exchange below then settles two calls made at the same moment: one
    // sees false and goes on, the other returns.
    leaveDeadline_ = platform::Clock::shared().monotonic() + timings_.leaveStepBoundSeconds;
    if (leaving_.exchange(true)) return;
    saveMethodLog("MARK: -[OVBaseLiveViewController logoutRoom:], " + std::to_string(__LINE__));
    OrviRpcIOManager::setRoomRoles({});  // the room record's roles end with the room
    OrviRpcIOManager::sharedInstance()->forgetOwnRecords();
    orvi::SnapshotReplay::forgetReported();
    logCheckUp();
    stopPing();
    stopGetSysInfo();
    endGetNetInfo();
    endLog30();
    dropTaskQueue();
    stopObserving();
    saveLog(1, 626, roomIdRecord(roomModel), kGeneralLog);
    isDisable = true;
    if (mediaTool_) mediaTool_->endIdleTimer();
    // The completion is passed from step to step and is run through dismissRoom, once the room
    // logout has been answered, has timed out or was not needed.
    stopAllMedia(std::move(completion));
}

// During a leave the steps share the one deadline set by logoutRoom: with a bound of 10 s, a media
// stop that takes 4 s leaves 6 s for the logout. Outside a leave each call gets the full bound.
// The monotonic clock keeps a change of the system time from moving it.
double OVBaseLiveViewController::stepDeadline() const {
    if (isLeaving()) return leaveDeadline_.load();
    return platform::Clock::shared().monotonic() + timings_.leaveStepBoundSeconds;
}

void OVBaseLiveViewController::stopAllMedia(std::function<void()> completion) {
    saveMethodLog("MARK: -[OVBaseLiveViewController stopAllMedia:], " + std::to_string(__LINE__));
    isPublishing = false;
    auto queue = platform::DispatchQueue::createConcurrent("stopAllMediaQueue");
    std::weak_ptr<OVBaseLiveViewController> weak = self();
    // The steps run on the queue's workers while the controller may be let go on the main thread:
    // a step that held it last hands it back there, where its views must go.
    auto onRoom = [weak](const std::function<void(OVBaseLiveViewController&)>& step) {
        auto room = weak.lock();
        if (room) step(*room);
        platform::releaseOnMain(std::move(room));
    };
    queue->async([onRoom] {
        platform::logInfo(kOVBaseLiveViewControllerTag, "====1");
        onRoom([](OVBaseLiveViewController& room) { room.stopLocalAllVideo(); });
    });
    // The queue is concurrent, so these empty barriers are what keeps the steps in order: local
    // video, then publishing, then signalling. Without them the room could be logged out while its
    // media is still being stopped.
    queue->barrierAsync([] {});
    queue->async([onRoom] {
        platform::logInfo(kOVBaseLiveViewControllerTag, "====2");
        onRoom([](OVBaseLiveViewController& room) { room.baseCloseMediaAndPublish(); });
    });
    queue->barrierAsync([] {});
    queue->async([onRoom, completion = std::move(completion)] {
        platform::logInfo(kOVBaseLiveViewControllerTag, "====3");
        // onRoom runs its step before it returns, so the completion can be taken by reference. If
        // the room has already gone, the step is skipped and the completion with it.
        onRoom([&completion](OVBaseLiveViewController& room) { room.baseCloseSignal(completion); });
    });
}

// Must run off the main thread. It waits first for a block on the main queue and then for a
// receipt whose request is also made there, so on the main thread it would hold up the very work
// it waits for. The deadline is taken first, so time spent waiting for the main queue counts
// towards the bound.
void OVBaseLiveViewController::baseCloseMediaAndPublish() {
    const double deadline = stepDeadline();
    auto facade = OrviMediaManager::sharedInstance();
    bool published = false;
    platform::DispatchQueue::main()->sync([&] { published = facade->isPublish(); });
    if (!published) return;
    // Shared between this method and the receipts, because a receipt may still come after the wait
    // has given up and the method has returned.
    auto step = std::make_shared<orvi::StepWait>();
    std::weak_ptr<OVBaseLiveViewController> weak = self();
    platform::dispatchMain([facade, step, weak] {
        facade->stopPulish(Receipt<std::shared_ptr<platform::View>>::init(
            [facade, step](const std::shared_ptr<platform::View>& view) {
                facade->aveStop();
                // The render view sits in a holder inside the tile that showed it: the view
                // leaves its holder and the tile leaves the room.
                if (view) {
                    auto parent = view->superview();
                    if (auto tile = parent ? parent->superview() : nullptr) {
                        view->removeFromSuperview();
                        tile->removeFromSuperview();
                    }
                }
                step->release();
            },
            [facade, step, weak](const std::string& error) {
                // A refused stop also shuts the engine down and releases the wait, so the leave
                // goes on at once and not only at the deadline.
                facade->aveStop();
                if (auto room = weak.lock()) {
                    room->saveLog(2, 1012, error, kGeneralLog);
                    room->uplog(kGeneralLog);
                }
                step->release();
            }));
    });
    if (orvi::StepWait::waitUntil(step, deadline)) return;
    // The facade did not answer: the engine goes all the same, and the leave goes on.
    platform::logWarn(kOVBaseLiveViewControllerTag, "the stop of publishing did not answer within {} s",
                      timings_.leaveStepBoundSeconds);
    platform::dispatchMain([facade, weak] {
        facade->aveStop();
        if (auto room = weak.lock()) {
            // Uses the same code as a refused stop; the "timed out" text is what tells the two
            // apart in the log.
            room->saveLog(2, 1012, boundError("stopPulish"), kGeneralLog);
            room->uplog(kGeneralLog);
        }
    });
}

// Ends the signalling side and dismisses the room. Like the media step it blocks on a StepWait, so
// it belongs on a worker thread. The strong pointer taken here keeps the controller alive until
// the dismissal has been handed over.
void OVBaseLiveViewController::baseCloseSignal(std::function<void()> completion) {
    const double deadline = stepDeadline();
    auto room = self();
    auto users = OrviSDKManager::getUserManager();
    if (!users || !users->isLogin()) {
        // Not logged in, perhaps only for an outage: the SDK would log the member back into this
        // room when the link returns. The logout, refused without a login, drops that rejoin.
        if (users) users->logout(nullptr);
        removeDelegate();
        platform::NotificationCenter::defaultCenter().post(kClosedRoomNotification,
                                                           platform::NotificationObject::value(roomModel));
        platform::dispatchMain([room, completion] { room->dismissRoom(completion); });
        // This may be the last reference, so it is given up on the main thread, where the views
        // have to be destroyed.
        platform::releaseOnMain(std::move(room));
        return;
    }
    auto step = std::make_shared<orvi::StepWait>();
    auto closed = std::make_shared<std::atomic<bool>>(false);
    // Holds the controller until it ran, so the dismissal always has its controller.
    auto close = [room, completion, step, closed](const std::optional<std::string>& error) {
        // The receipt and the timeout below can both get here. The exchange lets the first through
        // and turns the other away, so the notification is posted and the room dismissed just
        // once.
        if (closed->exchange(true)) return;
        // Listeners come off before the notification and the dismissal, so manager events raised
        // during the closing no longer reach the room.
        room->removeDelegate();
        if (error) {
            room->saveLog(2, 1004, *error, kGeneralLog);
            room->uplog(kGeneralLog);
        }
        platform::NotificationCenter::defaultCenter().post(
            kClosedRoomNotification, platform::NotificationObject::value(room->roomModel));
        room->dismissRoom(completion);
        step->release();
    };
    users->logout(Receipt<>::init([close] { close(std::nullopt); },
                                  [close](const std::string& error) { close(error); }));
    // The local reference is handed over before the wait, not after it; from here on `close` keeps
    // the controller alive.
    platform::releaseOnMain(std::move(room));
    if (orvi::StepWait::waitUntil(step, deadline)) return;
    platform::logWarn(kOVBaseLiveViewControllerTag, "the room logout did not answer within {} s",
                      timings_.leaveStepBoundSeconds);
    // A timeout closes the room the way a refused logout does, with the timeout text as the error.
    // If the receipt got in just before, the flag in `close` makes this call do nothing.
    platform::dispatchMain([close] { close(boundError("room logout")); });
}

void OVBaseLiveViewController::dismissRoom(const std::function<void()>& completion) {
    // The presenter dismisses the room and whatever the room presents (a permission alert, say);
    // a controller that is not presented has nothing to dismiss, and the leave still ends.
    if (auto presenter = presentingViewController()) {
        presenter->dismissViewController(true, completion);
    } else if (completion) {
        completion();
    }
}

// ---- Session events -----------------------------------------------------------------------------

void OVBaseLiveViewController::onSessionConnected() {
    saveMethodLog("MARK: -[OVBaseLiveViewController onSessionConnected], " + std::to_string(__LINE__));
}

void OVBaseLiveViewController::onSessionDisconnected() {
    // Losing the link is expected during a leave and is not recorded then. Otherwise it is logged
    // without leaving the room.
    if (isLeaving()) return;
    saveLog(2, 1017, std::string("onSessionDisconnected"), kGeneralLog);
    uplog(kGeneralLog);
}

void OVBaseLiveViewController::onSessionOff() {
    if (isLeaving()) return;
    saveMethodLog("MARK: -[OVBaseLiveViewController onSessionOff], " + std::to_string(__LINE__));
    // The notification is posted from the completion, so listeners hear of the ended session only
    // after the room's closing has reached its dismissal. If a leave is already under way, the
    // check above returns and no notification is posted from here.
    logoutRoom([] { platform::NotificationCenter::defaultCenter().post(kSessionOffNotification); });
}

// ---- Action log ---------------------------------------------------------------------------------

void OVBaseLiveViewController::saveLog(int32_t level, int32_t code, const std::any& log,
                                       const std::string& fileName) {
    // The room's records pass through here, so they carry the same device, member and room fields.
    // The calls in this class use level 1 for routine records and level 2 for failures.
    OVUILayerLogTool::saveLog(level, code, log, identity_.device, identity_.userID, identity_.userName,
                              optionalText(roomModel.room_id), optionalText(roomModel.room_name), fileName);
}

void OVBaseLiveViewController::saveMethodLog(const std::string& text) {
    saveLog(1, 643, text, kGeneralLog);
}

void OVBaseLiveViewController::uplog(const std::string& fileName) {
    // Without a network nothing is attempted. A file that cannot be named, read or that is empty
    // is not sent either; the error_code form of file_size reports a missing file without
    // throwing, which matters because this runs inside callbacks.
    if (!OVBasePost::hasNetWork()) return;
    auto& manager = OVLogManager::instance();
    auto path = manager.creatFile(fileName);
    if (!path) return;
    std::error_code ec;
    const auto size = std::filesystem::file_size(*path, ec);
    if (ec || size == 0) return;
    manager.uplogWithNickName(identity_.userName, identity_.userID, optionalText(roomModel.room_id),
                              optionalText(roomModel.room_name), fileName);
}

void OVBaseLiveViewController::logCheckUp() {
    // Written before the uploads, so this record travels with the general log sent two lines
    // below.
    saveMethodLog("MARK: -[OVBaseLiveViewController logCheckUp], " + std::to_string(__LINE__));
    uplog(kSdkLog);
    uplog(kGeneralLog);
}

void OVBaseLiveViewController::onError(int32_t level, int32_t type, const std::string& text) {
    // Negative levels are the errors: they are stored as level 2 and both logs are uploaded at
    // once. Zero and above are stored as level 1 and wait for the next upload.
    if (level >= 0) {
        saveLog(1, type, text, kSdkLog);
        return;
    }
    saveLog(2, type, text, kSdkLog);
    logCheckUp();
}

void OVBaseLiveViewController::OrviSdkFLogInfo(const platform::Json& userInfo) {
    // The hook gets the report as it came, even a null one, before anything is dropped for the
    // log.
    if (auto hook = OrviLiveUIManager::sharedInstance().documentErrorMsg()) hook(userInfo);
    if (userInfo.is_null()) return;
    platform::Json picked = platform::Json::object();
    if (userInfo.is_object()) {
        static const std::pair<const char*, const char*> kKeys[] = {
            {"line", platform::kWKJavaScriptExceptionLineNumber},
            {"msg", platform::kWKJavaScriptExceptionMessage},
            {"url", platform::kWKJavaScriptExceptionSourceURL},
        };
        for (const auto& [name, key] : kKeys) {
            auto it = userInfo.find(key);
            if (it != userInfo.end() && !it->is_null()) picked[name] = *it;
        }
    }
    // For a WebKit script exception just the line, message and source URL are kept, under short
    // keys. If none of the three is present, or the report is not an object, it is written whole.
    saveLog(2, 624, platform::dumpJson(picked.empty() ? userInfo : picked), kGeneralLog);
    uplog(kGeneralLog);
}

// ---- Task queue ---------------------------------------------------------------------------------

void OVBaseLiveViewController::addTaskToQueue(std::function<void()> task) {
    // dropTaskQueue leaves the pointer null, so a task offered after that is discarded and a room
    // being left takes on no new work. The lock keeps the queue from being swapped out between the
    // test and the call.
    std::lock_guard lock(taskMu_);
    if (taskQueue_) taskQueue_->addOperation(std::move(task));
}

void OVBaseLiveViewController::OVApplicationBecomeActive() {
    std::lock_guard lock(taskMu_);
    if (taskQueue_) taskQueue_->setSuspended(false);
}

// Suspends the queue and does not drop it, so tasks added in the background are kept until
// OVApplicationBecomeActive lets them start.
void OVBaseLiveViewController::OVApplicationEnterBackground() {
    std::lock_guard lock(taskMu_);
    if (taskQueue_) taskQueue_->setSuspended(true);
}

void OVBaseLiveViewController::observeApplicationState() {
    auto& center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Casting an expired pointer gives null, so both handlers do nothing once the room has gone.
    auto self = [weak] { return std::static_pointer_cast<OVBaseLiveViewController>(weak.lock()); };
    // Both observers are registered under this controller, which is what lets the single
    // removeObserver(this) in stopObserving take them off together.
    center.addObserver(shared_from_this(), platform::kApplicationWillEnterForegroundNotification,
                       [self](const platform::Notification&) {
                           if (auto room = self()) room->OVApplicationBecomeActive();
                       });
    center.addObserver(shared_from_this(), platform::kApplicationDidEnterBackgroundNotification,
                       [self](const platform::Notification&) {
                           if (auto room = self()) room->OVApplicationEnterBackground();
                       });
}

// The queue is swapped out under the lock but cancelled after the lock is released, so work that
// calls addTaskToQueue meanwhile is not blocked by the cancellation.
void OVBaseLiveViewController::dropTaskQueue() {
    std::shared_ptr<platform::OperationQueue> queue;
    {
        std::lock_guard lock(taskMu_);
        queue.swap(taskQueue_);
    }
    if (queue) queue->cancelAllOperations();
}

// ---- Phone calls --------------------------------------------------------------------------------

void OVBaseLiveViewController::detectCall() {
    callCenter_ = platform::CallCenter::create();
    std::weak_ptr<ViewController> weak = weak_from_this();
    callCenter_->setCallEventHandler([weak](const platform::Call& call) {
        auto self = std::static_pointer_cast<OVBaseLiveViewController>(weak.lock());
        if (!self) return;
        // A call counts as started while it is still ringing or being dialled, so the room reacts
        // before anyone answers. States other than these three are ignored.
        if (call.callState == platform::kCallStateDisconnected) {
            self->callEnd();
        } else if (call.callState == platform::kCallStateIncoming ||
                   call.callState == platform::kCallStateDialing) {
            self->callStart();
        }
        // The room may have been let go on the main thread meanwhile: its views go there.
        platform::releaseOnMain(std::move(self));
    });
}

// ---- Samples ------------------------------------------------------------------------------------

void OVBaseLiveViewController::outAveBandwidthSendBandwidth(int64_t send, int64_t recv) {
    // The arguments come send first, while the record names the directions from the member's side:
    // recv goes under "down" and send under "upload".
    downUploadArr_.append({{"down", recv}, {"upload", send}});
}

// Groups levels by aidVid, one single-key object for each: levels 3 and 5 for "a" and then 4 for
// "b" give [{"a":[3,5]},{"b":[4]}]. The lock is held over the search and the change, so a key
// cannot be added twice; for that reason the new entry goes straight into the list and not through
// append, which would take the same lock again.
void OVBaseLiveViewController::addVolumValue(int64_t level, const std::string& aidVid) {
    std::lock_guard lock(volumArr_.mu);
    for (auto& entry : volumArr_.list) {
        if (entry.is_object() && !entry.empty() && entry.begin().key() == aidVid) {
            entry.begin().value().push_back(level);
            return;
        }
    }
    volumArr_.list.push_back({{aidVid, platform::Json::array({level})}});
}

void OVBaseLiveViewController::pingSummonry(const std::vector<int64_t>&) {}

// Drops the fraction, so 23.9 ms is stored as 23. The tenth sample completes a batch, which is
// written as one record, passed to pingSummonry and then cleared; a smaller batch left when the
// room closes is not written.
void OVBaseLiveViewController::addPingSample(float milliseconds) {
    pingArr_.push_back(static_cast<int64_t>(std::trunc(milliseconds)));
    if (pingArr_.size() < kPingsPerRecord) return;
    saveLog(1, 623, platform::dumpJson(platform::Json(pingArr_)), kGeneralLog);
    pingSummonry(pingArr_);
    pingArr_.clear();
}

void OVBaseLiveViewController::getHardwareInfo() {
    const auto& device = platform::Device::current();
    auto hardware = OVHardwareInfoModel::create();
    hardware.os = "iOS " + OVDevice::getSystemVersion(device);
    // `version` carries the media engine's namespace and `sdkVersion` its version number, so the
    // two must not be swapped.
    hardware.version = orvi::mediaEngineNamespace();
    hardware.systemName = OVDevice::getDeviceType(device);
    hardware.sdkVersion = orvi::mediaEngineVersion();
    saveLog(1, 500, platform::dumpJson(platform::writeRecord(hardware)), kGeneralLog);
    uplog(kGeneralLog);
}

// Stops an earlier tester first, so a repeated call does not leave two running. The block is set
// before the ping starts, so the first result already has somewhere to go.
void OVBaseLiveViewController::startPing() {
    stopPing();
    const std::string host = platform::Settings::shared().string("log", "pingHost", kDefaultPingHost);
    pingTester_ = OVPingTester::initWithHostName(host);
    std::weak_ptr<ViewController> weak = weak_from_this();
    pingTester_->pingTesterBlock = [weak](float milliseconds, const std::optional<platform::PingError>&) {
        if (auto self = std::static_pointer_cast<OVBaseLiveViewController>(weak.lock()))
            self->addPingSample(milliseconds);
    };
    pingTester_->startPing();
}

void OVBaseLiveViewController::stopPing() {
    if (!pingTester_) return;
    // The block is cleared before the tester is stopped, so a result produced during the stop is
    // not passed to the room.
    pingTester_->pingTesterBlock = nullptr;
    pingTester_->stopPing();
    pingTester_.reset();
}

void OVBaseLiveViewController::startGetSysInfo() {
    stopGetSysInfo();
    sysInfoTool_ = OVSysInfoTool::create();
    std::weak_ptr<ViewController> weak = weak_from_this();
    sysInfoTool_->infoBlock = [weak](int32_t cpu, int32_t, int32_t memory, int32_t) {
        auto self = std::static_pointer_cast<OVBaseLiveViewController>(weak.lock());
        if (!self) return;
        // Just the first and third of the four values are kept. They are appended together, so the
        // two lists grow in step.
        self->sCpuArr_.append(cpu);
        self->sMemArr_.append(memory);
    };
    sysInfoTool_->startGetInfo();
}

void OVBaseLiveViewController::stopGetSysInfo() {
    if (!sysInfoTool_) return;
    sysInfoTool_->infoBlock = nullptr;
    sysInfoTool_->stopGetInfo();
    sysInfoTool_.reset();
}

void OVBaseLiveViewController::startGetNetInfo() {
    // The timer stops when the controller goes, so its task may use `this`.
    timeNet5_.startRepeating(kNetInfoSeconds, [this] { getNetInfo(); });
}

void OVBaseLiveViewController::endGetNetInfo() {
    timeNet5_.stop();
}

// With the network sampled every 5 s, one 30-second record holds about 30 / 5 = 6 entries of
// network type and strength.
void OVBaseLiveViewController::startLog30() {
    time30_.startRepeating(kLog30Seconds, [this] { upload30Log(); });
}

void OVBaseLiveViewController::endLog30() {
    time30_.stop();
}

// netType_ is written by netWorkStatus when the link changes and read here by the sampling timer,
// hence the lock; netData_ is handled the same way.
int64_t OVBaseLiveViewController::netType() const {
    std::lock_guard lock(netMu_);
    return netType_;
}

int64_t OVBaseLiveViewController::netData() const {
    std::lock_guard lock(netMu_);
    return netData_;
}

void OVBaseLiveViewController::getNetInfo() {
    netTypeArr_.append(netType());
    netDataArr_.append(netData());
}

void OVBaseLiveViewController::upload30Log() {
    // Returns before anything is written or cleared, so samples go on gathering without a network
    // and leave together in the first upload after it is back.
    if (!OVBasePost::hasNetWork()) return;
    saveMethodLog("MARK: -[OVBaseLiveViewController upload30Log], " + std::to_string(__LINE__));
    using platform::dumpJson;
    using platform::Json;
    saveLog(1, 614, dumpJson(Json{{"sCpu", sCpuArr_.snapshot()}, {"sMem", sMemArr_.snapshot()}}),
            kGeneralLog);
    saveLog(1, 618, dumpJson(Json{{"band", downUploadArr_.snapshot()}, {"volume", volumArr_.snapshot()}}),
            kGeneralLog);
    saveLog(1, 646, dumpJson(Json{{"netType", netTypeArr_.snapshot()}, {"netData", netDataArr_.snapshot()}}),
            kGeneralLog);
    // The upload comes after the three records are written, so that it carries them, and the lists
    // are emptied only after that.
    logCheckUp();
    for (Samples* samples : {&downUploadArr_, &sCpuArr_, &sMemArr_, &volumArr_, &netTypeArr_, &netDataArr_})
        samples->clear();
}

// Keeps the current network type and strength for the sampling timer and writes a 615 record whose
// "connect" is 0 for no link, 1 for Wi-Fi and 2 for cellular. kUnknown is treated as no link, and
// a status outside the four cases changes nothing.
void OVBaseLiveViewController::netWorkStatus(int32_t status) {
    saveMethodLog("MARK: -[OVBaseLiveViewController netWorkStatus:], " + std::to_string(__LINE__));
    const auto& device = platform::Device::current();
    // Sets both values under one lock, so a new type is not stored apart from its strength.
    auto setNet = [this](int64_t type, int64_t data) {
        std::lock_guard lock(netMu_);
        netType_ = type;
        netData_ = data;
    };
    switch (status) {
        case kUnknown:
        case kNotReachable:
            setNet(RoomNetType::kNone, 0);
            // No upload is tried here, as there is no network to carry it; the record waits in the
            // file for the next one.
            saveLog(2, 615, platform::dumpJson(platform::Json{{"connect", 0}}), kGeneralLog);
            return;
        case kCellular:
            // The carrier, generation and signal are looked up as arguments, before setNet takes
            // the lock, so the timer is not held up by the device queries.
            setNet(RoomNetType::cellular(OVDevice::getOperatorInfomation(device),
                                         OVDevice::getWWANInfomation(device)),
                   OVDevice::getSignalStrength(device));
            saveLog(1, 615, platform::dumpJson(platform::Json{{"connect", 2}}), kGeneralLog);
            logCheckUp();
            return;
        case kWifi:
            setNet(RoomNetType::kWifi, OVDevice::getSignalStrength(device));
            saveLog(1, 615, platform::dumpJson(platform::Json{{"connect", 1}}), kGeneralLog);
            logCheckUp();
            return;
        default:
            return;
    }
}
