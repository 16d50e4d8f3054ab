// The teacher's member callbacks, hands-up, reconnection and phone calls.
#include "foundation/controller/UIViewController+PushVC.h"
#include "live/roles/RoleControllers.h"
#include "live/roles/TeacherInteractiveViewController.h"
#include "live/tools/OVChatModel.h"
#include "live/tools/OVHandsView.h"
#include "live/tools/OVMamberView.h"
#include "live/tools/OVUserExtend.h"
#include "media/OrviMediaManager.h"
#include "platform/core/DispatchQueue.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/RoomCalls.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

constexpr const char* kCallbacksAvatarIcon = "avatar";

std::string callbacksNickname(const User& user) {
    return OVUserExtend::readMember(user.user_extend).user_nickname;
}

}  // namespace

// ---- Members ------------------------------------------------------------------------------------

OVUserSelectStatu* TeacherInteractiveViewController::entryOfMember(const User& user) {
    // Matched by user id rather than session id, so a member is still found after coming back
    // under a new session. An empty id is turned away first, as it would match any entry that has
    // no id either. The pointer leads into userStatus and holds only until that list changes.
    const auto id = OVUserExtend::readMember(user.user_extend).user_id;
    if (id.empty()) return nullptr;
    auto it = std::ranges::find_if(userStatus, [&](const OVUserSelectStatu& e) { return e.userId() == id; });
    return it == userStatus.end() ? nullptr : &*it;
}

void TeacherInteractiveViewController::showHandsCount() {
    interactiveView()->handsView()->setCount(handsCount);
}

void TeacherInteractiveViewController::onUserIn(const User& user) {
    // The own arrival renews the own entry, removing before adding so that it is not listed twice,
    // and posts no notice. Other members get only the notice here.
    if (user.session_id == orvi::currentSessionId()) {
        const User mine = user;  // the caller's record may be the entry removed here
        removeUserStatus(mine);
        addUserStatue(mine);
        refreshOpenMemberList();
        return;
    }
    addSystemMessage(fmt::format("{} 进入课堂了", callbacksNickname(user)));
}

void TeacherInteractiveViewController::memberLeft(const User& leaving) {
    // A copy: the caller's record may be the room's own entry, which the removal below frees.
    const User user = leaving;
    addSystemMessage(fmt::format("{} 离开了课堂", callbacksNickname(user)));
    // Not below 0: a lowered hand of another member may already have brought the count there.
    if (auto entry = entryOfMember(user); entry && entry->isHansUp && handsCount > 0) --handsCount;
    // Removed only after the hand has been counted off, because the raised flag lives in this
    // entry. With 3 hands up, the departure of a member whose hand is raised leaves 2.
    removeUserStatus(user);
    refreshOpenMemberList();
    checkOffLineUser(user, kOffLineDelaySeconds, nullptr);
}

void TeacherInteractiveViewController::onUserOut(const User& user) {
    memberLeft(user);
}

// A dropped connection is treated as a departure at once, including the notice and the removal
// from the list.
void TeacherInteractiveViewController::onUserDisconnect(const User& user) {
    memberLeft(user);
}

void TeacherInteractiveViewController::onUserChanged(const std::optional<User>& old, const User& user) {
    (void)old;
    updateUserInfo(user);
    refreshOpenMemberList();
}

void TeacherInteractiveViewController::onUserNumChanged(const Num& num) {
    // The entries are brought up to date first, since an open member list is refreshed from this
    // controller just below.
    updateUserStatuList();
    userNumCount = num.value;
    // The list view is found only while it is on screen; otherwise the number is just kept in
    // userNumCount.
    if (auto list = view()->viewWithTag<OVMamberView>(OVMamberView::kViewTag)) {
        list->setNum(num.value);
        updateMemberList(*list);
    }
    // memberLeft lowers handsCount without calling showHandsCount itself, so the shown number
    // catches up here.
    showHandsCount();
}

// `done` may run before this returns or later on the main queue, so callers must not depend on
// either order. It receives the controller as an argument, which spares it from capturing one and
// keeping a closed room alive.
void TeacherInteractiveViewController::withSender(
    const std::string& sessionId, std::function<void(TeacherInteractiveViewController&, const User&)> done) {
    auto users = OrviSDKManager::getUserManager();
    if (!users) return;
    // A listed sender is answered at once: a message is then handled before a leave that came
    // after it (a hand raised just before its owner left is taken off with the member).
    for (const auto& user : users->getUserArr()) {
        // Returning at once matters: `done` may change the member records, and the loop must not
        // go on over them.
        if (user.session_id == sessionId) return done(*this, user);
    }
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    // The user manager answers on the main queue.
    users->getUser(sessionId, Receipt<User>::init(
                                  [weak, done](const User& user) {
                                      if (auto room = weak.lock()) done(*room, user);
                                  },
                                  [weak](const std::string& error) {
                                      if (auto room = weak.lock()) {
                                          room->saveLog(2, kMemberLookupFailedRecord, error, kGeneralLog);
                                          room->uplog(kGeneralLog);
                                      }
                                  }));
}

void TeacherInteractiveViewController::receiveRpcUserOut(const Rpc& rpc) {
    // Copied because the lookup may answer after the caller's message is gone.
    const std::string sender = rpc.send_session_id;
    withSender(sender, [sender](TeacherInteractiveViewController& room, const User& user) {
        // The leaver's stream in the list of interactive streams, whose tile and play go with it.
        const auto id = OVUserExtend::readMember(user.user_extend).user_id;
        auto& streams = room.interactiveStreams;
        // The check for an empty id keeps a member without one from matching a stream that has
        // none either.
        auto stream = std::ranges::find_if(
            streams, [&](const auto& s) { return s && !id.empty() && s->user_extend.user_id == id; });
        if (stream != streams.end()) {
            room.interactiveView()->removeStream(*stream);
            OrviMediaManager::sharedInstance()->stopPlay(*stream, nullptr);
        }
        // Matched by session here, unlike the stream above: an entry the same user holds under
        // another session stays in the list.
        auto entry = std::ranges::find_if(
            room.userStatus, [&](const OVUserSelectStatu& e) { return e.user.session_id == sender; });
        if (entry != room.userStatus.end()) room.userStatus.erase(entry);
        room.refreshOpenMemberList();
    });
}

void TeacherInteractiveViewController::receiveRpcOnStageError(const Rpc& rpc) {
    // The text comes from the message itself, so its length is cut before it is shown.
    PushVC::showTextHUD(*this, OVChatModel::cutToUnits(rpc.message, OVChatModel::kMaxNoticeUnits));
}

// ---- Chat ---------------------------------------------------------------------------------------

void TeacherInteractiveViewController::onChatReceive(const Chat& chat) {
    // The chat is captured by value, since the sender may be looked up asynchronously. A row is
    // added only once the sender is known, so a failed lookup leaves the message out of the chat.
    withSender(chat.send_session_id, [chat](TeacherInteractiveViewController& room, const User& user) {
        OVChatModel row;
        row.chat = chat;
        row.iconName = kCallbacksAvatarIcon;
        row.user = user;
        row.messageType =
            chat.send_session_id == orvi::currentSessionId() ? OVChatModel::kOwn : OVChatModel::kOther;
        room.interactiveView()->addChat(std::move(row));
    });
}

// ---- Hands-up -----------------------------------------------------------------------------------

void TeacherInteractiveViewController::receiveRpcHandsUp(const Rpc& rpc, bool up) {
    withSender(rpc.send_session_id, [up](TeacherInteractiveViewController& room, const User& user) {
        room.interactiveView()->setHandUp(user, up);
        if (up) {
            // The count is kept apart from the entries' flags, so each message adjusts it by one;
            // lowering at 0 leaves it at 0.
            ++room.handsCount;
        } else if (room.handsCount > 0) {
            --room.handsCount;
        }
        room.showHandsCount();
        // memberLeft reads this flag to take a raised hand off the count when its owner leaves.
        if (auto entry = room.entryOfMember(user)) entry->isHansUp = up;
        room.refreshOpenMemberList();
    });
}

// ---- Reconnection -------------------------------------------------------------------------------

void TeacherInteractiveViewController::onSelfDisconnect() {
    // Ended by stopOfflineTime when onSelfConnect runs.
    interactiveView()->startOfflineTime();
}

void TeacherInteractiveViewController::onSelfConnect(const Room& room) {
    // While the room is being left, a late reconnection must not rebuild the stage or start
    // streams again.
    if (isLeaving()) return;
    interactiveView()->stopOfflineTime();
    replaceUserStatuList();
    refreshOpenMemberList();
    // seedStage and synSnapShot take in the room record that came with the reconnection. The steps
    // after them are given no record and work from what the controller and its view hold, so they
    // have to follow.
    seedStage(room, /*firstLogin=*/false);
    synSnapShot(room);
    snapshotClearVideo();
    newSynPlayStreams();
    recoverVideoSnapShot(true);
    snapshotClearFile();
    interactiveView()->recoverySnapShot();
    // A publication that outlived the drop is announced again instead of being restarted. For
    // members still playing it, this is the case in which adoptPlayed hands the running tile its
    // new status.
    auto facade = OrviMediaManager::sharedInstance();
    // A failed announcement shows nothing: the stream itself still flows.
    if (facade->isPublish()) facade->reConnectPublish(nullptr);
}

// ---- Phone calls --------------------------------------------------------------------------------

void TeacherInteractiveViewController::callStart() {
    logMark(__func__, __LINE__);
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    // Both stops go through the room's queue, so the played videos are stopped before the own
    // stream and tasks queued earlier finish first. The weak pointer lets a closed room turn a
    // waiting task into a no-op.
    addTaskToQueue([weak] {
        if (auto room = weak.lock()) room->stopLocalAllVideo();
    });
    // Queued rather than called directly, because stopOwnStreamAndWait blocks its thread until the
    // stop is answered or the bound runs out.
    addTaskToQueue([weak] {
        orvi::stopOwnStreamAndWait(weak, [weak] {
            auto room = weak.lock();
            // Runs on the main queue, where the view may be touched. selfTempStatus can be null,
            // in which case there is no own tile to remove.
            if (room && room->selfTempStatus) room->interactiveView()->removeStream(room->selfTempStatus);
        });
    });
}

void TeacherInteractiveViewController::callEnd() {
    logMark(__func__, __LINE__);
    std::weak_ptr<TeacherInteractiveViewController> weak = selfPtr();
    // callStart stopped the streams rather than pausing them, so the end of the call syncs the
    // others' streams and publishes the own one anew.
    platform::dispatchMain([weak] {
        if (auto room = weak.lock()) {
            room->newSynPlayStreams();
            room->publish();
        }
    });
}
