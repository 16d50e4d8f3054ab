// The system's screen recorder: only whether it reports itself available (it is on the device
// by default; tests turn it off). Any thread.
#pragma once

#include <atomic>

namespace platform {

class ScreenRecorder {
public:
    static ScreenRecorder& shared();
    bool isAvailable() const { return available_.load(); }
    void setAvailable(bool available) { available_.store(available); }

private:
    ScreenRecorder() = default;
    std::atomic<bool> available_{true};
};

}  // namespace platform
