/*
 * Runs a loop on its own thread that sleeps, then reads audio levels and, less often, stream
 * statistics, and hands them to the callback. Other threads steer it through an atomic sending
 * flag, a playout list and a set of registered ids, the last two each under a lock of its own. The
 * statistics step looks streams up afresh under the engine lock, so a stream may disappear between
 * two passes.
 */
#include "media/MediaEngineMonitor.h"

#include "media/MediaEngineCall.h"
#include "media/MediaTimings.h"
#include "media/RealtimePriority.h"
#include "platform/core/Clock.h"
#include "platform/core/Thread.h"

#include <algorithm>
#include <vector>

namespace {
constexpr const char* kMonitorThreadName = "ViECallBackSubThread";
}

// The thread starts in the body, once the members it reads are set. Statistics time counts from
// construction, so the first report comes after a full interval. The callback, devices and call
// are plain pointers and must outlive this object.
MediaEngineMonitor::MediaEngineMonitor(webrtc::OVRTCCallBack* callback, webrtc::MediaEngineDevices* devices,
                                       MediaEngineCall* call, std::shared_ptr<std::mutex> engineLock)
    : callback_(callback),
      devices_(devices),
      call_(call),
      engineLock_(std::move(engineLock)),
      waitSeconds_(orvi::MediaTimings::current().monitorWaitSeconds),
      statisticsSeconds_(orvi::MediaTimings::current().statisticsIntervalSeconds),
      lastStatistics_(platform::Clock::shared().monotonic()) {
    thread_ = platform::startThread(kMonitorThreadName, [this] {
        orvi::raiseToRealtimePriority(kMonitorThreadName);
        run();
    });
}

// Joining waits for a pass in progress, and that pass may need the engine lock. Destroying the
// monitor while holding that lock could therefore deadlock.
MediaEngineMonitor::~MediaEngineMonitor() {
    {
        // Setting the flag under the wait's mutex keeps the wake-up from slipping in between the
        // thread's test and its sleep.
        std::lock_guard lock(wakeMu_);
        stopping_ = true;
    }
    wakeCv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void MediaEngineMonitor::setSending(bool sending) {
    sending_ = sending;
}

void MediaEngineMonitor::addPlayout(int streamId, int receiveChannel) {
    std::lock_guard lock(listMu_);
    // Adding an id again replaces its channel.
    playout_[streamId] = receiveChannel;
    playoutEmpty_ = false;
}

void MediaEngineMonitor::removePlayout(int streamId) {
    std::lock_guard lock(listMu_);
    playout_.erase(streamId);
    playoutEmpty_ = playout_.empty();
}

bool MediaEngineMonitor::playing() {
    std::lock_guard lock(listMu_);
    return !playout_.empty();
}

void MediaEngineMonitor::registerStream(int streamId) {
    std::lock_guard lock(idMu_);
    ids_.insert(streamId);
}

void MediaEngineMonitor::unregisterStream(int streamId) {
    std::lock_guard lock(idMu_);
    ids_.erase(streamId);
}

void MediaEngineMonitor::run() {
    std::unique_lock lock(wakeMu_);
    while (!stopping_) {
        wakeCv_.wait_for(lock, std::chrono::duration<double>(waitSeconds_), [this] { return stopping_; });
        if (stopping_) break;
        // Released during the pass so that the destructor can set the flag without waiting for
        // device calls and callbacks.
        lock.unlock();
        pass();
        lock.lock();
    }
}

void MediaEngineMonitor::pass() {
    if (sending_) {
        // The list lock is held while posting, here and below, so a callback that directly called
        // addPlayout, removePlayout or playing would lock the same mutex twice.
        std::lock_guard lock(listMu_);
        unsigned level = 0;
        if (devices_->GetSpeechInputLevel(level) == 0) callback_->PostLocalLevel(int32_t(level));
    }
    {
        std::lock_guard lock(listMu_);
        if (!playoutEmpty_) {
            for (const auto& [streamId, channel] : playout_) {
                unsigned level = 0;
                if (devices_->GetSpeechOutputLevel(channel, level) == 0)
                    callback_->PostRemoteLevel(streamId, int32_t(level));
            }
        }
    }
    const double now = platform::Clock::shared().monotonic();
    // Tested once per pass, so the real gap is the interval rounded up to a later pass. Restarting
    // from `now` means a late report is not followed by a catch-up one.
    if (now - lastStatistics_ > statisticsSeconds_) {
        lastStatistics_ = now;
        statistics();
    }
}

int32_t MediaEngineMonitor::playedLoss(int32_t previousLost, uint32_t previousSequence, int32_t lost,
                                       uint32_t sequence, int32_t otherwise) {
    // Widened to 64 bits so that the subtraction cannot overflow.
    const int64_t lostDelta = int64_t(lost) - previousLost;
    // Unsigned arithmetic survives a wrap: from 4294967290 to 10 gives 16.
    const uint32_t sequenceDelta = sequence - previousSequence;
    // A falling cumulative count (late packets lower it) is no loss; the unsigned division would
    // turn it into a huge one.
    if (lostDelta < 0) return 0;
    if (lostDelta == 0 || sequenceDelta == 0) return otherwise;
    // Rounds down: 5 more lost over 100 sequence numbers gives 500 / 100 = 5, while 1 over 300
    // gives 0.
    return int32_t(uint32_t(lostDelta * 100) / sequenceDelta);
}

void MediaEngineMonitor::statistics() {
    std::vector<int> ids;
    {
        // The ids are copied and this lock dropped before the engine lock is taken, which keeps to
        // the lock order.
        std::lock_guard lock(idMu_);
        ids.assign(ids_.begin(), ids_.end());
    }
    // Forgets the counts of streams no longer registered. The binary search relies on the ids
    // being sorted, as they come from a std::set.
    std::erase_if(previous_, [&](const auto& entry) {
        return !std::binary_search(ids.begin(), ids.end(), entry.first);
    });
    for (const int id : ids) {
        bool sent = false, received = false;
        int32_t ssrc = 0, lost = 0, loss = 0, jitter = 0;
        {
            // Taken anew for each stream, so engine calls can get in between; the stream pointer
            // is valid only while it is held.
            std::lock_guard lock(*engineLock_);
            const MediaEngineStream* stream = call_->find(id);
            if (!stream) continue;
            if (auto* send = stream->audioSendStream()) {
                const auto stats = send->GetStats();
                sent = true;
                ssrc = int32_t(stats.local_ssrc);
                lost = std::max(0, stats.packets_lost);
                // A fraction becomes whole percent, 0.25 giving 25; a negative one counts as 0.
                loss = stats.fraction_lost > 0 ? int32_t(stats.fraction_lost * 100) : 0;
                jitter = std::max(0, stats.jitter_ms);
            }
            if (auto* receive = stream->audioReceiveStream()) {
                const auto stats = receive->GetStats();
                received = true;
                ssrc = int32_t(stats.remote_ssrc);
                if (stats.packets_lost != 0) lost = stats.packets_lost;
                if (stats.jitter_ms != 0) jitter = stats.jitter_ms;
                auto& previous = previous_[id];
                // Measures against the counts stored on the last pass, or zeros on the first, and
                // falls back to the loss found so far when nothing changed.
                loss = playedLoss(previous.lost, previous.extendedSequence, stats.packets_lost,
                                  stats.ext_seqnum, loss);
                previous = {stats.packets_lost, stats.ext_seqnum};
            }
        }
        // Posted after the engine lock is released, so a slow callback does not hold up the
        // engine.
        if (sent) callback_->PostRtcpStatus(ssrc, lost, loss, jitter, true);
        if (received) callback_->PostRtcpStatus(ssrc, lost, loss, jitter, false);
    }
}
