// Animations, headless: nothing moves on a screen, but timing and completion behave as on the
// device, on the shared Clock (so a test on the virtual clock advances time and sees them end).
//
// Block animations apply their end state at once (the block runs immediately) and run their
// completion after delay + duration on the main run loop; a repeating one never completes.
//
//   platform::animateWithDuration(0.3, [&] { shadow->setAlpha(0); },
//                                 [shadow](bool) { shadow->removeFromSuperview(); });
//
// Layer animations are attached to a layer by key (or without one) and stay observable there:
// animationKeys(), animationForKey(), presentationValue(). Adding copies the animation (change
// or reuse the original freely); adding under a key already in use replaces the old animation.
// An animation starts when added (or at its begin time), runs duration × repeat count (twice
// that when it autoreverses; an endless repeat count never ends), then tells its delegate
// animationDidStop(finished = true) and, when removedOnCompletion, leaves the layer. Removing
// it earlier tells the delegate at once with finished = false. A basic animation with a toValue
// or byValue but no fromValue starts from what the layer shows when it is added (Render.h draws
// views at their presented position).
//
//   auto slide = platform::BasicAnimation::create("position");
//   slide->fromValue = platform::Point{w / 2, 1.5 * h};
//   slide->toValue = platform::Point{w / 2, h / 2};
//   slide->duration = 0.3;
//   slide->removedOnCompletion = false;
//   slide->fillMode = platform::FillMode::Forwards;
//   platform::addAnimation(popup->layer(), slide);
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"

#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class View;

// ---- Block animations ------------------------------------------------------------------

enum AnimationOptions : unsigned {
    AnimationOptionNone = 0,
    AnimationOptionLayoutSubviews = 1u << 0,
    AnimationOptionAllowUserInteraction = 1u << 1,
    AnimationOptionBeginFromCurrentState = 1u << 2,
    AnimationOptionRepeat = 1u << 3,
    AnimationOptionAutoreverse = 1u << 4,
    AnimationOptionCurveEaseInOut = 0u << 16,
    AnimationOptionCurveEaseIn = 1u << 16,
    AnimationOptionCurveEaseOut = 2u << 16,
    AnimationOptionCurveLinear = 3u << 16,
    AnimationOptionTransitionNone = 0u << 20,
    AnimationOptionTransitionFlipFromLeft = 1u << 20,
    AnimationOptionTransitionFlipFromRight = 2u << 20,
    AnimationOptionTransitionCurlUp = 3u << 20,
    AnimationOptionTransitionCurlDown = 4u << 20,
    AnimationOptionTransitionCrossDissolve = 5u << 20,
    AnimationOptionTransitionFlipFromTop = 6u << 20,
    AnimationOptionTransitionFlipFromBottom = 7u << 20,
};

using AnimationCompletion = std::function<void(bool finished)>;

// Runs `animations` now; `completion` (true) after delay + duration on the main run loop (a
// duration ≤ 0 completes on the loop's next turn). Non-finite or negative times count as 0.
void animateWithDuration(double duration, const std::function<void()>& animations,
                         AnimationCompletion completion = {});
void animateWithDuration(double duration, double delay, unsigned options,
                         const std::function<void()>& animations, AnimationCompletion completion = {});
// A transition of `view`'s content (flip, curl, cross-dissolve …): the same timing.
void transitionWithView(View& view, double duration, unsigned options,
                        const std::function<void()>& animations, AnimationCompletion completion = {});

// A block animation in flight (for tests): started, not yet completed.
struct BlockAnimationInfo {
    double duration = 0;
    double delay = 0;
    unsigned options = 0;
    double startTime = 0;  // Clock monotonic time when it was made
    const View* transitionView = nullptr;
};
std::vector<BlockAnimationInfo> blockAnimationsInFlight();
// For tests: called as each block animation begins, before its block applies the end state, so
// a test sees the state the animation starts from (an empty function removes the observer).
void setBlockAnimationWillRun(std::function<void(const BlockAnimationInfo&)> observer);

// ---- Layer animations ------------------------------------------------------------------

// A value an animation moves through.
using AnimationValue = std::variant<std::monostate, double, Point, Size, Rect, Color, AffineTransform>;

enum class FillMode { Removed, Forwards, Backwards, Both };
enum class TimingFunction { Default, Linear, EaseIn, EaseOut, EaseInEaseOut };

// A repeat count this large (or infinite) repeats without end.
inline constexpr double kRepeatForever = std::numeric_limits<double>::infinity();

// The "now" that top-level begin times are measured in: the Clock's monotonic seconds.
double currentMediaTime();

class Animation;

// Told when an animation starts and stops. The animation holds its delegate strongly (as the
// platform does) until it has stopped.
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation&) {}
    virtual void animationDidStop(Animation&, bool finished) { (void)finished; }
};

class Animation {
public:
    virtual ~Animation() = default;
    virtual std::shared_ptr<Animation> clone() const = 0;
    virtual std::string className() const { return "Animation"; }

    double duration = 0;  // 0: the default of 0.25 s
    // Top level: an absolute time on currentMediaTime()'s scale (0: when added). Inside a group:
    // an offset from the group's start.
    double beginTime = 0;
    double repeatCount = 0;  // 0 and 1: once; fractions allowed; kRepeatForever: without end
    bool autoreverses = false;
    bool removedOnCompletion = true;
    FillMode fillMode = FillMode::Removed;
    TimingFunction timingFunction = TimingFunction::Default;
    std::shared_ptr<AnimationDelegate> delegate;

    // Free values stored on the animation (key-value coding on the animation object).
    void setValue(const std::string& key, std::any value) { values_[key] = std::move(value); }
    const std::any* value(const std::string& key) const;

    double effectiveDuration() const { return duration > 0 ? duration : 0.25; }
    bool repeatsForever() const { return repeatCount >= std::numeric_limits<float>::max(); }
    // One cycle forward (and back), times the repeat count; infinite when endless.
    double activeDuration() const;

private:
    std::map<std::string, std::any> values_;
};

class PropertyAnimation : public Animation {
public:
    std::string keyPath;  // "position", "opacity", "transform.scale", "strokeEnd" …
};

// From a value to a value (or by an amount) along a key path.
class BasicAnimation : public PropertyAnimation {
public:
    static std::shared_ptr<BasicAnimation> create(std::string keyPath) {
        auto a = std::make_shared<BasicAnimation>();
        a->keyPath = std::move(keyPath);
        return a;
    }
    std::shared_ptr<Animation> clone() const override { return std::make_shared<BasicAnimation>(*this); }
    std::string className() const override { return "BasicAnimation"; }

    AnimationValue fromValue;
    AnimationValue toValue;
    AnimationValue byValue;  // used when toValue is absent (from + by)

    // The value at a point of the cycle (0…1, before the timing function).
    AnimationValue valueAtProgress(double progress) const;
};

// Animations run together in the group's time (each child's beginTime is an offset in it; a
// child is cut off at the group's end). Only the group's delegate is told.
class AnimationGroup : public Animation {
public:
    static std::shared_ptr<AnimationGroup> create() { return std::make_shared<AnimationGroup>(); }
    std::shared_ptr<Animation> clone() const override;
    std::string className() const override { return "AnimationGroup"; }
    std::vector<std::shared_ptr<Animation>> animations;
};

// A transition of the layer's content ("fade", "moveIn", "push", "reveal") from a side
// ("fromLeft", "fromRight", "fromTop", "fromBottom").
class Transition : public Animation {
public:
    static std::shared_ptr<Transition> create(std::string type = "fade", std::string subtype = {}) {
        auto t = std::make_shared<Transition>();
        t->type = std::move(type);
        t->subtype = std::move(subtype);
        return t;
    }
    std::shared_ptr<Animation> clone() const override { return std::make_shared<Transition>(*this); }
    std::string className() const override { return "Transition"; }
    std::string type = "fade";
    std::string subtype;
};

// Attaches a copy of `animation` to the layer under `key` ("" for none) and returns the copy.
std::shared_ptr<Animation> addAnimation(Layer& layer, const std::shared_ptr<Animation>& animation,
                                        const std::string& key = {});
// The attached animation under a key, or nothing.
std::shared_ptr<Animation> animationForKey(const Layer& layer, std::string_view key);
// Keys of the attached animations, in the order added (animations added without a key have none).
std::vector<std::string> animationKeys(const Layer& layer);
// Every attached animation, keyed or not, in the order added.
std::vector<std::shared_ptr<Animation>> attachedAnimations(const Layer& layer);
void removeAnimation(Layer& layer, std::string_view key);
void removeAllAnimations(Layer& layer);

// The value the layer shows for a key path now through its animations (the most recently added
// basic animation, alone or in a group, that is running or filling), or nothing.
std::optional<AnimationValue> presentationValue(const Layer& layer, std::string_view keyPath);

}  // namespace platform
