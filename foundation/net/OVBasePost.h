// The request layer of the client: every call to the service's HTTP API goes through here. JSON
// POSTs carry the headers "product_id" (OVApiRoomInManager) and "version" (the build number) and
// time out after 8 s; replies follow the one reply rule of the client (below); completions run on
// the main thread.
//
// Reply rule of postWithParameters, on a transport success:
//   - bytes that do not parse, or a JSON array: completion (value or nothing, no error);
//   - an object whose "errorcode" is the integer 0, or that has no "errorcode" at all (some
//     replies carry none; their readers decide, and only the integer 0 is success, D12):
//     (object, no error);
//   - any other code first sends a failure record to the log collector, then:
//       one that cannot be read (null, the text "0", a fraction, no number; D12) → the reply's
//             "errormsg", or "网络异常" without one, in the window HUD, completion (nothing,
//             nothing);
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
#include "platform/ui/Image.h"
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

    // What became of a request, told to the optional second completion (`Finally`), which runs
    // once after every request, after the block when the block runs, also when the layer keeps
    // the reply to itself:
    //   Delivered  — a JSON reply reached the block (errorcode 0, 2, 200002, or not an object);
    //   Unreadable — the reply was not JSON (the block got nothing; nothing was shown);
    //   Refused    — another errorcode: its text was shown and the block got nothing;
    //   Kept       — -100, -1 or 40: the layer showed its text and did not call the block;
    //   Failed     — a transport failure, or parameters that cannot be sent.
    enum class Outcome { Delivered, Unreadable, Refused, Kept, Failed };
    using Finally = std::function<void(Outcome)>;

    static std::shared_ptr<platform::HttpClient> sharedHTTPSession();

    // The second completion of a screen's wait (its spinner, its disabled controls): `end` runs
    // once whatever became of the request, also after a reply the layer keeps to itself or a
    // time-out; for a reply that is no JSON, the one outcome the layer shows nothing for, it shows
    // "网络异常" in the window.
    static Finally endingWait(std::function<void()> end);

    static void postWithParameters(const platform::Json& parameters, const std::string& url, Block block);
    static void postWithParameters(const platform::Json& parameters, const std::string& url, Block block,
                                   Finally finally);
    static void singlePostWithParameters(const platform::Json& parameters, const std::string& url,
                                         Block block);
    // Adds "user_device" and "user_token" of the stored session ("" without one) under the
    // caller's parameters (a caller's key of the same name wins).
    static void postWithParametersHasDeviceAndToken(const platform::Json& parameters, const std::string& url,
                                                    Block block);
    static void postWithParametersHasDeviceAndToken(const platform::Json& parameters, const std::string& url,
                                                    Block block, Finally finally);
    // ---- Exact bodies ---------------------------------------------------------------------------
    // The reply as a document that keeps the source digits of its numbers (488.6 stays "488.6").
    using DocumentBlock = std::function<void(std::shared_ptr<const platform::JsonDocument> reply,
                                             std::optional<platform::NetError> error)>;
    // Writes the request body from the parameters merged with the session (as
    // postWithParametersHasDeviceAndToken merges them); nothing when it cannot be written.
    using BodyWriter = std::function<std::optional<std::string>(const platform::Json& merged)>;
    // postWithParametersHasDeviceAndToken with the body text that `write` makes of the merged
    // parameters (for example exact amounts put in place of numbers): the same headers, time-out
    // and reply rule, the reply handed over as a document. Parameters that are no object, or a
    // body the writer cannot make, are refused like parameters that cannot be sent.
    static void postExactBodyHasDeviceAndToken(const platform::Json& parameters, const BodyWriter& write,
                                               const std::string& url, DocumentBlock block,
                                               Finally finally = {});

    // The parameters (an object or null) under the session's "user_device" and "user_token".
    static platform::Json mergedWithSession(const platform::Json& parameters);

    // GET with the common headers; on success the raw bytes (nothing when the reply is empty).
    // Transport failures show the network text; no failure record.
    static void GETWithUrlString(const std::string& url, DataBlock block);

    // ---- Uploads ------------------------------------------------------------------------------
    // Multipart POST (60 s): one text field per parameter; image i as part names[i], file name
    // "<names[i]>.png", type image/png (an image without a name is left out); the video as part
    // "video" ("video.mp4", video/mp4); the file's content as part "file" ("<names[0]>.log",
    // application/octet-stream; a file that cannot be read adds no part). Success: the raw reply
    // bytes and no error. Failure: (nothing, error) and the network text; no failure record.
    static void postWithParameters(const platform::Json& parameters, const std::string& url,
                                   const std::optional<std::vector<std::string>>& imageDatas,
                                   const std::vector<std::string>& names,
                                   const std::optional<std::string>& video,
                                   const std::optional<std::string>& filePath, DataBlock block);
    // To the catalogue's upload URL, every image under the part name "file": the avatar as JPEG at
    // quality 0.2 with no fields; a certificate halved and as PNG; several images as JPEG at 0.1.
    static void uploadHeadImage(const platform::Image& image, DataBlock block);
    static void uploadCerImage(const platform::Image& image, DataBlock block);
    static void uploadSomeImage(const std::vector<std::shared_ptr<platform::Image>>& images, DataBlock block);
    // One image as part "file" named "<random UUID>.png" (60 s), with upload progress (bytes sent,
    // bytes to send). The reply must be JSON: not an object → (value, nothing); errorcode 0 →
    // (object, nothing); -100 → no completion; other codes → (nothing, nothing). A reply that is no
    // JSON or a transport failure → (nothing, error) and the network text.
    static void postWithParameters(const platform::Json& parameters, const std::string& url,
                                   const std::string& imageData, Block block,
                                   std::function<void(int64_t sent, int64_t total)> progress);
    // The log-file upload on the shared URL session (30 s): a multipart body with the fields
    // "namespace" and "room" (from the parameters) and the file as part "file" ("<name>.log",
    // application/octet-stream), boundary "Boundary+%08X%08X", to baseUrl + "/" + subUrl.
    // Parameters that cannot be written as JSON stop it (no request, no completion). On the main
    // queue: an error → (nothing, error); a JSON object or array → (it, nothing); anything else no
    // completion. Nothing is shown.
    static void sessionPostParameters(const platform::Json& parameters, const std::string& baseUrl,
                                      const std::string& subUrl, const std::string& name,
                                      const std::string& file, Block block);

    // Sends one failure record (level 2) for a call to `url` to the log collector.
    static void logParameters(const platform::Json& parameters, const std::string& url,
                              std::string_view errorStr);
    // The record logParameters sends.
    static platform::Json failureRecord(const platform::Json& parameters, const std::string& url,
                                        std::string_view errorStr);
    // Shows the text kept for a service code (strings of "resources.bundle", keyed by the decimal
    // code; the code itself without a text; "网络异常" for orvi::kNoErrorcode) in the window HUD.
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
