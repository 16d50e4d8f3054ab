// The time base of the RTP/RTCP handlers: milliseconds on platform::Clock's monotonic scale, so
// tests drive every timer-like decision with the virtual clock.
#pragma once

#include "platform/core/Clock.h"

#include <cmath>
#include <cstdint>

namespace webrtc {

inline int64_t rtcNowMs() {
    return std::llround(platform::Clock::shared().monotonic() * 1000.0);
}

}  // namespace webrtc
