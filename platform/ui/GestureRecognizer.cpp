#include "platform/ui/GestureRecognizer.h"

#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"

namespace platform {

std::string toString(GestureState s) {
    switch (s) {
        case GestureState::Possible: return "possible";
        case GestureState::Began: return "began";
        case GestureState::Changed: return "changed";
        case GestureState::Ended: return "ended";
        case GestureState::Cancelled: return "cancelled";
        case GestureState::Failed: return "failed";
    }
    return "?";
}

GestureRecognizer::GestureRecognizer(Action action) {
    if (action) actions_.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer() { cancelTimer(); }

void GestureRecognizer::addTarget(Action action) {
    if (action) actions_.push_back(std::move(action));
}

void GestureRecognizer::setEnabled(bool on) {
    enabled_ = on;
    if (!on && (state_ == GestureState::Began || state_ == GestureState::Changed)) setState(GestureState::Cancelled);
}

GestureRecognizerDelegate* GestureRecognizer::delegate() const {
    return delegateLife_.expired() ? nullptr : delegate_;
}

void GestureRecognizer::setDelegate(GestureRecognizerDelegate* d) {
    delegate_ = d;
    delegateLife_ = d ? std::weak_ptr<char>(d->life_) : std::weak_ptr<char>();
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
    if (other && other.get() != this) requiredToFail_.push_back(other);
}

Point GestureRecognizer::locationInView(const View* v) const {
    if (touches_.empty()) return {};
    Point sum;
    for (auto& t : touches_) sum = sum + t.locationIn(v);
    return sum * (1.0 / static_cast<double>(touches_.size()));
}

Point GestureRecognizer::locationOfTouch(size_t index, const View* v) const {
    return index < touches_.size() ? touches_[index].locationIn(v) : Point{};
}

void GestureRecognizer::touchesCancelled(const TouchList&) {
    if (state_ == GestureState::Began || state_ == GestureState::Changed) setState(GestureState::Cancelled);
    else if (state_ == GestureState::Possible) setState(GestureState::Failed);
}

void GestureRecognizer::setState(GestureState s) { commit(s); }

void GestureRecognizer::commit(GestureState s) {
    state_ = s;
    if (s != GestureState::Possible) cancelTimer();
    if (s == GestureState::Began || s == GestureState::Changed || s == GestureState::Ended ||
        s == GestureState::Cancelled)
        fire();
}

void GestureRecognizer::fire() {
    auto actions = actions_;
    for (auto& a : actions) a(*this);
}

void GestureRecognizer::startTimer(double seconds, std::function<void()> fn) {
    cancelTimer();
    uint64_t gen = ++timerGeneration_;
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    timer_ = Clock::shared().schedule(seconds, DispatchQueue::main(), [weak, gen, fn = std::move(fn)] {
        auto self = weak.lock();
        if (!self || self->timerGeneration_ != gen) return;
        self->timer_ = 0;
        fn();
    });
}

void GestureRecognizer::cancelTimer() {
    if (timer_) Clock::shared().cancel(timer_);
    timer_ = 0;
    ++timerGeneration_;
}

}  // namespace platform
