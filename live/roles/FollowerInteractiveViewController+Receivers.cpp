// The student's, the assistant's and the listener's classroom RPC receivers. The SDK's dispatcher
// calls them on the main thread, and only for senders allowed to command the type (D3).
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tools/ModelMapping.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/StreamPlaying.h"
#include "live/room/OVFileViewMoveModel.h"
#include "live/room/OVRoomBanModel.h"
#include "live/room/OVUserExtend.h"
#include "live/room/OVVideoMoveModel.h"
#include "live/tools/AnswerCardReceiver.h"
#include "live/tools/OVCountDownModel.h"
#include "live/tools/OVLotterModel.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/ui/Window.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

constexpr const char* kReceiversTag = "receivers";
constexpr int32_t kReceiversLookupFailed = 1002;
constexpr const char* kAllBanOnMessage = "系统消息:课堂已开启全体禁言";
constexpr const char* kAllBanOffMessage = "系统消息:课堂已关闭全体禁言";
constexpr const char* kRemovedToast = "您已被主讲移出课堂";
// A document-window layout record is applied this long after it arrived.
constexpr double kFileSnapShotDelaySeconds = 1.0;

// The random pick's types: shown, rolled, closed.
enum ReceiversLotterType : int64_t { kLotterShow = 0, kLotterRoll = 1, kLotterClose = 2 };

// The room-wide ban record of a message; nothing (logged) when it is not a JSON object.
std::optional<OVRoomBanModel> receiversBanRecord(const Rpc& rpc) {
    auto body = platform::parseJson(rpc.message);
    auto record = body ? OVRoomBanModel::modelWithJSON(*body) : std::nullopt;
    if (!record) platform::logWarn(kReceiversTag, "RPC {}: message is not a ban record; ignored", rpc.type);
    return record;
}

// A record of the message read with the client's mapping rules; nothing (logged) when the message
// is not a JSON object.
template <class Record>
std::optional<Record> receiversRecord(const Rpc& rpc) {
    auto record = orvi::modelWithJSONText<Record>(rpc.message);
    if (!record) platform::logWarn(kReceiversTag, "RPC {}: message is not a record; ignored", rpc.type);
    return record;
}

}  // namespace

// The answer card's receiving steps, made at the first answer-card message the room obeys.
struct FollowerInteractiveViewController::AnswerCard {
    std::shared_ptr<orvi::AnswerCardReceiver> receiver;
};

bool FollowerInteractiveViewController::obeysClassTools() const {
    return followerRole() != FollowerRole::Listener;
}

void FollowerInteractiveViewController::withMember(
    const std::optional<std::string>& sessionId,
    std::function<void(FollowerInteractiveViewController&, const User&)> found) {
    auto users = OrviSDKManager::getUserManager();
    if (!users) return;
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    auto success = [weak, found](const std::any& value) {
        const auto* user = std::any_cast<User>(&value);
        if (!user) return;
        platform::dispatchMain([weak, found, user = *user] {
            if (auto self = weak.lock()) found(*self, user);
        });
    };
    auto failure = [weak](const std::string& error) {
        if (auto self = weak.lock()) {
            self->saveLog(2, kReceiversLookupFailed, error, kGeneralLog);
            self->uplog(kGeneralLog);
        }
    };
    if (sessionId)
        users->getUser(sessionId, ReceiptDelegate::init(success, failure));
    else
        users->getSelfUser(ReceiptDelegate::init(success, failure));
}

// ---- Hands, members leaving -----------------------------------------------------------------------

void FollowerInteractiveViewController::receiveRpcHandsUp(const Rpc& rpc, bool up) {
    withMember(rpc.send_session_id, [up](FollowerInteractiveViewController& self, const User& member) {
        self.interactiveView()->setHandUp(member, up);
        const std::string userId = OVUserExtend::readMember(member.user_extend).user_id;
        if (!userId.empty()) {
            for (auto& entry : self.userStatus)
                if (entry.userId() == userId) entry.isHansUp = up;
        }
        self.refreshOpenMemberList();
    });
}

void FollowerInteractiveViewController::receiveRpcUserOut(const Rpc& rpc) {
    withMember(rpc.send_session_id, [](FollowerInteractiveViewController& self, const User& leaver) {
        // The member list's head row reads its switches when it is drawn: the refresh below is all
        // it needs.
        auto entry = std::ranges::find_if(
            self.userStatus, [&](const auto& e) { return e.user.session_id == leaver.session_id; });
        if (entry != self.userStatus.end()) self.userStatus.erase(entry);
        self.refreshOpenMemberList();
        // The leaver's stream in the list of interactive streams: no role fills that list, so this
        // finds nothing; the tile goes when the member's departure is reported.
        const std::string userId = OVUserExtend::readMember(leaver.user_extend).user_id;
        auto stream = std::ranges::find_if(
            self.interactiveStreams, [&](const auto& s) { return s && s->user_extend.user_id == userId; });
        if (stream == self.interactiveStreams.end()) return;
        self.interactiveView()->removeStream(*stream);
        orvi::playing::stopStream(self, *stream, [] {});
    });
}

// ---- Removal --------------------------------------------------------------------------------------

void FollowerInteractiveViewController::receiveRpcKick(const Rpc&) {
    if (!obeysClassTools()) return;
    // The student and the assistant both leave through the room's one road out, which stops the
    // own publication and the played streams, logs out of the room and closes the screen.
    logoutRoom([] { PushVC::showTextHUDInWindow(kRemovedToast); });
}

// ---- Room-wide bans --------------------------------------------------------------------------------

void FollowerInteractiveViewController::receiveRpcAllBan(const Rpc& rpc) {
    if (!obeysClassTools()) return;
    auto record = receiversBanRecord(rpc);
    if (!record) return;
    // A record without "room_speak" lifts the ban.
    allBan = record->room_speak;
    if (allBan) {
        addSystemMessage(kAllBanOnMessage);
        if (auto window = platform::Window::keyWindow()) window->endEditing(true);
    } else {
        addSystemMessage(kAllBanOffMessage);
    }
}

void FollowerInteractiveViewController::receiveRpcAudioAllBan(const Rpc& rpc) {
    if (!obeysClassTools()) return;
    auto record = receiversBanRecord(rpc);
    if (!record) return;
    const bool mute = record->room_mute;
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    // The microphone is not touched here: the member-changed push of the rewritten record mutes it.
    rewriteOwnRecord(
        [weak, mute](const User&) {
            if (auto self = weak.lock()) self->audioAllBan = mute;
        },
        [mute](const std::string& member) -> std::optional<std::string> {
            auto rewrite =
                OVUserExtend::rewritePrivilege(member, OVUserExtend::PrivilegeWriter::RoomWideMute, mute);
            if (!rewrite) return std::nullopt;
            return rewrite->text;
        });
}

// ---- Classroom tools ------------------------------------------------------------------------------

void FollowerInteractiveViewController::receiveRpcCountDown(const Rpc& rpc, bool start) {
    if (!obeysClassTools()) return;
    std::optional<OVCountDownModel> record;
    if (start && !(record = OVCountDownModel::fromMessage(rpc.message))) {
        platform::logWarn(kReceiversTag, "count-down start is not a record; ignored");
        return;
    }
    auto& main = *interactiveView();
    BusinessLogic::removeCountView(main);
    if (!record) return;
    BusinessLogic::addCountView(main, record->time);
    BusinessLogic::startCountDown(main);
}

void FollowerInteractiveViewController::receiveRpcLotter(const Rpc& rpc, int64_t lotterType) {
    if (!obeysClassTools()) return;
    auto& main = *interactiveView();
    if (lotterType == kLotterClose) {
        BusinessLogic::removeLotterView(main);
        return;
    }
    if (lotterType != kLotterShow && lotterType != kLotterRoll) return;
    auto record = OVLotterModel::fromMessage(rpc.message);
    if (!record) {
        platform::logWarn(kReceiversTag, "random pick is not a record; ignored");
        return;
    }
    BusinessLogic::removeLotterView(main);
    BusinessLogic::addLotterView(main, *record);
    if (lotterType == kLotterRoll) BusinessLogic::startRoll(main, *record);
}

void FollowerInteractiveViewController::receiveRpcAnswerData(const Rpc& rpc) {
    if (!obeysClassTools()) return;
    withMember(std::nullopt, [rpc](FollowerInteractiveViewController& self, const User& own) {
        if (!self.answerCard_)
            self.answerCard_ =
                std::make_shared<AnswerCard>(AnswerCard{orvi::AnswerCardReceiver::create(self.view())});
        // Drops the own answers coming back and a message that is not JSON (D4); only a sender
        // that commands the room opens the card (D3).
        std::optional<User> sender;
        if (auto users = OrviSDKManager::getUserManager()) {
            for (const auto& member : users->getUserArr())
                if (member.session_id == rpc.send_session_id) sender = member;
        }
        self.answerCard_->receiver->receiveAnswerData(rpc, own, orvi::AnswerCardReceiver::mayOpen(sender));
        self.answerView = self.answerCard_->receiver->answerView();
    });
}

void FollowerInteractiveViewController::receiveRpcAnswerClose(const Rpc&) {
    if (!obeysClassTools()) return;
    answerView.reset();
    if (answerCard_) answerCard_->receiver->receiveAnswerClose();
}

// ---- Layout records, pages and strokes ------------------------------------------------------------

void FollowerInteractiveViewController::receiveRpcVideoSnapShot(const Rpc& rpc) {
    if (followerRole() == FollowerRole::Student)
        saveMethodLog(fmt::format("MARK: -[{} receiveRpcVideoSnapShot:], {},message ={}", className(),
                                  __LINE__, rpc.message));
    if (auto record = receiversRecord<OVVideoMoveModel>(rpc)) interactiveView()->videoMove(*record, false);
}

void FollowerInteractiveViewController::receiveRpcFileSnapShot(const Rpc& rpc) {
    auto record = receiversRecord<OVFileViewMoveModel>(rpc);
    if (!record) return;
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    platform::Clock::shared().schedule(kFileSnapShotDelaySeconds, platform::DispatchQueue::main(),
                                       [weak, record] {
                                           if (auto self = weak.lock())
                                               self->interactiveView()->fileMove(*record);
                                       });
}

void FollowerInteractiveViewController::receiveRpcFilePageChange(const Rpc& rpc) {
    h5PPTRpc(rpc);
}

void FollowerInteractiveViewController::receiveRpcFileAction(const Rpc& rpc) {
    H5ActionRpc(rpc);
}

void FollowerInteractiveViewController::recivePkgAction(const std::string& body) {
    pkgH5ActionRpc(body);
}
