/*
 * Holds the debug switch and product id behind one mutex; the private-cloud URL is not kept here
 * but goes straight to OVApiManager.
 */
#include "sdk/OrviSDKFoundationManager.h"

#include "sdk/OVApiManager.h"

OrviSDKFoundationManager& OrviSDKFoundationManager::sharedInstance() {
    // Made on first use and never deleted, so it stays usable during static destruction.
    static OrviSDKFoundationManager* instance = new OrviSDKFoundationManager();
    return *instance;
}

void OrviSDKFoundationManager::setIsDebug(bool on) {
    {
        std::lock_guard lock(mu_);
        isDebug_ = on;
    }
    // Called after mu_ is released, so the two objects' locks do not nest.
    OVApiManager::sharedInstance().setIsDebug(on);
}

void OrviSDKFoundationManager::setPrivateCloudURL(std::optional<std::string> url) {
    OVApiManager::sharedInstance().setPrivateCloudURL(std::move(url));
}

bool OrviSDKFoundationManager::isDebug() const {
    std::lock_guard lock(mu_);
    return isDebug_;
}

void OrviSDKFoundationManager::setProduct_id(std::string productId) {
    std::lock_guard lock(mu_);
    productId_ = std::move(productId);
}

std::string OrviSDKFoundationManager::product_id() const {
    std::lock_guard lock(mu_);
    return productId_;
}
