// The completion object of every SDK request. `Receipt<T>` holds two callbacks: a success callback
// taking what the request answers (`T`: a record, a number, a text; `Receipt<>` answers nothing)
// and an error callback taking a text (the SDK error text of OrviSDK, or a server's reply text
// unchanged). Either may be absent. `ReceiptDelegate` is the part every receipt shares, whatever it
// answers: the error callback, and the identity by which a manager lists pending receipts.
//
// Results always reach the callbacks asynchronously on the main queue, whatever thread produced
// them, and after the producing call has returned. The callback is read again when the posted
// task runs: one removed meanwhile is not called. Make the object with `init`; held by a shared_ptr,
// a posted result keeps it alive until delivered.
//
//   users->getSelfUser(Receipt<User>::init([](const User& own) { … }, [](const std::string& error) { … }));
//   chats->sendBroadcastChat(text, Receipt<>::init([] { … }, nullptr));
#pragma once

#include "platform/core/DispatchQueue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

class ReceiptDelegate : public std::enable_shared_from_this<ReceiptDelegate> {
public:
    using Error = std::function<void(const std::string& value)>;

    virtual ~ReceiptDelegate() = default;

    void onError(std::string value);

    Error error() const;
    void setError(Error error);

protected:
    explicit ReceiptDelegate(Error error) : error_(std::move(error)) {}

    // Posts the call of the callback that `current` reads, read again when the task runs. An object
    // that is not held by a shared_ptr cannot be kept alive by the task; its callback is taken as
    // it is now.
    template <class Self, class Callback, class... Value>
    static void post(Self& receipt, Callback (Self::*current)() const, Value... value) {
        auto cb = (receipt.*current)();
        if (!cb) return;
        if (auto held = receipt.weak_from_this().lock()) {
            auto self = std::static_pointer_cast<Self>(std::move(held));
            platform::dispatchMain([self = std::move(self), current, ... value = std::move(value)] {
                if (auto now = ((*self).*current)()) now(value...);
            });
        } else {
            platform::dispatchMain([cb = std::move(cb), ... value = std::move(value)] { cb(value...); });
        }
    }

    mutable std::mutex mu_;

private:
    Error error_;
};

namespace orvi::detail {
template <class T>
struct ReceiptSuccess {
    using Callback = std::function<void(const T& value)>;
    using Value = T;
};
template <>
struct ReceiptSuccess<void> {
    using Callback = std::function<void()>;
    struct Value {};  // never passed: a receipt of nothing succeeds with onSuccess()
};
}  // namespace orvi::detail

template <class T = void>
class Receipt final : public ReceiptDelegate {
public:
    using Success = typename orvi::detail::ReceiptSuccess<T>::Callback;
    using Value = typename orvi::detail::ReceiptSuccess<T>::Value;

    static std::shared_ptr<Receipt> init(Success success, Error error) {
        return std::make_shared<Receipt>(std::move(success), std::move(error));
    }

    Receipt(Success success, Error error) : ReceiptDelegate(std::move(error)), success_(std::move(success)) {}

    void onSuccess(Value value) requires(!std::is_void_v<T>) {
        post(*this, &Receipt::success, std::move(value));
    }
    void onSuccess() requires std::is_void_v<T> { post(*this, &Receipt::success); }

    Success success() const {
        std::lock_guard lock(mu_);
        return success_;
    }
    void setSuccess(Success success) {
        std::lock_guard lock(mu_);
        success_ = std::move(success);
    }

private:
    Success success_;
};
