// The status manager: adds and deletes the own session's room statuses through the signalling
// service, keeps the room's current statuses grouped by tag, updates them from the pushes 105
// (added), 112 (deleted) and 113 (changed) and tells its listeners.
//
// The store changes on the main thread (pushes, members leaving) and on the URL session's queue
// (the room login), so every use of it takes the store's lock, and readers get copies. A status
// without a tag cannot be filed: pushed or in the room login, it is skipped with a log line.
#pragma once

#include "sdk/v3/manager/BaseStatusManager.h"
#include "sdk/v3/manager/Status.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class V3_StatusManager : public BaseStatusManager,
                         public StatusManagerDelegate,
                         public SecretStatusManagerDelegate {
public:
    std::optional<std::vector<Status>> getStatusArr(const std::optional<std::string>& tag) const override {
        return BaseStatusManager::getStatusArr(tag);
    }
    using StatusManagerDelegate::deleteStatus;
    using StatusManagerDelegate::pushStatus;
    void pushStatus(const std::string& tag, const std::string& statusExtend,
                    std::shared_ptr<Receipt<std::string>> receipt) override;
    void deleteStatus(const std::string& statusId, std::shared_ptr<Receipt<>> receipt) override;

    void onSecretStatusAdd(V3_StatusAddBean bean) override;
    void onSecretStatusDelete(V3_StatusDeleteBean bean) override;
    void onSecretStatusChanged(V3_StatusUpdateBean bean) override;

    bool addStatus(const Status& status) override { return BaseStatusManager::addStatus(status); }
    void removeStatusBySessionId(const std::string& sessionId) override {
        BaseStatusManager::removeStatusBySessionId(sessionId);
    }
    void clearStatusArr() override { BaseStatusManager::clearStatusArr(); }
};
