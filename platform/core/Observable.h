// A property whose changes can be observed (the key-value observation the platform offers for
// "loading", "bounds", a player's "status" …). Observers are called synchronously on the setting
// thread with the old and new values, in registration order; a removed observer is not called.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

template <class T>
class Observable {
public:
    using Observer = std::function<void(const T& oldValue, const T& newValue)>;
    using Token = uint64_t;

    Observable() = default;
    explicit Observable(T initial) : value_(std::move(initial)) {}

    T get() const {
        std::lock_guard lock(mu_);
        return value_;
    }
    // Notifies observers even when the value is unchanged (as the platform does on every set).
    void set(T v) {
        T old;
        std::vector<std::shared_ptr<Entry>> snapshot;
        {
            std::lock_guard lock(mu_);
            old = std::move(value_);
            value_ = v;
            snapshot = observers_;
        }
        for (auto& e : snapshot) {
            if (e->alive) e->fn(old, v);
        }
    }
    // `initial`: also calls the observer once now with (value, value).
    Token observe(Observer fn, bool initial = false) {
        auto e = std::make_shared<Entry>();
        e->fn = std::move(fn);
        Token t;
        T current;
        {
            std::lock_guard lock(mu_);
            t = e->token = ++next_;
            observers_.push_back(e);
            current = value_;
        }
        if (initial) e->fn(current, current);
        return t;
    }
    void removeObserver(Token t) {
        std::lock_guard lock(mu_);
        for (auto it = observers_.begin(); it != observers_.end(); ++it) {
            if ((*it)->token == t) {
                (*it)->alive = false;
                observers_.erase(it);
                return;
            }
        }
    }
    size_t observerCount() const {
        std::lock_guard lock(mu_);
        return observers_.size();
    }

private:
    struct Entry {
        Token token = 0;
        Observer fn;
        std::atomic<bool> alive{true};
    };
    mutable std::mutex mu_;
    T value_{};
    std::vector<std::shared_ptr<Entry>> observers_;
    Token next_ = 0;
};

}  // namespace platform
