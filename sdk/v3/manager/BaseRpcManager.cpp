/*
 * Passes a received RPC to the RPC listeners without storing it; addRpc does that.
 */
#include "sdk/v3/manager/BaseRpcManager.h"

void BaseRpcManager::onRpcReceive(const Rpc& rpc) {
    fanOut<RpcDelegate>([&](RpcDelegate& d) { d.onRpcReceive(rpc); });
}
