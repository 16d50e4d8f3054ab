#pragma once

#include "sdk/ReceiptDelegate.h"
#include "sdk/v3/manager/PkgManagerDelegate.h"

#include <memory>
#include <mutex>
#include <string>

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

    void sendPkgAction(const std::string& body, std::shared_ptr<Receipt<>> receipt);
    void onPkgReceive(const Pkg& pkg) override;

private:
    OrviPkgIOManager() = default;
    mutable std::mutex mu_;
    std::weak_ptr<OrviPkgIODelegate> delegate_;
};
