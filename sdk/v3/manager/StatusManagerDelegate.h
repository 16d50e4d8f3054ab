// The status manager's interfaces: the public one for the room controllers and the media session,
// the secret one whose push handlers only the link owner calls, and the listener protocol.
#pragma once

#include "sdk/Manager.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/Status.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Listener of the status manager. Made with blocks, it answers each callback whose block is set by
// posting the block's call to the main queue; statusChanged gets only the new status.
class StatusDelegate : public virtual orvi::ManagerListener {
public:
    virtual void onStatusAdd(const Status& status);
    // The replaced status (none when the store held no such id), then the new one.
    virtual void onStatusChanged(const std::optional<Status>& old, const Status& status);
    virtual void onStatusDelete(const Status& status);

    std::function<void(const Status&)> statusAdd;
    std::function<void(const Status&)> statusChanged;
    std::function<void(const Status&)> statusDelete;
};

// pushStatus's success value is the new status id (std::string); deleteStatus's is nothing.
class StatusManagerDelegate : public virtual ManagerDelegate {
public:
    // The statuses of that tag in the order they were stored (a copy); none for an unknown tag.
    virtual std::optional<std::vector<Status>> getStatusArr(const std::optional<std::string>& tag) const = 0;
    virtual void pushStatus(const std::string& tag, const std::string& statusExtend,
                            std::shared_ptr<Receipt<std::string>> receipt) = 0;
    virtual void deleteStatus(const std::string& statusId, std::shared_ptr<Receipt<>> receipt) = 0;

    void pushStatus(const std::string& tag, const std::string& statusExtend) {
        pushStatus(tag, statusExtend, nullptr);
    }
    void deleteStatus(const std::string& statusId) { deleteStatus(statusId, nullptr); }
};

class SecretStatusManagerDelegate {
public:
    virtual ~SecretStatusManagerDelegate() = default;
    virtual void onSecretStatusAdd(V3_StatusAddBean bean) = 0;
    virtual void onSecretStatusDelete(V3_StatusDeleteBean bean) = 0;
    virtual void onSecretStatusChanged(V3_StatusUpdateBean bean) = 0;
    // The store operations the user manager uses (the room login, members leaving, leaving the room).
    virtual bool addStatus(const Status& status) = 0;
    virtual void removeStatusBySessionId(const std::string& sessionId) = 0;
    virtual void clearStatusArr() = 0;
};
