/*
 * Holds the debug flag and the private-cloud URL, and builds each endpoint from them when asked.
 * Both are guarded by mu_, so they can change between two calls.
 */
#include "sdk/OVApiManager.h"

#include "platform/core/Log.h"
#include "platform/net/Settings.h"

OVApiManager& OVApiManager::sharedInstance() {
    // Never deleted, so it stays usable during program exit.
    static OVApiManager* instance = new OVApiManager();
    return *instance;
}

void OVApiManager::setIsDebug(bool on) {
    std::lock_guard lock(mu_);
    isDebug_ = on;
}

bool OVApiManager::isDebug() const {
    std::lock_guard lock(mu_);
    return isDebug_;
}

void OVApiManager::setPrivateCloudURL(std::optional<std::string> url) {
    std::lock_guard lock(mu_);
    privateCloudURL_ = std::move(url);
}

std::optional<std::string> OVApiManager::privateCloudURL() const {
    std::lock_guard lock(mu_);
    return privateCloudURL_;
}

std::string OVApiManager::baseApi() const {
    bool debug = false;
    {
        std::lock_guard lock(mu_);
        // Takes precedence over the debug flag and skips the settings and the slash trimming
        // below.
        if (privateCloudURL_) return *privateCloudURL_;
        debug = isDebug_;
    }
    if (debug) platform::logWarn("OVApiManager", "DEBUG接口，严禁上线 Api");
    std::string base =
        platform::Settings::shared().string("app", debug ? "apiBaseTest" : "apiBaseProduction");
    // Removes one slash only, since endpoint adds its own.
    if (base.ends_with('/')) base.pop_back();
    return base;
}

std::string OVApiManager::endpoint(std::string_view path) const {
    return baseApi() + "/" + std::string(path);
}
