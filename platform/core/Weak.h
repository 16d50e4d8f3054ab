// Helpers for callbacks that hold their owner weakly.
//
//   void Panel::wire() {   // Panel: a platform::View
//       loader_->onDone = platform::weakCallback(this, [](Panel& self, const Image& image) {
//       self.show(image); }); close_->onTap = [weak = platform::weakSelf(this)] { if (auto self =
//       weak.lock()) self->dismiss(); };
//   }
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace platform {

// The object as a weak pointer of its own class (`this` in a member of a class whose base derives
// from std::enable_shared_from_this, such as a view or a view controller): empty while it is not
// held by a shared_ptr (in its constructor, or an object on the stack).
template <class T>
std::weak_ptr<T> weakSelf(T* self) {
    return std::static_pointer_cast<T>(self->weak_from_this().lock());
}

// Wraps `fn(T&, args...)` so it runs only while `owner` is alive.
template <class T, class F>
auto weakCallback(std::weak_ptr<T> owner, F fn) {
    return [weak = std::move(owner), fn = std::move(fn)](auto&&... args) {
        if (auto self = weak.lock()) fn(*self, std::forward<decltype(args)>(args)...);
    };
}
template <class T, class F>
auto weakCallback(const std::shared_ptr<T>& owner, F fn) {
    return weakCallback(std::weak_ptr<T>(owner), std::move(fn));
}
// The same for `this` (see weakSelf): never runs when the object was not held by a shared_ptr.
template <class T, class F>
auto weakCallback(T* self, F fn) {
    return weakCallback(weakSelf(self), std::move(fn));
}

}  // namespace platform
