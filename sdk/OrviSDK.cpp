#include "sdk/OrviSDK.h"

#include <fmt/format.h>

#include <mutex>

#include "media/V3_MediaManager.h"
#include "platform/core/Log.h"
#include "platform/json/Json.h"
#include "sdk/IpUtils.h"
#include "sdk/JsonUtils.h"
#include "sdk/LogManager.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/v3/manager/V3_ChatManager.h"
#include "sdk/v3/manager/V3_ConnectManager.h"
#include "sdk/v3/manager/V3_PkgManager.h"
#include "sdk/v3/manager/V3_RpcManager.h"
#include "sdk/v3/manager/V3_StatusManager.h"
#include "sdk/v3/manager/V3_UserManager.h"

namespace {

struct Config {
    bool debug = false;
    bool udp = false;
    std::optional<std::string> signalServerGroupUrl;
    std::optional<std::string> mediaServerGroupUrl;
    std::optional<std::string> mediaServerNamespace;
};

std::mutex mu;
Config config;

std::string errorText(int code, std::string_view message) {
    platform::Json error = platform::Json::object();
    error["errorcode"] = code;
    error["errormsg"] = std::string(message);
    return JsonUtils::getJsonStringByDictionary(error);
}

}  // namespace

void OrviSDK::init(const std::string& appKey, int32_t version) {
    if (isDebug()) errorLog("DEBUG包，严禁上线");
    OrviSDKManager::Registry registry;
    registry.version = version;
    registry.organizationCipher = appKey;
    registry.logManager = std::make_shared<LogManager>();
    if (version == 3) {
        // The managers of protocol version 3 are made here, in the order connection, user, chat,
        // RPC, package, status, media, each stored in its public and its secret slot.
        auto connect = V3_ConnectManager::create();
        registry.connectManager = connect;
        registry.secretConnectManager = connect;
        auto user = std::make_shared<V3_UserManager>();
        registry.userManager = user;
        registry.secretUserManager = user;
        auto chat = std::make_shared<V3_ChatManager>();
        registry.chatManager = chat;
        registry.secretChatManager = chat;
        auto rpc = std::make_shared<V3_RpcManager>();
        registry.rpcManager = rpc;
        registry.secretRpcManager = rpc;
        auto pkg = std::make_shared<V3_PkgManager>();
        registry.pkgManager = pkg;
        registry.secretPkgManager = pkg;
        auto status = std::make_shared<V3_StatusManager>();
        registry.statusManager = status;
        registry.secretStatusManager = status;
        auto media = V3_MediaManager::create();
        registry.mediaManager = media;
        registry.secretMediaManager = media;
    }
    OrviSDKManager::replaceRegistry(std::move(registry));
}

void OrviSDK::debug(bool on) {
    std::lock_guard lock(mu);
    config.debug = on;
}

bool OrviSDK::isDebug() {
    std::lock_guard lock(mu);
    return config.debug;
}

void OrviSDK::udp(bool on) {
    std::lock_guard lock(mu);
    config.udp = on;
}

bool OrviSDK::canUdp() {
    {
        std::lock_guard lock(mu);
        if (!config.udp) return false;
    }
    return !IpUtils::isIpv6();
}

void OrviSDK::setSingalServerGroupUrl(std::string url) {
    std::lock_guard lock(mu);
    config.signalServerGroupUrl = std::move(url);
}

std::optional<std::string> OrviSDK::getSingalServerGroupUrl() {
    std::lock_guard lock(mu);
    return config.signalServerGroupUrl;
}

void OrviSDK::setMediaServerGroupUrl(std::string url) {
    std::lock_guard lock(mu);
    config.mediaServerGroupUrl = std::move(url);
}

std::optional<std::string> OrviSDK::getMediaServerGroupUrl() {
    std::lock_guard lock(mu);
    return config.mediaServerGroupUrl;
}

void OrviSDK::setMediaServerNamespace(std::string ns) {
    std::lock_guard lock(mu);
    config.mediaServerNamespace = std::move(ns);
}

std::optional<std::string> OrviSDK::getMediaServerNamespace() {
    std::lock_guard lock(mu);
    return config.mediaServerNamespace;
}

void OrviSDK::errorLog(std::string_view text) { platform::logWarn("OrviSDK", "{}", text); }

std::string OrviSDK::formatOperationError(std::string_view message) { return errorText(kOperationError, message); }
std::string OrviSDK::formatHttpError(std::string_view message) { return errorText(kHttpError, message); }
std::string OrviSDK::formatUnknownError(std::string_view message) { return errorText(kUnknownError, message); }

std::string OrviSDK::errorMessage(std::string_view reason, platform::SourceLocation where) {
    return fmt::format("文件名:{}，函数名:{}，行号:{}，错误：{}", where.file_name(), where.function_name(), where.line(),
                       reason);
}

void OrviSDK::resetForTesting() {
    std::lock_guard lock(mu);
    config = Config{};
}
