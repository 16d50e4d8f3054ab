// The RPC manager's records and interfaces: a received room RPC (package 104), the public
// interface, the secret one the link owner calls, and the listener.
#pragma once

#include "platform/json/RecordFields.h"
#include "sdk/Manager.h"
#include "sdk/ReceiptDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Describes a room RPC and the interfaces through which it is sent and received. A push arrives as
// a V3_RpcReceiveBean at the secret interface, toRpc turns it into the Rpc that listeners get, and
// the public interface offers the sends and the list of received records. Rpc and the bean hold
// the same eight values, so a new one has to be added to both structs, to both field lists and to
// the initializer in toRpc.
struct Rpc {
    std::string send_session_id;
    std::string receive_session_id;
    std::string message;  // free text, often a JSON text chosen by the sender
    int64_t type = 0;
    int32_t delay = 0;
    int32_t send_type = 0;
    int64_t add_time = 0;
    int32_t level = 0;

    bool operator==(const Rpc&) const = default;

    using Self = Rpc;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(send_session_id), ORVI_FIELD(receive_session_id),
                                   ORVI_FIELD(message), ORVI_FIELD(type), ORVI_FIELD(delay),
                                   ORVI_FIELD(send_type), ORVI_FIELD(add_time), ORVI_FIELD(level));
    }
};

struct V3_RpcReceiveBean {
    std::string send_session_id;
    std::string receive_session_id;
    std::string message;
    int64_t type = 0;
    int32_t delay = 0;
    int32_t send_type = 0;
    int64_t add_time = 0;
    int32_t level = 0;

    // Builds the record on the first call and returns the stored one from then on, so the bean
    // must be complete before that: if type is 1 at the first call and is then set to 2, the
    // result still says 1. The reference points into the bean and must not outlive it.
    const Rpc& toRpc() {
        // The values are matched by position, not by name. Swapping two of the same type, such as
        // delay and send_type, would still compile and silently exchange them.
        if (!rpc)
            rpc = Rpc{send_session_id, receive_session_id, message, type, delay, send_type, add_time, level};
        return *rpc;
    }
    std::optional<Rpc> rpc;  // not mapped

    using Self = V3_RpcReceiveBean;
    static constexpr auto fields() {
        return platform::fieldList(ORVI_FIELD(send_session_id), ORVI_FIELD(receive_session_id),
                                   ORVI_FIELD(message), ORVI_FIELD(type), ORVI_FIELD(delay),
                                   ORVI_FIELD(send_type), ORVI_FIELD(add_time), ORVI_FIELD(level));
    }
};

// Listener; made with the block rpcReceive, it posts the block's call to the main queue.
class RpcDelegate : public virtual orvi::ManagerListener {
public:
    virtual void onRpcReceive(const Rpc& rpc);
    std::function<void(const Rpc&)> rpcReceive;
};

// Every send succeeds with no value. A snapshot name of none sends no "snapshot" key.
class RpcManagerDelegate : public virtual ManagerDelegate {
public:
    // The received RPCs, oldest first (a copy).
    virtual std::vector<Rpc> getRpcArr() const = 0;
    virtual void sendBroadcastRpc(const std::string& message, const std::optional<std::string>& snapshot,
                                  int64_t type, int32_t delay, std::shared_ptr<Receipt<>> receipt) = 0;
    virtual void sendUnicastRpc(const std::string& message, const std::optional<std::string>& snapshot,
                                int64_t type, int32_t delay, const std::string& toSessionId,
                                std::shared_ptr<Receipt<>> receipt) = 0;
    // The socket forms take no snapshot name, so an RPC that is to be stored under one has to go
    // through sendBroadcastRpc or sendUnicastRpc.
    virtual void sendBroadcastRpcWithSocket(const std::string& message, int64_t type, int32_t delay,
                                            std::shared_ptr<Receipt<>> receipt) = 0;
    virtual void sendUnicastRpcWithSocket(const std::string& message, int64_t type, int32_t delay,
                                          const std::string& toSessionId,
                                          std::shared_ptr<Receipt<>> receipt) = 0;
    virtual void deleteSnapshot(const std::optional<std::string>& snapshot,
                                std::shared_ptr<Receipt<>> receipt) = 0;

    // The short forms pass no snapshot name and make the receipt optional. A class that overrides
    // the virtual of the same name hides them, so call them through this interface or add a using
    // declaration there.
    void sendBroadcastRpc(const std::string& message, int64_t type, int32_t delay,
                          std::shared_ptr<Receipt<>> receipt = nullptr) {
        sendBroadcastRpc(message, std::nullopt, type, delay, std::move(receipt));
    }
    void sendUnicastRpc(const std::string& message, int64_t type, int32_t delay,
                        const std::string& toSessionId, std::shared_ptr<Receipt<>> receipt = nullptr) {
        sendUnicastRpc(message, std::nullopt, type, delay, toSessionId, std::move(receipt));
    }
};

class SecretRpcManagerDelegate {
public:
    virtual ~SecretRpcManagerDelegate() = default;
    // Taken by value, which gives the handler its own bean to call the non-const toRpc on. Copy
    // the Rpc before deferring any work, since the bean ends with the call.
    virtual void onSecretRpcReceive(V3_RpcReceiveBean bean) = 0;
};
