/*
 * Keeps its own debug flag and passes each change on to OVApiManager, whose flag picks the API
 * base.
 */
#include "sdk/OrviBusinessLogic.h"

#include "sdk/OVApiManager.h"

OrviBusinessLogic& OrviBusinessLogic::sharedInstance() {
    static OrviBusinessLogic* instance = new OrviBusinessLogic();
    return *instance;
}

void OrviBusinessLogic::setIsDebug(bool on) {
    {
        std::lock_guard lock(mu_);
        isDebug_ = on;
    }
    // Called after mu_ is released, so the two locks are never held together.
    OVApiManager::sharedInstance().setIsDebug(on);
}

bool OrviBusinessLogic::isDebug() const {
    std::lock_guard lock(mu_);
    return isDebug_;
}
