// The engine's monitor thread "ViECallBackSubThread": every 200 ms it posts the microphone level
// while a stream sends audio and the level of every stream playing out, and at most once a second
// the RTCP statistics of the registered streams that carry audio (sent: the receiver reports'
// loss; played: the loss since the previous pass). Lock order: the engine lock before the list or
// id lock; the thread itself never holds two at once.
#pragma once

#include "media/MediaEngineDevices.h"
#include "media/OVRTCCallBack.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

class MediaEngineCall;

class MediaEngineMonitor {
public:
    MediaEngineMonitor(webrtc::OVRTCCallBack* callback, webrtc::MediaEngineDevices* devices,
                       MediaEngineCall* call, std::shared_ptr<std::mutex> engineLock);
    ~MediaEngineMonitor();  // stops and joins the thread
    MediaEngineMonitor(const MediaEngineMonitor&) = delete;
    MediaEngineMonitor& operator=(const MediaEngineMonitor&) = delete;

    void setSending(bool sending);
    void addPlayout(int streamId, int receiveChannel);
    void removePlayout(int streamId);
    bool playing();  // some stream is in the playout list
    void registerStream(int streamId);
    void unregisterStream(int streamId);

    // The loss in percent of a played stream since the previous pass: lost packets × 100 over the
    // packets expected, when both changed; `otherwise` when either did not; 0 when the cumulative
    // count fell.
    static int32_t playedLoss(int32_t previousLost, uint32_t previousSequence, int32_t lost,
                              uint32_t sequence, int32_t otherwise);

private:
    struct Previous {
        int32_t lost = 0;
        uint32_t extendedSequence = 0;
    };
    void run();
    void pass();
    void statistics();

    webrtc::OVRTCCallBack* callback_;
    webrtc::MediaEngineDevices* devices_;
    MediaEngineCall* call_;
    std::shared_ptr<std::mutex> engineLock_;
    const double waitSeconds_;
    const double statisticsSeconds_;

    std::atomic<bool> sending_{false};
    std::mutex listMu_;
    std::map<int, int> playout_;  // stream id → receive channel
    bool playoutEmpty_ = true;
    std::mutex idMu_;
    std::set<int> ids_;
    std::map<int, Previous> previous_;  // thread only
    double lastStatistics_ = 0;         // thread only

    std::mutex wakeMu_;
    std::condition_variable wakeCv_;
    bool stopping_ = false;
    std::thread thread_;
};
