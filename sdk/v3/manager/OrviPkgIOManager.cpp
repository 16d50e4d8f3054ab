#include "sdk/v3/manager/OrviPkgIOManager.h"

#include "platform/core/Log.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/RoomCalls.h"

std::shared_ptr<OrviPkgIOManager> OrviPkgIOManager::sharedInstance() {
    static const std::shared_ptr<OrviPkgIOManager> instance = [] {
        std::shared_ptr<OrviPkgIOManager> made(new OrviPkgIOManager());
        if (auto pkgs = OrviSDKManager::getPkgManager()) pkgs->addDelegate(made);
        return made;
    }();
    return instance;
}

void OrviPkgIOManager::setDelegate(std::weak_ptr<OrviPkgIODelegate> delegate) {
    std::lock_guard lock(mu_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<OrviPkgIODelegate> OrviPkgIOManager::delegate() const {
    std::lock_guard lock(mu_);
    return delegate_.lock();
}

void OrviPkgIOManager::sendPkgAction(const std::string& body, std::shared_ptr<Receipt<>> receipt) {
    const std::string own = orvi::currentSessionId();
    platform::logInfo("OrviPkgIOManager", "currentSessionId = {}", own);
    if (auto pkgs = OrviSDKManager::getPkgManager()) {
        pkgs->sendBroadcastPkgWithSocket(body, std::vector<std::string>{own}, std::move(receipt));
    }
}

void OrviPkgIOManager::onPkgReceive(const Pkg& pkg) {
    if (auto d = delegate()) d->recivePkgAction(pkg.body);
}
