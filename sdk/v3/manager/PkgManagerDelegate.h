// The package manager's records and interfaces: a relayed package (push 114) is a bare text body;
// the public interface, the secret one the link owner calls, and the listener.
#pragma once

#include "platform/json/RecordFields.h"
#include "sdk/Manager.h"
#include "sdk/ReceiptDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Pkg {
    std::string body;

    bool operator==(const Pkg&) const = default;

    using Self = Pkg;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(body)); }
};

struct V3_PkgReceiveBean {
    std::string body;

    const Pkg& toPkg() {
        if (!pkg) pkg = Pkg{body};
        return *pkg;
    }
    std::optional<Pkg> pkg;  // not mapped

    using Self = V3_PkgReceiveBean;
    static constexpr auto fields() { return platform::fieldList(ORVI_FIELD(body)); }
};

class PkgDelegate : public virtual orvi::ManagerListener {
public:
    virtual void onPkgReceive(const Pkg&) {}
};

// Every send succeeds with no value.
class PkgManagerDelegate : public virtual ManagerDelegate {
public:
    // The received packages, oldest first (a copy).
    virtual std::vector<Pkg> getPkgArr() const = 0;
    virtual void sendBroadcastPkg(const std::string& body, std::shared_ptr<Receipt<>> receipt) = 0;
    virtual void sendUnicastPkg(const std::string& body, const std::string& toSessionId,
                                std::shared_ptr<Receipt<>> receipt) = 0;
    // Package 85 to every session of the room except the listed ones ("other_than_session_ids"
    // only when a list is given).
    virtual void sendBroadcastPkgWithSocket(
        const std::string& body, const std::optional<std::vector<std::string>>& otherThanSessionIds,
        std::shared_ptr<Receipt<>> receipt) = 0;
    virtual void sendUnicastPkgWithSocket(const std::string& body, const std::string& toSessionId,
                                          std::shared_ptr<Receipt<>> receipt) = 0;

    void sendBroadcastPkg(const std::string& body) { sendBroadcastPkg(body, nullptr); }
    void sendUnicastPkg(const std::string& body, const std::string& toSessionId) {
        sendUnicastPkg(body, toSessionId, nullptr);
    }
};

class SecretPkgManagerDelegate {
public:
    virtual ~SecretPkgManagerDelegate() = default;
    virtual void onSecretPkgReceive(V3_PkgReceiveBean bean) = 0;
};
