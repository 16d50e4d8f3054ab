// The status store of the status manager (V3_StatusManager): the room's statuses grouped by tag,
// guarded by the store's lock; readers get copies.
#pragma once

#include "sdk/Manager.h"
#include "sdk/v3/manager/Status.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class BaseStatusManager : public Manager {
public:
    // Appends the status to its tag's list; false (nothing stored) for a status without a tag.
    bool addStatus(const Status& status);
    // Removes the first status of that tag with that id; the stored record, or none.
    std::optional<Status> removeStatus(const Status& status);
    // Keeps only the statuses of other sessions; tags left empty disappear.
    void removeStatusBySessionId(const std::string& sessionId);
    // Replaces the first status with that id in place; the replaced record, or none (nothing changed).
    std::optional<Status> changeStatus(const Status& status);
    std::optional<Status> getStatus(const std::string& statusId) const;
    std::optional<std::vector<Status>> getStatusArr(const std::optional<std::string>& tag) const;
    void clearStatusArr();

    void onStatusAdd(const Status& status);
    void onStatusChanged(const std::optional<Status>& old, const Status& status);
    void onStatusDelete(const Status& status);

private:
    mutable std::mutex storeMu_;
    std::map<std::string, std::vector<Status>> statusDic_;  // a tag is present while its list is not empty
};
