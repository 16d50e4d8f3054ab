#include "sdk/OrviSDKManager.h"

#include <mutex>

#include "media/BaseMediaManager.h"
#include "media/MediaManagerDelegate.h"
#include "sdk/LogManager.h"
#include "sdk/v3/manager/ChatManagerDelegate.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "sdk/v3/manager/PkgManagerDelegate.h"
#include "sdk/v3/manager/RpcManagerDelegate.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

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

void OrviSDKManager::setConnectManager(std::shared_ptr<ConnectManagerDelegate> manager) {
    std::lock_guard lock(mu);
    registry.connectManager = std::move(manager);
}

std::shared_ptr<ConnectManagerDelegate> OrviSDKManager::getConnectManager() {
    std::lock_guard lock(mu);
    return registry.connectManager;
}

void OrviSDKManager::setSecretConnectManager(std::shared_ptr<SecretConnectManagerDelegate> manager) {
    std::lock_guard lock(mu);
    registry.secretConnectManager = std::move(manager);
}

std::shared_ptr<SecretConnectManagerDelegate> OrviSDKManager::getSecretConnectManager() {
    std::lock_guard lock(mu);
    return registry.secretConnectManager;
}

// The slots of the room managers: one setter and one getter per slot, all under the lock.
namespace {
template <class T>
void store(std::shared_ptr<T> OrviSDKManager::Registry::*slot, std::shared_ptr<T> manager) {
    std::shared_ptr<T> old;  // released outside the lock
    std::lock_guard lock(mu);
    old = std::exchange(registry.*slot, std::move(manager));
}

template <class T>
std::shared_ptr<T> load(std::shared_ptr<T> OrviSDKManager::Registry::*slot) {
    std::lock_guard lock(mu);
    return registry.*slot;
}
}  // namespace

#define ORVI_REGISTRY_SLOT(Name, Type, member)                                                       \
    void OrviSDKManager::set##Name(std::shared_ptr<Type> manager) { store(&Registry::member, std::move(manager)); } \
    std::shared_ptr<Type> OrviSDKManager::get##Name() { return load(&Registry::member); }

ORVI_REGISTRY_SLOT(UserManager, UserManagerDelegate, userManager)
ORVI_REGISTRY_SLOT(SecretUserManager, SecretUserManagerDelegate, secretUserManager)
ORVI_REGISTRY_SLOT(ChatManager, ChatManagerDelegate, chatManager)
ORVI_REGISTRY_SLOT(SecretChatManager, SecretChatManagerDelegate, secretChatManager)
ORVI_REGISTRY_SLOT(RpcManager, RpcManagerDelegate, rpcManager)
ORVI_REGISTRY_SLOT(SecretRpcManager, SecretRpcManagerDelegate, secretRpcManager)
ORVI_REGISTRY_SLOT(PkgManager, PkgManagerDelegate, pkgManager)
ORVI_REGISTRY_SLOT(SecretPkgManager, SecretPkgManagerDelegate, secretPkgManager)
ORVI_REGISTRY_SLOT(StatusManager, StatusManagerDelegate, statusManager)
ORVI_REGISTRY_SLOT(SecretStatusManager, SecretStatusManagerDelegate, secretStatusManager)

#undef ORVI_REGISTRY_SLOT
void OrviSDKManager::setMediaManager(std::shared_ptr<MediaManagerDelegate> manager) {
    std::lock_guard lock(mu);
    registry.mediaManager = std::move(manager);
}

std::shared_ptr<MediaManagerDelegate> OrviSDKManager::getMediaManager() {
    std::lock_guard lock(mu);
    return registry.mediaManager;
}

void OrviSDKManager::setSecretMediaManager(std::shared_ptr<BaseMediaManager> manager) {
    std::lock_guard lock(mu);
    registry.secretMediaManager = std::move(manager);
}

std::shared_ptr<BaseMediaManager> OrviSDKManager::getSecretMediaManager() {
    std::lock_guard lock(mu);
    return registry.secretMediaManager;
}
