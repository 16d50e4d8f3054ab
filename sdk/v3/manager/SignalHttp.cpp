#include "sdk/v3/manager/SignalHttp.h"

#include "platform/net/UrlSession.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/ReceiptDelegate.h"
#include "sdk/mm/signal/PackageManager.h"
#include "sdk/v3/manager/ResponseUtils.h"

#include <any>

namespace orvi {

void postSignal(const std::string& url, const platform::Json& body, double timeoutSeconds,
                std::function<void(SignalReply)> done, platform::SourceLocation where) {
    platform::UrlRequest request;
    request.method = "POST";
    request.url = url;
    request.body = JsonUtils::getJsonStringByDictionary(body);
    request.timeoutSeconds = timeoutSeconds;
    request.headers.set("content-type", "application/json");
    platform::UrlSession::shared()->start(
        std::move(request), [done = std::move(done), where](platform::UrlResult result) {
            SignalReply reply;
            if (!result.ok()) {
                reply.transportFailed = true;
                const int code = result.error().code;
                const auto message = OrviSDK::errorMessage(result.error().description, where);
                // A request that timed out or lost its connection may have reached the service,
                // which may still act on it: said so, rather than as a plain failure.
                const bool maybeSent =
                    code == platform::urlerror::TimedOut || code == platform::urlerror::NetworkConnectionLost;
                reply.httpError = maybeSent ? OrviSDK::formatUnconfirmedHttpError(message)
                                            : OrviSDK::formatHttpError(message);
            } else {
                std::string& text = result.value().body;
                if (PackageManager::isValidUtf8(text)) reply.text = std::move(text);
                reply.success = ResponseUtils::isSuccess(reply.text);
            }
            if (done) done(std::move(reply));
        });
}

void postSignal(const std::string& url, const platform::Json& body, double timeoutSeconds,
                std::shared_ptr<ReceiptDelegate> receipt,
                std::function<std::any(const SignalReply&)> onSuccessValue, platform::SourceLocation where) {
    postSignal(
        url, body, timeoutSeconds,
        [receipt = std::move(receipt), onSuccessValue = std::move(onSuccessValue)](SignalReply reply) {
            if (!receipt) return;
            if (reply.transportFailed) return receipt->onError(reply.httpError);
            if (!reply.success) return receipt->onError(reply.text.value_or(""));
            receipt->onSuccess(onSuccessValue ? onSuccessValue(reply) : std::any{});
        },
        where);
}

}  // namespace orvi
