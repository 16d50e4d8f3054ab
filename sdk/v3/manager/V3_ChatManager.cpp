/*
 * Sends room chat through signalling calls and stores and relays the messages pushed back; sending
 * touches no stored state, so the list grows only through onSecretChatReceive.
 */
#include "sdk/v3/manager/V3_ChatManager.h"

#include "sdk/v3/manager/RoomCalls.h"
#include "sdk/v3/manager/V3_Url.h"

void ChatDelegate::onChatReceive(const Chat& chat) {
    orvi::postBlock(chatReceive, chat);
}

void V3_ChatManager::sendBroadcastChat(const std::string& message, std::shared_ptr<Receipt<>> receipt) {
    // Outside the room the receipt gets kNotInRoom and no request is posted.
    if (!orvi::roomGate()) return orvi::refuse(receipt, orvi::kNotInRoom);
    orvi::postRoomCall(V3_Url::sharedInstance().roomChatBroadcast(), {{"message", message}},
                       std::move(receipt));
}

void V3_ChatManager::sendUnicastChat(const std::string& message, const std::string& toSessionId,
                                     std::shared_ptr<Receipt<>> receipt) {
    if (!orvi::roomGate()) return orvi::refuse(receipt, orvi::kNotInRoom);
    orvi::postRoomCall(V3_Url::sharedInstance().roomChatUnicast(),
                       {{"message", message}, {"to_session_id", toSessionId}}, std::move(receipt));
}

void V3_ChatManager::onSecretChatReceive(V3_ChatReceiveBean bean) {
    const Chat& chat = bean.toChat();
    // Stored before the listeners are told, so the list is updated ahead of their callbacks.
    addChat(chat);
    onChatReceive(chat);
}
