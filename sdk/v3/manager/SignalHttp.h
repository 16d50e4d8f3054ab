// The shape every signalling POST has: compact JSON of the call's keys (the caller adds
// "session_token" where the call carries it), header "content-type: application/json", the call's
// time-out, any HTTP status counts as a reply and only the body decides (ResponseUtils).
//
// The outcome reaches `done` on the URL session's completion queue: a transport error as the SDK
// error text (-50) naming the call site and carrying the error's description; a reply as its
// UTF-8 text (nothing when not UTF-8) with the verdict of the reply rule.
#pragma once

#include "platform/core/SourceLocation.h"
#include "platform/json/Json.h"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ReceiptDelegate;

namespace orvi {

struct SignalReply {
    bool transportFailed = false;
    std::string httpError;            // the SDK error text of a transport error
    std::optional<std::string> text;  // the reply body
    bool success = false;
};

void postSignal(const std::string& url, const platform::Json& body, double timeoutSeconds,
                std::function<void(SignalReply)> done,
                platform::SourceLocation where = platform::SourceLocation::current());

// The common completion: success → receipt->onSuccess(value of `onSuccessValue`), failure →
// receipt->onError(the SDK error text or the reply text). Nothing without a receipt.
void postSignal(const std::string& url, const platform::Json& body, double timeoutSeconds,
                std::shared_ptr<ReceiptDelegate> receipt,
                std::function<std::any(const SignalReply&)> onSuccessValue = nullptr,
                platform::SourceLocation where = platform::SourceLocation::current());

}  // namespace orvi
