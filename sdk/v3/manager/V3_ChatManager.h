// The chat manager: sends the room's chat to every member or to one member through the signalling
// service (only while logged into the room), and passes the pushed messages (package 102) to its
// listeners, keeping every received message. Messages this client sends enter the list only when
// the service pushes them back.
#pragma once

#include "sdk/v3/manager/BaseChatManager.h"
#include "sdk/v3/manager/ChatManagerDelegate.h"

#include <vector>

class V3_ChatManager : public BaseChatManager, public ChatManagerDelegate, public SecretChatManagerDelegate {
public:
    std::vector<Chat> getChatArr() const override { return BaseChatManager::getChatArr(); }
    using ChatManagerDelegate::sendBroadcastChat;
    using ChatManagerDelegate::sendUnicastChat;
    void sendBroadcastChat(const std::string& message, std::shared_ptr<Receipt<>> receipt) override;
    void sendUnicastChat(const std::string& message, const std::string& toSessionId,
                         std::shared_ptr<Receipt<>> receipt) override;
    void onSecretChatReceive(V3_ChatReceiveBean bean) override;
};
