// The RPC manager: sends room RPCs over HTTP (broadcast, unicast — through the session path before
// the room login) or as packages 83/84 over the link, deletes stored snapshots, and turns every
// pushed RPC (package 104) into an Rpc that it keeps and hands to its listeners. It gives no
// meaning to the type numbers, except 1033 (re-play a stream), which it consumes.
//
// Errors: a socket RPC whose body the framer refuses (1020 bytes or more) reports the operation
// error "消息体过长，不能超过1019字节" to its completion and sends nothing.
#pragma once

#include "sdk/v3/manager/BaseRpcManager.h"
#include "sdk/v3/manager/RpcManagerDelegate.h"

#include <vector>

class V3_RpcManager : public BaseRpcManager, public RpcManagerDelegate, public SecretRpcManagerDelegate {
public:
    static constexpr int64_t kReplayStream = 1033;

    std::vector<Rpc> getRpcArr() const override { return BaseRpcManager::getRpcArr(); }
    using RpcManagerDelegate::sendBroadcastRpc;
    using RpcManagerDelegate::sendUnicastRpc;
    void sendBroadcastRpc(const std::string& message, const std::optional<std::string>& snapshot,
                          int64_t type, int32_t delay, std::shared_ptr<Receipt<>> receipt) override;
    void sendUnicastRpc(const std::string& message, const std::optional<std::string>& snapshot, int64_t type,
                        int32_t delay, const std::string& toSessionId,
                        std::shared_ptr<Receipt<>> receipt) override;
    void sendBroadcastRpcWithSocket(const std::string& message, int64_t type, int32_t delay,
                                    std::shared_ptr<Receipt<>> receipt) override;
    void sendUnicastRpcWithSocket(const std::string& message, int64_t type, int32_t delay,
                                  const std::string& toSessionId,
                                  std::shared_ptr<Receipt<>> receipt) override;
    void deleteSnapshot(const std::optional<std::string>& snapshot,
                        std::shared_ptr<Receipt<>> receipt) override;

    void onSecretRpcReceive(V3_RpcReceiveBean bean) override;
};
