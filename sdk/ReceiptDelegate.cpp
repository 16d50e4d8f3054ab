#include "sdk/ReceiptDelegate.h"

#include "platform/core/DispatchQueue.h"

#include <utility>

std::shared_ptr<ReceiptDelegate> ReceiptDelegate::init(Success success, Error error) {
    return std::make_shared<ReceiptDelegate>(std::move(success), std::move(error));
}

ReceiptDelegate::ReceiptDelegate(Success success, Error error)
    : success_(std::move(success)), error_(std::move(error)) {}

// Posts the call of the callback that `current` reads, read again when the task runs. An object
// that is not held by a shared_ptr cannot be kept alive by the task; its callback is taken as it
// is now.
template <class Callback, class Value>
void ReceiptDelegate::post(Callback (ReceiptDelegate::*current)() const, Value value) {
    auto cb = (this->*current)();
    if (!cb) return;
    if (auto self = weak_from_this().lock()) {
        platform::dispatchMain([self = std::move(self), current, value = std::move(value)] {
            if (auto now = ((*self).*current)()) now(value);
        });
    } else {
        platform::dispatchMain([cb = std::move(cb), value = std::move(value)] { cb(value); });
    }
}

void ReceiptDelegate::onSuccess(std::any value) {
    post(&ReceiptDelegate::success, std::move(value));
}

void ReceiptDelegate::onError(std::string value) {
    post(&ReceiptDelegate::error, std::move(value));
}

ReceiptDelegate::Success ReceiptDelegate::success() const {
    std::lock_guard lock(mu_);
    return success_;
}

void ReceiptDelegate::setSuccess(Success success) {
    std::lock_guard lock(mu_);
    success_ = std::move(success);
}

ReceiptDelegate::Error ReceiptDelegate::error() const {
    std::lock_guard lock(mu_);
    return error_;
}

void ReceiptDelegate::setError(Error error) {
    std::lock_guard lock(mu_);
    error_ = std::move(error);
}
