// Result<T, E>: a value or an error, for code that is not part of a protocol interface
// (GCC 12 has no std::expected). Result<void, E> carries only the error.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace platform {

template <class E>
struct Err {
    E error;
};
template <class E>
Err<std::decay_t<E>> makeErr(E&& e) {
    return {std::forward<E>(e)};
}

template <class T, class E = std::string>
class Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class E2>
    Result(Err<E2> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const E& error() const { return std::get<1>(v_); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }

private:
    std::variant<T, E> v_;
};

template <class E>
class Result<void, E> {
public:
    Result() = default;
    template <class E2>
    Result(Err<E2> e) : err_(E(std::move(e.error))), ok_(false) {}
    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const E& error() const { return err_; }

private:
    E err_{};
    bool ok_ = true;
};

}  // namespace platform
