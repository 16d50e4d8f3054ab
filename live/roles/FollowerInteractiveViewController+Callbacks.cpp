// The student's, the assistant's and the listener's member callbacks and chat: the teacher's
// comings and goings, the member-state list, the trophy, the own privileges and the chat rows.
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tools/ModelMapping.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/tools/OVChatModel.h"
#include "live/tools/OVPrivilege.h"
#include "live/tools/OVUserExtend.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/Window.h"
#include "sdk/OrviSDKManager.h"

namespace {

// Turns member and chat callbacks into notices, list updates and changes of the own rights.
// Arrivals, departures and record changes update the member-state list and redraw an open member
// list. A changed record also makes onUserChanged fetch the own record, which applyOwnPrivileges
// compares with the flags isUP, hasPublishAudio, grantBrush and oneBan, so that notices come on a
// change and not on each push. Look-ups answer later, so their blocks hold the room weakly, and
// failures go to memberLookupFailed.
constexpr int64_t kCallbacksTeacherRole = 1;
constexpr int32_t kCallbacksLookupFailedCode = 1002;
// Passed to setHoverButtonType when the brush is granted; the value below goes back in when the
// grant is withdrawn.
constexpr int64_t kCallbacksGrantedHover = 2;
constexpr int64_t kCallbacksFollowerHover = 1;
constexpr const char* kCallbacksChatIcon = "avatar";

// The role is read from the member's user_extend, so it needs no look-up and also works for a
// record whose session has just left.
bool teacherMember(const User& user) {
    return OVUserExtend::readMember(user.user_extend).role == kCallbacksTeacherRole;
}

}  // namespace

// ---- Members entering, leaving, counted -----------------------------------------------------------

void FollowerInteractiveViewController::onUserIn(const User& user) {
    if (teacherMember(user)) PushVC::showTextHUD(*this, "主讲老师进入了课堂~");
    updateUserStatuList();
    refreshOpenMemberList();
}

void FollowerInteractiveViewController::onUserOut(const User& user) {
    // Only the student checks the start time again here, and only when a teacher's session goes.
    if (followerRole() == FollowerRole::Student && teacherMember(user)) checkStartTime();
    memberGone(user);
    removeUserStatus(user);
    refreshOpenMemberList();
}

void FollowerInteractiveViewController::onUserDisconnect(const User& disconnected) {
    // A copy: the caller's record may be the room's own entry, which the removal frees.
    const User user = disconnected;
    removeUserStatus(user);
    refreshOpenMemberList();
    memberGone(user);
}

// Decides at once whether the last teacher session went, then leaves the notice to the block given
// to checkOffLineUser. With teacher sessions A and B in the room, A going finds B in the list and
// shows no notice; B going afterwards does.
void FollowerInteractiveViewController::memberGone(const User& user) {
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    // The teacher has left once no session of a teacher is in the room: the teacher's account
    // signed in twice, one session going leaves the teacher there.
    bool teacher = teacherMember(user);
    // The leaver's own entry may still be in the list, hence the comparison of session ids below.
    // Without a user manager the leaver's role alone decides.
    if (auto users = OrviSDKManager::getUserManager(); teacher && users) {
        for (const auto& other : users->getUserArr())
            if (other.session_id != user.session_id && teacherMember(other)) teacher = false;
    }
    // The answer is copied into the block, so a change in the room during the delay does not alter
    // it.
    checkOffLineUser(user, kOfflineDelay, [weak, teacher] {
        auto room = weak.lock();
        if (room && teacher) PushVC::showTextHUD(*room, "主讲老师离开了课堂~");
    });
}

void FollowerInteractiveViewController::onUserNumChanged(const Num& num) {
    updateUserStatuList();
    userNumCount = num.value;
    // The list view is found by its tag and may be absent; the count is kept in userNumCount
    // either way.
    if (auto list = view()->viewWithTag<OVMamberView>(OVMamberView::kViewTag)) list->setNum(userNumCount);
    refreshOpenMemberList();
}

// ---- A member's record changed ----------------------------------------------------------------------

void FollowerInteractiveViewController::onUserChanged(const std::optional<User>& old, const User& user) {
    // Without an earlier record a blank member takes its place, so the cup count is compared with
    // what a blank privilege gives.
    const OrviUser before = old ? OVUserExtend::readMember(old->user_extend) : OrviUser{};
    const OrviUser after = OVUserExtend::readMember(user.user_extend);
    const OVPrivilege was = OVPrivilege::fromValue(before.privilege);
    const OVPrivilege now = OVPrivilege::fromValue(after.privilege);
    // A cup count going from 2 to 3 starts the trophy. While annimation is set, a further change
    // starts nothing and is not queued.
    if (now.person_cup != was.person_cup && !annimation) startTrophy(after.user_id);
    if (auto tile = interactiveView()->getStreamView(after.user_id)) tile->showVideo(!now.videoHidden());

    // The own record arrives on the main queue, after the list upkeep below.
    if (auto users = OrviSDKManager::getUserManager()) {
        std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
        // The own record is fetched whichever member changed; the changed id travels along so that
        // applyOwnPrivileges can drop the changes of others.
        users->getSelfUser(Receipt<User>::init(
            [weak, changed = after.user_id](const User& own) {
                if (auto room = weak.lock()) room->applyOwnPrivileges(own, changed);
            },
            [weak](const std::string& error) {
                if (auto room = weak.lock()) room->memberLookupFailed(error);
            }));
    }
    updateUserInfo(user);
    // The member list reads its head row's switches itself when it draws.
    refreshOpenMemberList();
}

void FollowerInteractiveViewController::startTrophy(const std::string& userId) {
    // Set before anything else, so that onUserChanged starts no second trophy over this one.
    annimation = true;
    const auto main = interactiveView();
    const auto trophy = imgView();
    // A scale or animation left from an earlier trophy must go first: the growth below ends at a
    // fixed scale, and from that same scale nothing would be seen to grow.
    trophy->setTransform(platform::AffineTransform::identity());
    platform::removeAllAnimations(trophy->layer());
    trophy->setHidden(false);
    const platform::Rect bounds = main->bounds();
    // Bounds of 800 by 600 at origin 0,0 give the centre 400,300. The constraints below state the
    // same centre, so a later layout pass keeps it.
    trophy->setCenter({bounds.origin.x + bounds.size.width / 2, bounds.origin.y + bounds.size.height / 2});
    trophy->remakeConstraints([&](platform::ConstraintMaker& make) {
        make.center().equalTo(*main);
        make.size().equalTo(platform::Size{kTrophySide, kTrophySide});
    });
    playCupSound();
    const auto tile = main->getStreamView(userId);
    // The member's tile in the main view's coordinates, or an empty rectangle when the member has
    // no tile on stage.
    rect = tile ? tile->convertRectTo(tile->bounds(), main.get()) : platform::Rect{};
    // The assistant leaves the main view's order of subviews as it is.
    if (followerRole() != FollowerRole::Assistant) main->bringSubviewToFront(trophy.get());
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    platform::animateWithDuration(
        kTrophyGrowSeconds, 0, 0,
        [&] { trophy->setTransform(platform::AffineTransform::scale(kTrophyGrowScale, kTrophyGrowScale)); },
        [weak](bool) {
            auto room = weak.lock();
            if (!room) return;
            // The pause starts only after the growth has ended. Both blocks lock the room anew, so
            // a room closed in between never reaches Make.
            room->makeTimer.startOneShot(kTrophyPauseSeconds, [weak] {
                if (auto room = weak.lock()) room->Make();
            });
        });
}

// ---- The own privileges -------------------------------------------------------------------------------

void FollowerInteractiveViewController::applyOwnPrivileges(const User& own,
                                                           const std::string& changedUserId) {
    const OrviUser self = OVUserExtend::readMember(own.user_extend);
    // A record without privileges says nothing about them, so the present state stays.
    if (self.privilege.is_null()) return;
    // Ids are compared as numbers, not as text. A change to another member ends here.
    if (orvi::integerValueOfText(self.user_id) != orvi::integerValueOfText(changedUserId)) return;
    const OVPrivilege privilege = OVPrivilege::fromValue(self.privilege);
    const auto view = interactiveView();

    // Mute and brush are followed only on stage; off stage their flags stay untouched. The chat
    // ban further down applies in both cases.
    if (isUP) {
        const bool muted = privilege.person_mute != 0;
        if (followerRole() == FollowerRole::Student) {
            const auto tile = view->getStreamView(self.user_id);
            if (muted) {
                if (hasPublishAudio) {
                    // The flag changes before the notice, so a second push with the mute still set
                    // skips this part and only applies the mute again.
                    hasPublishAudio = false;
                    PushVC::showTextHUD(*this, "你已被静音");
                }
                // Forced every time: the publication's audio and the icon follow the record.
                changePublishAudioStatWithStat(hasPublishAudio);
                if (tile) tile->setMuteStat(true);
            } else if (!hasPublishAudio) {
                // Reached only when the audio was off, so an unmuted student sees no notice on
                // later pushes.
                hasPublishAudio = true;
                changePublishAudioStatWithStat(true);
                PushVC::showTextHUD(*this, "你已被取消静音");
                if (tile) tile->setMuteStat(false);
            }
        } else if (hasPublishAudio == muted) {
            // Equal values mean that the state and the record disagree: publishing (true) while
            // muted (true), or silent (false) while not muted (false). The other two pairs already
            // agree and change nothing.
            hasPublishAudio = !muted;
            changePublishAudioStatWithStat(hasPublishAudio);
            PushVC::showTextHUD(*this, muted ? "你已被静音" : "你已被取消静音");
        }

        // The grant is compared as a flag, so that a repeated push shows nothing whatever its value.
        if (privilege.holdsBrush() && !grantBrush) {
            grantBrush = true;
            view->setHoverButtonType(kCallbacksGrantedHover);
            PushVC::showTextHUD(*this, "你已被授权");
        } else if (!privilege.holdsBrush() && grantBrush) {
            grantBrush = false;
            view->setHoverButtonType(kCallbacksFollowerHover);
            // Withdrawing the grant also closes a brush that may be in use; changing the hover
            // button alone would not ask for that.
            view->closeBrush();
            PushVC::showTextHUD(*this, "你已被取消授权");
        }
    }

    if (privilege.bannedFromChat() && !oneBan) {
        // oneBan remembers the last state acted on, so each ban and each lifting adds one system
        // message however often the record is pushed.
        oneBan = true;
        addSystemMessage("系统消息:你已被禁言!");
        // An input already open when the ban arrives is closed, and the keyboard with it.
        if (textInputChatView) textInputChatView->close();
        if (auto window = platform::Application::shared().keyWindow()) window->endEditing(true);
    } else if (!privilege.bannedFromChat() && oneBan) {
        oneBan = false;
        addSystemMessage("系统消息:你已被取消禁言!");
    }
}

// ---- Chat -------------------------------------------------------------------------------------------

void FollowerInteractiveViewController::onChatReceive(const Chat& chat) {
    // Incoming chat is never shown in the listener's room.
    if (!takesTheStage()) return;
    auto users = OrviSDKManager::getUserManager();
    if (!users) return;
    // The row is prepared now but added only once the sender's record arrives. When that look-up
    // fails, the message is logged as a failure and gets no row.
    OVChatModel row;
    row.chat = chat;
    row.iconName = kCallbacksChatIcon;
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    users->getUser(chat.send_session_id,
                   Receipt<User>::init(
                       [weak, row](const User& sender) mutable {
                           auto room = weak.lock();
                           if (!room) return;
                           row.user = sender;
                           auto connect = OrviSDKManager::getConnectManager();
                           auto session = connect ? connect->getSession() : nullptr;
                           // Own messages are known by the session, not the account. Without a
                           // connection or session the row counts as another member's.
                           const bool own = session && session->session_id == row.chat.send_session_id;
                           row.messageType = own ? OVChatModel::kOwn : OVChatModel::kOther;
                           // The block owns its copy of the row and gives it away here, which is
                           // why it is mutable and good for one call.
                           room->interactiveView()->addChat(std::move(row));
                       },
                       [weak](const std::string& error) {
                           if (auto room = weak.lock()) room->memberLookupFailed(error);
                       }));
}

// Shared by the own-record and the chat look-ups. The entry is saved before uplog is called for
// the same log.
void FollowerInteractiveViewController::memberLookupFailed(const std::string& error) {
    saveLog(2, kCallbacksLookupFailedCode, error, kGeneralLog);
    uplog(kGeneralLog);
}
