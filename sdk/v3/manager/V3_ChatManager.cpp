#include "sdk/v3/manager/V3_ChatManager.h"

#include "platform/core/DispatchQueue.h"
#include "sdk/v3/manager/RoomCalls.h"
#include "sdk/v3/manager/V3_Url.h"

void ChatDelegate::onChatReceive(const Chat& chat) {
    if (chatReceive) platform::dispatchMain([block = chatReceive, chat] { block(chat); });
}

std::vector<Chat> BaseChatManager::getChatArr() const {
    std::lock_guard lock(mu_);
    return chatArr_;
}

void BaseChatManager::addChat(const Chat& chat) {
    std::lock_guard lock(mu_);
    chatArr_.push_back(chat);
}

void BaseChatManager::clearChatArr() {
    std::lock_guard lock(mu_);
    chatArr_.clear();
}

void BaseChatManager::onChatReceive(const Chat& chat) {
    fanOut<ChatDelegate>([&](ChatDelegate& d) { d.onChatReceive(chat); });
}

void V3_ChatManager::sendBroadcastChat(const std::string& message, std::shared_ptr<ReceiptDelegate> receipt) {
    if (!orvi::roomGate()) return orvi::refuse(receipt, orvi::kNotInRoom);
    orvi::postRoomCall(V3_Url::sharedInstance().roomChatBroadcast(), {{"message", message}}, std::move(receipt));
}

void V3_ChatManager::sendUnicastChat(const std::string& message, const std::string& toSessionId,
                                     std::shared_ptr<ReceiptDelegate> receipt) {
    if (!orvi::roomGate()) return orvi::refuse(receipt, orvi::kNotInRoom);
    orvi::postRoomCall(V3_Url::sharedInstance().roomChatUnicast(), {{"message", message}, {"to_session_id", toSessionId}},
                       std::move(receipt));
}

void V3_ChatManager::onSecretChatReceive(V3_ChatReceiveBean bean) {
    const Chat& chat = bean.toChat();
    addChat(chat);
    onChatReceive(chat);
}
