// The member store of the room user manager (V3_UserManager): the member list, the own-member
// reference and the login flag, guarded by usersMu_; readers get copies.
#pragma once

#include "sdk/BaseReceiptManager.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class BaseUserManager : public ReceiptManager<Room> {
public:
    // The login flag alone.
    bool isLoginFlag() const;
    void setLogin(bool login);
    std::vector<User> getUserArr() const;
    void clearUserArr();
    // The own member: the reference, or the first listed member with the session's id while
    // logged in; none when neither exists.
    std::optional<User> getSelfUserSync();
    // Appends the member unless its session id is listed; true when it was added.
    bool addUser(const User& user);
    // Removes the member with that session id, then adds the given one; the removed member or none.
    std::optional<User> replaceUser(const User& user);
    // Replaces the first member with that session id in place; the replaced member or none (then
    // nothing is added).
    std::optional<User> changeUser(const User& user);
    // Removes the first member with that session id (and the own reference when it is the
    // session's); the removed member or none.
    std::optional<User> removeUser(const std::string& sessionId);
    // D3: the member last listed with that session id during this visit to the room (listed now,
    // or since gone: it left, or its session ended in a reconnection); none for a session never
    // listed. Kept across reconnections, forgotten when the room is left or another is entered.
    std::optional<User> seenUser(const std::string& sessionId) const;

    void onUserIn(const User& user);
    void onUserOut(const User& user);
    void onUserDisconnect(const User& user);
    void onUserChanged(const std::optional<User>& old, const User& user);
    void onUserNumChanged(const Num& num);
    void onSelfDisconnect();
    void onSelfConnect(const Room& room);

protected:
    // Callers hold usersMu_.
    void checkSelfUserLocked(const User& user, const std::string& ownSessionId);
    std::optional<User> removeUserLocked(const std::string& sessionId, const std::string& ownSessionId);
    bool addUserLocked(const User& user, const std::string& ownSessionId);
    void rememberLocked(const User& user);
    // A room login into `roomId`: the members seen in another room are forgotten.
    void enterSeenRoomLocked(const std::string& roomId);
    void forgetSeenLocked();

    mutable std::mutex usersMu_;
    bool isLoginValue_ = false;
    std::vector<User> userArr_;
    std::optional<User> userSelf_;
    // Every member listed during the visit, by session id; the oldest is forgotten past
    // kSeenLimit, so a room that churns through sessions keeps the memory bounded.
    static constexpr std::size_t kSeenLimit = 8192;
    std::map<std::string, User> seen_;
    std::deque<std::string> seenOrder_;
    std::optional<std::string> seenRoom_;
};
