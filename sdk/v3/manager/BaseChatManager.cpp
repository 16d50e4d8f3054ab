/*
 * Passes a received message to the chat listeners without storing it; addChat does that.
 */
#include "sdk/v3/manager/BaseChatManager.h"

void BaseChatManager::onChatReceive(const Chat& chat) {
    fanOut<ChatDelegate>([&](ChatDelegate& d) { d.onChatReceive(chat); });
}
