// Gesture recognisers: tap (with a number of taps), pan, long press and pinch, attached to a view
// with View::addGestureRecognizer. Touches reach them before the view they hit (see
// TouchSimulator.h for the test entry points); each recogniser reports its states to its actions.
//
//   auto tap = platform::TapGestureRecognizer::create([weak](platform::GestureRecognizer& g) {
//       if (auto self = weak.lock()) self->close();
//   });
//   view->addGestureRecognizer(tap);
//
// Rules, as the screens expect them:
//   - A recogniser receives a touch only if it is enabled and its delegate does not refuse it.
//   - A single-tap recogniser of an ancestor does not receive a touch that hit a control
//     (View::handlesOwnTaps), so the control still receives its own tap.
//   - When a recogniser begins (or, for a tap, is recognised) the others that saw the same touches
//     fail, unless one of the two delegates lets them recognise together. A recogniser that
//     requires another to fail waits for that failure (a single tap waits for a double tap).
//   - With cancelsTouchesInView (default on) the view under the touches gets touchesCancelled
//     instead of its remaining touch calls once the recogniser recognises.
#pragma once

#include "platform/core/OwnedTimer.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class GestureRecognizer;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };
inline constexpr GestureState kGestureRecognized = GestureState::Ended;

std::string toString(GestureState s);

// Optional callbacks; a recogniser holds its delegate without owning it and forgets it when the
// delegate is destroyed (so a view may be the delegate of its own recognisers, set in its constructor).
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&,
                                                                GestureRecognizer& other) {
        (void)other;
        return false;
    }

private:
    friend class GestureRecognizer;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // Actions run on every reported state (began, changed, ended, cancelled; a discrete
    // recogniser reports only its recognition, as ended).
    void addTarget(Action action);
    void removeAllTargets() { actions_.clear(); }

    GestureState state() const { return state_; }
    // The view the recogniser is attached to (nothing when detached).
    View* view() const { return view_.get(); }
    bool isEnabled() const { return enabled_; }
    // Disabling cancels a running gesture.
    void setEnabled(bool on);
    GestureRecognizerDelegate* delegate() const;
    void setDelegate(GestureRecognizerDelegate* d);
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool on) { cancelsTouches_ = on; }
    // This recogniser recognises only after `other` has failed.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // The centroid of the current touches in a view's coordinates (nullptr: the root's).
    Point locationInView(const View* v) const;
    size_t numberOfTouches() const { return touches_.size(); }
    Point locationOfTouch(size_t index, const View* v) const;

    virtual std::string className() const { return "GestureRecognizer"; }

protected:
    // For subclasses: touches of this recogniser (already filtered).
    virtual void touchesBegan(const TouchList& touches) { (void)touches; }
    virtual void touchesMoved(const TouchList& touches) { (void)touches; }
    virtual void touchesEnded(const TouchList& touches) { (void)touches; }
    virtual void touchesCancelled(const TouchList& touches);
    // Back to Possible, forgetting per-gesture data.
    virtual void reset() {}
    // True while the recogniser still expects more (a tap waiting for its next tap).
    virtual bool isWaiting() const { return timerRunning(); }
    // True when a running gesture takes another finger (a pinch with fewer than two).
    virtual bool takesMoreTouches() const { return false; }
    // Requests a state change; beginning (or recognising) goes through the arbitration above.
    void setState(GestureState s);
    // Schedules `fn` after `seconds` on the shared Clock; only the last such timer is kept and
    // it is cancelled by reset or a state change out of Possible.
    void startTimer(double seconds, std::function<void()> fn);
    void cancelTimer();
    bool timerRunning() const { return timer_.isRunning(); }
    const std::vector<Touch>& currentTouches() const { return touches_; }

private:
    friend class View;
    friend class TouchDispatchArbiter;
    void fire();
    void commit(GestureState s);
    void resetForNextGesture();

    ViewRef view_;
    std::vector<Action> actions_;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    bool cancelsTouches_ = true;
    GestureRecognizerDelegate* delegate_ = nullptr;
    std::weak_ptr<char> delegateLife_;
    std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
    std::optional<GestureState> pending_;  // recognised, waiting for a required failure
    std::vector<Touch> touches_;
    Point lastCentroid_;  // root coordinates, kept after the touches end
    platform::OwnedTimer timer_;
};

// A tap: the given number of taps with the given number of fingers, each finger moving less
// than 10 points, the next tap within 0.35 s of the last. Discrete: reported once, as ended.
class TapGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<TapGestureRecognizer> create(Action action = {}, int taps = 1);
    using GestureRecognizer::GestureRecognizer;

    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int n) { tapsRequired_ = n < 1 ? 1 : n; }
    int numberOfTouchesRequired() const { return touchesRequired_; }
    void setNumberOfTouchesRequired(int n) { touchesRequired_ = n < 1 ? 1 : n; }
    std::string className() const override { return "TapGestureRecognizer"; }

    static constexpr double kMaximumTapInterval = 0.35;
    static constexpr double kAllowableMovement = 10;

protected:
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void reset() override;

private:
    int tapsRequired_ = 1;
    int touchesRequired_ = 1;
    int taps_ = 0;
    int down_ = 0;
    int fingersThisTap_ = 0;
    Point firstTap_;
    std::vector<std::pair<int64_t, Point>> starts_;
};

// A drag: begins once the fingers have moved 10 points, then reports every move and the end.
// Translation counts from where the fingers went down (or from the last setTranslation).
class PanGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<PanGestureRecognizer> create(Action action = {});
    using GestureRecognizer::GestureRecognizer;

    Point translationInView(const View* v) const;
    void setTranslation(Point t, const View* v);
    // Points per second, from the last two moves.
    Point velocityInView(const View* v) const;
    int minimumNumberOfTouches() const { return minTouches_; }
    void setMinimumNumberOfTouches(int n) { minTouches_ = n < 1 ? 1 : n; }
    int maximumNumberOfTouches() const { return maxTouches_; }
    void setMaximumNumberOfTouches(int n) { maxTouches_ = n < 1 ? 1 : n; }
    std::string className() const override { return "PanGestureRecognizer"; }

    static constexpr double kHysteresis = 10;

protected:
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void reset() override;

private:
    Point centroid() const;
    int minTouches_ = 1;
    int maxTouches_ = 1 << 20;
    Point start_;
    Point anchor_;
    Point velocity_;  // root coordinates per second
    Point lastPoint_;
    double lastTime_ = 0;
};

// A press held for minimumPressDuration (0.5 s by default) without moving more than
// allowableMovement; then reports moves and the release.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<LongPressGestureRecognizer> create(Action action = {});
    using GestureRecognizer::GestureRecognizer;

    double minimumPressDuration() const { return minDuration_; }
    void setMinimumPressDuration(double s) { minDuration_ = s < 0 ? 0 : s; }
    double allowableMovement() const { return allowable_; }
    void setAllowableMovement(double d) { allowable_ = d; }
    std::string className() const override { return "LongPressGestureRecognizer"; }

protected:
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    bool isWaiting() const override { return false; }

private:
    double minDuration_ = 0.5;
    double allowable_ = 10;
    Point start_;
};

// Two fingers moving apart or together: scale is the distance between them over the distance
// when the second finger went down (times the last setScale). Begins after a 4-point change.
class PinchGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<PinchGestureRecognizer> create(Action action = {});
    using GestureRecognizer::GestureRecognizer;

    double scale() const { return scale_; }
    void setScale(double s);
    double velocity() const { return velocity_; }
    std::string className() const override { return "PinchGestureRecognizer"; }

protected:
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void reset() override;
    bool takesMoreTouches() const override { return numberOfTouches() < 2; }

private:
    double distance() const;
    double startDistance_ = 0;
    double factor_ = 1;
    double scale_ = 1;
    double velocity_ = 0;
    double lastTime_ = 0;
};

}  // namespace platform
