// Values a program attaches by key to an object whose class it does not own (a view, a
// controller, a recogniser: any object held by std::shared_ptr that derives from
// enable_shared_from_this). The values live in a side table keyed by the object; they are let go
// once the object has ended (at the next use of the table). An object not (yet) held by a
// shared_ptr cannot take values.
//
//   platform::setAssociatedValue(*view, "subViewArray", std::vector<std::shared_ptr<View>>{});
//   auto* list = platform::associatedValue<std::vector<std::shared_ptr<View>>>(*view, "subViewArray");
#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// A set of values by key (also usable on its own, as a nib's owner is).
class AssociatedValues {
public:
    // Stores `value` under `key`; an empty value removes the key.
    void setAssociatedValue(const std::string& key, std::any value) {
        if (!value.has_value()) {
            values_.erase(key);
            return;
        }
        values_[key] = std::move(value);
    }
    // The value under `key` when it holds a T, else nothing.
    template <class T>
    T* associatedValue(std::string_view key) {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    bool hasAssociatedValue(std::string_view key) const { return values_.find(key) != values_.end(); }

private:
    std::map<std::string, std::any, std::less<>> values_;
};

namespace detail {
// The values of the live object at `object` (made when `create`), or nothing. Main thread.
AssociatedValues* associatedValuesFor(const void* object, const std::weak_ptr<const void>& life, bool create);
}  // namespace detail

template <class T>
AssociatedValues* associatedValues(T& object, bool create = true) {
    return detail::associatedValuesFor(&object, std::weak_ptr<const void>(object.weak_from_this()), create);
}

// False (nothing stored) when the object is not held by a shared_ptr.
template <class T>
bool setAssociatedValue(T& object, const std::string& key, std::any value) {
    auto* values = associatedValues(object, value.has_value());
    if (values) values->setAssociatedValue(key, std::move(value));
    return values != nullptr || !value.has_value();
}

template <class V, class T>
V* associatedValue(T& object, std::string_view key) {
    auto* values = associatedValues(object, false);
    return values ? values->template associatedValue<V>(key) : nullptr;
}

}  // namespace platform
