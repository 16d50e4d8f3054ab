/*
 * Implements the error side of a receipt; error() returns a copy, so the callback runs without mu_
 * held.
 */
#include "sdk/ReceiptDelegate.h"

#include <utility>

void ReceiptDelegate::onError(std::string value) {
    post(*this, &ReceiptDelegate::error, std::move(value));
}

ReceiptDelegate::Error ReceiptDelegate::error() const {
    std::lock_guard lock(mu_);
    return error_;
}

void ReceiptDelegate::setError(Error error) {
    std::lock_guard lock(mu_);
    error_ = std::move(error);
}
