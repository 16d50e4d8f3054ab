// A recording event sink for engine tests: alarm logs as (code, text, result), levels and RTCP
// statistics, from the event thread; tests wait for what they expect on the real clock.
#pragma once

#include "media/AveObserver.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace orvi::test {

// Turns engine callbacks into records a test can read from another thread. Callbacks with
// something to check pass a small change to add, which applies it under the mutex and then wakes
// waiters; the rest do nothing. A test blocks in waitUntil or waitForLogs, looks at the fields
// through read, and calls clear between phases. The mutex is not recursive, so a function handed
// to waitUntil or read must not call back into this class's locking methods.
class EngineEvents : public AveObserver {
public:
    struct Log {
        int32_t code;
        std::string text;
        int32_t result;
        bool operator==(const Log&) const = default;
        friend void PrintTo(const Log& log, std::ostream* os) {
            *os << "{" << log.code << ", \"" << log.text << "\", " << log.result << "}";
        }
    };
    struct Rtcp {
        int32_t ssrc, lost, loss, jitter;
        bool upload;
    };

    void OnAvePlayDisconnetEvent(int32_t, int32_t, int32_t) override {}
    void OnAvePublishDisconnetEvent(int32_t, int32_t, int32_t) override {}
    void OutAveLocalYuv(const uint8_t*, int32_t, int32_t, int32_t, int32_t) override {}
    void OutAveRemoteYuv(const uint8_t*, int32_t, int32_t, int32_t, int32_t) override {}
    void InAveLocalYuv(const uint8_t*, int32_t, int32_t, int32_t, int32_t) override {}
    void OutAveLocalPcm(const int16_t*, int32_t, int32_t, int32_t) override {}
    void OutAveRemotePcm(const int16_t*, int32_t, int32_t, int32_t) override {
        add([&] { ++remotePcm; });
    }
    void OutAveBandwidth(int64_t, int64_t) override {}
    void OutAveStreamBandwidth(int32_t, int64_t) override {}
    void OutAveAlarmLog(int32_t result, int32_t code, const char* text, int32_t length) override {
        // The callback passes result before code, while Log keeps code first. The text is copied
        // by its length, so it needs no terminator and outlives the callback.
        add([&] { logs.push_back({code, std::string(text, size_t(length)), result}); });
    }
    void OutRTSPPCM(const int16_t*, int32_t) override {}
    void OnAveRTSPDisconnetEvent(int32_t, int32_t) override {}
    void OnRtcpStatus(int32_t ssrc, int32_t lost, int32_t loss, int32_t jitter, bool upload) override {
        add([&] { rtcp.push_back({ssrc, lost, loss, jitter, upload}); });
    }
    void OutAveLocalVolumeLevel(int32_t) override {
        add([&] { ++localLevels; });
    }
    void OutAveRemoteVolumeLevel(int32_t streamId, int32_t) override {
        add([&] { remoteLevelIds.push_back(streamId); });
    }

    // Waits (real time) until `done` holds under the lock.
    bool waitUntil(const std::function<bool()>& done, double seconds = 3.0) {
        std::unique_lock lock(mu);
        // The predicate is tested before sleeping, so an event that has already arrived is not
        // missed. On timeout the result is the predicate's last value.
        return cv.wait_for(lock, std::chrono::duration<double>(seconds), done);
    }
    // The logs so far, after waiting until there are at least `count`.
    std::vector<Log> waitForLogs(size_t count, double seconds = 3.0) {
        waitUntil([&] { return logs.size() >= count; }, seconds);
        // waitUntil has released the lock by now, so it is taken again for the copy. The copy may
        // hold more than count logs, or fewer after a timeout.
        std::lock_guard lock(mu);
        return logs;
    }
    // Returns by value, and the copy is made before the lock is released.
    template <class Fn>
    auto read(Fn&& fn) {
        std::lock_guard lock(mu);
        return fn();
    }
    void clear() {
        std::lock_guard lock(mu);
        logs.clear();
        rtcp.clear();
        localLevels = 0;
        remoteLevelIds.clear();
        remotePcm = 0;
    }

    std::mutex mu;
    std::condition_variable cv;
    std::vector<Log> logs;
    std::vector<Rtcp> rtcp;
    int localLevels = 0;
    std::vector<int32_t> remoteLevelIds;
    int remotePcm = 0;  // played (mixed) PCM reports

private:
    template <class Fn>
    void add(Fn&& fn) {
        {
            std::lock_guard lock(mu);
            fn();
        }
        // Notifies after unlocking, so a woken thread does not block on the mutex at once; all are
        // woken because their conditions may differ.
        cv.notify_all();
    }
};

}  // namespace orvi::test
