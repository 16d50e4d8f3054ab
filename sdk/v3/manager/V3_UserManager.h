// The room user manager: logs the client into a room of the signalling service and keeps that
// room's members — the member list with the own member, look-ups, updates of a member's user
// extension, the member count, the pushes 97 (in), 99 (count), 100 (changed), 101 (out) and 103
// (disconnected) passed on to the listeners. The room login also loads the room's statuses (into
// the status manager) and snapshots (handed to the caller), and the manager logs in again by
// itself when the session comes back after a loss. An automatic login that fails is sent again
// (SdkTimings::reloginRetrySeconds later) while the session it was made for is still in force and
// no login has succeeded since, so a member is never left out of its room without a word; a new
// session brings its own automatic login.
//
// Threads: pushes arrive on the main thread; the replies of the signalling calls (the room login
// among them) are handled on the URL session's queue; the connection manager reports a session
// back on that queue over TCP. The member list, the own-member reference, the login flag and the
// remembered login are therefore guarded by one lock, never held while a listener or another
// manager runs; readers get copies.
//
// Errors: a one-member look-up whose successful reply holds no member completes with an error
// carrying the reply text. D2 applies to user_extend (sdk/README.md).
#pragma once

#include "platform/core/OwnedTimer.h"
#include "platform/json/JsonFwd.h"
#include "sdk/v3/manager/BaseUserManager.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class V3_UserManager : public BaseUserManager,
                       public UserManagerDelegate,
                       public SecretUserManagerDelegate,
                       public std::enable_shared_from_this<V3_UserManager> {
public:
    Num getUserNum() const override;
    std::vector<User> getUserArr() const override { return BaseUserManager::getUserArr(); }
    std::optional<User> seenUser(const std::string& sessionId) const override {
        return BaseUserManager::seenUser(sessionId);
    }
    void getSelfUser(std::shared_ptr<Receipt<User>> receipt) override;
    void getUser(const std::optional<std::string>& sessionId,
                 std::shared_ptr<Receipt<User>> receipt) override;
    void getMoreUsers(std::shared_ptr<Receipt<int64_t>> receipt) override;
    bool isLogin() const override;
    using UserManagerDelegate::login;
    using UserManagerDelegate::logout;
    using UserManagerDelegate::update;
    void login(const std::string& roomId, const std::string& userExtend,
               std::shared_ptr<Receipt<Room>> receipt) override;
    void logout(std::shared_ptr<Receipt<>> receipt) override;
    void update(const std::optional<std::string>& sessionId, const std::string& userExtend,
                std::shared_ptr<Receipt<>> receipt) override;

    void onSecretUserIn(V3_UserInBean bean) override;
    void onSecretUserOut(V3_UserOutBean bean) override;
    void onSecretUserChanged(V3_UserUpdateBean bean) override;
    void onSecretUserNumChanged(V3_NumBean bean) override;
    void onSecretUserDisconnect(V3_UserDisconnectBean bean) override;
    void onSecretSelfDisconnect() override;
    void onSecretSelfConnect() override;
    void cancelLoginStatus() override;

    std::optional<std::string> loginRoomSdkId() const;
    void setLoginRoomSdkId(std::optional<std::string> roomId);
    std::optional<std::string> loginUserExtend() const;
    void setLoginUserExtend(std::optional<std::string> userExtend);
    std::optional<Num> num() const;
    void setNum(std::optional<Num> num);

    // The user_extend text as it is sent: without a "session_token" key (D2).
    static std::string withoutSessionToken(const std::string& userExtend);

private:
    void sendLogin(const std::string& roomId, const std::string& userExtend);
    void loginReplied(const std::string& roomId, const std::string& userExtend, const platform::Json& reply);
    void memberLeft(const std::string& sessionId, bool disconnected);
    // The automatic login of one return of the session (`round`), and its repetition after a
    // failure while that session is still in force.
    void relogin(uint64_t round);
    void reloginFailed(uint64_t round, const std::string& sessionId);

    std::optional<std::string> loginRoomSdkId_;
    std::optional<std::string> loginUserExtend_;
    std::optional<Num> num_;
    uint64_t reloginRound_ = 0;  // changes at every return, loss and leave of the session (usersMu_)
    platform::OwnedTimer reloginTimer_;
};
