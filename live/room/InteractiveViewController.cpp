/*
 * Runs the part of a live room's screen that its roles share: the main view, the list of members
 * with their device states, the stopping of streams when someone leaves, the in-room tools and the
 * check of who may play on stage. viewDidLoad resets the stored records and installs the handlers,
 * so room events are applied after it. Views and the media facade are used on the main queue;
 * stopLocalAllVideo alone waits on a pool thread and hops over for each step. Answers to stops,
 * timers and dialogs reach the controller or view through weak pointers, so a late one leaves a
 * closed room alone.
 */
#include "live/room/InteractiveViewController.h"

#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/device/UIDevice+OVDevice.h"
#include "foundation/tools/UIImage+Util.h"
#include "live/board/NSObject+FileCtrlJS.h"
#include "live/room/EitherReceipt.h"
#include "live/room/OVLiveSetting.h"
#include "live/room/RecordRenewal.h"
#include "live/room/StepWait.h"
#include "live/tools/OVChatModel.h"
#include "live/tools/OVMamberView.h"
#include "live/tools/OVUserExtend.h"
#include "media/OrviMediaManager.h"
#include "platform/av/Player.h"
#include "platform/av/PlayerItemMaker.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Device.h"
#include "platform/device/PhotoLibrary.h"
#include "platform/net/Settings.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"
#include "ui/photos/UIViewController+PhotoPicker.h"
#include "ui/popups/OVAlertView.h"

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <iterator>
#include <optional>
#include <tuple>

namespace {

constexpr const char* kInteractiveViewControllerTag = "InteractiveViewController";
// refreshOpenMemberList finds the open member list by this tag, so the list has to carry it to be
// redrawn.
constexpr int64_t kMemberListTag = 2000;
constexpr int32_t kTeacherRole = 1;
constexpr int32_t kListenerRole = 4;
constexpr int32_t kCameraContent = 2;
// The room record's auto_upstage that puts every student and assistant on stage at the login.
constexpr const char* kEveryoneOnStage = "2";

std::string text(const std::optional<std::string>& value) {
    return value.value_or("");
}

// Joins the two ids, so 12 and 7 give "12_7". The snapshot code compares stored record IDs with
// the same form; the two must change together.
std::string streamKey(int64_t aid, int64_t vid) {
    return fmt::format("{}_{}", aid, vid);
}

// The version the platform reports, read as a number ("9.3.5" reads 9.3).
double systemVersion() {
    // Parsing stops at the second dot, and text without a leading number reads 0, which skips the
    // orientation changes that ask for at least 9.0.
    return std::strtod(platform::Device::current().systemVersion().c_str(), nullptr);
}

// Models whose screens are taller than 16:9 in landscape: the main view fills the height.
bool fillsHeight(const std::string& model) {
    // Names are compared whole, so "iPhone X" does not cover longer names that begin with it; a
    // model outside the list gets the layout that fills the width.
    for (const char* tall : {"iPhone X", "iPhone XR", "iPhone XS Max", "Simulator"})
        if (model == tall) return true;
    return false;
}

using orvi::either;

// Returns null while no window is key; callers check for that and then show nothing.
std::shared_ptr<platform::View> applicationWindow() {
    if (auto window = platform::Application::shared().keyWindow()) return window;
    return nullptr;
}

}  // namespace

InteractiveViewController::InteractiveViewController(const RoomControllerStart& start)
    : OVBaseLiveViewController(start), roomTimings_(orvi::RoomTimings::current()) {}

InteractiveViewController::~InteractiveViewController() {
    // Zero means no trophy timer is pending. The timer's block holds the controller weakly, so
    // cancelling only spares a needless wake-up.
    if (cupStop_) platform::Clock::shared().cancel(cupStop_);
}

// Works only while a shared_ptr owns the controller: called from the constructor or the
// destructor, shared_from_this throws. That is why handlers are installed in viewDidLoad and not
// at construction.
std::shared_ptr<InteractiveViewController> InteractiveViewController::selfPtr() {
    return std::static_pointer_cast<InteractiveViewController>(shared_from_this());
}

void InteractiveViewController::logMethod(const char* name, int line) {
    saveMethodLog(fmt::format("MARK: -[InteractiveViewController {}], {}", name, line));
}

// ---- Views ----------------------------------------------------------------------------------------

const std::shared_ptr<OVNewInteractiveView>& InteractiveViewController::interactiveView() {
    // The first call builds the view. Code that must not bring one into being, such as
    // stopLocalAllVideo during leaving, tests interactiveView_ directly instead.
    if (!interactiveView_) buildInteractiveView();
    return interactiveView_;
}

const std::shared_ptr<platform::ImageView>& InteractiveViewController::backgroundImageView() {
    if (!backgroundImageView_) {
        backgroundImageView_ = platform::ImageView::create(Util::setImageName("背景-1"));
        backgroundImageView_->setContentMode(platform::ContentMode::ScaleAspectFill);
    }
    return backgroundImageView_;
}

const std::shared_ptr<platform::ImageView>& InteractiveViewController::imgView() {
    if (!imgView_) {
        imgView_ = platform::ImageView::create(Util::setImageName("奖杯"));
        imgView_->setHidden(true);
    }
    return imgView_;
}

// The member is set before anything else, so a call to interactiveView() made during the build
// returns this view rather than starting a second build.
void InteractiveViewController::buildInteractiveView() {
    interactiveView_ = OVNewInteractiveView::create();
    auto& view = *interactiveView_;
    view.roomIdView()->setRoomID(
        OVInteractiveRoomIDView::caption(text(roomModel.room_name), text(roomModel.room_alias)));
    view.loadWhiteBoardWith(text(roomModel.room_id));
    auto self = selfPtr();
    view.chatView()->textFileBtn()->addTarget(self, &InteractiveViewController::sendNotificationShowChat,
                                              platform::ControlEventTouchUpInside);
    view.outRoomBtn()->addTarget(self, &InteractiveViewController::backLastView,
                                 platform::ControlEventTouchUpInside);
    std::weak_ptr<InteractiveViewController> weak = self;
    view.roomStatusView()->setDidRecordBlock([weak] {
        auto room = weak.lock();
        if (!room) return;
        // The room record is copied into the callback before leaving starts, so the notification
        // still has it if the controller is gone by then.
        room->logoutRoom([record = room->roomModel] {
            platform::NotificationCenter::defaultCenter().post("NotificationRecordList",
                                                               platform::NotificationObject::value(record));
        });
    });
}

void InteractiveViewController::layoutInteractiveView() {
    auto root = view();
    auto main = interactiveView();
    root->addSubview(main);
    const bool tall = fillsHeight(OVDevice::getDeviceType(platform::Device::current()));
    main->makeConstraints([&](platform::ConstraintMaker& make) {
        // On a tall screen of 812 by 375 points the view is 375 high and about 667 wide, leaving
        // bars at the sides. Otherwise the width leads: 1024 by 768 gives a view 1024 wide and 576
        // high.
        if (tall) {
            make.height().equalTo(root);
            make.width().equalTo(root, platform::LayoutAttribute::Height).multipliedBy(16.0 / 9.0);
        } else {
            make.width().equalTo(root);
            make.height().equalTo(root, platform::LayoutAttribute::Width).multipliedBy(0.5625);
        }
        make.center().equalTo(root);
    });
}

// ---- Life cycle -------------------------------------------------------------------------------------

void InteractiveViewController::viewDidLoad() {
    OVBaseLiveViewController::viewDidLoad();
    auto& app = platform::Application::shared();
    // The orientation is set only when it differs, and only from system version 9 on;
    // viewDidDisappear turns it back to portrait under the same version condition.
    if (systemVersion() >= 9.0 &&
        app.statusBarOrientation() != platform::InterfaceOrientation::LandscapeRight)
        app.setStatusBarOrientation(platform::InterfaceOrientation::LandscapeRight);
    // The first page change is expected to carry number 0; h5PPTRpc logs any other as a gap and
    // then follows the sender's count.
    rpcNums = 0;
    firstSnapShot = true;
    maxInteractive = 1000;
    auto root = view();
    // Later subviews lie on top, so the background goes in before the main view. It is also added
    // before its constraints, which refer to the root and need both in one hierarchy.
    root->addSubview(backgroundImageView());
    backgroundImageView()->makeConstraints(
        [&](platform::ConstraintMaker& make) { make.edges().equalTo(root); });
    layoutInteractiveView();
    interactiveView()->addSubview(imgView());
    imgView()->setHidden(true);
    // Empties the member list and the stored layout records. The snapshot methods replay and sweep
    // by these records, so whatever fills them has to come after this point or it is lost.
    interactiveStreams.clear();
    userStatus.clear();
    videoFrameArr.clear();
    videomainFrameArr.clear();
    videoViewRecordArr.clear();
    docPagesArr.clear();
    docPosArr.clear();
    docsmainArr.clear();
    installPageMessageHandlers();
    installVolumeMeters();
    // Holds a follower's strokes back until a document page reports ready.
    orviPreparedH5 = false;
}

void InteractiveViewController::viewDidDisappear(bool animated) {
    OVBaseLiveViewController::viewDidDisappear(animated);
    auto& app = platform::Application::shared();
    if (systemVersion() >= 9.0 && app.statusBarOrientation() != platform::InterfaceOrientation::Portrait)
        app.setStatusBarOrientation(platform::InterfaceOrientation::Portrait);
}

// ---- Class status ---------------------------------------------------------------------------------

InteractiveViewController::ClassStatusPage InteractiveViewController::classStatusPage(const OVRoomModel& room,
                                                                                      bool teacherStreaming) {
    const double now = static_cast<double>(platform::Clock::shared().wallMs()) / 1000.0;
    ClassStatusPage page;
    // Whole seconds until the start, rounded: a start at 1000 and a clock at 940.4 give "60".
    // After the start the number is negative, so at 1030 it is "-30".
    page.time = fmt::format("{:.0f}", static_cast<double>(room.course_chapter_start_time) - now);
    switch (room.courseStatus()) {
        case OVRoomModel::kNotBegun:
            page.sta = "0";
            break;
        case OVRoomModel::kInProgress:
            page.sta = "1";
            break;
        case OVRoomModel::kEnded:
            page.sta = "2";
            break;
        // A status outside the three known ones also overwrites the time, so no countdown is shown
        // for it.
        default:
            page.sta = "3";
            page.time = "0";
    }
    // Comes after the switch because it overrides it: with the teacher's stream in the room the
    // page is hidden and carries no status, whatever the room record says. The time stays as
    // computed.
    if (teacherStreaming) {
        page.hidden = true;
        page.sta.reset();
    }
    return page;
}

void InteractiveViewController::checkStartTime() {
    // The teacher is never shown the status page, so the streams are not read and no address is
    // set.
    if (interactiveView()->interactiveUserType() == kTeacherUserType) {
        interactiveView()->hideRoomStatusView(true);
        return;
    }
    // A stream counts by its owner's role alone, whether or not it is playing here.
    const auto streams = OrviMediaManager::sharedInstance()->getStreamArr();
    const bool teacherStreaming = std::ranges::any_of(
        streams, [](const auto& status) { return status && status->user_extend.role == kTeacherRole; });
    const auto page = classStatusPage(roomModel, teacherStreaming);
    interactiveView()->hideRoomStatusView(page.hidden);
    // The address is set even when the page is hidden, so the page behind it already matches the
    // class when it is shown again.
    interactiveView()->roomStatusView()->setUrl(OVApiRoomInManager::sharedInstance().roomStatusWebURL(
        page.time, page.sta, roomModel.course_chapter_alias, std::to_string(roomModel.course_chapter_id),
        loginId()));
}

void InteractiveViewController::fetchRoomStatus(OVBasePost::Block block) {
    // The stored session keeps its user, not the sign-in reply's flat "user_id": the login id is
    // the user's id (or the URL record's), as everywhere in the room.
    OVBasePost::singlePostWithParameters({{"course_id", text(roomModel.room_id)}, {"login_id", loginId()}},
                                         OVApiRoomInManager::sharedInstance().courseSelectURL(),
                                         std::move(block));
}

void InteractiveViewController::pingSummonry(const std::vector<int64_t>& pings) {
    interactiveView()->roomIdView()->setNetStat(OVInteractiveRoomIDView::levelOfSamples(pings));
}

// ---- Stopping and leaving ---------------------------------------------------------------------------

void InteractiveViewController::stopLocalAllVideo() {
    if (platform::RunLoop::isMainThread()) {
        // Each stop answers on the main queue: waiting here would hold the answers back.
        platform::logWarn(kInteractiveViewControllerTag,
                          "stopLocalAllVideo called on the main thread; it runs on a pool thread");
        // The task owns the controller until the stops are done. The last reference is then handed
        // to the main queue, because destroying the controller destroys views, which must not
        // happen on a pool thread.
        platform::DispatchQueue::global()->async([room = selfPtr()]() mutable {
            room->stopLocalAllVideo();
            platform::releaseOnMain(std::move(room));
        });
        return;
    }
    logMethod(__func__, __LINE__);
    auto facade = OrviMediaManager::sharedInstance();
    auto main = platform::DispatchQueue::main();
    std::shared_ptr<OVNewInteractiveView> view;
    Tiles tiles;
    std::vector<OVNewInteractiveView::Window> windows;
    // Copies what has to be stopped in one visit to the main queue; sync returns only after the
    // block has run, so capturing the locals by reference holds. The member is read directly,
    // since interactiveView() would build a view just to take it down.
    main->sync([&] {
        view = interactiveView_;
        if (!view) return;
        tiles = view->getAllStreamView();
        // Covered tiles are listed apart from the visible ones, and their streams have to be
        // stopped as well.
        std::ranges::copy(view->coveredStreamViews(), std::back_inserter(tiles));
        windows = view->streamFileViewArr();
    });
    if (!view) return;
    std::weak_ptr<OVNewInteractiveView> weakView = view;
    std::weak_ptr<InteractiveViewController> weak = selfPtr();
    // One deadline for all the stops: N that never answer cost one bound, not N.
    const double deadline = stepDeadline();
    // One stop at a time: the next starts once the previous answered and its tile or window went.
    auto stopOne = [&](const std::shared_ptr<OrviStatus>& status, std::function<void()> remove) {
        // Shared with the answer, which may arrive after the wait below has given up; on the stack
        // the step would be gone by then.
        auto step = std::make_shared<orvi::StepWait>();
        bool issued = false;
        main->sync([&] {
            // Without a status, or with a stream that is not playing, nothing is issued: there is
            // no answer to wait for, and the remove action does not run.
            if (!status || !facade->isPlay(status)) return;
            issued = true;
            // The tile or window is removed before the step is released, so the waiting thread
            // cannot start the next stop while the old view is still listed.
            facade->stopPlay(status, either<std::shared_ptr<platform::View>>([remove, step] {
                                 remove();
                                 step->release();
                             }));
        });
        // Running out of time only logs. The loops go on, so the remaining streams are still told
        // to stop even when their answers are no longer waited for.
        if (issued && !orvi::StepWait::waitUntil(step, deadline))
            platform::logWarn(kInteractiveViewControllerTag, "stopping {} did not answer within {} s",
                              streamKey(status->stream_info.aid, status->stream_info.vid),
                              roomTimings_.leaveStepBoundSeconds);
    };
    for (const auto& tile : tiles) {
        auto status = tile->stream();
        stopOne(status, [weakView, status] {
            if (auto v = weakView.lock()) v->removeStream(status);
        });
    }
    // removeFileWithContentType3 names no window; the view takes its first one. That is why the
    // windows go in list order, each stop waiting for the one before.
    for (const auto& window : windows) {
        stopOne(window->status(), [weak] {
            if (auto room = weak.lock(); room && room->interactiveView_)
                room->interactiveView_->removeFileWithContentType3();
        });
    }
    // The room may have been let go meanwhile: the views this step still holds go on the main thread.
    platform::releaseOnMain(std::make_shared<std::tuple<std::shared_ptr<OVNewInteractiveView>, Tiles,
                                                        std::vector<OVNewInteractiveView::Window>>>(
        std::move(view), std::move(tiles), std::move(windows)));
}

// Serves both the exit button and the settings panel. Leaving starts only from the confirm button;
// without a key window no dialog appears and the room stays open.
void InteractiveViewController::backLastView() {
    std::weak_ptr<InteractiveViewController> weak = selfPtr();
    auto alert = OVAlertView::initAlertView(
        "确定退出课堂吗?", "确定", "取消",
        [weak] {
            if (auto room = weak.lock()) room->logoutRoom(nullptr);
        },
        nullptr);
    if (auto window = applicationWindow()) alert->showInView(window);
}

// ---- Member-state list ----------------------------------------------------------------------------

OVUserSelectStatu* InteractiveViewController::entryOf(const std::string& userId) {
    // Members whose data cannot be read have no id, and an empty id would match any of them. The
    // pointer returned points into userStatus, so adding or erasing entries makes it invalid; use
    // it before either.
    if (userId.empty()) return nullptr;
    auto it = std::ranges::find_if(userStatus, [&](const auto& entry) { return entry.userId() == userId; });
    return it == userStatus.end() ? nullptr : &*it;
}

void InteractiveViewController::refreshMuteIcon(const OrviUser& member) {
    // A member without an id, or without a tile on stage, has no icon to update.
    if (member.user_id.empty()) return;
    if (auto tile = interactiveView()->getStreamView(member.user_id))
        tile->setMuteStat(OVPrivilege::fromValue(member.privilege).tileMuted());
}

// With the list closed there is nothing to redraw; the state is kept in userStatus either way.
void InteractiveViewController::refreshOpenMemberList() {
    if (auto list = view()->viewWithTag<OVMamberView>(kMemberListTag)) updateMemberList(*list);
}

// Only adds: members already listed keep their entry and its audio, video and stream states.
// Listeners and members without an id are left out.
void InteractiveViewController::updateUserStatuList() {
    auto users = OrviSDKManager::getUserManager();
    if (!users) return;
    std::vector<OVUserSelectStatu> fresh;
    for (const auto& user : users->getUserArr()) {
        const auto member = OVUserExtend::readMember(user.user_extend);
        if (member.role == kListenerRole || member.user_id.empty()) continue;
        // entryOf looks in userStatus only, so an account present in two sessions has to be caught
        // among the new entries too. Two users with id 7 therefore give one entry, for the first
        // of them.
        const bool built =
            std::ranges::any_of(fresh, [&](const auto& e) { return e.userId() == member.user_id; });
        if (built || entryOf(member.user_id)) continue;
        OVUserSelectStatu entry;
        entry.user = user;
        fresh.push_back(std::move(entry));
    }
    userStatus.insert(userStatus.end(), fresh.begin(), fresh.end());
}

// Brings the list in line with the room without losing states. With A and B listed and B and C
// present, A is dropped, B keeps its states but gets its current user record, and
// updateUserStatuList then adds C.
void InteractiveViewController::replaceUserStatuList() {
    auto users = OrviSDKManager::getUserManager();
    if (!users) return;
    const auto current = users->getUserArr();
    std::erase_if(userStatus, [&](OVUserSelectStatu& entry) {
        const auto id = entry.userId();
        const auto user = std::ranges::find_if(current, [&](const User& u) {
            return !id.empty() && OVUserExtend::readMember(u.user_extend).user_id == id;
        });
        // An entry without an id finds no user and is dropped along with those whose member has
        // left.
        if (user == current.end()) return true;
        entry.user = *user;
        return false;
    });
    updateUserStatuList();
}

void InteractiveViewController::addUserStatue(const User& user) {
    const auto member = OVUserExtend::readMember(user.user_extend);
    // Listeners get no entry, the same rule as in updateUserStatuList. The mute icon is refreshed
    // as well, since the member's tile may already be on stage.
    if (member.role == kListenerRole) return;
    OVUserSelectStatu entry;
    entry.user = user;
    userStatus.push_back(std::move(entry));
    refreshMuteIcon(member);
}

void InteractiveViewController::updateUserInfo(const User& user) {
    const auto member = OVUserExtend::readMember(user.user_extend);
    // Only the user record is replaced, so the device states survive. A member who is not listed
    // is not added here, but the mute icon still follows the new privilege.
    if (auto entry = entryOf(member.user_id)) entry->user = user;
    refreshMuteIcon(member);
}

void InteractiveViewController::removeUserStatus(const User& user) {
    const auto member = OVUserExtend::readMember(user.user_extend);
    if (auto entry = entryOf(member.user_id)) {
        // The member's account in the room in another session keeps its entry, for that session.
        std::optional<User> other;
        // Searches for the same account under a different session id. If account 7 is present in
        // sessions a and b and a leaves, the entry stays and takes b's user record.
        if (auto users = OrviSDKManager::getUserManager(); users && !member.user_id.empty()) {
            for (const auto& u : users->getUserArr())
                if (u.session_id != user.session_id &&
                    OVUserExtend::readMember(u.user_extend).user_id == member.user_id)
                    other = u;
        }
        // The pointer difference gives the entry's index. After the erase the pointer is invalid,
        // and nothing below uses it.
        if (other)
            entry->user = *other;
        else
            userStatus.erase(userStatus.begin() + (entry - userStatus.data()));
    }
    refreshMuteIcon(member);
}

// Copies the three device states and leaves the stored user record alone, so an older copy held by
// the caller cannot bring back outdated member data. No value, or a member not listed, changes
// nothing.
void InteractiveViewController::updateUserStatusWithStat(const std::optional<OVUserSelectStatu>& statu) {
    if (!statu) return;
    if (auto entry = entryOf(statu->userId())) {
        entry->audioStatus = statu->audioStatus;
        entry->videoStatus = statu->videoStatus;
        entry->hasStream = statu->hasStream;
    }
}

// Marks the member as having a stream and redraws the list if it is open. The stream's owner is
// found by user id, so it makes no difference which session the stream came from.
void InteractiveViewController::updateUserStatusWithOnStageWithStatus(const OrviStatus& status) {
    if (auto entry = entryOf(status.user_extend.user_id)) entry->hasStream = true;
    refreshOpenMemberList();
}

void InteractiveViewController::updateUserStatusWithDownStageWithStatus(const OrviStatus& status) {
    if (auto entry = entryOf(status.user_extend.user_id)) entry->hasStream = false;
    refreshOpenMemberList();
}

// The same change as for a stream status, for callers that only have the user record and must read
// the id from it.
void InteractiveViewController::updateUserStatusWithDownStageWithUser(const User& user) {
    if (auto entry = entryOf(OVUserExtend::readMember(user.user_extend).user_id)) entry->hasStream = false;
    refreshOpenMemberList();
}

void InteractiveViewController::updateMemberList(OVMamberView& list) {
    list.setDataSource(userStatus);
}

std::vector<OVEnableMicModel> InteractiveViewController::updateMemberListHeadStreamView() const {
    return OVEnableMicModel::headRowStates(userStatus);
}

// ---- Departed members, stage count, hidden video ----------------------------------------------------

InteractiveViewController::Tile InteractiveViewController::getOffLineUserStreamView(const User& user,
                                                                                    const Tiles& tiles) {
    // Matches by user id and not by session; checkOffLineUser therefore filters the tiles by
    // session first.
    const auto id = OVUserExtend::readMember(user.user_extend).user_id;
    // Without this check, a user with no id would match the first tile whose stream has no owner
    // id.
    if (id.empty()) return nullptr;
    for (const auto& tile : tiles)
        if (tile && tile->stream() && tile->stream()->user_extend.user_id == id) return tile;
    return nullptr;
}

void InteractiveViewController::removeOffLineUserStreamViewLayout(const User& user) {
    if (auto tile = getOffLineUserStreamView(user, videoViewRecordArr)) std::erase(videoViewRecordArr, tile);
}

// Stops the departed member's tile and, for a teacher, the shared-media window. The views go when
// each stop answers, while the block runs at the end of this call without waiting for that.
void InteractiveViewController::checkOffLineUser(const User& user, int64_t delay,
                                                 std::function<void()> block) {
    (void)delay;  // acts at once (decision in live/room/README.md)
    auto facade = OrviMediaManager::sharedInstance();
    auto view = interactiveView();
    std::weak_ptr<OVNewInteractiveView> weakView = view;
    // Only the departed session's tile and window go: the member's account may be in the room in
    // another session still, whose tile (shown or covered) stays.
    Tiles tiles = view->getAllStreamView();
    std::ranges::copy(view->coveredStreamViews(), std::back_inserter(tiles));
    // Drops tiles that belong to other sessions. With an empty session id on the user nothing is
    // filtered, and the member is found by user id alone.
    std::erase_if(tiles, [&](const Tile& t) {
        return !user.session_id.empty() && t && t->stream() && t->stream()->session_id != user.session_id;
    });
    if (auto tile = getOffLineUserStreamView(user, tiles)) {
        // The member's earlier recorded tile is dropped before this one is added, so repeated
        // departures do not pile up tiles in videoViewRecordArr.
        removeOffLineUserStreamViewLayout(user);
        videoViewRecordArr.push_back(tile);
        if (facade->isPlay(tile->stream()))
            facade->stopPlay(tile->stream(), either<std::shared_ptr<platform::View>>([weakView, user] {
                                 if (auto v = weakView.lock()) v->removeStreamWithUser(user);
                             }));
    }
    if (OVUserExtend::readMember(user.user_extend).role == kTeacherRole) {
        const auto& windows = view->streamFileViewArr();
        // Only the first window is considered. It counts as the departed teacher's when the
        // session ids agree or when either is empty; two different ids mean the teacher is sharing
        // from another session, and that window stays.
        const bool ofSession = !windows.empty() && windows.front()->status() &&
                               (user.session_id.empty() || windows.front()->status()->session_id.empty() ||
                                windows.front()->status()->session_id == user.session_id);
        if (ofSession && facade->isPlay(windows.front()->status())) {
            std::weak_ptr<InteractiveViewController> weak = selfPtr();
            facade->stopPlay(windows.front()->status(), either<std::shared_ptr<platform::View>>([weak] {
                                 if (auto room = weak.lock(); room && room->interactiveView_)
                                     room->interactiveView_->removeFileWithContentType3();
                             }));
        }
    }
    if (block) block();
}

// Counts every stream not owned by a teacher, of any content type and played or not. For the
// members actually playing on stage, see playedMemberStreams.
int64_t InteractiveViewController::checkRemoteStudentStreamNum() const {
    const auto streams = OrviMediaManager::sharedInstance()->getStreamArr();
    return std::ranges::count_if(
        streams, [](const auto& status) { return status && status->user_extend.role != kTeacherRole; });
}

// Asks for each visible tile's user record and shows or hides the video by its privilege. The
// answers come separately, so tiles change one by one.
void InteractiveViewController::personVideoHideSnapShot() {
    auto users = OrviSDKManager::getUserManager();
    if (!users) return;
    for (const auto& tile : interactiveView()->getStreamViewArr()) {
        if (!tile->stream()) continue;
        std::weak_ptr<OVLiveSubView> weakTile = tile;
        users->getUser(tile->stream()->session_id,
                       Receipt<User>::init(
                           [weakTile](const User& user) {
                               // The tile may have been removed between the question and the
                               // answer.
                               auto tile = weakTile.lock();
                               if (!tile) return;
                               const auto member = OVUserExtend::readMember(user.user_extend);
                               tile->showVideo(!OVPrivilege::fromValue(member.privilege).videoHidden());
                           },
                           nullptr));
    }
}

// ---- In-room tools --------------------------------------------------------------------------------

void InteractiveViewController::showSetting() {
    logMethod(__func__, __LINE__);
    std::weak_ptr<InteractiveViewController> weak = selfPtr();
    // The switches' own values are ignored. The audio handler flips the controller's flag instead,
    // so the panel has to open showing the same state.
    auto panel = OVLiveSetting::initWithCancelBlock(
        nullptr,
        [weak] {
            if (auto room = weak.lock()) room->backLastView();
        },
        [weak](bool) {
            if (auto room = weak.lock()) room->changePublishVideoStat();
        },
        [weak](bool) {
            if (auto room = weak.lock()) room->changePublishAudioStat();
        },
        [weak](platform::SegmentedControl& control, bool) {
            if (auto room = weak.lock()) room->changeCamare(control);
        });
    panel->setTag(OVLiveSetting::kWindowTag);
    // Set before the panel appears, from the flags that its handlers toggle; a panel opened with
    // other values would show the opposite of what a switch does.
    panel->setVideoValue(hasPublishVideo, hasSelfPublishMic, isFrontCamera);
    panel->setFunctionBtn(OrviMediaManager::sharedInstance()->isPublish());
    if (auto window = applicationWindow()) panel->showInView(window);
}

void InteractiveViewController::changeCamare(platform::Control& button) {
    // Locks the button for kCameraLockSeconds so that quick taps cannot pile up camera switches.
    // The timer holds it weakly because the panel may be closed before the time is up.
    button.setEnabled(false);
    std::weak_ptr<platform::View> weakButton = button.shared_from_this();
    platform::Clock::shared().schedule(kCameraLockSeconds, platform::DispatchQueue::main(), [weakButton] {
        if (auto b = std::dynamic_pointer_cast<platform::Control>(weakButton.lock())) b->setEnabled(true);
    });
    // The flag is only toggled and never read back from the facade, so each switch has to pass
    // through here for the settings panel to show the right camera.
    isFrontCamera = !isFrontCamera;
    OrviMediaManager::sharedInstance()->switchCamera();
}

void InteractiveViewController::changePublishAudioStat() {
    // The facade is told the opposite of the flag: going from on to off sets the flag to false and
    // passes true as the mute. The local volume meter reads the same flag and shows zero while it
    // is off.
    hasSelfPublishMic = !hasSelfPublishMic;
    OrviMediaManager::sharedInstance()->enableMicMute(!hasSelfPublishMic);
}

// Unlike changePublishAudioStat, this stops or resumes the published audio and keeps its own flag,
// hasPublishAudio. While nothing is being published even the flag stays as it was.
void InteractiveViewController::changePublishAudioStatWithStat(bool on) {
    auto facade = OrviMediaManager::sharedInstance();
    if (!facade->isPublish()) return;
    hasPublishAudio = on;
    if (on) {
        facade->resumePublishAudio();
    } else {
        facade->stopPublishAudio();
    }
}

void InteractiveViewController::sendNotificationShowChat() {
    logMethod(__func__, __LINE__);
    showChatView();
}

void InteractiveViewController::showChatView() {
    const bool teacher = interactiveView()->interactiveUserType() == kTeacherUserType;
    // The ban on the whole class is looked at first, and oneBan only when it is off, so a student
    // under both reads the class-wide message.
    if (allBan) {
        if (!teacher) {
            PushVC::showTextHUD(*this, "课堂已开启全体禁言");
            return;
        }
    } else if (oneBan) {
        PushVC::showTextHUD(*this, "你已被禁言!");
        return;
    }
    textInputChatView = OVTextInputView::create();
    std::weak_ptr<InteractiveViewController> weak = selfPtr();
    textInputChatView->showWithTextInputViewContentStrBlock([weak](const std::string& message) {
        // Fetched when the message is sent and not when the input opens, as the manager may be
        // gone by the time the user has finished typing.
        auto chat = OrviSDKManager::getChatManager();
        if (!chat) return;
        chat->sendBroadcastChat(message, Receipt<>::init(nullptr, [weak](const std::string& error) {
                                    auto room = weak.lock();
                                    if (!room) return;
                                    room->saveLog(2, 1006, error, kGeneralLog);
                                    room->uplog(kGeneralLog);
                                }));
    });
}

// The row is added to this device's chat view only; nothing is sent to the room.
void InteractiveViewController::addSystemMessage(const std::string& message) {
    OVChatModel row;
    row.messageType = OVChatModel::kSystem;
    row.chat.message = message;
    interactiveView()->chatView()->addChat(std::move(row));
}

std::string InteractiveViewController::helpTelephone() {
    return platform::Settings::shared().string(kSettingsSection, kHelpTelephoneKey, kDefaultHelpTelephone);
}

void InteractiveViewController::showHelpView() {
    logMethod(__func__, __LINE__);
    // Read once, so the number shown in the dialog and the number dialled are the same even if the
    // setting changes meanwhile.
    const std::string phone = helpTelephone();
    auto alert = OVAlertView::initAlertView(
        "亲，上课遇到问题\n请拨打电话: " + phone + "\n我们将竭诚为您服务！", "确定", "取消",
        [phone] { platform::Application::shared().openURL("tel://" + phone); }, nullptr);
    alert->showInView(view());
}

void InteractiveViewController::showImagePicker() {
    logMethod(__func__, __LINE__);
    std::weak_ptr<InteractiveViewController> weak = selfPtr();
    switch (platform::PhotoLibrary::authorizationStatus()) {
        case platform::PhotoAuthorizationStatus::Authorized:
            PushVC::showPhotoVC(*this, [weak](const std::vector<std::shared_ptr<platform::Image>>& photos,
                                              const std::vector<platform::PhotoAssetRef>&, bool) {
                auto room = weak.lock();
                // Only the first chosen photo is uploaded; an empty choice does nothing.
                if (room && !photos.empty() && photos.front()) room->uploadImage(*photos.front());
            });
            return;
        case platform::PhotoAuthorizationStatus::Denied:
        case platform::PhotoAuthorizationStatus::Restricted:
            // Once access is refused the app has to send the user to the system settings, so the
            // dialog offers that page instead of the picker.
            OVAlertView::initAlertView(
                "请允许照片访问权限", "设置", "不允许",
                [] { platform::Application::shared().openURL(platform::kApplicationOpenSettingsURLString); },
                nullptr)
                ->showInView(view());
            return;
        case platform::PhotoAuthorizationStatus::NotDetermined:
            // After the user's answer the method runs again with a settled status, and so ends in
            // the picker or in the settings dialog. It returns through the main queue because both
            // of them are views.
            platform::PhotoLibrary::requestAuthorization([weak](platform::PhotoAuthorizationStatus) {
                platform::dispatchMain([weak] {
                    if (auto room = weak.lock()) room->showImagePicker();
                });
            });
            return;
    }
}

void InteractiveViewController::uploadImage(const platform::Image& image) {
    // The callback owns the progress view, so it is hidden after a success and after an error,
    // even when the room has gone by then.
    auto hud = platform::ProgressHUD::showHUDAddedTo(view(), true);
    std::weak_ptr<InteractiveViewController> weak = selfPtr();
    OVBasePost::postWithParameters(
        nullptr, OVApiRoomInManager::sharedInstance().uploadURL(),
        std::vector<std::string>{image.jpegData(1.0)}, {"file"}, std::nullopt, std::nullopt,
        [weak, hud](std::optional<std::string> reply, std::optional<platform::NetError>) {
            auto room = weak.lock();
            // The reply's text is the image's address; the bridge refuses text that is not UTF-8
            // or not an http(s) address (D4), so nothing reaches the whiteboard then.
            if (room && reply && !reply->empty())
                FileCtrlJS::callJsAddImage(room->interactiveView()->whiteBoardWebView(), *reply);
            hud->hideAnimated(true);
        });
}

void InteractiveViewController::playCupSound() {
    // The sound lies in a bundle inside the app's bundle. If the inner bundle, its loading or the
    // file fails, the path stays empty and a single check handles all of these.
    auto resources = platform::Bundle::mainBundle().pathForResource("resources", "bundle");
    auto bundle = resources ? platform::Bundle::bundleWithPath(*resources) : std::nullopt;
    auto path = bundle ? bundle->pathForResource("cup", "wav") : std::nullopt;
    if (!path) {
        platform::logWarn(kInteractiveViewControllerTag, "no trophy sound in the resources");
        return;
    }
    // The timer of a trophy still sounding is cancelled first; left running, it would pause the
    // new sound partway through.
    if (cupStop_) platform::Clock::shared().cancel(cupStop_);
    if (cupPlayer_) cupPlayer_->pause();
    cupPlayer_ = platform::Player::create(platform::makePlayerItem(*path));
    cupPlayer_->play();
    std::weak_ptr<InteractiveViewController> weak = selfPtr();
    cupStop_ = platform::Clock::shared().schedule(kCupSoundSeconds, platform::DispatchQueue::main(), [weak] {
        auto room = weak.lock();
        if (!room || !room->cupPlayer_) return;
        // Cleared once the timer has fired, so neither the next trophy nor the destructor cancels
        // an id that is no longer pending.
        room->cupStop_ = 0;
        room->cupPlayer_->pause();
        room->cupPlayer_.reset();
    });
}

void InteractiveViewController::installVolumeMeters() {
    auto facade = OrviMediaManager::sharedInstance();
    std::weak_ptr<InteractiveViewController> weak = selfPtr();
    // The facade is shared and can outlive the room, so its blocks hold the controller weakly.
    // Each block is a single slot: installing again replaces the former controller's meter.
    facade->outAveLocalVolumeBlock = [weak](const std::shared_ptr<OrviStatus>& status, uint32_t level) {
        auto room = weak.lock();
        if (!room || !status) return;
        // The level is recorded before the tile is looked up, so a stream without a tile still
        // counts.
        room->addVolumValue(level, streamKey(status->stream_info.aid, status->stream_info.vid));
        // The local stream's tile is found by user id, a remote one further down by its stream
        // ids.
        auto tile = room->interactiveView()->getStreamView(status->user_extend.user_id);
        if (!tile) return;
        const bool micOn = room->hasSelfPublishMic;
        // Only the drawing moves to the main queue. A level of 7 shows as 0.7; a muted tile or a
        // microphone switched off shows 0, whatever was measured.
        platform::dispatchMain([weakTile = std::weak_ptr<OVLiveSubView>(tile), micOn, level] {
            if (auto t = weakTile.lock())
                t->progressView()->setProgress(t->voiceStat() || !micOn ? 0.0 : level / 10.0);
        });
    };
    facade->outAveRemoteVolumeBlock = [weak](const std::optional<Stream>& stream, uint32_t level) {
        auto room = weak.lock();
        if (!room || !stream) return;
        room->addVolumValue(level, streamKey(stream->aid, stream->vid));
        auto tile = room->interactiveView()->getStreamViewWithAid(stream->aid, stream->vid);
        if (!tile) return;
        platform::dispatchMain([weakTile = std::weak_ptr<OVLiveSubView>(tile), level] {
            if (auto t = weakTile.lock()) t->progressView()->setProgress(t->voiceStat() ? 0.0 : level / 10.0);
        });
    };
}

// ---- The stage (D3) ---------------------------------------------------------------------------------

void InteractiveViewController::seedStage(const std::optional<Room>& room, bool firstLogin) {
    // Without a room record the invitations are seeded from an empty replay, so none from an
    // earlier login carries over by this call.
    stageInvitations.seed(room ? orvi::SnapshotReplay::fromRoom(*room) : orvi::SnapshotReplay{});
    if (room) orvi::renewStateRecords(*room);  // D3: the class's state for those who come later
    // Only at the first login are the owners of streams already in the room taken as accepted.
    // After a later login the record alone decides, so a member taken off stage meanwhile is not
    // let back in by a stream that is still listed.
    if (!firstLogin) return;
    std::vector<std::string> owners;
    for (const auto& status : OrviMediaManager::sharedInstance()->getStreamArr())
        if (auto owner = status ? orvi::ownerOf(*status) : std::nullopt) owners.push_back(owner->user_id);
    stageInvitations.acceptAnnounced(owners);
}

// Worked out anew at each call from the stream's owner, the invitations and the room's setting, so
// a change to the invitations counts from the next question on.
bool InteractiveViewController::mayPlay(const OrviStatus& stream) const {
    return orvi::mayPlayStream(stream, orvi::ownerOf(stream), stageInvitations,
                               roomModel.auto_upstage == kEveryoneOnStage);
}

// Counts camera streams that are playing now and do not belong to a teacher. Shared media and
// streams merely announced are left out, unlike in checkRemoteStudentStreamNum.
int64_t InteractiveViewController::playedMemberStreams() const {
    auto facade = OrviMediaManager::sharedInstance();
    return std::ranges::count_if(facade->getStreamArr(), [&](const auto& status) {
        if (!status || status->stream_info.content_type != kCameraContent || !facade->isPlay(status))
            return false;
        // A stream whose owner cannot be read counts as a member's, so it still takes up a place
        // in the count.
        const auto owner = orvi::ownerOf(*status);
        return !owner || OrviRpcIOManager::commandingRole(*owner) != kTeacherRole;
    });
}

void InteractiveViewController::receiveRpcOnStageSnapShot(const Rpc& rpc, bool on) {
    // The invitations change before streams are played, because mayPlay reads them. Switching off
    // only updates the invitations; this method stops no stream.
    stageInvitations.apply(rpc.message, on);
    if (on) playAnnouncedStreams();
}
