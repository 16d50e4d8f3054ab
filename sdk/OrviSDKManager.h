// The SDK's registry: protocol version, application key ("organisation cipher"), SDK code, the log
// manager and, for protocol version 3, the managers that OrviSDK::init makes. Each manager sits in
// a public slot (its interface for the room controllers) and a secret slot (the interface whose
// onSecret… push handlers only the SDK calls); init stores the same object in both. A getter
// returns the stored object or nothing; a caller that gets nothing does nothing and reports nothing.
// Every call may come from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class LogManager;
class ConnectManagerDelegate;
class SecretConnectManagerDelegate;
class UserManagerDelegate;
class SecretUserManagerDelegate;
class ChatManagerDelegate;
class SecretChatManagerDelegate;
class RpcManagerDelegate;
class SecretRpcManagerDelegate;
class PkgManagerDelegate;
class SecretPkgManagerDelegate;
class StatusManagerDelegate;
class SecretStatusManagerDelegate;
class MediaManagerDelegate;
class BaseMediaManager;

class OrviSDKManager {
public:
    // Everything init replaces at once; a slot init does not fill is empty afterwards.
    struct Registry {
        int32_t version = 0;
        std::string organizationCipher;
        std::shared_ptr<LogManager> logManager;
        std::shared_ptr<ConnectManagerDelegate> connectManager;
        std::shared_ptr<SecretConnectManagerDelegate> secretConnectManager;
        std::shared_ptr<UserManagerDelegate> userManager;
        std::shared_ptr<SecretUserManagerDelegate> secretUserManager;
        std::shared_ptr<ChatManagerDelegate> chatManager;
        std::shared_ptr<SecretChatManagerDelegate> secretChatManager;
        std::shared_ptr<RpcManagerDelegate> rpcManager;
        std::shared_ptr<SecretRpcManagerDelegate> secretRpcManager;
        std::shared_ptr<PkgManagerDelegate> pkgManager;
        std::shared_ptr<SecretPkgManagerDelegate> secretPkgManager;
        std::shared_ptr<StatusManagerDelegate> statusManager;
        std::shared_ptr<SecretStatusManagerDelegate> secretStatusManager;
        std::shared_ptr<MediaManagerDelegate> mediaManager;
        // The media session again, as the receiver of the engine's events.
        std::shared_ptr<BaseMediaManager> secretMediaManager;
    };
    static void replaceRegistry(Registry registry);

    static void setOrviSDKVersion(int32_t version);
    static int32_t getOrviSDKVersion();
    static void setOrganizationCipher(std::string cipher);
    static std::string getOrganizationCipher();
    // The SDK code sent to the servers as "sdk".
    static constexpr int32_t getSdk() { return 4; }
    static void setLogManager(std::shared_ptr<LogManager> manager);
    static std::shared_ptr<LogManager> getLogManager();

    static void setConnectManager(std::shared_ptr<ConnectManagerDelegate> manager);
    static std::shared_ptr<ConnectManagerDelegate> getConnectManager();
    static void setSecretConnectManager(std::shared_ptr<SecretConnectManagerDelegate> manager);
    static std::shared_ptr<SecretConnectManagerDelegate> getSecretConnectManager();

    static void setUserManager(std::shared_ptr<UserManagerDelegate> manager);
    static std::shared_ptr<UserManagerDelegate> getUserManager();
    static void setSecretUserManager(std::shared_ptr<SecretUserManagerDelegate> manager);
    static std::shared_ptr<SecretUserManagerDelegate> getSecretUserManager();

    static void setChatManager(std::shared_ptr<ChatManagerDelegate> manager);
    static std::shared_ptr<ChatManagerDelegate> getChatManager();
    static void setSecretChatManager(std::shared_ptr<SecretChatManagerDelegate> manager);
    static std::shared_ptr<SecretChatManagerDelegate> getSecretChatManager();

    static void setRpcManager(std::shared_ptr<RpcManagerDelegate> manager);
    static std::shared_ptr<RpcManagerDelegate> getRpcManager();
    static void setSecretRpcManager(std::shared_ptr<SecretRpcManagerDelegate> manager);
    static std::shared_ptr<SecretRpcManagerDelegate> getSecretRpcManager();

    static void setPkgManager(std::shared_ptr<PkgManagerDelegate> manager);
    static std::shared_ptr<PkgManagerDelegate> getPkgManager();
    static void setSecretPkgManager(std::shared_ptr<SecretPkgManagerDelegate> manager);
    static std::shared_ptr<SecretPkgManagerDelegate> getSecretPkgManager();

    static void setStatusManager(std::shared_ptr<StatusManagerDelegate> manager);
    static std::shared_ptr<StatusManagerDelegate> getStatusManager();
    static void setSecretStatusManager(std::shared_ptr<SecretStatusManagerDelegate> manager);
    static std::shared_ptr<SecretStatusManagerDelegate> getSecretStatusManager();
    static void setMediaManager(std::shared_ptr<MediaManagerDelegate> manager);
    static std::shared_ptr<MediaManagerDelegate> getMediaManager();
    static void setSecretMediaManager(std::shared_ptr<BaseMediaManager> manager);
    static std::shared_ptr<BaseMediaManager> getSecretMediaManager();
};
