// The answer-card protocol of the student's and assistant's room controllers: RPC 4026 opens the
// card on the controller's root view (or reuses the open one) and hands the RPC's message to the
// page; the page's "loaded" brings the own member and the opening message again, "height" sizes
// the card, and "clickerSend" goes to the room as RPC 4026. RPC 4027 and the close button take the
// card off; nothing is sent for either.
//
//   auto answers = orvi::AnswerCardReceiver::create(rootView);
//   // RPC 4026, once the own member record has been fetched (on the main queue):
//   answers->receiveAnswerData(rpc, ownMember);
//   // RPC 4027:
//   answers->receiveAnswerClose();
//
// Main thread only.
#pragma once

#include "live/tools/OVH5AnswerView.h"
#include "platform/json/Json.h"
#include "platform/ui/View.h"
#include "sdk/v3/manager/RpcManagerDelegate.h"
#include "sdk/v3/manager/User.h"

#include <memory>
#include <optional>
#include <string>

namespace orvi {

class AnswerCardReceiver : public std::enable_shared_from_this<AnswerCardReceiver> {
    struct Key {};

public:
    static constexpr int64_t kAnswerData = 4026;
    static constexpr double kCardWidth = 290;
    // The title strip and divider above the page.
    static constexpr int64_t kChromeHeight = 31;

    static std::shared_ptr<AnswerCardReceiver> create(std::weak_ptr<platform::View> rootView) {
        return std::make_shared<AnswerCardReceiver>(Key{}, std::move(rootView));
    }
    AnswerCardReceiver(Key, std::weak_ptr<platform::View> rootView) : rootView_(std::move(rootView)) {}

    // RPC 4026 with the own member record. The own echoes and a message that is not JSON are
    // dropped (the latter logged). Only a sender that may command the room opens the card (D3); the
    // others' answers reach a card already open.
    void receiveAnswerData(const Rpc& rpc, const User& own, bool senderCommands = true);
    // Whether a member may open the card: a teacher, assistant or creator by the role the service
    // vouches for (D3).
    static bool mayOpen(const std::optional<User>& sender);
    // RPC 4027.
    void receiveAnswerClose();

    // The open card, or nothing.
    const std::shared_ptr<OVH5AnswerView>& answerView() const { return answerView_; }

    // The init message for the page: {"type":"init","users":[{"id","nickname"}]} of the own
    // member's user extension.
    static platform::Json initMessage(const User& own);

private:
    void pageMessage(OVH5AnswerView& panel, platform::WebView& web, const platform::ScriptMessage& message,
                     const std::string& opening, const User& own);
    void closePanel();

    std::weak_ptr<platform::View> rootView_;
    std::shared_ptr<OVH5AnswerView> answerView_;
};

}  // namespace orvi
