#include "sdk/BaseReceiptManager.h"

#include <algorithm>
#include <utility>

void BaseReceiptManager::secretAddReceiptDelegate(std::shared_ptr<ReceiptDelegate> receipt) {
    std::lock_guard lock(receiptLock_);
    secretAddReceiptDelegateLocked(std::move(receipt));
}

void BaseReceiptManager::secretAddReceiptDelegateLocked(std::shared_ptr<ReceiptDelegate> receipt) {
    if (!receipt) return;
    auto& list = connectReceiptDelegateArr_;
    if (std::find(list.begin(), list.end(), receipt) == list.end()) list.push_back(std::move(receipt));
}

void BaseReceiptManager::onSecretExecuteReceiptDelegateOnSuccess(const std::any& value) {
    std::lock_guard lock(receiptLock_);
    std::vector<std::shared_ptr<ReceiptDelegate>> pending;
    pending.swap(connectReceiptDelegateArr_);
    for (const auto& receipt : pending) receipt->onSuccess(value);
}

void BaseReceiptManager::onSecretExecuteReceiptDelegateOnError(const std::string& value) {
    std::lock_guard lock(receiptLock_);
    std::vector<std::shared_ptr<ReceiptDelegate>> pending;
    pending.swap(connectReceiptDelegateArr_);
    for (const auto& receipt : pending) receipt->onError(value);
}

std::size_t BaseReceiptManager::pendingReceiptCount() const {
    std::lock_guard lock(receiptLock_);
    return connectReceiptDelegateArr_.size();
}
