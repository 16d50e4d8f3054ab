/*
 * Keeps the process-wide SDK settings in one struct behind one mutex, builds the manager registry
 * and turns error reasons into JSON texts. init assembles a complete registry locally and hands it
 * to OrviSDKManager in one step. The settings live apart from that registry, so they may be set
 * before or after init and outlast a repeated one. isUnconfirmed reads back the flag that
 * formatUnconfirmedHttpError adds to its text.
 */
#include "sdk/OrviSDK.h"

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

#include <fmt/format.h>
#include <mutex>

namespace {

// An absent optional means the value has not been set since start or the last reset; a setter
// given an empty text stores a present, empty value.
struct Config {
    bool debug = false;
    bool udp = false;
    std::optional<std::string> signalServerGroupUrl;
    std::optional<std::string> mediaServerGroupUrl;
    std::optional<std::string> mediaServerNamespace;
};

// Guards config and is not recursive: code holding it must not call isDebug or another accessor
// here. The getters return copies, which stay valid after the unlock.
std::mutex sdkMu;
Config config;

std::string errorText(int code, std::string_view message) {
    platform::Json error = platform::Json::object();
    error["errorcode"] = code;
    error["errormsg"] = std::string(message);
    return JsonUtils::getJsonStringByDictionary(error);
}

// One manager in its public and its secret slot.
template <class Public, class Secret, class Manager>
void fillSlots(std::shared_ptr<Public>& publicSlot, std::shared_ptr<Secret>& secretSlot,
               const std::shared_ptr<Manager>& manager) {
    // Both slots share ownership of one object, so Manager must convert to both interfaces, and
    // emptying one slot does not destroy it.
    publicSlot = manager;
    secretSlot = manager;
}

}  // namespace

void OrviSDK::init(const std::string& appKey, int32_t version) {
    // The flag is read once here, so debug(true) has to come before init for this warning to
    // appear; init goes on either way.
    if (isDebug()) errorLog("DEBUG包，严禁上线");
    OrviSDKManager::Registry registry;
    registry.version = version;
    registry.organizationCipher = appKey;
    registry.logManager = std::make_shared<LogManager>();
    // With another version, say 2, the version, key and log manager are still stored, but the
    // manager slots stay null.
    if (version == 3) {
        // The managers of protocol version 3 are made here, in the order connection, user, chat,
        // RPC, package, status, media, each stored in its public and its secret slot.
        fillSlots(registry.connectManager, registry.secretConnectManager, V3_ConnectManager::create());
        fillSlots(registry.userManager, registry.secretUserManager, std::make_shared<V3_UserManager>());
        fillSlots(registry.chatManager, registry.secretChatManager, std::make_shared<V3_ChatManager>());
        fillSlots(registry.rpcManager, registry.secretRpcManager, std::make_shared<V3_RpcManager>());
        fillSlots(registry.pkgManager, registry.secretPkgManager, std::make_shared<V3_PkgManager>());
        fillSlots(registry.statusManager, registry.secretStatusManager, std::make_shared<V3_StatusManager>());
        fillSlots(registry.mediaManager, registry.secretMediaManager, V3_MediaManager::create());
    }
    // The swap comes last: until then other threads still get the previous registry, never a
    // half-filled one.
    OrviSDKManager::replaceRegistry(std::move(registry));
}

void OrviSDK::debug(bool on) {
    std::lock_guard lock(sdkMu);
    config.debug = on;
}

bool OrviSDK::isDebug() {
    std::lock_guard lock(sdkMu);
    return config.debug;
}

void OrviSDK::udp(bool on) {
    std::lock_guard lock(sdkMu);
    config.udp = on;
}

bool OrviSDK::canUdp() {
    {
        std::lock_guard lock(sdkMu);
        // With the flag off the network is not asked at all; the inner block ends the lock before
        // isIpv6 runs.
        if (!config.udp) return false;
    }
    return !IpUtils::isIpv6();
}

void OrviSDK::setSingalServerGroupUrl(std::string url) {
    std::lock_guard lock(sdkMu);
    config.signalServerGroupUrl = std::move(url);
}

std::optional<std::string> OrviSDK::getSingalServerGroupUrl() {
    std::lock_guard lock(sdkMu);
    return config.signalServerGroupUrl;
}

void OrviSDK::setMediaServerGroupUrl(std::string url) {
    std::lock_guard lock(sdkMu);
    config.mediaServerGroupUrl = std::move(url);
}

std::optional<std::string> OrviSDK::getMediaServerGroupUrl() {
    std::lock_guard lock(sdkMu);
    return config.mediaServerGroupUrl;
}

void OrviSDK::setMediaServerNamespace(std::string ns) {
    std::lock_guard lock(sdkMu);
    config.mediaServerNamespace = std::move(ns);
}

std::optional<std::string> OrviSDK::getMediaServerNamespace() {
    std::lock_guard lock(sdkMu);
    return config.mediaServerNamespace;
}

void OrviSDK::errorLog(std::string_view text) {
    // The text goes in as an argument, not as the format, so braces inside it are printed as they
    // are.
    platform::logWarn("OrviSDK", "{}", text);
}

std::string OrviSDK::formatOperationError(std::string_view message) {
    return errorText(kOperationError, message);
}
std::string OrviSDK::formatHttpError(std::string_view message) {
    return errorText(kHttpError, message);
}
std::string OrviSDK::formatUnknownError(std::string_view message) {
    return errorText(kUnknownError, message);
}
std::string OrviSDK::formatUnconfirmedHttpError(std::string_view message) {
    platform::Json error = {
        {"errorcode", kHttpError}, {"errormsg", std::string(message)}, {"unconfirmed", true}};
    return JsonUtils::getJsonStringByDictionary(error);
}
bool OrviSDK::isUnconfirmed(std::string_view errorText) {
    // An error text may also be a server's plain reply, so failing to parse is an ordinary "no"
    // and is not logged.
    auto error = platform::parseJson(errorText, {.allowFragments = false, .logErrors = false});
    if (!error.ok() || !error->is_object()) return false;
    auto flag = error->find("unconfirmed");
    // The type is checked before get<bool>, which would throw on another type; "unconfirmed": 1 or
    // "true" therefore counts as false.
    return flag != error->end() && flag->is_boolean() && flag->get<bool>();
}

// A helper that wraps this call must pass on its own caller's location, or the helper's line is
// reported.
std::string OrviSDK::errorMessage(std::string_view reason, platform::SourceLocation where) {
    return fmt::format("文件名:{}，函数名:{}，行号:{}，错误：{}", where.file_name(), where.function_name(),
                       where.line(), reason);
}

// Only the settings go back to their defaults; the registry filled by init stays.
void OrviSDK::resetForTesting() {
    std::lock_guard lock(sdkMu);
    config = Config{};
}
