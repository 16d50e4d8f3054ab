// The chat manager's listeners and the list of received chat messages (in arrival order, unbounded).
#pragma once

#include "sdk/Manager.h"
#include "sdk/v3/manager/ChatManagerDelegate.h"
#include "sdk/v3/manager/RecordList.h"

#include <vector>

class BaseChatManager : public Manager {
public:
    std::vector<Chat> getChatArr() const { return chatArr_.copy(); }
    void addChat(const Chat& chat) { chatArr_.add(chat); }
    void clearChatArr() { chatArr_.clear(); }
    void onChatReceive(const Chat& chat);

private:
    orvi::RecordList<Chat> chatArr_;
};
