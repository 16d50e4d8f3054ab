// sdk-consumer: connects to a signalling service over TCP, logs into a room, sends a chat and
// prints every event it received. Exit 0 when the login and the chat succeeded.
//   sdk-consumer <server-group URL> [room] [message]
#include "platform/core/RunLoop.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/ChatManagerDelegate.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "sdk/v3/manager/Room.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace {

// Prints what the room pushes to this member.
class Printer : public UserDelegate, public ChatDelegate {
public:
    void onUserIn(const User& u) override { std::cout << "member in: " << u.session_id << '\n'; }
    void onUserOut(const User& u) override { std::cout << "member out: " << u.session_id << '\n'; }
    void onChatReceive(const Chat& c) override {
        std::cout << "chat from " << c.send_session_id << ": " << c.message << '\n';
    }
};

// Starts a call with a completion of what it answers (T) and runs the main loop until it ends
// (10 s at most).
template <class T = void>
bool call(const std::string& what,
          const std::type_identity_t<std::function<void(std::shared_ptr<Receipt<T>>)>>& start) {
    std::optional<bool> ok;
    auto failed = [&](const std::string& error) {
        std::cerr << what << " failed: " << error << '\n';
        ok = false;
    };
    if constexpr (std::is_void_v<T>) {
        start(Receipt<T>::init([&] { ok = true; }, failed));
    } else {
        start(Receipt<T>::init([&](const T&) { ok = true; }, failed));
    }
    if (!platform::RunLoop::main().runUntil([&] { return ok.has_value(); }, 10.0)) {
        std::cerr << what << ": no answer\n";
        return false;
    }
    if (*ok) std::cout << what << ": done\n";
    return *ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::cout << "sdk-consumer: logs into a room of a signalling service and sends a chat\n"
                     "usage: sdk-consumer <server-group URL> [room] [message]\n";
        return argc < 2 ? 2 : 0;
    }
    const std::string room = argc > 2 ? argv[2] : "consumer-room";
    const std::string message = argc > 3 ? argv[3] : "hello from sdk-consumer";

    OrviSDK::udp(false);
    OrviSDK::init("0123456789abcdef0123456789abcdef", 3);
    OrviSDK::setSingalServerGroupUrl(argv[1]);
    auto printer = std::make_shared<Printer>();
    auto users = OrviSDKManager::getUserManager();
    auto chat = OrviSDKManager::getChatManager();
    users->addDelegate(printer);
    chat->addDelegate(printer);

    const std::string extend = R"({"user_id":"c-1","user_nickname":"Consumer","role":2})";
    bool ok = call("connect", [](auto r) { OrviSDKManager::getConnectManager()->connect("c-1", "", r); }) &&
              call<Room>("room login", [&](auto r) { users->login(room, extend, r); }) &&
              call("chat", [&](auto r) { chat->sendBroadcastChat(message, r); });
    if (ok) {
        platform::RunLoop::main().runFor(0.2);  // the chat's own push, if the service echoes it
        std::cout << "members: " << users->getUserArr().size() << '\n';
        call("room logout", [&](auto r) { users->logout(r); });
    }
    OrviSDKManager::getConnectManager()->disconnect();
    return ok ? 0 : 1;
}
