/*
 * Asks the signalling service to add or delete statuses and applies the pushes it sends to the
 * local store. pushStatus and deleteStatus only post a request and leave the store alone; the
 * onSecret handlers, which must run on the main thread, change it. Each handler updates the store
 * first and tells the listeners afterwards.
 */
#include "sdk/v3/manager/V3_StatusManager.h"

#include "platform/core/Log.h"
#include "platform/core/SequenceChecker.h"
#include "sdk/JsonUtils.h"
#include "sdk/v3/manager/RoomCalls.h"
#include "sdk/v3/manager/V3_Url.h"

namespace {
constexpr const char* kV3StatusManagerTag = "V3_StatusManager";
}

void StatusDelegate::onStatusAdd(const Status& status) {
    orvi::postBlock(statusAdd, status);
}

// Only the new record reaches the block; the replaced one is dropped here.
void StatusDelegate::onStatusChanged(const std::optional<Status>&, const Status& status) {
    orvi::postBlock(statusChanged, status);
}

void StatusDelegate::onStatusDelete(const Status& status) {
    orvi::postBlock(statusDelete, status);
}

void V3_StatusManager::pushStatus(const std::string& tag, const std::string& statusExtend,
                                  std::shared_ptr<Receipt<std::string>> receipt) {
    if (!orvi::roomGate()) return orvi::refuse(receipt, orvi::kNotInRoom);
    platform::Json body = {{"status_extend", statusExtend}, {"tag", tag}};
    orvi::postRoomCall(
        V3_Url::sharedInstance().roomStatusAdd(), std::move(body), std::move(receipt),
        [](const orvi::SignalReply& reply) -> std::string {
            auto json = orvi::replyJson(reply);
            return JsonUtils::parser<V3_StatusAddResBean>(json.value_or(platform::Json())).status_id;
        });
}

void V3_StatusManager::deleteStatus(const std::string& statusId, std::shared_ptr<Receipt<>> receipt) {
    if (!orvi::roomGate()) {
        if (receipt) receipt->onError("V3_StatusManager：请先登录房间");
        return;
    }
    platform::Json body = {{"status_id", statusId}};
    platform::logInfo(kV3StatusManagerTag, "jsonDic:{}", body.dump());
    orvi::postRoomCall(V3_Url::sharedInstance().roomStatusDelete(), std::move(body), std::move(receipt));
}

void V3_StatusManager::onSecretStatusAdd(V3_StatusAddBean bean) {
    platform::checkMainThread();
    const Status& status = bean.toStatus();
    // A status that the store does not take is not announced either.
    if (!addStatus(status)) return;
    onStatusAdd(status);
}

void V3_StatusManager::onSecretStatusDelete(V3_StatusDeleteBean bean) {
    platform::checkMainThread();
    // Listeners get the record taken out of the store, not the one built from the push; when
    // nothing was removed, nothing is announced.
    if (auto removed = removeStatus(bean.toStatus())) onStatusDelete(*removed);
}

void V3_StatusManager::onSecretStatusChanged(V3_StatusUpdateBean bean) {
    platform::checkMainThread();
    // The push is laid over a copy of the stored status, so whatever bean.changeStatus leaves
    // alone keeps its value. An unknown id starts from an empty Status and is still announced.
    Status fresh = getStatus(bean.status_id).value_or(Status{});
    bean.changeStatus(fresh);
    auto replaced = changeStatus(fresh);
    onStatusChanged(replaced, fresh);
}
