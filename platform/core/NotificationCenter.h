// In-process notifications. An object is any value: texts match a filter by value, pointers
// (raw or shared) by identity. Observers are held weakly (an expired owner is skipped and
// dropped); block observers live until their token is removed. An observer removed during a post
// is not called afterwards. With a delivery queue, delivery is asynchronous on that queue;
// without one, it is synchronous on the posting thread, in registration order.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

class DispatchQueue;

// A notification's object: a value with an identity used for filtering.
class NotificationObject {
public:
    NotificationObject() = default;
    NotificationObject(const char* text) : value_(std::string(text)), text_(std::string(text)) {}
    NotificationObject(std::string text) : value_(text), text_(std::move(text)) {}
    // A null pointer is no object (it filters nothing out, like an empty filter).
    template <class T>
    NotificationObject(std::shared_ptr<T> p) {
        if (p) {
            identity_ = static_cast<const void*>(p.get());
            value_ = std::move(p);
        }
    }
    template <class T>
    NotificationObject(T* p) {
        if (p) {
            identity_ = static_cast<const void*>(p);
            value_ = p;
        }
    }
    // Any other value (a record): carried, matched by nothing but an empty filter.
    template <class T, class = std::enable_if_t<!std::is_pointer_v<std::decay_t<T>> &&
                                                !std::is_same_v<std::decay_t<T>, NotificationObject> &&
                                                !std::is_convertible_v<T, std::string>>>
    static NotificationObject value(T&& v) {
        NotificationObject o;
        o.value_ = std::forward<T>(v);
        return o;
    }

    bool empty() const { return !value_.has_value(); }
    const std::any& any() const { return value_; }
    const std::optional<std::string>& text() const { return text_; }
    const void* identity() const { return identity_; }
    template <class T>
    const T* as() const {
        return std::any_cast<T>(&value_);
    }
    // True when this (a filter) matches `posted`: empty filter matches everything.
    bool matches(const NotificationObject& posted) const;

private:
    std::any value_;
    std::optional<std::string> text_;
    const void* identity_ = nullptr;
};

using UserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    NotificationObject object;
    UserInfo userInfo;
};

class NotificationCenter {
public:
    using Token = uint64_t;
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // Observation owned by `observer` (held weakly). Empty name = every name.
    Token addObserver(const std::shared_ptr<const void>& observer, std::string name, Handler handler,
                      NotificationObject object = {}, std::shared_ptr<DispatchQueue> queue = nullptr);
    // Block observation: lives until removeObserver(token).
    Token addObserverForName(std::string name, NotificationObject object,
                             std::shared_ptr<DispatchQueue> queue, Handler handler);

    void removeObserver(Token token);
    // Removes every observation of this observer (optionally only of one name).
    void removeObserver(const void* observer, const std::string& name = {});

    void post(const std::string& name, NotificationObject object = {}, UserInfo userInfo = {});
    void post(const Notification& n);

    NotificationCenter() = default;  // private centres for tests

private:
    struct Entry;
    Token add(std::shared_ptr<Entry> e);
    std::mutex mu_;
    std::vector<std::shared_ptr<Entry>> entries_;
    Token next_ = 1;
};

}  // namespace platform
