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
#include "sdk/ReceiptDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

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

// The reply handler of a request with a receipt: a transport error or a failed reply go to the
// receipt's error (the SDK error text, or the reply text), a success to `succeed`. Nothing without
// a receipt.
std::function<void(SignalReply)> completion(std::shared_ptr<ReceiptDelegate> receipt,
                                            std::function<void(const SignalReply&)> succeed);

// That handler for a receipt of nothing, and for one that answers what `successValue` makes of
// the reply.
std::function<void(SignalReply)> completion(std::shared_ptr<Receipt<>> receipt);

template <class T>
std::function<void(SignalReply)> completion(
    std::shared_ptr<Receipt<T>> receipt,
    std::type_identity_t<std::function<T(const SignalReply&)>> successValue) {
    auto succeed = [receipt, successValue = std::move(successValue)](const SignalReply& reply) {
        receipt->onSuccess(successValue(reply));
    };
    return completion(std::shared_ptr<ReceiptDelegate>(std::move(receipt)), std::move(succeed));
}

}  // namespace orvi
