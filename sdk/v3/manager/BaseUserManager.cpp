#include "sdk/v3/manager/BaseUserManager.h"

#include "sdk/v3/manager/RoomCalls.h"

#include <algorithm>

bool BaseUserManager::isLoginFlag() const {
    std::lock_guard lock(usersMu_);
    return isLoginValue_;
}

void BaseUserManager::setLogin(bool login) {
    std::lock_guard lock(usersMu_);
    isLoginValue_ = login;
}

std::vector<User> BaseUserManager::getUserArr() const {
    std::lock_guard lock(usersMu_);
    return userArr_;
}

void BaseUserManager::clearUserArr() {
    std::lock_guard lock(usersMu_);
    userArr_.clear();
}

std::optional<User> BaseUserManager::getSelfUserSync() {
    const std::string own = orvi::currentSessionId();
    std::lock_guard lock(usersMu_);
    if (userSelf_ || !isLoginValue_ || own.empty()) return userSelf_;
    for (const auto& u : userArr_) {
        if (u.session_id == own) {
            userSelf_ = u;
            break;
        }
    }
    return userSelf_;
}

void BaseUserManager::checkSelfUserLocked(const User& user, const std::string& ownSessionId) {
    if (!ownSessionId.empty() && ownSessionId == user.session_id) userSelf_ = user;
}

void BaseUserManager::rememberLocked(const User& user) {
    if (user.session_id.empty()) return;
    auto [it, added] = seen_.insert_or_assign(user.session_id, user);
    if (!added) return;
    seenOrder_.push_back(user.session_id);
    if (seenOrder_.size() <= kSeenLimit) return;
    seen_.erase(seenOrder_.front());
    seenOrder_.pop_front();
}

void BaseUserManager::enterSeenRoomLocked(const std::string& roomId) {
    if (seenRoom_ == roomId) return;
    forgetSeenLocked();
    seenRoom_ = roomId;
}

void BaseUserManager::forgetSeenLocked() {
    seen_.clear();
    seenOrder_.clear();
    seenRoom_.reset();
}

std::optional<User> BaseUserManager::seenUser(const std::string& sessionId) const {
    std::lock_guard lock(usersMu_);
    auto it = seen_.find(sessionId);
    if (it == seen_.end()) return std::nullopt;
    return it->second;
}

bool BaseUserManager::addUserLocked(const User& user, const std::string& ownSessionId) {
    checkSelfUserLocked(user, ownSessionId);
    rememberLocked(user);
    auto listed = std::any_of(userArr_.begin(), userArr_.end(),
                              [&](const User& u) { return u.session_id == user.session_id; });
    if (listed) return false;
    userArr_.push_back(user);
    return true;
}

std::optional<User> BaseUserManager::removeUserLocked(const std::string& sessionId,
                                                      const std::string& ownSessionId) {
    if (!ownSessionId.empty() && sessionId == ownSessionId) userSelf_.reset();
    auto it = std::find_if(userArr_.begin(), userArr_.end(),
                           [&](const User& u) { return u.session_id == sessionId; });
    if (it == userArr_.end()) return std::nullopt;
    User removed = std::move(*it);
    userArr_.erase(it);
    return removed;
}

bool BaseUserManager::addUser(const User& user) {
    const std::string own = orvi::currentSessionId();
    std::lock_guard lock(usersMu_);
    return addUserLocked(user, own);
}

std::optional<User> BaseUserManager::replaceUser(const User& user) {
    const std::string own = orvi::currentSessionId();
    std::lock_guard lock(usersMu_);
    checkSelfUserLocked(user, own);
    auto removed = removeUserLocked(user.session_id, own);
    addUserLocked(user, own);
    return removed;
}

std::optional<User> BaseUserManager::changeUser(const User& user) {
    const std::string own = orvi::currentSessionId();
    std::lock_guard lock(usersMu_);
    checkSelfUserLocked(user, own);
    for (auto& u : userArr_) {
        if (u.session_id != user.session_id) continue;
        rememberLocked(user);
        return std::exchange(u, user);
    }
    return std::nullopt;
}

std::optional<User> BaseUserManager::removeUser(const std::string& sessionId) {
    const std::string own = orvi::currentSessionId();
    std::lock_guard lock(usersMu_);
    return removeUserLocked(sessionId, own);
}

void BaseUserManager::onUserIn(const User& user) {
    fanOut<UserDelegate>([&](UserDelegate& d) { d.onUserIn(user); });
}

void BaseUserManager::onUserOut(const User& user) {
    fanOut<UserDelegate>([&](UserDelegate& d) { d.onUserOut(user); });
}

void BaseUserManager::onUserDisconnect(const User& user) {
    fanOut<UserDelegate>([&](UserDelegate& d) { d.onUserDisconnect(user); });
}

void BaseUserManager::onUserChanged(const std::optional<User>& old, const User& user) {
    fanOut<UserDelegate>([&](UserDelegate& d) { d.onUserChanged(old, user); });
}

void BaseUserManager::onUserNumChanged(const Num& num) {
    fanOut<UserDelegate>([&](UserDelegate& d) { d.onUserNumChanged(num); });
}

void BaseUserManager::onSelfDisconnect() {
    fanOut<UserDelegate>([](UserDelegate& d) { d.onSelfDisconnect(); });
}

void BaseUserManager::onSelfConnect(const Room& room) {
    fanOut<UserDelegate>([&](UserDelegate& d) { d.onSelfConnect(room); });
}
