/*
 * Runs the teacher's side of a room from view set-up to a published camera and microphone stream.
 * Set-up hands the main view a set of blocks that lead back into the controller through weak
 * pointers. Publishing is a loop: publish queues an attempt, the attempt ends in publishSucceeded
 * or publishFailed, and a failure schedules publish again until the retries run out. The
 * isPublishing flag spans an attempt from its start to its outcome, and both outcomes must clear
 * it, or every later attempt is dropped.
 */
#include "live/roles/TeacherInteractiveViewController.h"

#include "foundation/controller/UIViewController+PushVC.h"
#include "live/roles/RoleControllers.h"
#include "live/room/OVLiveSetting.h"
#include "live/room/OVRoomBanModel.h"
#include "live/room/OrviLiveUIManager.h"
#include "media/OrviMediaManager.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"

#include <fmt/format.h>

TeacherInteractiveViewController::TeacherInteractiveViewController(const RoomControllerStart& start)
    : InteractiveViewController(start) {}

TeacherInteractiveViewController::~TeacherInteractiveViewController() = default;

// shared_from_this needs a shared_ptr that already owns the controller, so this cannot be used
// from the constructor; the blocks are installed in viewDidLoad instead.
std::shared_ptr<TeacherInteractiveViewController> TeacherInteractiveViewController::selfPtr() {
    return std::static_pointer_cast<TeacherInteractiveViewController>(shared_from_this());
}

// ---- Set-up, login success and publishing -------------------------------------------------------

namespace {

// Runs `body` with the controller when it still exists.
template <class Body>
auto withRoom(std::weak_ptr<TeacherInteractiveViewController> weak, Body body) {
    // The locked pointer lives until `body` returns, so the controller cannot be destroyed halfway
    // through a callback. Once it is gone, the call is silently dropped, which suits late replies
    // and timers.
    return [weak, body](auto&&... args) {
        if (auto room = weak.lock()) body(*room, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace

void TeacherInteractiveViewController::logMark(const char* name, int line) {
    saveMethodLog(fmt::format("MARK: -[TeacherInteractiveViewController {}], {}", name, line));
}

void TeacherInteractiveViewController::viewDidLoad() {
    auto view = interactiveView();
    view->setInteractiveUserType(kTeacherUserType);
    view->setHoverButtonType(0);
    installLayoutBlocks();
    grantBrush = true;
    hasAllAudio = false;
    InteractiveViewController::viewDidLoad();
    configCallBack();
    handsCount = 0;
    view->closeBrush();
    view->changeEditStatusImage();
    // The reply arrives later and may be empty; in that case the switches keep the values they
    // already have.
    fetchRoomStatus(
        withRoom(selfPtr(), [](TeacherInteractiveViewController& room, std::optional<platform::Json> reply,
                               std::optional<platform::NetError>) {
            if (reply) room.applyRoomStatus(*reply);
        }));
}

// Windows and tiles share the end and tap handlers, which tell them apart by the view they
// receive. The main view stores these blocks, so they capture a weak pointer; a strong one would
// let the view keep its own controller alive.
void TeacherInteractiveViewController::installLayoutBlocks() {
    auto& view = *interactiveView();
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    view.fileMoveEndBlock =
        withRoom(weak, [](auto& room, OVGestureWebView& window, platform::Rect moved,
                          platform::Rect reference) { room.subViewEndHandle(window, moved, reference); });
    view.fileTapBlock = withRoom(weak, [](auto& room, OVGestureWebView& window,
                                          platform::GestureRecognizer&) { room.subViewTapHandle(window); });
    view.largeOrShrinkBlock =
        withRoom(weak, [](auto& room, OVGestureWebView& window) { room.subViewDoubleTapHandle(window); });
    view.videoMoveEndBlock =
        withRoom(weak, [](auto& room, OVBaseTouchView& tile, platform::Rect moved, platform::Rect reference) {
            room.subViewEndHandle(tile, moved, reference);
        });
    view.moveViewTapBlock =
        withRoom(weak, [](auto& room, OVBaseTouchView& tile) { room.subViewTapHandle(tile); });
    view.moveViewDoubleTapBlock = withRoom(
        weak, [](auto& room, int64_t kind, OVLiveSubView& tile, platform::PanGestureRecognizer& pan) {
            room.subVideoViewDoubleTapHandleWithType(kind, tile, pan);
        });
}

TeacherInteractiveViewController::MenuItem TeacherInteractiveViewController::menuItem(int64_t index,
                                                                                      bool showHelp) {
    static constexpr MenuItem withHelp[] = {MenuItem::Setting, MenuItem::HelpView, MenuItem::Member,
                                            MenuItem::View, MenuItem::ImagePicker};
    static constexpr MenuItem withoutHelp[] = {MenuItem::Setting, MenuItem::Member, MenuItem::View,
                                               MenuItem::ImagePicker, MenuItem::None};
    // Both tables have five entries, the shorter menu being padded with None, so one bound check
    // covers them. Index 1 gives HelpView with help shown and Member without it; index 4 gives
    // ImagePicker or None.
    if (index < 0 || index >= static_cast<int64_t>(std::size(withHelp))) return MenuItem::None;
    return (showHelp ? withHelp : withoutHelp)[index];
}

void TeacherInteractiveViewController::configCallBack() {
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    interactiveView()->didMenuBlock = withRoom(weak, [](auto& room, int64_t index) {
        // The help switch is read at each tap rather than at set-up, so the index is matched
        // against its current value.
        switch (menuItem(index, OrviLiveUIManager::sharedInstance().showHelp())) {
            case MenuItem::Setting:
                room.showSetting();
                break;
            case MenuItem::HelpView:
                room.showHelpView();
                break;
            case MenuItem::Member:
                room.showMember();
                break;
            case MenuItem::ImagePicker:
                room.showImagePicker();
                break;
            case MenuItem::View:
                room.showView();
                break;
            case MenuItem::None:
                break;
        }
    });
    configDocumentCallBacks();
}

void TeacherInteractiveViewController::applyRoomStatus(const platform::Json& reply) {
    const auto ban = orvi::readRoomStatusProperties(reply).ban;
    // A status without a ban part leaves both switches untouched instead of resetting them to off.
    if (!ban) return;
    hasAllAudio = ban->room_mute;
    allBan = ban->room_speak;
    showRoomWideSwitches();
}

void TeacherInteractiveViewController::loginSuccess(const std::optional<Room>& room) {
    interactiveView()->stopOfflineTime();
    seedStage(room, /*firstLogin=*/true);
    // This only queues an attempt, so the steps below do not wait for the own stream and must not
    // rely on selfTempStatus being set.
    publish();
    updateUserStatuList();
    newSynPlayStreams();
    synSnapShot(room);
}

void TeacherInteractiveViewController::publish() {
    logMark(__func__, __LINE__);
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    addTaskToQueue([weak] {
        // The flags and the media facade are read on the main thread; the queue keeps the attempt
        // in order with the stops queued around it.
        platform::DispatchQueue::main()->sync([&] {
            auto room = weak.lock();
            // The flags are checked when the task runs, not when it is queued, so the attempt sees
            // the state left by earlier tasks and uses the camera setting of that moment.
            if (!room || room->isPublishing || room->isDisable) return;
            room->isPublishing = true;
            std::weak_ptr<TeacherInteractiveViewController> again = room;
            orvi::publishOwnStream(
                room->roomModel.room_id.value_or(""), room->hasPublishVideo, room->isFrontCamera,
                Receipt<std::shared_ptr<OrviStatus>>::init(
                    withRoom(again,
                             [](auto& r, const std::shared_ptr<OrviStatus>& status) {
                                 // An answer without a stream counts as a failure; otherwise
                                 // isPublishing would stay set and no retry would follow.
                                 if (status) {
                                     r.publishSucceeded(status);
                                 } else {
                                     r.publishFailed("publish answered without a stream");
                                 }
                             }),
                    withRoom(again, [](auto& r, const std::string& error) { r.publishFailed(error); })));
        });
    });
}

void TeacherInteractiveViewController::publishSucceeded(const std::shared_ptr<OrviStatus>& status) {
    auto facade = OrviMediaManager::sharedInstance();
    // Applies the teacher's current microphone choice to the new stream, so a republish does not
    // undo a mute.
    facade->enableMicMute(!hasSelfPublishMic);
    // Kept so that changePublish can later find and remove the tile of this stream.
    selfTempStatus = status;
    auto logged = platform::parseJson(JsonUtils::toJson(*status)).valueOr(platform::Json::object());
    logged["view"] = "";
    saveLog(1, 621, logged.dump(), kGeneralLog);
    pushLive(*status);
    isPublishing = false;
    rePublishTime = kPublishRetries;
    facade->changePublisRotateCapturedFramesRotate(90);
    interactiveView()->addStream(status);
    auto window = platform::Application::shared().keyWindow();
    // The settings panel is looked up by tag in the key window and may not be open; only an open
    // one is brought up to date.
    if (auto panel = window ? window->viewWithTag<OVLiveSetting>(OVLiveSetting::kWindowTag) : nullptr) {
        panel->setVideoValue(hasPublishVideo, hasSelfPublishMic, isFrontCamera);
        panel->setFunctionBtn(true);
    }
}

void TeacherInteractiveViewController::publishFailed(const std::string& error) {
    saveLog(2, 1011, error, kGeneralLog);
    uplog(kGeneralLog);
    // Cleared before the retry is scheduled, since publish would otherwise skip it as already in
    // flight.
    isPublishing = false;
    // Starting from 3, failures at 3, 2, 1 and 0 each schedule a retry and leave 2, 1, 0 and -1;
    // the fifth in a row finds -1 and gives up. Only a success restores the count, so a later
    // attempt that fails gives up at once.
    if (rePublishTime < 0) {
        PushVC::showTextHUD(*this, kPublishGaveUpText);
        return;
    }
    PushVC::showTextHUD(*this, kRepublishText);
    --rePublishTime;
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    platform::Clock::shared().schedule(kRepublishDelaySeconds, platform::DispatchQueue::main(),
                                       withRoom(weak, [](auto& room) { room.publish(); }));
}

void TeacherInteractiveViewController::pushLive(const OrviStatus& status) {
    const platform::Json extend = {{"aid", status.stream_info.aid}, {"vid", status.stream_info.vid}};
    if (auto statuses = OrviSDKManager::getStatusManager()) statuses->pushStatus("rtmp", extend.dump());
}

void TeacherInteractiveViewController::changePublishVideoStat() {
    logMark(__func__, __LINE__);
    // Flipped before changePublish, because the queued attempt reads the new value.
    hasPublishVideo = !hasPublishVideo;
    changePublish();
}

void TeacherInteractiveViewController::changePublish() {
    logMark(__func__, __LINE__);
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    // The stop is queued ahead of the publish below, so the old stream is dealt with before the
    // new attempt starts. The status is read inside the callback, which makes it the latest one
    // published at that time.
    addTaskToQueue([weak] {
        orvi::stopOwnStreamAndWait(weak, [weak] {
            auto room = weak.lock();
            if (room && room->selfTempStatus) room->interactiveView()->removeStream(room->selfTempStatus);
        });
    });
    publish();
}
