#include "sdk/ReceiptDelegate.h"

#include <utility>

#include "platform/core/DispatchQueue.h"

std::shared_ptr<ReceiptDelegate> ReceiptDelegate::init(Success success, Error error) {
    return std::make_shared<ReceiptDelegate>(std::move(success), std::move(error));
}

ReceiptDelegate::ReceiptDelegate(Success success, Error error)
    : success_(std::move(success)), error_(std::move(error)) {}

// An object that is not held by a shared_ptr cannot be kept alive by the posted task; its callback
// is then taken as it is now.
void ReceiptDelegate::onSuccess(std::any value) {
    auto cb = success();
    if (!cb) return;
    if (auto self = weak_from_this().lock()) {
        platform::dispatchMain([self = std::move(self), value = std::move(value)] {
            if (auto now = self->success()) now(value);
        });
    } else {
        platform::dispatchMain([cb = std::move(cb), value = std::move(value)] { cb(value); });
    }
}

void ReceiptDelegate::onError(std::string value) {
    auto cb = error();
    if (!cb) return;
    if (auto self = weak_from_this().lock()) {
        platform::dispatchMain([self = std::move(self), value = std::move(value)] {
            if (auto now = self->error()) now(value);
        });
    } else {
        platform::dispatchMain([cb = std::move(cb), value = std::move(value)] { cb(value); });
    }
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
