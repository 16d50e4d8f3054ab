// Helpers for callbacks that hold their owner weakly.
#pragma once

#include <functional>
#include <memory>

namespace platform {

// Wraps `fn(T&, args...)` so it runs only while `owner` is alive.
template <class T, class F>
auto weakCallback(const std::shared_ptr<T>& owner, F fn) {
    return [weak = std::weak_ptr<T>(owner), fn = std::move(fn)](auto&&... args) {
        if (auto self = weak.lock()) fn(*self, std::forward<decltype(args)>(args)...);
    };
}

}  // namespace platform
