/*
 * Sends JSON posts, GETs and multipart uploads, and reports how they ended through the caller's
 * block and notices on screen. The JSON posts of OVBasePost put a reply through applyReplyRule,
 * which decides by the errorcode whether the block gets it, and then pass the outcome to the
 * optional finally. They also write failure records, which travel through OVBasePostLog. That
 * class has a session of its own and writes no records, so a failing record upload cannot set off
 * another one. GET and the uploads do not use applyReplyRule.
 */
#include "foundation/net/OVBasePost.h"

#include "foundation/catalog/OVApiRoomInManager.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "foundation/log/OrviLogParameterModel.h"
#include "foundation/log/OrviLogTools.h"
#include "foundation/net/RequestTimings.h"
#include "foundation/net/ServiceReply.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/ModelMapping.h"
#include "foundation/tools/OVImageTools.h"
#include "foundation/tools/RandomUuid.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/HostResolver.h"
#include "platform/net/Reachability.h"
#include "platform/net/Settings.h"
#include "platform/net/UrlSession.h"
#include "platform/storage/UserDefaults.h"

#include <mutex>
#include <random>
#include <set>

namespace {

constexpr std::string_view kOVBasePostTag = "OVBasePost";
// Shown for a reply that cannot be read as the service's answer.
constexpr std::string_view kUnreadableReplyText = "网络异常";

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

// Null stands for a call without parameters and is allowed; a bare text, number or boolean is
// refused.
bool sendableParameters(const platform::Json& parameters) {
    return parameters.is_null() || parameters.is_object() || parameters.is_array();
}

// Parameters that are no JSON object or array: completion (nothing, -1000) without any traffic,
// and the network text when the caller shows texts.
void refuseParameters(const OVBasePost::Block& block, bool showText, OVBasePost::Finally finally = {}) {
    platform::logWarn(kOVBasePostTag, "parameters are not a JSON object or array; nothing sent");
    auto error =
        platform::NetError::make(platform::urlerror::BadURL, "parameters are not a JSON object or array");
    // The lambda holds copies, since the caller's arguments may be gone when it runs. The order
    // matches a failed request: block, then notice, then finally.
    platform::dispatchMain([block, error, showText, finally] {
        if (block) block(std::nullopt, error);
        if (showText) PushVC::errorReport(error);
        if (finally) finally(OVBasePost::Outcome::Failed);
    });
}

// Null becomes "", so the record of a call without parameters starts with " error =" and not with
// "null error =".
std::string parameterText(const platform::Json& parameters) {
    return parameters.is_null() ? std::string() : platform::dumpJson(parameters);
}

// A parameter as a record text: texts as they are, numbers as their decimal text.
std::optional<std::string> parameterValue(const platform::Json& parameters, const char* key) {
    auto it = parameters.find(key);
    return it == parameters.end() ? std::nullopt : orvi::textValue(*it);
}

// A failed request's notice (errorReport). Uploads to the log collector run in the background, and
// one that is unset or unreachable fails every upload the same way: its notice ("连接错误" …) comes
// once per error code, the repeats go to the debug log.
void reportFailure(const std::string& url, const platform::NetError& error) {
    if (url == OVApiRoomInManager::sharedInstance().clientproducerPushdataURL()) {
        static std::mutex mu;
        static std::set<int> reported;
        std::unique_lock lock(mu);
        // insert tells whether the code is new. With codes -1004, -1004, -1001 the first and third
        // reach errorReport and the second goes to the debug log. The set lasts as long as the
        // process; a later success does not clear it.
        if (!reported.insert(error.code).second) {
            lock.unlock();
            platform::logDebug(kOVBasePostTag, "the log collector \"{}\" still fails: {}", url,
                               error.description);
            return;
        }
    }
    PushVC::errorReport(error);
}

// Hands a reply (or nothing) on to the caller's block.
using Deliver = std::function<void(std::optional<platform::Json> reply)>;

// Answers what became of the reply (for the second completion).
OVBasePost::Outcome applyReplyRule(const platform::Json& parameters, const std::string& url,
                                   const std::string& body, const Deliver& deliver) {
    using Outcome = OVBasePost::Outcome;
    // Takes the same two arguments as a caller's block, but the second can only be nullopt:
    // transport errors are handled before a reply gets here.
    const auto block = [&deliver](std::optional<platform::Json> reply, std::nullopt_t) {
        if (deliver) deliver(std::move(reply));
    };
    auto [reply, errorcode] = orvi::readServiceReply(body);
    // An array or a bare value has no errorcode to judge, so it is delivered as it is. A body that
    // could not be read gives the block nothing and the outcome Unreadable; its text is left to
    // endingWait.
    if (!reply || !reply->is_object()) {
        const bool readable = reply.has_value();
        if (!readable) platform::logInfo(kOVBasePostTag, "reply of {} is not JSON", url);
        block(std::move(reply), std::nullopt);
        return readable ? Outcome::Delivered : Outcome::Unreadable;
    }
    // A reply without a code is passed on as it stands: some replies carry none (the poster's);
    // the reader decides, and only the integer 0 is success (D12).
    if (errorcode == 0 || !reply->contains("errorcode")) {
        block(std::move(reply), std::nullopt);
        return Outcome::Delivered;
    }
    // Every reply that gets this far is recorded before the switch, including 200002 and 2, which
    // are still delivered.
    OVBasePost::logParameters(parameters, url, platform::jsonLogText(*reply));
    // Replies without the key have already left above, so this sees only a code that is present
    // but unreadable. Testing it earlier could refuse the codeless replies that must pass.
    if (errorcode == orvi::kNoErrorcode) {
        // A code that cannot be read (null, the text "0", a fraction …) is no success (D12):
        // refused, with the service's text when it gave one.
        platform::logWarn(kOVBasePostTag, "reply of {} has an errorcode that is no integer; refused", url);
        const std::string why = orvi::errormsgOf(*reply);
        PushVC::showMBProgressHUDInWindow(why.empty() ? OVBasePost::errorMessageText(errorcode) : why);
        block(std::nullopt, std::nullopt);
        return Outcome::Refused;
    }
    switch (errorcode) {
        case 200002:
        case 2:
            block(std::move(reply), std::nullopt);
            return Outcome::Delivered;
        // The cases that answer Kept show a text and do not call the block. A caller waiting for
        // the reply must therefore end its wait in finally, which gets the outcome in these cases
        // too.
        case -100:
            PushVC::showMBProgressHUDInWindow(orvi::errormsgOf(*reply));
            return Outcome::Kept;
        case -1:
            PushVC::showMBProgressHUDInWindow("-1");
            return Outcome::Kept;
        case OVBasePost::kForcedSignInCode: {
            PushVC::showMBProgressHUDInWindow("40");
            auto phone = platform::UserDefaults::standardUserDefaults().stringForKey("UserDefaultPhoneNum");
            // The second argument is one text, the controller name with the stored phone number
            // appended; without a stored number it is just "LoginController".
            platform::NotificationCenter::defaultCenter().post(OVBasePost::kChangeRootViewController,
                                                               "LoginController" + phone.value_or(""));
            return Outcome::Kept;
        }
        // Other codes show their localized text and give the block nothing, with no error either,
        // which tells a refusal from a transport failure.
        default:
            OVBasePost::showErrorMessage(errorcode);
            block(std::nullopt, std::nullopt);
            return Outcome::Refused;
    }
}

}  // namespace

// Allocated once on first use and never deleted, so no static destructor ends the session while
// requests are still running at exit.
std::shared_ptr<platform::HttpClient> OVBasePost::sharedHTTPSession() {
    static auto* session = new std::shared_ptr<platform::HttpClient>(makeSession("OVBasePost"));
    return *session;
}

void OVBasePost::postWithParameters(const platform::Json& parameters, const std::string& url, Block block) {
    postWithParameters(parameters, url, std::move(block), Finally());
}

// The central JSON post. One of three paths runs: refused parameters, a reply judged by
// applyReplyRule, or a transport failure. Each of them ends with finally when one was given,
// whether or not the block was called.
void OVBasePost::postWithParameters(const platform::Json& parameters, const std::string& url, Block block,
                                    Finally finally) {
    if (!sendableParameters(parameters)) return refuseParameters(block, true, std::move(finally));
    sharedHTTPSession()->postJson(
        url, parameters,
        [parameters, url, block, finally](platform::HttpResult result) {
            if (result.ok()) {
                // The inner lambda refers to block by reference, which holds because
                // applyReplyRule calls it before returning and does not keep it. An empty block
                // becomes an empty Deliver, so notices and records still happen.
                const Outcome outcome =
                    applyReplyRule(parameters, url, result.value().body,
                                   block ? Deliver([&block](std::optional<platform::Json> r) {
                                       block(std::move(r), std::nullopt);
                                   })
                                         : Deliver());
                if (finally) finally(outcome);
                return;
            }
            const platform::NetError& error = result.error();
            if (block) block(std::nullopt, error);
            reportFailure(url, error);
            // Without a connection the record could not be sent either, so none is made.
            if (error.code != platform::urlerror::NotConnectedToInternet) {
                logParameters(parameters, url, error.description);
            }
            if (finally) finally(Outcome::Failed);
        },
        requestOptions(orvi::RequestTimings::current().jsonSeconds));
}

// Wraps a caller's cleanup so that it runs for each outcome, Kept included, before the text below
// appears. Only Unreadable gets a text here, because applyReplyRule merely logs it; notices for
// the other outcomes are handled where they arise.
OVBasePost::Finally OVBasePost::endingWait(std::function<void()> end) {
    return [end = std::move(end)](Outcome outcome) {
        if (end) end();
        if (outcome == Outcome::Unreadable)
            PushVC::showMBProgressHUDInWindow(std::string(kUnreadableReplyText));
    };
}

void OVBasePost::singlePostWithParameters(const platform::Json& parameters, const std::string& url,
                                          Block block) {
    postWithParameters(parameters, url, std::move(block));
}

void OVBasePost::postWithParametersHasDeviceAndToken(const platform::Json& parameters, const std::string& url,
                                                     Block block) {
    postWithParametersHasDeviceAndToken(parameters, url, std::move(block), Finally());
}

// Arrays are refused here although the plain post takes them, because the session's keys can only
// be merged into an object.
void OVBasePost::postWithParametersHasDeviceAndToken(const platform::Json& parameters, const std::string& url,
                                                     Block block, Finally finally) {
    if (!parameters.is_null() && !parameters.is_object())
        return refuseParameters(block, true, std::move(finally));
    postWithParameters(mergedWithSession(parameters), url, std::move(block), std::move(finally));
}

// The session's values come first and a parameter of the same name replaces them. With device "d"
// and token "s" in the session, {"user_token": "t", "id": 7} becomes {"user_device": "d",
// "user_token": "t", "id": 7}. Without a session both keys are still sent, as "".
platform::Json OVBasePost::mergedWithSession(const platform::Json& parameters) {
    auto session = RootClass::rootEntity();
    platform::Json merged = {{"user_device", session ? session->device.value_or("") : std::string()},
                             {"user_token", session ? session->token.value_or("") : std::string()}};
    if (parameters.is_object()) {
        // An ordered object finds a key by walking its entries: only the two session keys are looked
        // up; every other (unique) key of the parameters is appended as it stands.
        auto& entries = merged.get_ref<platform::Json::object_t&>();
        for (const auto& [key, value] : parameters.items()) {
            if (key == "user_device" || key == "user_token")
                merged[key] = value;
            else
                entries.push_back({key, value});
        }
    }
    return merged;
}

// For callers that must control the exact text of the body: write gets the merged parameters and
// its text is uploaded unchanged. The reply goes through the same rule as a JSON post, but reaches
// the block as a parsed JsonDocument.
void OVBasePost::postExactBodyHasDeviceAndToken(const platform::Json& parameters, const BodyWriter& write,
                                                const std::string& url, DocumentBlock block,
                                                Finally finally) {
    const Block plain =
        block ? Block([block](std::optional<platform::Json>, std::optional<platform::NetError> e) {
            block(nullptr, std::move(e));
        })
              : Block();
    if (!parameters.is_null() && !parameters.is_object())
        return refuseParameters(plain, true, std::move(finally));
    const platform::Json merged = mergedWithSession(parameters);
    // A missing writer and a writer that gives nothing are both refused like unsendable
    // parameters, with no traffic.
    std::optional<std::string> body = write ? write(merged) : std::nullopt;
    if (!body) return refuseParameters(plain, true, std::move(finally));
    sharedHTTPSession()->upload(
        url, std::move(*body), "application/json",
        [merged, url, block, finally](platform::HttpResult result) {
            if (result.ok()) {
                const std::string& text = result.value().body;
                // The Json value only tells whether the block is to get anything; the document is
                // parsed afresh from the body text. Both captures are references, which is enough
                // because deliver runs inside this handler.
                const Deliver deliver = [&block, &text](std::optional<platform::Json> reply) {
                    if (!block) return;
                    if (!reply) return block(nullptr, std::nullopt);
                    platform::JsonParseOptions options;
                    options.allowFragments = false;
                    options.logErrors = false;
                    auto document = platform::parseJsonDocument(text, options);
                    if (!document) return block(nullptr, std::nullopt);
                    block(std::make_shared<const platform::JsonDocument>(std::move(document).value()),
                          std::nullopt);
                };
                const Outcome outcome = applyReplyRule(merged, url, text, deliver);
                if (finally) finally(outcome);
                return;
            }
            const platform::NetError& error = result.error();
            if (block) block(nullptr, error);
            reportFailure(url, error);
            if (error.code != platform::urlerror::NotConnectedToInternet)
                logParameters(merged, url, error.description);
            if (finally) finally(Outcome::Failed);
        },
        requestOptions(orvi::RequestTimings::current().jsonSeconds));
}

// Hands over the raw body without looking for an errorcode. An empty body reaches the block as
// nothing without an error, so only a transport failure carries one. Failures show a notice even
// without a block, but leave no record.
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

// Builds the record for one failed call. A URL containing "/user/login.do" gives type 1, and one
// without a known fragment 10000.
platform::Json OVBasePost::failureRecord(const platform::Json& parameters, const std::string& url,
                                         std::string_view errorStr) {
    auto record = OrviLogParameterModel::create();
    record.type = static_cast<uint64_t>(OrviLogTools::getHTTPMessageType(url));
    record.level = 2;
    record.time = OrviLogTools::logTime();
    record.sdk = "ios";
    if (parameters.is_object()) {
        // Keys absent from the parameters stay out of the record, whereas parameters that are no
        // object give "" for all three.
        record.user_id = parameterValue(parameters, "user_id");
        record.room_id = parameterValue(parameters, "room_id");
        record.uuid = parameterValue(parameters, "user_device");
    } else {
        record.user_id = record.room_id = record.uuid = "";
    }
    record.room_name = "";
    // The redaction runs on the finished text, so it covers the parameters and the error alike.
    // Keep it last: merged parameters carry user_token.
    record.msg = platform::Log::redact(fmt::format("{} error ={}", parameterText(parameters), errorStr));
    return record.toJSONObject();
}

// The collector gets an array, here with a single record. The empty block drops the answer, so a
// failed upload of the record shows nothing and is not retried here.
void OVBasePost::logParameters(const platform::Json& parameters, const std::string& url,
                               std::string_view errorStr) {
    platform::Json records = platform::Json::array();
    records.push_back(failureRecord(parameters, url, errorStr));
    OVBasePostLog::postWithParameters(
        records, OVApiRoomInManager::sharedInstance().clientproducerPushdataURL(),
        [](std::optional<platform::Json>, std::optional<platform::NetError>) {});
}

// The name must be a single path component. "resources.bundle" passes, while "", ".." and "a/b"
// give nullopt, which keeps the lookup directly inside the main bundle.
std::optional<platform::Bundle> OVBasePost::bundleWithName(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
        return std::nullopt;
    return platform::Bundle::bundleWithPath(platform::Bundle::mainBundle().bundlePath() + "/" +
                                            std::string(name));
}

std::string OVBasePost::errorMessageText(int64_t code) {
    if (code == orvi::kNoErrorcode) return std::string(kUnreadableReplyText);  // no code to name
    auto bundle = bundleWithName("resources.bundle");
    if (!bundle) return {};
    return bundle->localizedString(std::to_string(code), "");
}

void OVBasePost::showErrorMessage(int64_t code) {
    PushVC::showMBProgressHUDInWindow(errorMessageText(code));
}

// Answers from flags, not from a real request. Injected flags win; otherwise the probe host is
// resolved first. Without a configured host the answer is false.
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
        // A host that cannot be resolved leaves the flags empty, which ends in false without
        // asking the system.
        if (answer.kind == Kind::Unknown || answer.kind == Kind::Refused) {
            flags = std::nullopt;
        } else if (platform::HostResolver::isLoopbackLiteral(address)) {
            // A loopback host needs no outside network, so the flags are set by hand and the
            // system's are not consulted.
            flags = platform::ReachabilityFlags{.reachable = true, .localAddress = true};
        } else {
            flags = reachability.systemFlags();
        }
    }
    if (!flags) return false;
    // A reachable route that still needs a connection to be set up does not count, unless it is
    // transient. Reachable with connectionRequired gives false; adding transientConnection gives
    // true.
    return flags->transientConnection || (flags->reachable && !flags->connectionRequired);
}

std::shared_ptr<platform::HttpClient> OVBasePostLog::sharedHTTPSession() {
    static auto* session = new std::shared_ptr<platform::HttpClient>(makeSession("OVBasePostLog"));
    return *session;
}

// The quiet counterpart of the JSON post: no notice, no record and no errorcode rule. A body that
// is no JSON reaches the block as nothing without an error.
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

// ---- Uploads ----------------------------------------------------------------------------------

namespace {

// Dumping a text would add quotes: "abc" must be sent as abc, while the number 3 is sent as 3.
std::string fieldText(const platform::Json& value) {
    return value.is_string() ? value.get<std::string>() : platform::dumpJson(value);
}

// One text field per parameter (texts as they are, other values as JSON).
platform::MultipartForm formWithFields(const platform::Json& parameters) {
    platform::MultipartForm form;
    if (parameters.is_object()) {
        for (const auto& [key, value] : parameters.items()) form.addField(key, fieldText(value));
    }
    return form;
}

// A transport failure reaches the block as (nothing, error) and shows the network text.
template <class Completion>
bool reportedFailure(const platform::HttpResult& result, const Completion& block) {
    // True means the failure is dealt with and the handler must return. It is a template because
    // the blocks differ in their first argument: raw text for DataBlock, Json for Block.
    if (result.ok()) return false;
    if (block) block(std::nullopt, result.error());
    PushVC::errorReport(result.error());
    return true;
}

}  // namespace

// Builds one form from the fields, the images, the video and the file, in that order, and hands
// the raw body to the block without an errorcode rule. Images pair with names by index, so with
// three images and two names the third is left out with a warning.
void OVBasePost::postWithParameters(const platform::Json& parameters, const std::string& url,
                                    const std::optional<std::vector<std::string>>& imageDatas,
                                    const std::vector<std::string>& names,
                                    const std::optional<std::string>& video,
                                    const std::optional<std::string>& filePath, DataBlock block) {
    if (!parameters.is_null() && !parameters.is_object()) {
        return refuseParameters(
            [block](std::optional<platform::Json>, std::optional<platform::NetError> error) {
                if (block) block(std::nullopt, error);
            },
            true);
    }
    platform::MultipartForm form = formWithFields(parameters);
    if (imageDatas) {
        for (size_t i = 0; i < imageDatas->size(); ++i) {
            if (i >= names.size()) {
                platform::logWarn(kOVBasePostTag, "image {} has no part name; left out", i);
                continue;
            }
            form.addData(names[i], fmt::format("{}.png", names[i]), "image/png", (*imageDatas)[i]);
        }
    }
    if (video) form.addData("video", fmt::format("{}.mp4", "video"), "video/mp4", *video);
    if (filePath) {
        const std::string fileName = fmt::format("{}.log", names.empty() ? std::string() : names.front());
        // An unreadable file does not stop the upload; the remaining parts are still sent.
        if (!form.addFile("file", fileName, "application/octet-stream", *filePath)) {
            platform::logWarn(kOVBasePostTag, "file {} cannot be read; no file part", *filePath);
        }
    }
    sharedHTTPSession()->postMultipart(
        url, form,
        [block](platform::HttpResult result) {
            if (reportedFailure(result, block)) return;
            if (block) block(std::move(result.value().body), std::nullopt);
        },
        requestOptions(orvi::RequestTimings::current().uploadSeconds));
}

void OVBasePost::uploadHeadImage(const platform::Image& image, DataBlock block) {
    postWithParameters(nullptr, OVApiRoomInManager::sharedInstance().uploadURL(),
                       std::vector<std::string>{image.jpegData(0.2)}, {"file"}, std::nullopt, std::nullopt,
                       std::move(block));
}

void OVBasePost::uploadCerImage(const platform::Image& image, DataBlock block) {
    // Halving both sides leaves a quarter of the pixels: 800 x 600 becomes 400 x 300.
    const platform::Size half{image.size().width / 2, image.size().height / 2};
    auto scaled = OVImageTools::imageWithImageSimple(image, half);
    postWithParameters({{"file_directory_id", "4"}, {"type", "png"}},
                       OVApiRoomInManager::sharedInstance().uploadURL(),
                       std::vector<std::string>{scaled ? scaled->pngData() : std::string()}, {"file"},
                       std::nullopt, std::nullopt, std::move(block));
}

void OVBasePost::uploadSomeImage(const std::vector<std::shared_ptr<platform::Image>>& images,
                                 DataBlock block) {
    std::vector<std::string> datas;
    for (const auto& image : images) {
        // Null images are dropped before the names are counted, so both lists have equal length
        // and no image falls out for lack of a name. Two images and one null give two parts, both
        // named "file".
        if (image) datas.push_back(image->jpegData(0.1));
    }
    std::vector<std::string> names(datas.size(), "file");
    postWithParameters({{"file_directory_id", "3"}, {"type", "png"}},
                       OVApiRoomInManager::sharedInstance().uploadURL(), datas, names, std::nullopt,
                       std::nullopt, std::move(block));
}

// Uploads one image with progress and judges an object reply by a shorter rule than
// applyReplyRule: code 0 delivers it, -100 ends the call without the block, and other codes give
// nothing without an error. No text is shown for a code and no record is written.
void OVBasePost::postWithParameters(const platform::Json& parameters, const std::string& url,
                                    const std::string& imageData, Block block,
                                    std::function<void(int64_t sent, int64_t total)> progress) {
    if (!parameters.is_null() && !parameters.is_object()) return refuseParameters(block, true);
    platform::MultipartForm form = formWithFields(parameters);
    form.addData("file", orvi::randomUuid() + ".png", "image/png", imageData);
    auto options = requestOptions(orvi::RequestTimings::current().uploadSeconds);
    options.expectJson = true;
    options.uploadProgress = std::move(progress);
    sharedHTTPSession()->postMultipart(
        url, form,
        [block](platform::HttpResult result) {
            if (reportedFailure(result, block)) return;
            platform::Json reply = result.value().json.value_or(platform::Json());
            if (!reply.is_object()) {
                if (block) block(std::move(reply), std::nullopt);
                return;
            }
            const int64_t code = orvi::errorcodeOf(reply);
            if (code == -100) return;
            if (!block) return;
            if (code == 0) return block(std::move(reply), std::nullopt);
            block(std::nullopt, std::nullopt);
        },
        std::move(options));
}

// Sends a form over the shared UrlSession instead of an HttpClient, so the common headers of
// requestOptions are not set. Of the parameters only namespace and room go into the form.
void OVBasePost::sessionPostParameters(const platform::Json& parameters, const std::string& baseUrl,
                                       const std::string& subUrl, const std::string& name,
                                       const std::string& file, Block block) {
    const std::string url = fmt::format("{}/{}", baseUrl, subUrl);
    // The parameters must be writable as JSON (they were the request's body once); when not, stop.
    try {
        (void)parameters.dump(4);
    } catch (const std::exception& e) {
        platform::logWarn(kOVBasePostTag, "upload parameters cannot be written as JSON: {}", e.what());
        return;
    }
    std::random_device rd;
    std::mt19937 gen(rd());
    // Two 32-bit values give 16 hexadecimal digits: 42 and 255 would make
    // "Boundary+0000002A000000FF". The randomness makes a clash with the file's content unlikely.
    platform::MultipartForm form(fmt::format("Boundary+{:08X}{:08X}", gen(), gen()));
    auto value = [&](const char* key) {
        // Missing and null values become "", so both fields are present in every form.
        auto it = parameters.is_object() ? parameters.find(key) : parameters.end();
        return parameters.is_object() && it != parameters.end() && !it->is_null() ? fieldText(*it)
                                                                                  : std::string();
    };
    form.addField("namespace", value("namespace"));
    form.addField("room", value("room"));
    form.addData("file", fmt::format("{}.log", name), "application/octet-stream", file);

    platform::UrlRequest request;
    request.method = "POST";
    request.url = url;
    // The header names the boundary that separates the parts, so it and the body must come from
    // the same form.
    request.headers.set("Content-Type", form.contentType());
    request.body = form.body();
    request.timeoutSeconds = orvi::RequestTimings::current().handUploadSeconds;
    platform::UrlSession::shared()->start(std::move(request), [block](platform::UrlResult result) {
        // The session's callback passes the result to the main queue, so the block runs there.
        platform::dispatchMain([block, result = std::move(result)] {
            if (!block) return;
            if (!result.ok()) return block(std::nullopt, result.error());
            platform::JsonParseOptions options;
            options.logErrors = false;
            auto parsed = platform::parseJson(result.value().body, options);
            if (parsed.ok() && (parsed.value().is_object() || parsed.value().is_array())) {
                block(std::move(parsed).value(), std::nullopt);
            }
        });
    });
}
