#include "tools/orvi-demo/DemoChecklist.h"

#include "sdk/v3/manager/OrviUser.h"
#include "sdk/v3/manager/V3_ConnectManager.h"

#include <iostream>

namespace orvi::demo {

// A line on standard output (what the conductor relays) and in the member's log.
void say(const std::string& line) {
    std::cout << line << std::endl;
    platform::logInfo("demo", "{}", line);
}

// The nickname of a member (from its user_extend), or nothing when the member list does not
// know that session (yet, or any more).
std::optional<std::string> nicknameOf(const std::string& sessionId) {
    if (auto users = OrviSDKManager::getUserManager()) {
        for (const auto& u : users->getUserArr()) {
            if (u.session_id != sessionId) continue;
            if (auto user = OrviUser::fromUserExtend(u.user_extend)) return user->user_nickname;
        }
    }
    return std::nullopt;
}
std::string nameOf(const User& u) {
    auto user = OrviUser::fromUserExtend(u.user_extend);
    return user ? user->user_nickname : u.session_id;
}
std::string ownSessionId() {
    auto session = OrviSDKManager::getConnectManager()->getSession();
    return session ? session->session_id : "";
}

}  // namespace orvi::demo
