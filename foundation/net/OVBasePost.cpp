#include "foundation/net/OVBasePost.h"

#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/log/OrviLogParameterModel.h"
#include "foundation/log/OrviLogTools.h"
#include "foundation/net/RequestTimings.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/ModelMapping.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/HostResolver.h"
#include "platform/net/Reachability.h"
#include "platform/net/Settings.h"
#include "platform/net/UrlSession.h"
#include "platform/storage/UserDefaults.h"

namespace {

constexpr std::string_view kTag = "OVBasePost";

std::shared_ptr<platform::HttpClient> makeSession(const char* label) {
    platform::HttpClient::Config config;
    config.session = platform::UrlSession::create({.label = label});
    return std::make_shared<platform::HttpClient>(std::move(config));
}

// Request preparation shared by every call: the two common headers and the time-out.
platform::HttpCallOptions requestOptions(double timeoutSeconds) {
    platform::HttpCallOptions options;
    options.timeoutSeconds = timeoutSeconds;
    options.headers.set("product_id", OVApiRoomInManager::sharedInstance().product_id());
    options.headers.set("version", platform::Bundle::mainBundle().bundleVersion());
    return options;
}

bool sendableParameters(const platform::Json& parameters) {
    return parameters.is_null() || parameters.is_object() || parameters.is_array();
}

// Parameters that are no JSON object or array: completion (nothing, -1000) without any traffic,
// and the network text when the caller shows texts.
void refuseParameters(const OVBasePost::Block& block, bool showText) {
    platform::logWarn(kTag, "parameters are not a JSON object or array; nothing sent");
    auto error =
        platform::NetError::make(platform::urlerror::BadURL, "parameters are not a JSON object or array");
    platform::dispatchMain([block, error, showText] {
        if (block) block(std::nullopt, error);
        if (showText) PushVC::errorReport(error);
    });
}

std::string parameterText(const platform::Json& parameters) {
    return parameters.is_null() ? std::string() : platform::dumpJson(parameters);
}

// A parameter as a record text: texts as they are, numbers as their decimal text.
std::optional<std::string> parameterValue(const platform::Json& parameters, const char* key) {
    auto it = parameters.find(key);
    return it == parameters.end() ? std::nullopt : orvi::textValue(*it);
}

void applyReplyRule(const platform::Json& parameters, const std::string& url, const std::string& body,
                    const OVBasePost::Block& block) {
    auto [reply, errorcode] = orvi::readServiceReply(body);
    if (!reply || !reply->is_object()) {
        if (!reply) platform::logInfo(kTag, "reply of {} is not JSON", url);
        if (block) block(std::move(reply), std::nullopt);
        return;
    }
    if (errorcode == 0) {
        if (block) block(std::move(reply), std::nullopt);
        return;
    }
    OVBasePost::logParameters(parameters, url, platform::dumpJson(*reply));
    switch (errorcode) {
        case 200002:
        case 2:
            if (block) block(std::move(reply), std::nullopt);
            return;
        case -100:
            PushVC::showMBProgressHUDInWindow(orvi::errormsgOf(*reply));
            return;
        case -1:
            PushVC::showMBProgressHUDInWindow("-1");
            return;
        case OVBasePost::kForcedSignInCode: {
            PushVC::showMBProgressHUDInWindow("40");
            auto phone = platform::UserDefaults::standardUserDefaults().stringForKey("UserDefaultPhoneNum");
            platform::NotificationCenter::defaultCenter().post(OVBasePost::kChangeRootViewController,
                                                               "LoginController" + phone.value_or(""));
            return;
        }
        default:
            OVBasePost::showErrorMessage(errorcode);
            if (block) block(std::nullopt, std::nullopt);
            return;
    }
}

}  // namespace

std::shared_ptr<platform::HttpClient> OVBasePost::sharedHTTPSession() {
    static auto* session = new std::shared_ptr<platform::HttpClient>(makeSession("OVBasePost"));
    return *session;
}

void OVBasePost::postWithParameters(const platform::Json& parameters, const std::string& url, Block block) {
    if (!sendableParameters(parameters)) return refuseParameters(block, true);
    sharedHTTPSession()->postJson(
        url, parameters,
        [parameters, url, block](platform::HttpResult result) {
            if (result.ok()) return applyReplyRule(parameters, url, result.value().body, block);
            const platform::NetError& error = result.error();
            if (block) block(std::nullopt, error);
            PushVC::errorReport(error);
            if (error.code != platform::urlerror::NotConnectedToInternet) {
                logParameters(parameters, url, error.description);
            }
        },
        requestOptions(orvi::RequestTimings::current().jsonSeconds));
}

void OVBasePost::singlePostWithParameters(const platform::Json& parameters, const std::string& url,
                                          Block block) {
    postWithParameters(parameters, url, std::move(block));
}

void OVBasePost::postWithParametersHasDeviceAndToken(const platform::Json& parameters, const std::string& url,
                                                     Block block) {
    if (!parameters.is_null() && !parameters.is_object()) return refuseParameters(block, true);
    auto session = RootClass::rootEntity();
    platform::Json merged = {{"user_device", session ? session->device.value_or("") : std::string()},
                             {"user_token", session ? session->token.value_or("") : std::string()}};
    if (parameters.is_object()) {
        for (const auto& [key, value] : parameters.items()) merged[key] = value;
    }
    singlePostWithParameters(merged, url, std::move(block));
}

void OVBasePost::GETWithUrlString(const std::string& url, DataBlock block) {
    sharedHTTPSession()->get(
        url,
        [block](platform::HttpResult result) {
            if (!result.ok()) {
                if (block) block(std::nullopt, result.error());
                PushVC::errorReport(result.error());
                return;
            }
            std::string body = std::move(result.value().body);
            if (!block) return;
            if (body.empty()) return block(std::nullopt, std::nullopt);
            block(std::move(body), std::nullopt);
        },
        requestOptions(orvi::RequestTimings::current().jsonSeconds));
}

platform::Json OVBasePost::failureRecord(const platform::Json& parameters, const std::string& url,
                                         std::string_view errorStr) {
    auto record = OrviLogParameterModel::create();
    record.type = static_cast<uint64_t>(OrviLogTools::getHTTPMessageType(url));
    record.level = 2;
    record.time = OrviLogTools::logTime();
    record.sdk = "ios";
    if (parameters.is_object()) {
        record.user_id = parameterValue(parameters, "user_id");
        record.room_id = parameterValue(parameters, "room_id");
        record.uuid = parameterValue(parameters, "user_device");
    } else {
        record.user_id = record.room_id = record.uuid = "";
    }
    record.room_name = "";
    record.msg = platform::Log::redact(fmt::format("{} error ={}", parameterText(parameters), errorStr));
    return record.toJSONObject();
}

void OVBasePost::logParameters(const platform::Json& parameters, const std::string& url,
                               std::string_view errorStr) {
    platform::Json records = platform::Json::array();
    records.push_back(failureRecord(parameters, url, errorStr));
    OVBasePostLog::postWithParameters(
        records, OVApiRoomInManager::sharedInstance().clientproducerPushdataURL(),
        [](std::optional<platform::Json>, std::optional<platform::NetError>) {});
}

std::optional<platform::Bundle> OVBasePost::bundleWithName(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
        return std::nullopt;
    return platform::Bundle::bundleWithPath(platform::Bundle::mainBundle().bundlePath() + "/" +
                                            std::string(name));
}

std::string OVBasePost::errorMessageText(int64_t code) {
    auto bundle = bundleWithName("resources.bundle");
    if (!bundle) return {};
    return bundle->localizedString(std::to_string(code), "");
}

void OVBasePost::showErrorMessage(int64_t code) {
    PushVC::showMBProgressHUDInWindow(errorMessageText(code));
}

bool OVBasePost::hasNetWork() {
    const std::string host = platform::Settings::shared().string("app", "networkProbeHost");
    if (host.empty()) return false;
    auto& reachability = platform::Reachability::shared();
    std::optional<platform::ReachabilityFlags> flags;
    if (reachability.isInjected()) {
        flags = reachability.flags();
    } else {
        auto answer = platform::HostResolver::lookup(host);
        using Kind = platform::HostResolver::Answer::Kind;
        const std::string& address = answer.kind == Kind::Address ? answer.address : host;
        if (answer.kind == Kind::Unknown || answer.kind == Kind::Refused) {
            flags = std::nullopt;
        } else if (platform::HostResolver::isLoopbackLiteral(address)) {
            flags = platform::ReachabilityFlags{.reachable = true, .localAddress = true};
        } else {
            flags = reachability.systemFlags();
        }
    }
    if (!flags) return false;
    return flags->transientConnection || (flags->reachable && !flags->connectionRequired);
}

std::shared_ptr<platform::HttpClient> OVBasePostLog::sharedHTTPSession() {
    static auto* session = new std::shared_ptr<platform::HttpClient>(makeSession("OVBasePostLog"));
    return *session;
}

void OVBasePostLog::postWithParameters(const platform::Json& parameters, const std::string& url,
                                       Block block) {
    if (!sendableParameters(parameters)) return refuseParameters(block, false);
    sharedHTTPSession()->postJson(
        url, parameters,
        [block](platform::HttpResult result) {
            if (!block) return;
            if (!result.ok()) return block(std::nullopt, result.error());
            platform::JsonParseOptions options;
            options.logErrors = false;
            auto parsed = platform::parseJson(result.value().body, options);
            block(parsed ? std::optional(std::move(parsed).value()) : std::nullopt, std::nullopt);
        },
        requestOptions(orvi::RequestTimings::current().jsonSeconds));
}
