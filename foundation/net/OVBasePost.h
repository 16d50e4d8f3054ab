// The request layer of the client: every call to the service's HTTP API goes through here. JSON
// POSTs carry the headers "product_id" (OVApiRoomInManager) and "version" (the build number) and
// time out after 8 s; replies follow the one reply rule of the client (below); completions run on
// the main thread.
//
// Reply rule of postWithParameters, on a transport success:
//   - bytes that do not parse, or a JSON array: completion (value or nothing, no error);
//   - an object whose "errorcode" (number or numeric text; absent = 0) is 0: (object, no error);
//   - any other code first sends a failure record to the log collector, then:
//       200002, 2 → (object, no error), nothing shown;
//       -100 → the reply's "errormsg" in the window HUD, no completion;
//       -1 → "-1" in the window HUD, no completion;
//       40 → "40" in the window HUD, then "changeRootViewController" is posted with the object
//             "LoginController" followed by the saved phone number ("UserDefaultPhoneNum"), no
//             completion (the forced return to sign-in);
//       others → the text kept for the code (showErrorMessage), completion (nothing, nothing).
// A transport failure (no reply, time-out, status outside 200–299 as -1011) runs the completion
// with (nothing, error), shows the network text (PushVC::errorReport) and, unless the code is
// -1009, sends a failure record. Failure records carry no secrets (their message is redacted).
//
// Parameters are a JSON object or array sent as the body; null sends no body. Anything else is
// refused before any traffic: completion (nothing, -1000) and the network text, no record.
#pragma once

#include "platform/json/Json.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpTypes.h"
#include "platform/storage/Bundle.h"
#include "sdk/JsonUtils.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class OVBasePost {
public:
    using Block =
        std::function<void(std::optional<platform::Json> reply, std::optional<platform::NetError> error)>;
    using DataBlock =
        std::function<void(std::optional<std::string> data, std::optional<platform::NetError> error)>;

    static constexpr const char* kChangeRootViewController = "changeRootViewController";
    static constexpr int64_t kForcedSignInCode = 40;

    static std::shared_ptr<platform::HttpClient> sharedHTTPSession();

    static void postWithParameters(const platform::Json& parameters, const std::string& url, Block block);
    static void singlePostWithParameters(const platform::Json& parameters, const std::string& url,
                                         Block block);
    // Adds "user_device" and "user_token" of the stored session ("" without one) under the
    // caller's parameters (a caller's key of the same name wins).
    static void postWithParametersHasDeviceAndToken(const platform::Json& parameters, const std::string& url,
                                                    Block block);
    // GET with the common headers; on success the raw bytes (nothing when the reply is empty).
    // Transport failures show the network text; no failure record.
    static void GETWithUrlString(const std::string& url, DataBlock block);

    // Sends one failure record (level 2) for a call to `url` to the log collector.
    static void logParameters(const platform::Json& parameters, const std::string& url,
                              std::string_view errorStr);
    // The record logParameters sends.
    static platform::Json failureRecord(const platform::Json& parameters, const std::string& url,
                                        std::string_view errorStr);
    // Shows the text kept for a service code (strings of "resources.bundle", keyed by the decimal
    // code; the code itself without a text) in the window HUD.
    static void showErrorMessage(int64_t code);
    static std::string errorMessageText(int64_t code);
    // The bundle of that name in the application's resources, or nothing.
    static std::optional<platform::Bundle> bundleWithName(std::string_view name);
    // Whether the network is usable, judged from the reachability of the probe host (settings
    // "app"."networkProbeHost").
    static bool hasNetWork();

    // Reflection helpers of the class (nothing in the client calls them): records from
    // dictionaries by field name, copies of the fields a class declares, and their names.
    template <platform::MappedRecord T>
    static T parser(const platform::Json& dictionary) {
        return JsonUtils::parserWith<T>(dictionary, kParserPolicy);
    }
    template <platform::MappedRecord T>
    static std::vector<T> parserArr(const platform::Json& array) {
        return JsonUtils::parserArrWith<T>(array, kParserPolicy);
    }
    template <platform::MappedRecord T, platform::MappedRecord S>
    static void copyAllProperties(T& target, const S& source) {
        JsonUtils::copyAllProperties(target, source);
    }
    template <platform::MappedRecord T>
    static std::vector<std::string> getAllProperties() {
        return JsonUtils::getAllProperties<T>();
    }

private:
    static constexpr platform::MapPolicy kParserPolicy{.onNull = platform::MapPolicy::Fill::Absent,
                                                       .onMissing = platform::MapPolicy::Fill::Absent,
                                                       .absent = platform::MapPolicy::Write::Omit,
                                                       .numberText = true,
                                                       .boolWords = false,
                                                       .ownFieldsOnly = true};
};

// The failure records' own channel: the same JSON POST on its own session, with a plain reply (any
// JSON value or nothing, or the transport error), nothing shown and nothing logged.
class OVBasePostLog {
public:
    using Block = OVBasePost::Block;
    static std::shared_ptr<platform::HttpClient> sharedHTTPSession();
    static void postWithParameters(const platform::Json& parameters, const std::string& url, Block block);
};
