/*
 * Checks whether the client may send, builds the JSON body and passes it to the shared HTTP or
 * socket helpers; a refusal is reported through the receipt. Broadcasts need the room gate,
 * unicasts only the link gate. Pushed packages take the opposite way, from bean to stored Pkg to
 * listeners.
 */
#include "sdk/v3/manager/V3_PkgManager.h"

#include "sdk/v3/manager/RoomCalls.h"
#include "sdk/v3/manager/V3_Url.h"

void V3_PkgManager::sendBroadcastPkg(const std::string& body, std::shared_ptr<Receipt<>> receipt) {
    if (!orvi::roomGate()) return orvi::refuse(receipt, orvi::kNotInRoom);
    orvi::postRoomCall(V3_Url::sharedInstance().roomPkgBroadcast(), {{"body", body}}, std::move(receipt));
}

void V3_PkgManager::sendUnicastPkg(const std::string& body, const std::string& toSessionId,
                                   std::shared_ptr<Receipt<>> receipt) {
    if (!orvi::linkGate()) return orvi::refuse(receipt, orvi::kNotConnected);
    const auto& urls = V3_Url::sharedInstance();
    // Before the room gate opens, a unicast can still reach a session through the session path.
    const std::string url = orvi::roomGate() ? urls.roomPkgUnicast() : urls.sessionPkgUnicast();
    orvi::postRoomCall(url, {{"body", body}, {"to_session_id", toSessionId}}, std::move(receipt));
}

void V3_PkgManager::sendBroadcastPkgWithSocket(
    const std::string& body, const std::optional<std::vector<std::string>>& otherThanSessionIds,
    std::shared_ptr<Receipt<>> receipt) {
    if (!orvi::roomGate()) return orvi::refuse(receipt, orvi::kNotInRoom);
    platform::Json json = {{"body", body}};
    // No value leaves the key out altogether, whereas an empty list is still written.
    if (otherThanSessionIds) json["other_than_session_ids"] = *otherThanSessionIds;
    orvi::sendOverSocket(orvi::PackageType::PkgBroadcast, json, receipt);
}

void V3_PkgManager::sendUnicastPkgWithSocket(const std::string& body, const std::string& toSessionId,
                                             std::shared_ptr<Receipt<>> receipt) {
    if (!orvi::linkGate()) return orvi::refuse(receipt, orvi::kNotConnected);
    orvi::sendOverSocket(orvi::PackageType::PkgUnicast, {{"body", body}, {"to_session_id", toSessionId}},
                         receipt);
}

void V3_PkgManager::onSecretPkgReceive(V3_PkgReceiveBean bean) {
    const Pkg& pkg = bean.toPkg();
    // Stored before the listeners are told, so the package is handed to the store first.
    addPkg(pkg);
    onPkgReceive(pkg);
}
