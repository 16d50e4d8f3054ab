// The RPC manager's listeners and the list of received RPCs (in arrival order).
#pragma once

#include "sdk/Manager.h"
#include "sdk/v3/manager/RecordList.h"
#include "sdk/v3/manager/RpcManagerDelegate.h"

#include <vector>

class BaseRpcManager : public Manager {
public:
    void onRpcReceive(const Rpc& rpc);
    void addRpc(const Rpc& rpc) { rpcArr_.add(rpc); }
    std::vector<Rpc> getRpcArr() const { return rpcArr_.copy(); }
    void clearRpcArr() { rpcArr_.clear(); }

private:
    orvi::RecordList<Rpc> rpcArr_;
};
