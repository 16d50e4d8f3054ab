/*
 * Moves events from engine threads to the application's sink on one delivery thread. A posting
 * method appends to a queue under that queue's lock, releases it and wakes the thread; process()
 * then takes the items out one at a time and calls the sink with no queue lock held, so a callback
 * can post again without deadlock. deliverMu_ is held for the rest of the pass, which keeps the
 * sink the same from its first delivery to its last.
 */
#include "media/OVRTCCallBack.h"

#include "media/RealtimePriority.h"
#include "platform/core/Clock.h"
#include "platform/core/Thread.h"

#include <chrono>
#include <cmath>

namespace webrtc {

namespace {
constexpr const char* kCallBackThreadName = "ViECallBackThread";
// Longest sleep without an event, so the bandwidth report still goes out when nothing is sent or
// received.
constexpr auto kWait = std::chrono::milliseconds(100);

int64_t nowMs() {
    return std::llround(platform::Clock::shared().monotonic() * 1000.0);
}
}  // namespace

// The first bandwidth report covers the time since construction (not since the clock's origin,
// which would make it read 0).
OVRTCCallBack::OVRTCCallBack() : lastStatisticsMs_(nowMs()) {
    // Started in the body, once all members are constructed, because run() uses the locks and
    // queues at once.
    thread_ = platform::startThread(kCallBackThreadName, [this] {
        orvi::raiseToRealtimePriority(kCallBackThreadName);
        run();
    });
}

OVRTCCallBack::~OVRTCCallBack() {
    // Waits for a pass under way and leaves later ones without a sink. Events still queued when
    // the thread sees stopping_ are discarded.
    SetSink(nullptr);
    {
        std::lock_guard lock(wakeMu_);
        stopping_ = true;
        // The wait tests only woken_, so without this the thread would notice stopping_ only when
        // its wait times out.
        woken_ = true;
    }
    wakeCv_.notify_one();
    if (thread_.joinable()) thread_.join();
}

int32_t OVRTCCallBack::SetSink(AveObserver* sink) {
    // Must not be reached from a callback made by the delivery thread, which already holds this
    // non-recursive mutex.
    std::lock_guard lock(deliverMu_);
    sink_ = sink;
    return 0;
}

void OVRTCCallBack::wake() {
    {
        std::lock_guard lock(wakeMu_);
        // Set under the lock so that a wake-up cannot slip in between the thread's test and its
        // sleep. Several posts may merge into one wake-up, since a pass empties the queues.
        woken_ = true;
    }
    wakeCv_.notify_one();
}

void OVRTCCallBack::PostPlayLost(int32_t mediaType, int32_t videoId, int32_t audioId) {
    {
        std::lock_guard lock(eventMu_);
        playLost_.push_back({mediaType, videoId, audioId});
    }
    wake();
}

void OVRTCCallBack::PostPublishLost(int32_t mediaType, int32_t videoId, int32_t audioId) {
    {
        std::lock_guard lock(eventMu_);
        publishLost_.push_back({mediaType, videoId, audioId});
    }
    wake();
}

void OVRTCCallBack::AddSentBytes(int64_t length) {
    if (length < 0) return;
    {
        std::lock_guard lock(byteMu_);
        sentBytes_.push_back(length);
    }
    wake();
}

void OVRTCCallBack::AddReceivedBytes(int64_t length) {
    if (length < 0) return;
    {
        std::lock_guard lock(byteMu_);
        receivedBytes_.push_back(length);
    }
    wake();
}

void OVRTCCallBack::PostStreamRate(int32_t streamId, int64_t rate) {
    if (rate < 1) return;
    {
        std::lock_guard lock(rateMu_);
        const int64_t now = nowMs();
        // With the last rate accepted at 5000 ms, one at 5100 is dropped and one at 5101 passes.
        // lastRateMs_ starts at INT64_MIN / 2 so that the first subtraction is large without
        // overflowing.
        if (now - lastRateMs_ < kStreamRateIntervalMs) return;
        lastRateMs_ = now;
        rates_.push_back({streamId, rate});
    }
    wake();
}

void OVRTCCallBack::PostLog(int32_t code, const std::string& text, int32_t result) {
    {
        std::lock_guard lock(eventMu_);
        logs_.push_back({text.substr(0, kMaxLogText), code, result});
    }
    wake();
}

void OVRTCCallBack::PostRtcpStatus(int32_t streamId, int32_t cumulativeLost, int32_t fractionLost,
                                   int32_t jitter, bool upload) {
    {
        std::lock_guard lock(eventMu_);
        rtcp_.push_back({streamId, cumulativeLost, fractionLost, jitter, upload});
    }
    wake();
}

void OVRTCCallBack::PostLocalLevel(int32_t level) {
    if (level < 0 || level > 9) return;
    {
        std::lock_guard lock(levelMu_);
        localLevels_.push_back(level);
    }
    wake();
}

void OVRTCCallBack::PostRemoteLevel(int32_t streamId, int32_t level) {
    if (level < 0 || level > 9) return;
    {
        std::lock_guard lock(levelMu_);
        remoteLevels_.push_back({streamId, level});
    }
    wake();
}

void OVRTCCallBack::OnCapturedFrame(const uint8_t* data, int32_t length, int32_t streamId, int32_t width,
                                    int32_t height) {
    // One read of the atomic serves both the test and the call, so a concurrent SetSink(nullptr)
    // cannot put a null between them.
    if (AveObserver* sink = sink_) sink->OutAveLocalYuv(data, length, streamId, width, height);
}

void OVRTCCallBack::OnCapturedFrameLocked(const uint8_t* data, int32_t length, int32_t streamId,
                                          int32_t width, int32_t height) {
    // Callers of this variant reach the sink one at a time; OnCapturedFrame takes no lock.
    std::lock_guard lock(captureMu_);
    if (AveObserver* sink = sink_) sink->InAveLocalYuv(data, length, streamId, width, height);
}

void OVRTCCallBack::OnRenderFrame(const uint8_t* data, int32_t length, int32_t streamId, int32_t width,
                                  int32_t height) {
    if (AveObserver* sink = sink_) sink->OutAveRemoteYuv(data, length, streamId, width, height);
}

void OVRTCCallBack::OnCapturedPcm(const int16_t* pcm, int length, int channels, int sampleRateHz) {
    if (length < 1 || channels < 0) return;
    if (AveObserver* sink = sink_) sink->OutAveLocalPcm(pcm, length, channels, sampleRateHz);
}

void OVRTCCallBack::OnPlayoutPcm(const int16_t* pcm, int length, int channels, int sampleRateHz) {
    if (length < 1 || channels < 0) return;
    if (AveObserver* sink = sink_) sink->OutAveRemotePcm(pcm, length, channels, sampleRateHz);
}

void OVRTCCallBack::run() {
    while (process()) {
    }
}

template <class T>
bool OVRTCCallBack::take(std::mutex& mu, std::deque<T>& queue, T& item) {
    // Locked per item and released before the caller delivers it, so posting threads wait only for
    // the move. Items added meanwhile go out in the same pass.
    std::lock_guard lock(mu);
    if (queue.empty()) return false;
    item = std::move(queue.front());
    queue.pop_front();
    return true;
}

bool OVRTCCallBack::process() {
    {
        std::unique_lock lock(wakeMu_);
        wakeCv_.wait_for(lock, kWait, [this] { return woken_; });
        // Cleared before the queues are read: an event posted during the pass sets it again and
        // brings another pass at once.
        woken_ = false;
        if (stopping_) return false;
    }
    std::lock_guard deliver(deliverMu_);
    // With no sink the queues are still emptied, so a sink set later gets no backlog from this
    // pass.
    AveObserver* sink = sink_;
    const int64_t now = nowMs();
    if (now - lastStatisticsMs_ > kBandwidthIntervalMs) {
        const int64_t elapsed = now - lastStatisticsMs_;
        lastStatisticsMs_ = now;
        int64_t sent = 0, received = 0, bytes = 0;
        while (take(byteMu_, sentBytes_, bytes)) sent += bytes;
        while (take(byteMu_, receivedBytes_, bytes)) received += bytes;
        // elapsed is at least 1001 here, so it is never a zero divisor. The division drops the
        // fraction: 250000 bytes in 1001 ms are reported as 249.
        if (sink) sink->OutAveBandwidth(sent / elapsed, received / elapsed);
    }
    Rate rate;
    while (take(rateMu_, rates_, rate))
        if (sink) sink->OutAveStreamBandwidth(rate.streamId, rate.rate);
    Lost lost;
    while (take(eventMu_, publishLost_, lost))
        if (sink) sink->OnAvePublishDisconnetEvent(lost.mediaType, lost.videoId, lost.audioId);
    while (take(eventMu_, playLost_, lost))
        if (sink) sink->OnAvePlayDisconnetEvent(lost.mediaType, lost.videoId, lost.audioId);
    Rtcp rtcp;
    while (take(eventMu_, rtcp_, rtcp))
        if (sink)
            sink->OnRtcpStatus(rtcp.streamId, rtcp.cumulativeLost, rtcp.fractionLost, rtcp.jitter,
                               rtcp.upload);
    Log log;
    // The text pointer is valid only during the call, as the next take() overwrites log.
    while (take(eventMu_, logs_, log))
        if (sink) sink->OutAveAlarmLog(log.result, log.code, log.text.c_str(), int32_t(log.text.size()));
    Level level;
    while (take(levelMu_, remoteLevels_, level))
        if (sink) sink->OutAveRemoteVolumeLevel(level.streamId, level.level);
    int32_t local;
    while (take(levelMu_, localLevels_, local))
        if (sink) sink->OutAveLocalVolumeLevel(local);
    return true;
}

}  // namespace webrtc
