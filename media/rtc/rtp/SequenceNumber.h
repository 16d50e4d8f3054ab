// Wrap-around arithmetic for 16-bit sequence numbers and 32-bit timestamps.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace webrtc {

// True when `a` comes after `b` on the circle of T (the half-way point counts as newer when a > b).
template <class T>
constexpr bool isNewer(T a, T b) {
    static_assert(std::is_unsigned_v<T>);
    constexpr T half = static_cast<T>(std::numeric_limits<T>::max() / 2 + 1);
    const T diff = static_cast<T>(a - b);
    if (diff == half) return a > b;
    return diff != 0 && diff < half;
}
constexpr bool isNewerSequenceNumber(uint16_t a, uint16_t b) {
    return isNewer<uint16_t>(a, b);
}
constexpr bool isNewerTimestamp(uint32_t a, uint32_t b) {
    return isNewer<uint32_t>(a, b);
}

// Signed distance from `b` to `a` on the circle of T (positive when a is newer).
template <class T>
constexpr int64_t forwardDiff(T a, T b) {
    const T diff = static_cast<T>(a - b);
    return isNewer<T>(a, b) || diff == 0 ? static_cast<int64_t>(diff)
                                         : -static_cast<int64_t>(static_cast<T>(b - a));
}

// Maps wrapping values onto a 64-bit line: each value lands at the point nearest to the previous
// one, so 65535 followed by 0 reads as 65535, 65536. The first value maps to itself.
template <class T>
class Unwrapper {
public:
    int64_t unwrap(T value) {
        if (!last_) {
            last_ = static_cast<int64_t>(value);
        } else {
            last_ = *last_ + forwardDiff<T>(value, static_cast<T>(*last_));
        }
        return *last_;
    }
    // The position `value` would take, without moving the reference point.
    int64_t peek(T value) const {
        return last_ ? *last_ + forwardDiff<T>(value, static_cast<T>(*last_)) : static_cast<int64_t>(value);
    }
    void reset() { last_.reset(); }

private:
    std::optional<int64_t> last_;
};
using SequenceNumberUnwrapper = Unwrapper<uint16_t>;
using TimestampUnwrapper = Unwrapper<uint32_t>;

}  // namespace webrtc
