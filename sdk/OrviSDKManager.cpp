#include "sdk/OrviSDKManager.h"

#include <mutex>

#include "sdk/LogManager.h"

namespace {
std::mutex mu;
OrviSDKManager::Registry registry;
}  // namespace

void OrviSDKManager::replaceRegistry(Registry fresh) {
    Registry old;  // released outside the lock
    std::lock_guard lock(mu);
    old = std::exchange(registry, std::move(fresh));
}

void OrviSDKManager::setOrviSDKVersion(int32_t version) {
    std::lock_guard lock(mu);
    registry.version = version;
}

int32_t OrviSDKManager::getOrviSDKVersion() {
    std::lock_guard lock(mu);
    return registry.version;
}

void OrviSDKManager::setOrganizationCipher(std::string cipher) {
    std::lock_guard lock(mu);
    registry.organizationCipher = std::move(cipher);
}

std::string OrviSDKManager::getOrganizationCipher() {
    std::lock_guard lock(mu);
    return registry.organizationCipher;
}

void OrviSDKManager::setLogManager(std::shared_ptr<LogManager> manager) {
    std::lock_guard lock(mu);
    registry.logManager = std::move(manager);
}

std::shared_ptr<LogManager> OrviSDKManager::getLogManager() {
    std::lock_guard lock(mu);
    return registry.logManager;
}
