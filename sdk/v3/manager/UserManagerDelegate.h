// The user manager's interfaces: the public one for the room controllers, the secret one whose
// push handlers only the SDK calls (link owner and connection manager), and the listener protocol.
#pragma once

#include "sdk/Manager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/User.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Only named here (it holds JSON); sdk/v3/manager/Room.h defines it.
struct Room;

// Listener of the user manager; every callback is optional. Made with blocks, it answers each
// callback whose block is set by posting the block's call to the main queue.
class UserDelegate : public virtual orvi::ManagerListener {
public:
    virtual void onUserOut(const User& user);
    virtual void onUserDisconnect(const User& user);
    virtual void onUserIn(const User& user);
    // The member record that was replaced (none when no member matched), then the new record.
    virtual void onUserChanged(const std::optional<User>& old, const User& user);
    virtual void onUserNumChanged(const Num& num);
    virtual void onSelfDisconnect();
    // The room of the automatic login after the session came back.
    virtual void onSelfConnect(const Room& room);

    std::function<void(const User&)> userOut;
    std::function<void(const User&)> userDisconnect;
    std::function<void(const User&)> userIn;
    std::function<void(const std::optional<User>&, const User&)> userChanged;
    std::function<void(const Num&)> userNumChanged;
    std::function<void()> selfDisconnect;
    std::function<void(const Room&)> selfConnect;
};

// Success values: getSelfUser and getUser a `User`; getMoreUsers an int64_t (members added);
// login a `Room`; update and logout nothing.
class UserManagerDelegate : public virtual ManagerDelegate {
public:
    // The last pushed count, or a new Num of 0 while no count push has come.
    virtual Num getUserNum() const = 0;
    // The member list in order of addition (a copy taken under the list's lock).
    virtual std::vector<User> getUserArr() const = 0;
    // D3: the member this client last saw with that session id during its visit to the room,
    // whether still listed or gone since (left, or a session a reconnection ended); none for a
    // session it never saw. Forgotten when the room is left.
    virtual std::optional<User> seenUser(const std::string& sessionId) const = 0;
    virtual void getSelfUser(std::shared_ptr<Receipt<User>> receipt) = 0;
    virtual void getUser(const std::optional<std::string>& sessionId,
                         std::shared_ptr<Receipt<User>> receipt) = 0;
    virtual void getMoreUsers(std::shared_ptr<Receipt<int64_t>> receipt) = 0;
    // Connected, and logged into the room.
    virtual bool isLogin() const = 0;
    virtual void login(const std::string& roomId, const std::string& userExtend,
                       std::shared_ptr<Receipt<Room>> receipt) = 0;
    virtual void logout(std::shared_ptr<Receipt<>> receipt) = 0;
    // Updates a member's user_extend (the own member when no session id is given).
    virtual void update(const std::optional<std::string>& sessionId, const std::string& userExtend,
                        std::shared_ptr<Receipt<>> receipt) = 0;

    void login(const std::string& roomId, const std::string& userExtend) {
        login(roomId, userExtend, nullptr);
    }
    void logout() { logout(nullptr); }
    void update(const std::string& userExtend, std::shared_ptr<Receipt<>> receipt) {
        update(std::nullopt, userExtend, std::move(receipt));
    }
};

class SecretUserManagerDelegate {
public:
    virtual ~SecretUserManagerDelegate() = default;
    virtual void onSecretUserIn(V3_UserInBean bean) = 0;
    virtual void onSecretUserOut(V3_UserOutBean bean) = 0;
    virtual void onSecretUserChanged(V3_UserUpdateBean bean) = 0;
    virtual void onSecretUserNumChanged(V3_NumBean bean) = 0;
    virtual void onSecretUserDisconnect(V3_UserDisconnectBean bean) = 0;
    // From the connection manager: once per loss of the session, and each time a session opened.
    virtual void onSecretSelfDisconnect() = 0;
    virtual void onSecretSelfConnect() = 0;
    // From the connection manager's disconnect (and a successful logout): leave the room's state.
    virtual void cancelLoginStatus() = 0;
};
