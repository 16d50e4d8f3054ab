/*
 * Sends RPCs by the same pattern in each method: test the gate, build the JSON body, then hand it
 * with the receipt to the HTTP or socket helper. Whatever needs a room is refused without the room
 * gate, while unicasts ask only for the link gate. Incoming RPCs pass through onSecretRpcReceive,
 * which either consumes a re-play request or stores the Rpc and tells the listeners.
 */
#include "sdk/v3/manager/V3_RpcManager.h"

#include "media/MediaManagerDelegate.h"
#include "platform/core/Log.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/RoomCalls.h"
#include "sdk/v3/manager/V3_Url.h"

namespace {
constexpr const char* kV3RpcManagerTag = "V3_RpcManager";
}  // namespace

void RpcDelegate::onRpcReceive(const Rpc& rpc) {
    orvi::postBlock(rpcReceive, rpc);
}

void V3_RpcManager::sendBroadcastRpc(const std::string& message, const std::optional<std::string>& snapshot,
                                     int64_t type, int32_t delay, std::shared_ptr<Receipt<>> receipt) {
    if (!orvi::roomGate()) return orvi::refuse(receipt, orvi::kNotInRoom);
    platform::Json body = {{"message", message}, {"type", type}};
    // The key is present only when the caller gave a snapshot mark; an empty text counts as given.
    if (snapshot) body["snapshot"] = *snapshot;
    body["delay"] = delay;
    orvi::postRoomCall(V3_Url::sharedInstance().roomRpcBroadcast(), std::move(body), std::move(receipt));
}

void V3_RpcManager::sendUnicastRpc(const std::string& message, const std::optional<std::string>& snapshot,
                                   int64_t type, int32_t delay, const std::string& toSessionId,
                                   std::shared_ptr<Receipt<>> receipt) {
    if (!orvi::linkGate()) return orvi::refuse(receipt, orvi::kNotConnected);
    const auto& urls = V3_Url::sharedInstance();
    // The room path is preferred once the room gate is open; with just the link, the session path
    // carries the same body.
    const std::string url = orvi::roomGate() ? urls.roomRpcUnicast() : urls.sessionRpcUnicast();
    platform::Json body = {{"message", message}, {"type", type}, {"delay", delay}};
    if (snapshot) body["snapshot"] = *snapshot;
    body["to_session_id"] = toSessionId;
    orvi::postRoomCall(url, std::move(body), std::move(receipt));
}

void V3_RpcManager::sendBroadcastRpcWithSocket(const std::string& message, int64_t type, int32_t delay,
                                               std::shared_ptr<Receipt<>> receipt) {
    if (!orvi::roomGate()) return orvi::refuse(receipt, orvi::kNotInRoom);
    platform::Json body = {{"message", message}, {"type", type}, {"delay", delay}};
    // Both socket forms add the session token to the body, which the HTTP forms here do not do
    // themselves. They take no snapshot, so a stored RPC has to be sent over HTTP.
    orvi::sendOverSocket(orvi::PackageType::RpcBroadcast, orvi::withSessionToken(std::move(body)), receipt);
}

void V3_RpcManager::sendUnicastRpcWithSocket(const std::string& message, int64_t type, int32_t delay,
                                             const std::string& toSessionId,
                                             std::shared_ptr<Receipt<>> receipt) {
    if (!orvi::linkGate()) return orvi::refuse(receipt, orvi::kNotConnected);
    platform::Json body = {
        {"message", message}, {"to_session_id", toSessionId}, {"type", type}, {"delay", delay}};
    orvi::sendOverSocket(orvi::PackageType::RpcUnicast, orvi::withSessionToken(std::move(body)), receipt);
}

void V3_RpcManager::deleteSnapshot(const std::optional<std::string>& snapshot,
                                   std::shared_ptr<Receipt<>> receipt) {
    if (!orvi::roomGate()) return orvi::refuse(receipt, orvi::kNotInRoom);
    // Checked after the room gate, so a caller outside the room who also lacks a mark gets the
    // room error. Only a missing mark is refused; an empty text goes to the server.
    if (!snapshot) return orvi::refuse(receipt, "快照标记不能为空");
    orvi::postRoomCall(V3_Url::sharedInstance().roomSnapshotDelete(), {{"snapshot", *snapshot}},
                       std::move(receipt));
}

void V3_RpcManager::onSecretRpcReceive(V3_RpcReceiveBean bean) {
    // This branch returns on every path, so the request is consumed even when there is no media
    // manager or the stream is not being played.
    if (bean.type == kReplayStream) {
        // A request to re-play the played stream whose key is the message, with this client's own
        // ids of that play. Never stored, never passed on.
        platform::logInfo(kV3RpcManagerTag, "RPC 1033 (re-play stream {})", bean.message);
        auto media = OrviSDKManager::getMediaManager();
        if (!media) return;
        // The lookup by message yields the local audio and video ids and the video type that
        // rePlay needs; no status means there is nothing to restart.
        if (auto played = media->getPlayStreamStatus(bean.message))
            media->rePlay(played->play_aid_loc, played->play_vid_loc, played->play_video_type);
        return;
    }
    const Rpc& rpc = bean.toRpc();
    // The Rpc goes to the store before the listeners hear of it; keep this order if a listener
    // reads the stored list.
    addRpc(rpc);
    onRpcReceive(rpc);
}
