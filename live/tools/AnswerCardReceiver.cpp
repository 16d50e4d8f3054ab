/*
 * Carries answer-card traffic between the room's RPCs and the web page in the card. A received
 * record is parsed, its texts are cut, and the result is pushed into the page as a script call;
 * what the page reports comes back through pageMessage, which resizes the card or sends an answer
 * to the room. Both directions depend on answerView_: while it is set the card is reused, and
 * either way of closing resets it, so the next RPC has to open a new one.
 */
#include "live/tools/AnswerCardReceiver.h"

#include "live/board/BoardScript.h"
#include "live/board/NSObject+FileCtrlJS.h"
#include "live/tools/OVChatModel.h"
#include "live/tools/OVH5Answer.h"
#include "live/tools/OVUserExtend.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "platform/core/Log.h"
#include "platform/ui/Constraints.h"
#include "sdk/v3/manager/OrviRpcIOManager.h"

#include <algorithm>

namespace orvi {

namespace {
constexpr const char* kAnswerCardReceiverTag = "tools";
}

platform::Json AnswerCardReceiver::initMessage(const User& own) {
    const OrviUser member = OVUserExtend::readMember(own.user_extend);
    // The explicit array keeps "users" a list although it holds one member.
    return {{"type", "init"},
            {"users", platform::Json::array({{{"id", member.user_id}, {"nickname", member.user_nickname}}})}};
}

// An absent sender is refused; otherwise the role is read from the sender's user extension, not
// from the RPC.
bool AnswerCardReceiver::mayOpen(const std::optional<User>& sender) {
    if (!sender) return false;
    return OrviRpcIOManager::commands(OrviUser::fromUserExtend(sender->user_extend));
}

void AnswerCardReceiver::receiveAnswerData(const Rpc& rpc, const User& own, bool senderCommands) {
    if (rpc.send_session_id == own.session_id) return;  // the own answers coming back from the room
    auto record = platform::parseJson(rpc.message);
    if (!record) {
        platform::logInfo(kAnswerCardReceiverTag, "answer card message is not JSON; dropped");
        return;
    }
    // The page lays out the question's texts: each is cut as a received chat is.
    const std::string message =
        platform::dumpJson(OVChatModel::cutTexts(std::move(*record), OVChatModel::kMaxNoticeUnits));
    auto root = rootView_.lock();
    if (!root) return;
    // The role matters only while no card is open. Once one is up, a record from any other session
    // goes through to the page.
    if (!answerView_ && !senderCommands) {
        platform::logWarn(
            kAnswerCardReceiverTag,
            "RPC 4026 from session {} refused: only a teacher, assistant or creator opens the card",
            rpc.send_session_id);
        return;
    }
    if (!answerView_) {
        // The receiver owns the panel, so its handlers hold the receiver weakly; a strong capture
        // could keep both alive. The opening message and own member are captured by value:
        // "loaded" replays the record that opened the card, not a later one.
        std::weak_ptr<AnswerCardReceiver> weak = weak_from_this();
        answerView_ = BusinessLogic::showAnswerView(
            *root, 1,
            [weak, opening = message, own](OVH5AnswerView& panel, platform::WebView& web,
                                           platform::UserContentController&,
                                           const platform::ScriptMessage& m) {
                if (auto self = weak.lock()) self->pageMessage(panel, web, m, opening, own);
            },
            [weak] {
                if (auto self = weak.lock()) self->closePanel();
            });
    }
    // This also runs for a card just created, whose page may not have loaded yet; the replay on
    // "loaded" covers that case.
    FileCtrlJS::callJsOrviClicker(answerView_->webView(), message);
}

void AnswerCardReceiver::pageMessage(OVH5AnswerView& panel, platform::WebView&,
                                     const platform::ScriptMessage& message, const std::string& opening,
                                     const User& own) {
    const platform::Json& body = message.body;
    if (!body.is_object()) return;
    // "clickerAction" and "clickerSend" are looked up separately, so one message may carry both.
    if (auto action = body.find("clickerAction"); action != body.end() && action->is_object()) {
        auto answer = OVH5Answer::fromJSON(*action);
        if (answer && answer->type == "loaded") {
            const auto& web = panel.webView();
            FileCtrlJS::callJsOrviClicker(web, platform::dumpJson(initMessage(own)));
            FileCtrlJS::callJsOrviClicker(web, opening);
        } else if (answer && answer->type == "height") {
            platform::View* host = panel.superviewPtr();
            if (!host) return;  // a card on no view ignores the whole message
            // A negative height counts as none; the card is never taller than its host (the page
            // scrolls inside it), so its close button stays on the screen.
            const auto hostHeight = static_cast<int64_t>(std::max(0.0, host->bounds().size.height));
            // In a host 400 high the page gets at most 369: a reported 500 becomes 369 and the
            // card 400. The inner max keeps the upper bound from falling below 0, which std::clamp
            // does not allow.
            const int64_t page =
                std::clamp<int64_t>(answer->val, 0, std::max<int64_t>(0, hostHeight - kChromeHeight));
            // The page may report its height repeatedly, so the constraints are replaced rather
            // than added to.
            panel.remakeConstraints([&](platform::ConstraintMaker& m) {
                m.width().equalTo(kCardWidth);
                m.height().equalTo(static_cast<double>(page + kChromeHeight));
                m.center().equalTo(*host);
            });
        }
    }
    if (auto send = body.find("clickerSend"); send != body.end()) {
        // A string is sent as it stands, since dumping it would add quotes; other values go as
        // JSON text.
        const std::string text = send->is_string() ? send->get<std::string>() : platform::dumpJson(*send);
        OrviRpcIOManager::sharedInstance()->sendRPC(kAnswerData, text, nullptr);
    }
}

void AnswerCardReceiver::closePanel() {
    // The dismissal needs the root view, but the reference is dropped even when that view is gone.
    if (auto root = rootView_.lock()) BusinessLogic::dismissAnswerView(*root);
    answerView_.reset();
}

void AnswerCardReceiver::receiveAnswerClose() {
    answerView_.reset();
    if (auto root = rootView_.lock()) BusinessLogic::dismissAnswerView(*root);
}

}  // namespace orvi
