// The package manager: relays free text bodies to the room or to one session, over HTTP or as
// packages 85/86 over the link, and turns every pushed package (114) into a Pkg that it keeps and
// hands to its listeners.
//
// Errors: a socket form whose body the framer refuses reports the operation error
// "消息体过长，不能超过1019字节" and sends nothing; otherwise it succeeds once the frame is handed
// to the link.
#pragma once

#include "sdk/v3/manager/BasePkgManager.h"
#include "sdk/v3/manager/PkgManagerDelegate.h"

#include <vector>

class V3_PkgManager : public BasePkgManager, public PkgManagerDelegate, public SecretPkgManagerDelegate {
public:
    std::vector<Pkg> getPkgArr() const override { return BasePkgManager::getPkgArr(); }
    using PkgManagerDelegate::sendBroadcastPkg;
    using PkgManagerDelegate::sendUnicastPkg;
    void sendBroadcastPkg(const std::string& body, std::shared_ptr<Receipt<>> receipt) override;
    void sendUnicastPkg(const std::string& body, const std::string& toSessionId,
                        std::shared_ptr<Receipt<>> receipt) override;
    void sendBroadcastPkgWithSocket(const std::string& body,
                                    const std::optional<std::vector<std::string>>& otherThanSessionIds,
                                    std::shared_ptr<Receipt<>> receipt) override;
    void sendUnicastPkgWithSocket(const std::string& body, const std::string& toSessionId,
                                  std::shared_ptr<Receipt<>> receipt) override;

    void onSecretPkgReceive(V3_PkgReceiveBean bean) override;
};
