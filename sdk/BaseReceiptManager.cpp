/*
 * Keeps the pending receipts and settles them with an error, taking the whole list out under the
 * lock before the first delivery.
 */
#include "sdk/BaseReceiptManager.h"

#include <algorithm>
#include <utility>

void BaseReceiptManager::addPendingLocked(std::shared_ptr<ReceiptDelegate> receipt) {
    if (!receipt) return;
    auto& list = connectReceiptDelegateArr_;
    // Duplicates are found by pointer, so two distinct receipts are both listed.
    if (std::find(list.begin(), list.end(), receipt) == list.end()) list.push_back(std::move(receipt));
}

std::vector<std::shared_ptr<ReceiptDelegate>> BaseReceiptManager::takePendingLocked() {
    std::vector<std::shared_ptr<ReceiptDelegate>> pending;
    // Swapping with an empty vector clears the member and keeps the order.
    pending.swap(connectReceiptDelegateArr_);
    return pending;
}

void BaseReceiptManager::onSecretExecuteReceiptDelegateOnError(const std::string& value) {
    std::lock_guard lock(receiptLock_);
    for (const auto& receipt : takePendingLocked()) receipt->onError(value);
}

std::size_t BaseReceiptManager::pendingReceiptCount() const {
    std::lock_guard lock(receiptLock_);
    return connectReceiptDelegateArr_.size();
}
