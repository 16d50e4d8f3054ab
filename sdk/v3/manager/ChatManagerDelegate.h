// The chat manager's records and interfaces: the pushed chat message (package 102), the public
// interface for the room controllers, the secret one the link owner calls, and the listener.
#pragma once

#include "platform/json/RecordFields.h"
#include "sdk/Manager.h"
#include "sdk/ReceiptDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Chat {
    std::string send_session_id;
    std::string receive_session_id;  // the addressee of a message to one member
    std::string message;
    int64_t add_time = 0;

    bool operator==(const Chat&) const = default;

    using Self = Chat;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(send_session_id), ORVI_FIELD(receive_session_id),
                                   ORVI_FIELD(message), ORVI_FIELD(add_time));
    }
};

struct V3_ChatReceiveBean {
    std::string send_session_id;
    std::string receive_session_id;
    std::string message;
    int64_t add_time = 0;

    const Chat& toChat() {
        if (!chat) chat = Chat{send_session_id, receive_session_id, message, add_time};
        return *chat;
    }
    std::optional<Chat> chat;  // not mapped

    using Self = V3_ChatReceiveBean;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(send_session_id), ORVI_FIELD(receive_session_id),
                                   ORVI_FIELD(message), ORVI_FIELD(add_time));
    }
};

// Listener; made with the block chatReceive, it posts the block's call to the main queue.
class ChatDelegate : public virtual orvi::ManagerListener {
public:
    virtual void onChatReceive(const Chat& chat);
    std::function<void(const Chat&)> chatReceive;
};

// Sends succeed with no value.
class ChatManagerDelegate : public virtual ManagerDelegate {
public:
    // The received messages in arrival order (a copy).
    virtual std::vector<Chat> getChatArr() const = 0;
    virtual void sendBroadcastChat(const std::string& message, std::shared_ptr<Receipt<>> receipt) = 0;
    virtual void sendUnicastChat(const std::string& message, const std::string& toSessionId,
                                 std::shared_ptr<Receipt<>> receipt) = 0;

    void sendBroadcastChat(const std::string& message) { sendBroadcastChat(message, nullptr); }
    void sendUnicastChat(const std::string& message, const std::string& toSessionId) {
        sendUnicastChat(message, toSessionId, nullptr);
    }
};

class SecretChatManagerDelegate {
public:
    virtual ~SecretChatManagerDelegate() = default;
    virtual void onSecretChatReceive(V3_ChatReceiveBean bean) = 0;
};
