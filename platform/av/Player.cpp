#include "platform/av/Player.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Timer.h"

#include <algorithm>

namespace platform {

void postAudioRouteChange(int64_t reason) {
    NotificationCenter::defaultCenter().post(kAudioSessionRouteChangeNotification, {},
                                             UserInfo{{kAudioSessionRouteChangeReasonKey, std::any(reason)}});
}

// ---- PlayerItem -------------------------------------------------------------------------------

PlayerItem::~PlayerItem() = default;

void PlayerItem::setReady(double durationSeconds, Size presentationSize) {
    duration_ = knownDuration(durationSeconds);
    presentationSize_ = presentationSize;
    status_.set(PlayerItemStatus::ReadyToPlay);
}

void PlayerItem::setFailed(std::string error) {
    logWarn("Player", "item failed: {}", error);
    error_ = std::move(error);
    status_.set(PlayerItemStatus::Failed);
}

void PlayerItem::setBuffer(bool empty, bool likelyToKeepUp) {
    if (bufferEmpty_.get() != empty) bufferEmpty_.set(empty);
    if (likelyToKeepUp_.get() != likelyToKeepUp) likelyToKeepUp_.set(likelyToKeepUp);
}

void PlayerItem::setLoadedRange(TimeRange range) {
    auto current = loadedTimeRanges_.get();
    if (current.size() == 1 && current[0] == range) return;
    loadedTimeRanges_.set({range});
}

void PlayerItem::reachedEnd() {
    if (auto p = player_.lock()) p->itemReachedEnd();
    NotificationCenter::defaultCenter().post(kPlayerItemDidPlayToEndTimeNotification, shared_from_this());
}

void PlayerItem::showFrame(std::shared_ptr<Image> frame) {
    if (auto p = player_.lock()) p->deliverFrame(frame);
}

void PlayerItem::timeJumped() {
    if (auto p = player_.lock()) p->rearmObservers(true);
}

// ---- Player -----------------------------------------------------------------------------------

std::shared_ptr<Player> Player::create(std::shared_ptr<PlayerItem> item) {
    std::shared_ptr<Player> p(new Player());
    p->replaceCurrentItem(std::move(item));
    return p;
}

Player::~Player() {
    for (auto& o : observers_) {
        if (o.timer) o.timer->invalidate();
    }
    if (item_) item_->applyRate(0);
}

void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item) {
    if (item == item_) return;
    if (item_) {
        item_->applyRate(0);
        item_->player_.reset();
    }
    item_ = std::move(item);
    if (item_) {
        item_->player_ = weak_from_this();
        item_->applyMuted(muted_);
        item_->applyRate(rate_);
    }
    rearmObservers(false);
}

void Player::setRate(double rate) {
    if (!std::isfinite(rate) || rate < 0) {
        logWarn("Player", "rate {} refused", rate);
        return;
    }
    if (rate > 0) defaultRate_ = rate;
    bool changed = rate != rate_;
    rate_ = rate;
    if (item_) item_->applyRate(rate);
    if (changed) rearmObservers(true);
}

void Player::setMuted(bool muted) {
    muted_ = muted;
    if (item_) item_->applyMuted(muted);
}

Player::TimeObserverToken Player::addPeriodicTimeObserverForInterval(double interval,
                                                                     std::shared_ptr<DispatchQueue> queue,
                                                                     std::function<void(double)> fn) {
    if (!(interval > 0) || !fn) {
        logWarn("Player", "time observer refused: interval {}", interval);
        return 0;
    }
    observers_.push_back({nextToken_++, interval, std::move(queue), std::move(fn), nullptr});
    rearmObservers(false);
    return observers_.back().token;
}

void Player::removeTimeObserver(TimeObserverToken token) {
    auto it = std::find_if(observers_.begin(), observers_.end(), [&](auto& o) { return o.token == token; });
    if (it == observers_.end()) return;
    if (it->timer) it->timer->invalidate();
    observers_.erase(it);
}

void Player::rearmObservers(bool fireNow) {
    std::weak_ptr<Player> weak = weak_from_this();
    for (auto& o : observers_) {
        if (o.timer) o.timer->invalidate();
        o.timer.reset();
        auto call = [weak, token = o.token] {
            auto self = weak.lock();
            if (!self) return;
            auto it = std::find_if(self->observers_.begin(), self->observers_.end(),
                                   [&](auto& x) { return x.token == token; });
            if (it == self->observers_.end()) return;
            double t = self->currentTime();
            if (it->queue && it->queue != DispatchQueue::main()) {
                it->queue->async([fn = it->fn, t] { fn(t); });
            } else {
                it->fn(t);
            }
        };
        if (fireNow) DispatchQueue::main()->async(call);
        // Ticks come every interval of playback time, so every interval / rate of clock time.
        if (rate_ > 0 && item_) {
            o.timer = Timer::scheduled(o.interval / rate_, true, [call](Timer&) { call(); });
        }
    }
}

void Player::itemReachedEnd() {
    // The action at the item's end is "pause".
    rate_ = 0;
    if (item_) item_->applyRate(0);
    rearmObservers(true);
}

void Player::deliverFrame(const std::shared_ptr<Image>& frame) {
    layers_.erase(std::remove_if(layers_.begin(), layers_.end(), [](auto& w) { return w.expired(); }),
                  layers_.end());
    for (auto& w : layers_) {
        if (auto l = w.lock()) {
            l->contents = frame;
            ++l->framesShown_;
        }
    }
}

// ---- PlayerLayer ------------------------------------------------------------------------------

std::shared_ptr<PlayerLayer> PlayerLayer::create(std::shared_ptr<Player> player) {
    auto layer = std::make_shared<PlayerLayer>();
    layer->player_ = player;
    if (player) player->layers_.push_back(layer);
    return layer;
}

Rect PlayerLayer::videoRect() const {
    Size picture = contents ? contents->size() : Size{};
    if (player_ && player_->currentItem() && player_->currentItem()->presentationSize().width > 0) {
        picture = player_->currentItem()->presentationSize();
    }
    Rect box{{0, 0}, frame.size};
    if (picture.width <= 0 || picture.height <= 0) return Rect{};
    if (videoGravity == VideoGravity::Resize) return box;
    double sx = box.size.width / picture.width, sy = box.size.height / picture.height;
    double s = videoGravity == VideoGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
    Size fitted{picture.width * s, picture.height * s};
    return Rect{{(box.size.width - fitted.width) / 2, (box.size.height - fitted.height) / 2}, fitted};
}

}  // namespace platform
