/*
 * Keeps statuses in lists grouped by tag, guarded by storeMu_, and separately forwards add, change
 * and delete events to the listeners. Changing the store notifies nobody, and notifying does not
 * touch the store, so a caller that wants both must do both. Removals drop a tag along with its
 * last status.
 */
#include "sdk/v3/manager/BaseStatusManager.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <utility>

namespace {
constexpr const char* kBaseStatusManagerTag = "V3_StatusManager";
}

bool BaseStatusManager::addStatus(const Status& status) {
    if (status.tag.empty()) {
        platform::logWarn(kBaseStatusManagerTag, "status {} without a tag skipped", status.status_id);
        return false;
    }
    std::lock_guard lock(storeMu_);
    // Appended without looking for the same id, so adding a status twice stores it twice.
    statusDic_[status.tag].push_back(status);
    return true;
}

// Matches by id within the given tag only, and returns the stored record, which may hold more than
// the one passed in.
std::optional<Status> BaseStatusManager::removeStatus(const Status& status) {
    std::lock_guard lock(storeMu_);
    auto tag = statusDic_.find(status.tag);
    if (tag == statusDic_.end()) return std::nullopt;
    auto& list = tag->second;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const Status& s) { return s.status_id == status.status_id; });
    if (it == list.end()) return std::nullopt;
    Status removed = std::move(*it);
    list.erase(it);
    if (list.empty()) statusDic_.erase(tag);
    return removed;
}

void BaseStatusManager::removeStatusBySessionId(const std::string& sessionId) {
    std::lock_guard lock(storeMu_);
    for (auto tag = statusDic_.begin(); tag != statusDic_.end();) {
        std::erase_if(tag->second, [&](const Status& s) { return s.session_id == sessionId; });
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
        tag = tag->second.empty() ? statusDic_.erase(tag) : std::next(tag);
    }
}

std::optional<Status> BaseStatusManager::changeStatus(const Status& status) {
    std::lock_guard lock(storeMu_);
    for (auto& [tag, list] : statusDic_) {
        for (auto& stored : list) {
            // The whole record is replaced but stays in the list where it was found, so status
            // must carry that list's tag; otherwise removeStatus would search under the wrong one.
            if (stored.status_id == status.status_id) return std::exchange(stored, status);
        }
    }
    return std::nullopt;
}

std::optional<Status> BaseStatusManager::getStatus(const std::string& statusId) const {
    std::lock_guard lock(storeMu_);
    for (const auto& [tag, list] : statusDic_) {
        for (const auto& stored : list) {
            if (stored.status_id == statusId) return stored;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<Status>> BaseStatusManager::getStatusArr(
    const std::optional<std::string>& tag) const {
    if (!tag) return std::nullopt;
    std::lock_guard lock(storeMu_);
    auto it = statusDic_.find(*tag);
    if (it == statusDic_.end()) return std::nullopt;
    // Returns a copy made under the lock, so later changes to the store do not reach the caller.
    return it->second;
}

void BaseStatusManager::clearStatusArr() {
    std::lock_guard lock(storeMu_);
    statusDic_.clear();
}

void BaseStatusManager::onStatusAdd(const Status& status) {
    fanOut<StatusDelegate>([&](StatusDelegate& d) { d.onStatusAdd(status); });
}

void BaseStatusManager::onStatusChanged(const std::optional<Status>& old, const Status& status) {
    fanOut<StatusDelegate>([&](StatusDelegate& d) { d.onStatusChanged(old, status); });
}

void BaseStatusManager::onStatusDelete(const Status& status) {
    fanOut<StatusDelegate>([&](StatusDelegate& d) { d.onStatusDelete(status); });
}
