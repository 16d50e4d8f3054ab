// The completion object of every SDK request: a success callback taking the result value (a
// record, a number, a text or nothing, as each request says) and an error callback taking a text
// (the SDK error text of OrviSDK, or a server's reply text unchanged). Either may be absent.
//
// Results always reach the callbacks asynchronously on the main queue, whatever thread produced
// them, and after the producing call has returned. The callback is read again when the posted
// task runs: one removed meanwhile is not called. Make the object with `init`; held by a shared_ptr,
// a posted result keeps it alive until delivered.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class ReceiptDelegate : public std::enable_shared_from_this<ReceiptDelegate> {
public:
    using Success = std::function<void(const std::any& value)>;
    using Error = std::function<void(const std::string& value)>;

    static std::shared_ptr<ReceiptDelegate> init(Success success, Error error);

    ReceiptDelegate(Success success, Error error);
    virtual ~ReceiptDelegate() = default;

    virtual void onSuccess(std::any value);
    virtual void onError(std::string value);

    Success success() const;
    void setSuccess(Success success);
    Error error() const;
    void setError(Error error);

private:
    template <class Callback, class Value>
    void post(Callback (ReceiptDelegate::*current)() const, Value value);

    mutable std::mutex mu_;
    Success success_;
    Error error_;
};
