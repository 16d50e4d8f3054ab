#include "sdk/OrviSDKManager.h"

#include "media/BaseMediaManager.h"
#include "media/MediaManagerDelegate.h"
#include "sdk/LogManager.h"
#include "sdk/v3/manager/ChatManagerDelegate.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "sdk/v3/manager/PkgManagerDelegate.h"
#include "sdk/v3/manager/RpcManagerDelegate.h"
#include "sdk/v3/manager/StatusManagerDelegate.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

#include <mutex>
#include <utility>

namespace {
// Never destroyed. At exit the managers may still hold listeners (a room, and through it its
// screens and pages), whose teardown reaches the run loop, the web engine and other statics; run by
// static destruction, it would come after statics made later than this one had gone. The process's
// end takes them instead, as it takes the engine's browser.
struct Shared {
    std::mutex mu;
    OrviSDKManager::Registry registry;
};
Shared& shared() {
    static auto* state = new Shared;
    return *state;
}
}  // namespace

void OrviSDKManager::replaceRegistry(Registry fresh) {
    Registry old;  // released outside the lock
    auto& [managerMu, registry] = shared();
    std::lock_guard lock(managerMu);
    old = std::exchange(registry, std::move(fresh));
}

void OrviSDKManager::setOrviSDKVersion(int32_t version) {
    auto& [managerMu, registry] = shared();
    std::lock_guard lock(managerMu);
    registry.version = version;
}

int32_t OrviSDKManager::getOrviSDKVersion() {
    auto& [managerMu, registry] = shared();
    std::lock_guard lock(managerMu);
    return registry.version;
}

void OrviSDKManager::setOrganizationCipher(std::string cipher) {
    auto& [managerMu, registry] = shared();
    std::lock_guard lock(managerMu);
    registry.organizationCipher = std::move(cipher);
}

std::string OrviSDKManager::getOrganizationCipher() {
    auto& [managerMu, registry] = shared();
    std::lock_guard lock(managerMu);
    return registry.organizationCipher;
}

// The manager slots: one setter and one getter per slot, all under the lock.
namespace {
template <class T>
void store(std::shared_ptr<T> OrviSDKManager::Registry::*slot, std::shared_ptr<T> manager) {
    std::shared_ptr<T> old;  // released outside the lock
    auto& [managerMu, registry] = shared();
    std::lock_guard lock(managerMu);
    old = std::exchange(registry.*slot, std::move(manager));
}

template <class T>
std::shared_ptr<T> load(std::shared_ptr<T> OrviSDKManager::Registry::*slot) {
    auto& [managerMu, registry] = shared();
    std::lock_guard lock(managerMu);
    return registry.*slot;
}
}  // namespace

#define ORVI_REGISTRY_SLOT(Name, Type, member)                      \
    void OrviSDKManager::set##Name(std::shared_ptr<Type> manager) { \
        store(&Registry::member, std::move(manager));               \
    }                                                               \
    std::shared_ptr<Type> OrviSDKManager::get##Name() {             \
        return load(&Registry::member);                             \
    }

ORVI_REGISTRY_SLOT(LogManager, LogManager, logManager)
ORVI_REGISTRY_SLOT(ConnectManager, ConnectManagerDelegate, connectManager)
ORVI_REGISTRY_SLOT(SecretConnectManager, SecretConnectManagerDelegate, secretConnectManager)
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
ORVI_REGISTRY_SLOT(MediaManager, MediaManagerDelegate, mediaManager)
ORVI_REGISTRY_SLOT(SecretMediaManager, BaseMediaManager, secretMediaManager)

#undef ORVI_REGISTRY_SLOT
