/*
 * Connects a player with its current item, time observers and layers. Calls on the player go down
 * to the item as applyRate and applyMuted; the item reports back through a weak player_ link when
 * a frame is due, the time jumps or the end is reached. Observers run on one-shot timers that are
 * armed again after each tick and whenever rate, item or time changes. The player has to be owned
 * by a shared_ptr, because the item and the timers refer to it weakly.
 */
#include "platform/av/Player.h"

#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Timer.h"

#include <algorithm>

namespace platform {

void postAudioRouteChange(int64_t reason) {
    // The reason is stored in std::any as int64_t, and std::any_cast must name exactly that type
    // to read it.
    NotificationCenter::defaultCenter().post(kAudioSessionRouteChangeNotification, {},
                                             UserInfo{{kAudioSessionRouteChangeReasonKey, std::any(reason)}});
}

// ---- PlayerItem -------------------------------------------------------------------------------

PlayerItem::~PlayerItem() = default;

void PlayerItem::setReady(double durationSeconds, Size presentationSize) {
    // Duration and size are stored before the status, so code reacting to ReadyToPlay already
    // finds them. setFailed() stores its error first for the same reason.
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
    // The player pauses before the notification goes out. In the other order, a handler that seeks
    // back and plays again would have its rate reset to 0.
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
    // The item may outlive the player, and would otherwise keep running its clock.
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
        // Mute comes before rate, so a muted player's new item does not start with sound.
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
    // Remembers the last nonzero rate; pausing with 0 leaves it untouched.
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
    // Written as a negation so that NaN is refused too.
    if (!(interval > 0) || !fn) {
        logWarn("Player", "time observer refused: interval {}", interval);
        return 0;
    }
    observers_.push_back({nextToken_++, interval, std::move(queue), std::move(fn), nullptr});
    rearmObservers(false);
    // rearmObservers() runs no callback directly, so the new observer is still the last one here.
    return observers_.back().token;
}

void Player::removeTimeObserver(TimeObserverToken token) {
    auto it = findObserver(token);
    if (it == observers_.end()) return;
    if (it->timer) it->timer->invalidate();
    observers_.erase(it);
}

namespace {
// Item time a tick counts as reached within (the clock and the item's time are summed doubles).
constexpr double kTickSlack = 1e-6;
// Clock time a tick waits at least before it looks at the item's time again.
constexpr double kTickRecheck = 0.01;
}  // namespace

void Player::rearmObservers(bool fireNow) {
    for (auto& o : observers_) {
        if (o.timer) o.timer->invalidate();
        o.timer.reset();
        if (fireNow) {
            std::weak_ptr<Player> weak = weak_from_this();
            // Posted, not called in place: a callback may add or remove observers, which would
            // invalidate this loop's iterators. The token is looked up again when the job runs.
            DispatchQueue::main()->async([weak, token = o.token] {
                if (auto self = weak.lock()) self->fireObserver(token);
            });
        }
        armObserver(o);
    }
}

// Ticks come as the item's time passes each multiple of the interval (at 1 s: at 1.0, 2.0, …), as
// the platform's player does, not every interval of clock time from whenever playback started: a
// clock-paced tick drifts against an item that stalls or decodes late, and then reports 1.98 and
// 3.01, and an observer showing whole seconds skips one. While the item's time stands (buffering,
// not ready), the tick waits on.
void Player::armObserver(TimeObserver& o) {
    if (!(rate_ > 0) || !item_) return;
    const double now = currentTime();
    // At 1.98 s with interval 1 the next tick is 2.0. At 1.9999999 s the slack counts 2.0 as
    // reached and gives 3.0, so a tick is not repeated.
    const double next = (std::floor((now + kTickSlack) / o.interval) + 1) * o.interval;
    std::weak_ptr<Player> weak = weak_from_this();
    // The distance is divided by the rate: 0.5 s of media at rate 2 takes 0.25 s. The minimum
    // keeps an item that stands just short of a tick from firing the timer in a tight loop.
    o.timer = Timer::scheduled(std::max((next - now) / rate_, kTickRecheck), false,
                               [weak, token = o.token, next](Timer&) {
                                   auto self = weak.lock();
                                   if (!self) return;
                                   auto it = self->findObserver(token);
                                   if (it == self->observers_.end()) return;
                                   it->timer.reset();
                                   if (self->currentTime() + kTickSlack >= next) {
                                       self->fireObserver(token);
                                       it = self->findObserver(token);  // the call may remove it
                                       // A timer present here was armed during the callback, for
                                       // example by a rate change, so arming again would replace
                                       // it needlessly.
                                       if (it == self->observers_.end() || it->timer) return;
                                   }
                                   self->armObserver(*it);
                               });
}

std::vector<Player::TimeObserver>::iterator Player::findObserver(TimeObserverToken token) {
    return std::find_if(observers_.begin(), observers_.end(), [&](auto& x) { return x.token == token; });
}

void Player::fireObserver(TimeObserverToken token) {
    auto it = findObserver(token);
    if (it == observers_.end()) return;
    // Read before queueing, so an observer on another queue gets the time of the tick and not of
    // its delivery.
    const double t = currentTime();
    if (it->queue && it->queue != DispatchQueue::main()) {
        it->queue->async([fn = it->fn, t] { fn(t); });
    } else {
        auto fn = it->fn;  // the call may remove the observer
        fn(t);
    }
}

void Player::itemReachedEnd() {
    // The action at the item's end is "pause".
    rate_ = 0;
    if (item_) item_->applyRate(0);
    // Gives observers the final time; with the rate at 0 no new timers are armed.
    rearmObservers(true);
}

void Player::deliverFrame(const std::shared_ptr<Image>& frame) {
    // Layers hold the player strongly and are held weakly in return, which avoids a cycle; those
    // that are gone leave the list here.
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
    // The item's size takes precedence over the frame's and is available before the first frame.
    if (player_ && player_->currentItem() && player_->currentItem()->presentationSize().width > 0) {
        picture = player_->currentItem()->presentationSize();
    }
    Rect box{{0, 0}, frame.size};
    if (picture.width <= 0 || picture.height <= 0) return Rect{};
    if (videoGravity == VideoGravity::Resize) return box;
    double sx = box.size.width / picture.width, sy = box.size.height / picture.height;
    // A 1920×1080 picture in a 400×400 box scales by 0.208 to 400×225 at y 87.5 with ResizeAspect.
    // The larger factor, 0.370, fills the box with 711×400 from x -155.6, overflowing on both
    // sides.
    double s = videoGravity == VideoGravity::ResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
    Size fitted{picture.width * s, picture.height * s};
    return Rect{{(box.size.width - fitted.width) / 2, (box.size.height - fitted.height) / 2}, fitted};
}

}  // namespace platform
