// The package manager: relays free text bodies to the room or to one session, over HTTP or as
// packages 85/86 over the link, and turns every pushed package (114) into a Pkg that it keeps and
// hands to its listeners.
//
// Decision: once its gate has passed, a socket form completes like the RPC manager's: a success
// when the frame was handed to the link, and the operation error "消息体过长，不能超过1019字节"
// when the framer refused the body (nothing is sent).
#pragma once

#include "sdk/Manager.h"
#include "sdk/v3/manager/PkgManagerDelegate.h"
#include "sdk/v3/manager/RecordList.h"

#include <mutex>
#include <vector>

class BasePkgManager : public Manager {
public:
    void onPkgReceive(const Pkg& pkg);
    void addPkg(const Pkg& pkg) { pkgArr_.add(pkg); }
    std::vector<Pkg> getPkgArr() const { return pkgArr_.copy(); }
    void clearPkgArr() { pkgArr_.clear(); }

private:
    orvi::RecordList<Pkg> pkgArr_;
};

class V3_PkgManager : public BasePkgManager, public PkgManagerDelegate, public SecretPkgManagerDelegate {
public:
    std::vector<Pkg> getPkgArr() const override { return BasePkgManager::getPkgArr(); }
    using PkgManagerDelegate::sendBroadcastPkg;
    using PkgManagerDelegate::sendUnicastPkg;
    void sendBroadcastPkg(const std::string& body, std::shared_ptr<ReceiptDelegate> receipt) override;
    void sendUnicastPkg(const std::string& body, const std::string& toSessionId,
                        std::shared_ptr<ReceiptDelegate> receipt) override;
    void sendBroadcastPkgWithSocket(const std::string& body,
                                    const std::optional<std::vector<std::string>>& otherThanSessionIds,
                                    std::shared_ptr<ReceiptDelegate> receipt) override;
    void sendUnicastPkgWithSocket(const std::string& body, const std::string& toSessionId,
                                  std::shared_ptr<ReceiptDelegate> receipt) override;

    void onSecretPkgReceive(V3_PkgReceiveBean bean) override;
};

class OrviPkgIODelegate {
public:
    virtual ~OrviPkgIODelegate() = default;
    virtual void recivePkgAction(const std::string& body) = 0;
};

// The room controllers' door to the package relay: broadcasts a body to everybody in the room but
// the own session, and hands each received body to its delegate (held weakly).
class OrviPkgIOManager : public PkgDelegate, public std::enable_shared_from_this<OrviPkgIOManager> {
public:
    // Made once; registers itself with the package manager the registry holds at that moment.
    static std::shared_ptr<OrviPkgIOManager> sharedInstance();

    void setDelegate(std::weak_ptr<OrviPkgIODelegate> delegate);
    std::shared_ptr<OrviPkgIODelegate> delegate() const;

    void sendPkgAction(const std::string& body, std::shared_ptr<ReceiptDelegate> receipt);
    void onPkgReceive(const Pkg& pkg) override;

private:
    OrviPkgIOManager() = default;
    mutable std::mutex mu_;
    std::weak_ptr<OrviPkgIODelegate> delegate_;
};
