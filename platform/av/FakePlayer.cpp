/*
 * Simulates playback without media by computing the position from an anchor: a position, the clock
 * time it was taken at, and the rate. Changes to rate, readiness or stalling call reanchor before
 * and after, first to bank the time played under the old state, then to plan the end under the new
 * one. Seeks wait in a single slot until a timer or the test completes them.
 */
#include "platform/av/FakePlayer.h"

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"

namespace platform {

std::shared_ptr<FakePlayerItem> FakePlayerItem::create(std::string url) {
    return std::shared_ptr<FakePlayerItem>(new FakePlayerItem(std::move(url)));
}

FakePlayerItem::~FakePlayerItem() = default;

bool FakePlayerItem::advancing() const {
    return rate_ > 0 && !stalled_ && !ended_ && statusValue() == PlayerItemStatus::ReadyToPlay;
}

// Anchored at 10 s when the clock read 100, at rate 2, the position at clock 103 is 16. A known
// duration caps it, even if the end timer has not fired yet.
double FakePlayerItem::currentTime() const {
    double t = anchorPosition_;
    if (advancing()) t += (Clock::shared().monotonic() - anchorClock_) * rate_;
    if (auto d = duration()) t = std::min(t, *d);
    return t;
}

void FakePlayerItem::reanchor() {
    // The position must be taken before the clock anchor moves, or the time played since the last
    // anchor would be lost.
    anchorPosition_ = currentTime();
    anchorClock_ = Clock::shared().monotonic();
    endTimer_.stop();
    auto d = duration();
    if (!advancing() || !d) return;
    std::weak_ptr<PlayerItem> weak = weak_from_this();
    // From 1 s into a 201 s item at rate 2, the end is due in 100 s. The weak pointer keeps the
    // timer from holding the item alive.
    endTimer_.startOneShot((*d - anchorPosition_) / rate_, [weak] {
        if (auto self = std::static_pointer_cast<FakePlayerItem>(weak.lock())) self->playToEnd();
    });
}

void FakePlayerItem::becomeReady(double durationSeconds, Size presentationSize) {
    reanchor();
    setReady(durationSeconds, presentationSize);
    if (auto d = duration()) setLoadedRange({0, *d});
    setBuffer(false, true);
    reanchor();
}

void FakePlayerItem::fail(std::string error) {
    reanchor();
    setFailed(std::move(error));
    reanchor();
}

void FakePlayerItem::setBuffering(bool stalled) {
    reanchor();
    stalled_ = stalled;
    setBuffer(stalled, !stalled);
    reanchor();
}

void FakePlayerItem::applyRate(double rate) {
    reanchor();
    if (rate > 0 && ended_) {
        ended_ = false;  // playing again after the end starts where it stopped (at the end)
    }
    rate_ = rate;
    reanchor();
}

void FakePlayerItem::playToEnd() {
    // An item of unknown duration has no end to jump to, and a second call while ended posts
    // nothing.
    auto d = duration();
    if (!d || ended_) return;
    anchorPosition_ = *d;
    anchorClock_ = Clock::shared().monotonic();
    ended_ = true;
    endTimer_.stop();
    reachedEnd();
}

void FakePlayerItem::seekToTime(double t, double, double, std::function<void(bool)> completion) {
    auto finish = [](std::function<void(bool)> c, bool ok) {
        if (c) DispatchQueue::main()->async([c = std::move(c), ok] { c(ok); });
    };
    auto d = duration();
    // The exact duration is a valid target. A refused seek leaves an earlier pending one in place
    // and is not counted.
    if (status().get() != PlayerItemStatus::ReadyToPlay || !std::isfinite(t) || t < 0 || (d && t > *d)) {
        logWarn("Player", "seek to {} refused", t);
        finish(std::move(completion), false);
        return;
    }
    // A new seek replaces the waiting one, whose completion is told false.
    cancelPendingSeeks();
    ++seekCount_;
    pendingSeek_ = Seek{t, std::move(completion)};
    if (manualSeeks_) return;
    std::weak_ptr<PlayerItem> weak = weak_from_this();
    seekTimer_.startOneShot(seekDelay_, [weak] {
        if (auto self = std::static_pointer_cast<FakePlayerItem>(weak.lock()))
            self->completePendingSeek(true);
    });
}

bool FakePlayerItem::completePendingSeek(bool finished) {
    if (!pendingSeek_) return false;
    Seek seek = std::move(*pendingSeek_);
    // The slot is emptied before the completion runs, so that completion may start another seek.
    pendingSeek_.reset();
    seekTimer_.stop();
    if (finished) {
        ended_ = false;
        anchorPosition_ = seek.target;
        // Without a fresh clock anchor, reanchor would add the time played before the seek to the
        // target.
        anchorClock_ = Clock::shared().monotonic();
        reanchor();
        timeJumped();
    }
    if (seek.completion) seek.completion(finished);
    return true;
}

void FakePlayerItem::cancelPendingSeeks() {
    if (!pendingSeek_) return;
    Seek seek = std::move(*pendingSeek_);
    pendingSeek_.reset();
    seekTimer_.stop();
    if (seek.completion) DispatchQueue::main()->async([c = std::move(seek.completion)] { c(false); });
}

void FakePlayerItem::cancelLoading() {
    // An item that is already ready or failed keeps its status.
    if (status().get() == PlayerItemStatus::Unknown) fail("loading cancelled");
}

// ---- FakePlayerItemMaker ----------------------------------------------------------------------

FakePlayerItemMaker::FakePlayerItemMaker() {
    // The lambda shares ownership of the list, so a copy of the maker that outlives this object
    // still has a valid list to append to.
    previous_ = setPlayerItemMaker([made = made_](const std::string& url) {
        auto item = FakePlayerItem::create(url);
        made->push_back(item);
        return std::shared_ptr<PlayerItem>(item);
    });
}

FakePlayerItemMaker::~FakePlayerItemMaker() {
    setPlayerItemMaker(std::move(previous_));
}

}  // namespace platform
