/*
 * Logs the client into a room and keeps the member list in step with it. A login runs through
 * login, sendLogin and loginReplied; its receipt is stored at the start and completed by whichever
 * path ends the attempt. Pushes change the stored state first and then go to the listeners. A lost
 * session clears the lists but keeps the remembered room, from which relogin logs in again, while
 * reloginRound_ tells outdated attempts from the current one. State shared between threads is
 * guarded by usersMu_.
 */
#include "sdk/v3/manager/V3_UserManager.h"

#include "platform/core/Log.h"
#include "platform/core/SequenceChecker.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/SdkTimings.h"
#include "sdk/v3/manager/Room.h"
#include "sdk/v3/manager/RoomCalls.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"
#include "sdk/v3/manager/V3_ConnectManager.h"
#include "sdk/v3/manager/V3_Url.h"
#include "sdk/v3/manager/V3_UserAddResBean.h"

namespace {
constexpr const char* kV3UserManagerTag = "V3_UserManager";

// Looked up afresh on every use; the result may be null, so callers test it first.
std::shared_ptr<SecretStatusManagerDelegate> statuses() {
    return OrviSDKManager::getSecretStatusManager();
}
}  // namespace

using orvi::postBlock;

void UserDelegate::onUserOut(const User& user) {
    postBlock(userOut, user);
}
void UserDelegate::onUserDisconnect(const User& user) {
    postBlock(userDisconnect, user);
}
void UserDelegate::onUserIn(const User& user) {
    postBlock(userIn, user);
}
// The block gets the old record as well and must cope with an empty one, since old is whatever
// changeUser handed back.
void UserDelegate::onUserChanged(const std::optional<User>& old, const User& user) {
    postBlock(userChanged, old, user);
}
void UserDelegate::onUserNumChanged(const Num& num) {
    postBlock(userNumChanged, num);
}
void UserDelegate::onSelfDisconnect() {
    postBlock(selfDisconnect);
}
void UserDelegate::onSelfConnect(const Room& room) {
    postBlock(selfConnect, room);
}

// ---- BaseUserManager ----

// ---- V3_UserManager ----

std::string V3_UserManager::withoutSessionToken(const std::string& userExtend) {
    auto value = JsonUtils::getDictionaryByJsonString(userExtend);
    // Text that is not a JSON object, or has no such key at its top level, is returned exactly as
    // it came. Otherwise the object is written out again without the key:
    // {"a":1,"session_token":"t"} gives {"a":1}, and the spacing of the original text may change.
    if (!value || !value->is_object() || !value->contains("session_token")) return userExtend;
    value->erase("session_token");
    return JsonUtils::getJsonStringByDictionary(*value);
}

// Needs both a live connection and the login flag, so it already turns false when the link drops,
// even before onSecretSelfDisconnect has cleared the flag.
bool V3_UserManager::isLogin() const {
    auto connect = OrviSDKManager::getConnectManager();
    return connect && connect->isConnect() && isLoginFlag();
}

Num V3_UserManager::getUserNum() const {
    std::lock_guard lock(usersMu_);
    // While no count has been stored, callers get a default Num rather than an empty optional.
    return num_.value_or(Num{});
}

void V3_UserManager::login(const std::string& roomId, const std::string& userExtend,
                           std::shared_ptr<Receipt<Room>> receipt) {
    // Stored before anything else, because each outcome below is reported through the
    // onSecretExecuteReceiptDelegate calls and not through this parameter.
    secretAddReceiptDelegate(std::move(receipt));
    auto connect = std::dynamic_pointer_cast<V3_ConnectManager>(OrviSDKManager::getConnectManager());
    if (connect && connect->isConnect()) return sendLogin(roomId, userExtend);

    std::weak_ptr<V3_UserManager> weak = weak_from_this();
    // Waits for a connection that is still being set up. On success login runs again from the top,
    // now with a null receipt because the caller's one is already stored; on failure the stored
    // receipt gets the error. The weak pointer keeps a waiting login from prolonging the manager's
    // life.
    auto waiting = Receipt<>::init(
        [weak, roomId, userExtend] {
            if (auto self = weak.lock()) self->login(roomId, userExtend, nullptr);
        },
        [weak](const std::string& error) {
            if (auto self = weak.lock()) self->onSecretExecuteReceiptDelegateOnError(error);
        });
    // A true result means the connection manager has taken the waiting receipt and will complete
    // it. Otherwise no connection is under way, and the login fails at once.
    if (connect && connect->addReceiptIfConnecting(waiting)) return;
    onSecretExecuteReceiptDelegateOnError(
        OrviSDK::formatOperationError(OrviSDK::errorMessage(orvi::kNotConnected)));
}

void V3_UserManager::sendLogin(const std::string& roomId, const std::string& userExtend) {
    // The session token is removed only from what is sent. The callback below carries the original
    // userExtend, which loginReplied remembers, so an automatic login passes through here and has
    // the token removed again.
    platform::Json body = {{"room_sdk_id", roomId}, {"user_extend", withoutSessionToken(userExtend)}};
    std::weak_ptr<V3_UserManager> weak = weak_from_this();
    orvi::postRoomCall(V3_Url::sharedInstance().roomUserAdd(), std::move(body),
                       [weak, roomId, userExtend](orvi::SignalReply reply) {
                           auto self = weak.lock();
                           if (!self) return;
                           // Tested before success, since a call that failed in transport has its
                           // error in httpError; a reply that refuses the login explains itself in
                           // its text.
                           if (reply.transportFailed)
                               return self->onSecretExecuteReceiptDelegateOnError(reply.httpError);
                           if (!reply.success) {
                               return self->onSecretExecuteReceiptDelegateOnError(reply.text.value_or(""));
                           }
                           self->loginReplied(roomId, userExtend,
                                              orvi::replyJson(reply).value_or(platform::Json()));
                       });
}

// Takes over a successful login reply: first the seen-room record, then members, statuses and
// login flag, and finally the stored receipt. A missing user_list or status_map is accepted
// silently and one of the wrong kind is logged; the login succeeds in both cases.
void V3_UserManager::loginReplied(const std::string& roomId, const std::string& userExtend,
                                  const platform::Json& reply) {
    auto res = JsonUtils::parser<V3_UserAddResBean>(reply);
    {
        // The Locked suffix asks for usersMu_ to be held. The scope ends before the members are
        // added, as addUser is called without the lock throughout this class.
        std::lock_guard lock(usersMu_);
        enterSeenRoomLocked(roomId);
    }
    if (res.user_list.is_array()) {
        for (const auto& element : res.user_list) {
            // An empty object describes no member and is skipped like an element of another kind.
            if (!element.is_object() || element.empty()) continue;
            auto bean = JsonUtils::parser<V3_UserInBean>(element);
            addUser(bean.toUser());
        }
    } else if (!res.user_list.is_null()) {
        platform::logWarn(kV3UserManagerTag, "room login: user_list is not an array");
    }
    if (res.status_map.is_object()) {
        auto store = statuses();
        for (const auto& [key, list] : res.status_map.items()) {
            if (!list.is_array()) continue;
            for (const auto& element : list) {
                if (!element.is_object()) continue;
                auto bean = JsonUtils::parser<V3_StatusAddBean>(element);
                if (store) store->addStatus(bean.toStatus());
            }
        }
    } else if (!res.status_map.is_null()) {
        platform::logWarn(kV3UserManagerTag, "room login: status_map is not an object");
    }
    // Logged in once the members and statuses of the reply are in: whoever sees isLogin() (this
    // reply is handled off the main thread) finds them filled.
    {
        std::lock_guard lock(usersMu_);
        loginRoomSdkId_ = roomId;
        loginUserExtend_ = userExtend;
        isLoginValue_ = true;
    }
    Room room;
    // Snapshots of any other kind are left out, and the caller gets the Room with its default
    // snapshot data.
    if (res.snapshot_map.is_object()) room.snapshot_data = res.snapshot_map;
    onSecretExecuteReceiptDelegateOnSuccess(room);
}

void V3_UserManager::logout(std::shared_ptr<Receipt<>> receipt) {
    if (!isLogin()) {
        // During an outage the member is not logged in, yet waits to rejoin its room when the
        // session returns. A member who leaves meanwhile must stay out: the rejoin is dropped,
        // and the logout is still refused, as nothing could be sent.
        if (loginRoomSdkId()) {
            platform::logInfo(kV3UserManagerTag, "logout while the link is down: no rejoin when it returns");
            cancelLoginStatus();
        }
        return orvi::refuse(receipt, orvi::kNotInRoom);
    }
    std::weak_ptr<V3_UserManager> weak = weak_from_this();
    orvi::postRoomCall(V3_Url::sharedInstance().roomUserDelete(), platform::Json::object(),
                       [weak, receipt = std::move(receipt)](orvi::SignalReply reply) {
                           if (reply.success) {
                               // The local login state is dropped only after the service has
                               // confirmed, so a failed logout leaves the member logged in. It
                               // happens before the receipt is completed, so isLogin() is false by
                               // then. The receipt is answered even if the manager is gone.
                               if (auto self = weak.lock()) self->cancelLoginStatus();
                           }
                           if (!receipt) return;
                           if (reply.transportFailed) return receipt->onError(reply.httpError);
                           if (!reply.success) return receipt->onError(reply.text.value_or(""));
                           receipt->onSuccess();
                       });
}

// Sends the new extension for the given session, or for the own one when none is given. Nothing is
// stored here: the local list and the remembered extension follow when onSecretUserChanged handles
// a push.
void V3_UserManager::update(const std::optional<std::string>& sessionId, const std::string& userExtend,
                            std::shared_ptr<Receipt<>> receipt) {
    if (!isLogin()) return orvi::refuse(receipt, orvi::kNotInRoom);
    platform::Json body = {{"user_extend", withoutSessionToken(userExtend)},
                           {"session_id", sessionId.value_or(orvi::currentSessionId())}};
    orvi::postRoomCall(V3_Url::sharedInstance().roomUserUpdate(), std::move(body), std::move(receipt));
}

void V3_UserManager::getSelfUser(std::shared_ptr<Receipt<User>> receipt) {
    if (auto self = getSelfUserSync()) {
        if (receipt) receipt->onSuccess(*self);
        return;
    }
    // The own member is not in the list, so it is looked up by the current session id. Without a
    // session the id is empty, and getUser refuses the call.
    auto session = orvi::currentSession();
    getUser(session ? std::optional<std::string>(session->session_id) : std::nullopt, std::move(receipt));
}

// Answers from the member list when it can and asks the service otherwise. Both ways require a
// room login, so a lookup during an outage is refused.
void V3_UserManager::getUser(const std::optional<std::string>& sessionId,
                             std::shared_ptr<Receipt<User>> receipt) {
    if (!sessionId) return orvi::refuse(receipt, "SessionId为nil");
    if (!isLogin()) return orvi::refuse(receipt, orvi::kNotInRoom);
    {
        std::lock_guard lock(usersMu_);
        for (const auto& u : userArr_) {
            if (u.session_id == *sessionId) {
                if (receipt) receipt->onSuccess(u);
                return;
            }
        }
    }
    std::weak_ptr<V3_UserManager> weak = weak_from_this();
    orvi::postRoomCall(V3_Url::sharedInstance().roomUserSelect(), {{"session_id", *sessionId}},
                       [weak, receipt = std::move(receipt)](orvi::SignalReply reply) {
                           if (reply.transportFailed) {
                               if (receipt) receipt->onError(reply.httpError);
                               return;
                           }
                           auto json = orvi::replyJson(reply);
                           auto bean = JsonUtils::parser<V3_UserInBean>(json.value_or(platform::Json()));
                           if (!reply.success || bean.session_id.empty()) {
                               if (receipt) receipt->onError(reply.text.value_or(""));
                               return;
                           }
                           // The member found is added to the list, so a later lookup can be
                           // answered without a request.
                           if (auto self = weak.lock()) self->addUser(bean.toUser());
                           if (receipt) receipt->onSuccess(bean.toUser());
                       });
}

// Fetches the room's members and reports how many of them were added, not how many came. Of five
// elements, one that is no object and one for which addUser returns false leave a result of 3. A
// reply that is not an array gives 0.
void V3_UserManager::getMoreUsers(std::shared_ptr<Receipt<int64_t>> receipt) {
    if (!isLogin()) return orvi::refuse(receipt, orvi::kNotInRoom);
    if (!orvi::linkGate()) return orvi::refuse(receipt, "没建立连接");
    std::weak_ptr<V3_UserManager> weak = weak_from_this();
    orvi::postRoomCall(V3_Url::sharedInstance().roomUserSelect(), platform::Json::object(),
                       std::move(receipt), [weak](const orvi::SignalReply& reply) -> int64_t {
                           int64_t added = 0;
                           auto self = weak.lock();
                           auto json = orvi::replyJson(reply);
                           if (self && json && json->is_array()) {
                               for (const auto& element : *json) {
                                   if (!element.is_object()) continue;
                                   auto bean = JsonUtils::parser<V3_UserInBean>(element);
                                   if (self->addUser(bean.toUser())) ++added;
                               }
                           }
                           return added;
                       });
}

void V3_UserManager::onSecretUserIn(V3_UserInBean bean) {
    platform::checkMainThread();
    const User& user = bean.toUser();
    // A member that addUser does not take is not announced.
    if (addUser(user)) onUserIn(user);
}

// Shared end of the out and disconnect pushes, which differ only in the listener call. The
// statuses of the session are removed even if the member was not in the list, as members and
// statuses are stored separately. Listeners are called last, with the removed record, and not at
// all for an unknown member.
void V3_UserManager::memberLeft(const std::string& sessionId, bool disconnected) {
    auto removed = removeUser(sessionId);
    if (auto store = statuses()) store->removeStatusBySessionId(sessionId);
    if (!removed) return;
    if (disconnected) {
        onUserDisconnect(*removed);
    } else {
        onUserOut(*removed);
    }
}

void V3_UserManager::onSecretUserOut(V3_UserOutBean bean) {
    platform::checkMainThread();
    memberLeft(bean.session_id, false);
}

void V3_UserManager::onSecretUserDisconnect(V3_UserDisconnectBean bean) {
    platform::checkMainThread();
    memberLeft(bean.session_id, true);
}

void V3_UserManager::onSecretUserNumChanged(V3_NumBean bean) {
    platform::checkMainThread();
    const Num num = bean.toNum();
    // Stored before the listeners are told, so one that asks getUserNum() gets the new count.
    setNum(num);
    onUserNumChanged(num);
}

// Applies the push to a copy of the member, which getUser takes from the list or fetches from the
// service, then stores the copy and announces it with the record it replaced. The change may
// therefore complete later than this call. When the lookup fails, for example because the client
// is not logged in, the push is dropped with a log line.
void V3_UserManager::onSecretUserChanged(V3_UserUpdateBean bean) {
    platform::checkMainThread();
    std::weak_ptr<V3_UserManager> weak = weak_from_this();
    auto lookup = Receipt<User>::init(
        [weak, bean](const User& found) {
            auto self = weak.lock();
            if (!self) return;
            User copy = found;
            bean.changeUser(copy);
            auto replaced = self->changeUser(copy);
            self->onUserChanged(replaced, copy);
            auto own = self->getSelfUserSync();
            // Keeps the remembered extension current for the own member; otherwise the next
            // automatic login would send the one given at the first login.
            if (own && own->session_id == copy.session_id) self->setLoginUserExtend(copy.user_extend);
        },
        [](const std::string& error) {
            platform::logInfo(kV3UserManagerTag, "user-changed push dropped: {}", error);
        });
    getUser(bean.session_id, lookup);
}

// Clears what belonged to the lost session but leaves the remembered room and extension in place,
// because onSecretSelfConnect needs them to log in again. cancelLoginStatus is the counterpart
// that forgets them too.
void V3_UserManager::onSecretSelfDisconnect() {
    {
        std::lock_guard lock(usersMu_);
        ++reloginRound_;
    }
    setLogin(false);
    if (auto store = statuses()) store->clearStatusArr();
    clearUserArr();
    onSelfDisconnect();
}

void V3_UserManager::onSecretSelfConnect() {
    uint64_t round = 0;
    {
        std::lock_guard lock(usersMu_);
        // Each return of the session gets its own number. If a retry is pending for round 4, a
        // loss makes it 5 and the return 6, so the old retry finds a mismatch and does nothing.
        round = ++reloginRound_;
    }
    relogin(round);
}

void V3_UserManager::relogin(uint64_t round) {
    auto roomId = loginRoomSdkId();
    // No remembered room means that no login has succeeded or that the room was left, so there is
    // nothing to restore.
    if (!roomId) return;
    // Read before the login is sent, so that reloginFailed can tell whether the session it failed
    // on is still the one in force.
    const std::string sessionId = orvi::currentSessionId();
    std::weak_ptr<V3_UserManager> weak = weak_from_this();
    auto receipt = Receipt<Room>::init(
        [weak](const Room& room) {
            // No caller is waiting for an automatic login; its success reaches the listeners as
            // onSelfConnect.
            if (auto self = weak.lock()) self->onSelfConnect(room);
        },
        [weak, round, sessionId](const std::string& error) {
            platform::logWarn(kV3UserManagerTag, "onSecretSelfConnect-error：{}", error);
            if (auto self = weak.lock()) self->reloginFailed(round, sessionId);
        });
    login(*roomId, loginUserExtend().value_or(""), receipt);
}

void V3_UserManager::reloginFailed(uint64_t round, const std::string& sessionId) {
    platform::checkMainThread();
    {
        std::lock_guard lock(usersMu_);
        // No retry if the session was lost, returned or left since this attempt, if a login has
        // succeeded meanwhile, or if no room is remembered.
        if (round != reloginRound_ || isLoginValue_ || !loginRoomSdkId_) return;
    }
    // Without a session, or on another one, the next return of the session logs in by itself.
    auto connect = OrviSDKManager::getConnectManager();
    if (!connect || !connect->isConnect() || sessionId.empty() || orvi::currentSessionId() != sessionId)
        return;
    platform::logInfo(kV3UserManagerTag, "automatic room login sent again in {} s",
                      orvi::SdkTimings::current().reloginRetrySeconds);
    std::weak_ptr<V3_UserManager> weak = weak_from_this();
    // The same round is passed on, so another failure comes back to reloginFailed and can schedule
    // the next attempt.
    reloginTimer_.startOneShot(orvi::SdkTimings::current().reloginRetrySeconds, [weak, round] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->usersMu_);
            // The round may have moved on during the wait. Changing it does not stop the timer, so
            // this comparison is what turns an outdated retry into nothing. The lock is released
            // before relogin, which takes it itself.
            if (round != self->reloginRound_) return;
        }
        self->relogin(round);
    });
}

// Forgets the room for good: with the remembered login gone and the round advanced, neither a
// returning session nor a pending retry logs in again. The status store is cleared before the lock
// is taken, as usersMu_ is not held while another manager runs.
void V3_UserManager::cancelLoginStatus() {
    if (auto store = statuses()) store->clearStatusArr();
    std::lock_guard lock(usersMu_);
    ++reloginRound_;
    loginUserExtend_.reset();
    loginRoomSdkId_.reset();
    isLoginValue_ = false;
    userArr_.clear();
    forgetSeenLocked();  // the room is left
}

std::optional<std::string> V3_UserManager::loginRoomSdkId() const {
    std::lock_guard lock(usersMu_);
    return loginRoomSdkId_;
}

void V3_UserManager::setLoginRoomSdkId(std::optional<std::string> roomId) {
    std::lock_guard lock(usersMu_);
    loginRoomSdkId_ = std::move(roomId);
}

std::optional<std::string> V3_UserManager::loginUserExtend() const {
    std::lock_guard lock(usersMu_);
    return loginUserExtend_;
}

void V3_UserManager::setLoginUserExtend(std::optional<std::string> userExtend) {
    std::lock_guard lock(usersMu_);
    loginUserExtend_ = std::move(userExtend);
}

std::optional<Num> V3_UserManager::num() const {
    std::lock_guard lock(usersMu_);
    return num_;
}

void V3_UserManager::setNum(std::optional<Num> num) {
    std::lock_guard lock(usersMu_);
    num_ = std::move(num);
}
