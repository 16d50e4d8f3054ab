/*
 * Turns a signalling POST into a SignalReply and passes that on to a receipt. postSignal starts
 * the request and returns; its closure later fills in either the transport error or the text with
 * its verdict, then calls done. The handlers made by completion test for the transport error
 * first, then for the verdict, so a receipt gets either an error or the success step, not both.
 */
#include "sdk/v3/manager/SignalHttp.h"

#include "platform/net/UrlSession.h"
#include "sdk/JsonUtils.h"
#include "sdk/OrviSDK.h"
#include "sdk/mm/signal/PackageManager.h"
#include "sdk/v3/manager/ResponseUtils.h"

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
                // A body that is not UTF-8 leaves text unset, which isSuccess below counts as a
                // failure.
                if (PackageManager::isValidUtf8(text)) reply.text = std::move(text);
                reply.success = ResponseUtils::isSuccess(reply.text);
            }
            if (done) done(std::move(reply));
        });
}

std::function<void(SignalReply)> completion(std::shared_ptr<ReceiptDelegate> receipt,
                                            std::function<void(const SignalReply&)> succeed) {
    return [receipt = std::move(receipt), succeed = std::move(succeed)](SignalReply reply) {
        // The success steps use the receipt without a check of their own and rely on this return.
        if (!receipt) return;
        if (reply.transportFailed) return receipt->onError(reply.httpError);
        // A reply without readable text reaches the receipt as an empty error text.
        if (!reply.success) return receipt->onError(reply.text.value_or(""));
        succeed(reply);
    };
}

std::function<void(SignalReply)> completion(std::shared_ptr<Receipt<>> receipt) {
    // Captures its own copy of the receipt before the next line moves the original away.
    auto succeed = [receipt](const SignalReply&) { receipt->onSuccess(); };
    return completion(std::shared_ptr<ReceiptDelegate>(std::move(receipt)), std::move(succeed));
}

}  // namespace orvi
