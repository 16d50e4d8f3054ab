/*
 * Carries the room managers' sends to the service by one of two paths. The HTTP path measures the
 * body, adds the session token and hands over to postSignal; the socket path frames the body into
 * a buffer and passes it to the plug-in signal. Both report a body that is too long through the
 * caller's receipt or handler. Nothing here checks roomGate or linkGate before sending, so that is
 * left to the caller.
 */
#include "sdk/v3/manager/RoomCalls.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/OrviSDKManager.h"
#include "sdk/SdkTimings.h"
#include "sdk/mm/signal/OrviSDkPluginSignal.h"
#include "sdk/mm/signal/PackageManager.h"
#include "sdk/v3/manager/ConnectManagerDelegate.h"
#include "sdk/v3/manager/UserManagerDelegate.h"

#include <vector>

namespace orvi {

std::shared_ptr<Session> currentSession() {
    auto connect = OrviSDKManager::getConnectManager();
    if (!connect || !connect->isConnect()) return nullptr;
    return connect->getSession();
}

std::string currentSessionId() {
    // Looked up once and held, so the session tested for null is the one whose id is read, even if
    // the link closes in between.
    auto session = currentSession();
    return session ? session->session_id : std::string();
}

bool roomGate() {
    auto users = OrviSDKManager::getUserManager();
    // A missing manager counts as a closed gate.
    return users && users->isLogin();
}

bool linkGate() {
    auto connect = OrviSDKManager::getConnectManager();
    return connect && connect->isConnect();
}

void refuse(const std::shared_ptr<ReceiptDelegate>& receipt, std::string_view reason,
            platform::SourceLocation where) {
    if (receipt) receipt->onError(OrviSDK::formatOperationError(OrviSDK::errorMessage(reason, where)));
}

platform::Json withSessionToken(platform::Json body) {
    auto session = currentSession();
    body["session_token"] = session ? session->session_token : std::string();
    return body;
}

bool pushFits(const platform::Json& body) {
    // With the replace handler, invalid UTF-8 is measured as replacement characters; the default
    // handler would throw. The sum may equal the limit: 98976 bytes of text plus 1024 makes 100000
    // and fits, 98977 does not. The callers measure before the session token is added, so it takes
    // no part in the size.
    const std::size_t text = body.dump(-1, ' ', false, platform::Json::error_handler_t::replace).size();
    return text + kPushEnvelopeBytes <= static_cast<std::size_t>(PackageManager::kMaxPackageLength);
}

namespace {
void logTooLong(const std::string& url) {
    platform::logWarn("RoomCalls", "{} not sent: its push would pass {} bytes", url,
                      PackageManager::kMaxPackageLength);
}
}  // namespace

void postRoomCall(const std::string& url, platform::Json body, std::function<void(SignalReply)> done,
                  platform::SourceLocation where) {
    if (!pushFits(body)) {
        logTooLong(url);
        SignalReply refused;
        refused.transportFailed = true;
        refused.httpError = OrviSDK::formatOperationError(OrviSDK::errorMessage(kPushTooLong, where));
        // This form reports the refusal through the main queue, whereas the form with a receipt
        // calls onError directly, on the caller's thread, before it returns.
        platform::dispatchMain([done = std::move(done), refused] {
            if (done) done(refused);
        });
        return;
    }
    postSignal(url, withSessionToken(std::move(body)), SdkTimings::current().signalCallTimeoutSeconds,
               std::move(done), where);
}

void postRoomCall(const std::string& url, platform::Json body,
                  const std::shared_ptr<ReceiptDelegate>& receipt, std::function<void(SignalReply)> done,
                  platform::SourceLocation where) {
    if (!pushFits(body)) {
        logTooLong(url);
        return refuse(receipt, kPushTooLong, where);
    }
    postSignal(url, withSessionToken(std::move(body)), SdkTimings::current().signalCallTimeoutSeconds,
               std::move(done), where);
}

void postRoomCall(const std::string& url, platform::Json body, std::shared_ptr<Receipt<>> receipt,
                  platform::SourceLocation where) {
    // Copied before the call below, because the order in which arguments are evaluated is not
    // fixed: naming the receipt beside its own move could pass on an empty pointer and lose the
    // refusal.
    const std::shared_ptr<ReceiptDelegate> refused = receipt;
    postRoomCall(url, std::move(body), refused, completion(std::move(receipt)), where);
}

bool sendFramed(PackageType type, const platform::Json& body) {
    std::vector<uint8_t> buf(PackageManager::kSendBufferLength);
    const int32_t length = PackageManager::sharedInstance().writeTlv(
        packageTypeValue(type), JsonUtils::getJsonStringByDictionary(body), buf);
    if (length < 0) return false;
    OrviSDkPluginSignal::sharedInstance().sendMsg(reinterpret_cast<const char*>(buf.data()), length);
    return true;
}

void sendOverSocket(PackageType type, const platform::Json& body, const std::shared_ptr<Receipt<>>& receipt,
                    platform::SourceLocation where) {
    if (!sendFramed(type, body)) {
        platform::logWarn("RoomCalls", "package {} not sent: its body is too long for the socket",
                          packageTypeValue(type));
        return refuse(receipt, kBodyTooLong, where);
    }
    // Success means only that the framed body was handed to the link, not that a member received
    // it.
    if (receipt) receipt->onSuccess();
}

std::optional<platform::Json> replyJson(const SignalReply& reply) {
    if (!reply.text) return std::nullopt;
    return JsonUtils::getDictionaryByJsonString(*reply.text);
}

}  // namespace orvi
