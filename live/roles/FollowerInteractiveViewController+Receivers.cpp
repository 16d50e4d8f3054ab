// The student's, the assistant's and the listener's classroom RPC receivers. The SDK's dispatcher
// calls them on the main thread, and only for senders allowed to command the type (D3).
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/tools/ModelMapping.h"
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/StreamPlaying.h"
#include "live/room/OVFileViewMoveModel.h"
#include "live/room/OVRoomBanModel.h"
#include "live/room/OVVideoMoveModel.h"
#include "live/tools/AnswerCardReceiver.h"
#include "live/tools/OVCountDownModel.h"
#include "live/tools/OVLotterModel.h"
#include "live/tools/OVUserExtend.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/ui/Window.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

#include <algorithm>
#include <deque>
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

// The answer card's receiving steps, made at the first question the room obeys, and the card's
// messages not yet acted on, in the order they arrived. A question waits for the own member's
// look-up; a close that comes after it waits for it, so a question never opens the card after the
// close that followed it, however slow its look-up.
struct FollowerInteractiveViewController::AnswerCard {
    struct Step {
        bool close = false;
        bool ready = false;  // a question: its look-up came back (`own` is empty when it failed)
        Rpc rpc;
        std::optional<User> own;
    };
    std::shared_ptr<orvi::AnswerCardReceiver> receiver;
    std::deque<std::shared_ptr<Step>> steps;
};

bool FollowerInteractiveViewController::obeysClassTools() const {
    return followerRole() != FollowerRole::Listener;
}

void FollowerInteractiveViewController::withMember(
    const std::optional<std::string>& sessionId,
    std::function<void(FollowerInteractiveViewController&, const User&)> found,
    std::function<void(FollowerInteractiveViewController&)> missed) {
    std::weak_ptr<FollowerInteractiveViewController> weak = selfPtr();
    const auto miss = [weak, missed] {
        if (!missed) return;
        platform::dispatchMain([weak, missed] {
            if (auto self = weak.lock()) missed(*self);
        });
    };
    auto users = OrviSDKManager::getUserManager();
    if (!users) return miss();
    auto success = [weak, found](const User& user) {
        platform::dispatchMain([weak, found, user] {
            if (auto self = weak.lock()) found(*self, user);
        });
    };
    auto failure = [weak, miss](const std::string& error) {
        if (auto self = weak.lock()) {
            self->saveLog(2, kReceiversLookupFailed, error, kGeneralLog);
            self->uplog(kGeneralLog);
        }
        miss();
    };
    if (sessionId)
        users->getUser(sessionId, Receipt<User>::init(success, failure));
    else
        users->getSelfUser(Receipt<User>::init(success, failure));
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
    if (!answerCard_) answerCard_ = std::make_shared<AnswerCard>();
    auto step = std::make_shared<AnswerCard::Step>();
    step->rpc = rpc;
    answerCard_->steps.push_back(step);
    withMember(
        std::nullopt,
        [step](FollowerInteractiveViewController& self, const User& own) {
            step->own = own;
            step->ready = true;
            self.runAnswerCardSteps();
        },
        [step](FollowerInteractiveViewController& self) {
            step->ready = true;
            self.runAnswerCardSteps();
        });
}

void FollowerInteractiveViewController::receiveRpcAnswerClose(const Rpc& rpc) {
    if (!obeysClassTools()) return;
    if (!answerCard_) {
        answerView.reset();
        return;
    }
    auto step = std::make_shared<AnswerCard::Step>();
    step->close = true;
    step->ready = true;
    step->rpc = rpc;
    answerCard_->steps.push_back(step);
    runAnswerCardSteps();
}

void FollowerInteractiveViewController::runAnswerCardSteps() {
    if (!answerCard_) return;
    auto& card = *answerCard_;
    while (!card.steps.empty() && card.steps.front()->ready) {
        const auto step = card.steps.front();
        card.steps.pop_front();
        if (step->close) {
            answerView.reset();
            if (card.receiver) card.receiver->receiveAnswerClose();
            continue;
        }
        if (!step->own) continue;  // the look-up failed (recorded): the question is dropped
        if (!card.receiver) card.receiver = orvi::AnswerCardReceiver::create(view());
        // Drops the own answers coming back and a message that is not JSON (D4); only a sender
        // that commands the room opens the card (D3).
        std::optional<User> sender;
        if (auto users = OrviSDKManager::getUserManager()) {
            for (const auto& member : users->getUserArr())
                if (member.session_id == step->rpc.send_session_id) sender = member;
        }
        card.receiver->receiveAnswerData(step->rpc, *step->own, orvi::AnswerCardReceiver::mayOpen(sender));
        answerView = card.receiver->answerView();
    }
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
