// The engine's event queue and its thread "ViECallBackThread". Any engine thread posts events;
// the thread delivers them to the application's AveObserver: first, once a second, the bytes sent
// and received per millisecond, then stream rates, lost publishes, lost plays, RTCP statistics,
// logs, remote levels and local levels, each queue emptied in turn. Posting never waits for the
// sink. Time (the once-a-second report, the 101 ms throttle of stream rates) is platform::Clock's.
// The four observer interfaces pass their calls straight to the sink on the caller's thread.
#pragma once

#include "media/AveObserver.h"
#include "media/rtc/voice/AudioObservers.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace webrtc {

class OVRTCCallBack : public OVVideoCaptureObserver,
                      public OVVideoRendererObserver,
                      public OVAudioCaptureObserver,
                      public OVAudioRendererObserver {
public:
    static constexpr int64_t kStreamRateIntervalMs = 101;
    static constexpr int64_t kBandwidthIntervalMs = 1000;
    static constexpr size_t kMaxLogText = 1023;

    OVRTCCallBack();
    ~OVRTCCallBack() override;
    OVRTCCallBack(const OVRTCCallBack&) = delete;
    OVRTCCallBack& operator=(const OVRTCCallBack&) = delete;

    // The sink may be none; once this returns, no delivery to the previous sink is under way.
    int32_t SetSink(AveObserver* sink);

    void PostPlayLost(int32_t mediaType, int32_t videoId, int32_t audioId);
    void PostPublishLost(int32_t mediaType, int32_t videoId, int32_t audioId);
    void AddSentBytes(int64_t length);      // dropped when negative
    void AddReceivedBytes(int64_t length);  // dropped when negative
    // Dropped below 1, or within 101 ms of the last accepted rate of any stream.
    void PostStreamRate(int32_t streamId, int64_t rate);
    void PostLog(int32_t code, const std::string& text, int32_t result);  // text cut at 1023 bytes
    void PostRtcpStatus(int32_t streamId, int32_t cumulativeLost, int32_t fractionLost, int32_t jitter,
                        bool upload);
    void PostLocalLevel(int32_t level);                     // 0 … 9, else dropped
    void PostRemoteLevel(int32_t streamId, int32_t level);  // 0 … 9, else dropped

    void OnCapturedFrame(const uint8_t* data, int32_t length, int32_t streamId, int32_t width,
                         int32_t height) override;
    void OnCapturedFrameLocked(const uint8_t* data, int32_t length, int32_t streamId, int32_t width,
                               int32_t height) override;
    void OnRenderFrame(const uint8_t* data, int32_t length, int32_t streamId, int32_t width,
                       int32_t height) override;
    void OnCapturedPcm(const int16_t* pcm, int length, int channels, int sampleRateHz) override;
    void OnPlayoutPcm(const int16_t* pcm, int length, int channels, int sampleRateHz) override;

private:
    struct Lost {
        int32_t mediaType, videoId, audioId;
    };
    struct Rate {
        int32_t streamId;
        int64_t rate;
    };
    struct Rtcp {
        int32_t streamId, cumulativeLost, fractionLost, jitter;
        bool upload;
    };
    struct Log {
        std::string text;
        int32_t code, result;
    };
    struct Level {
        int32_t streamId, level;
    };

    void run();
    bool process();  // one pass; false once stopping
    void wake();
    template <class T>
    static bool take(std::mutex& mu, std::deque<T>& queue, T& item);

    std::mutex deliverMu_;  // held while the sink is called from the thread, so SetSink can wait
    std::atomic<AveObserver*> sink_{nullptr};
    std::mutex captureMu_;
    std::mutex levelMu_;
    std::mutex byteMu_;
    std::mutex rateMu_;
    std::mutex eventMu_;
    std::deque<int32_t> localLevels_;
    std::deque<Level> remoteLevels_;
    std::deque<int64_t> sentBytes_;
    std::deque<int64_t> receivedBytes_;
    std::deque<Rate> rates_;
    std::deque<Lost> publishLost_;
    std::deque<Lost> playLost_;
    std::deque<Rtcp> rtcp_;
    std::deque<Log> logs_;
    int64_t lastRateMs_ = INT64_MIN / 2;  // no rate yet
    int64_t lastStatisticsMs_;

    std::mutex wakeMu_;
    std::condition_variable wakeCv_;
    bool woken_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace webrtc
