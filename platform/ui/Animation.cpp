/*
 * Runs block and layer animations against the shared Clock without drawing anything. Block
 * animations apply their changes immediately and sit in a registry until a scheduled callback
 * removes them and runs the completion. Layer animations are copied into a slot on the layer and
 * ended by one-shot timers, while the values they show are computed on request from the current
 * time. A stopping entry is erased or marked as ended before its delegate is called, so the
 * delegate may add or remove animations itself. The registry and the id counters have no locking
 * and belong to the main thread.
 */
#include "platform/ui/Animation.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/core/OwnedTimer.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {

namespace {
constexpr std::string_view kAnimationTag = "ui.animation";

double sanitize(double seconds) {
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// The id lets a completion find its own entry, since blocks can finish out of order: a 0.1 s block
// begun just after a 0.3 s one leaves first.
struct BlockEntry {
    uint64_t id;
    BlockAnimationInfo info;
};
std::vector<BlockEntry>& blockRegistry() {
    static std::vector<BlockEntry> entries;  // main thread only
    return entries;
}
uint64_t g_nextBlock = 0;
std::function<void(const BlockAnimationInfo&)> g_blockWillRun;  // main thread only

void runBlockAnimation(double duration, double delay, unsigned options, const View* view,
                       const std::function<void()>& animations, AnimationCompletion completion) {
    duration = sanitize(duration);
    delay = sanitize(delay);
    uint64_t id = ++g_nextBlock;
    // Registered before the observer and the block run, so blockAnimationsInFlight() called from
    // either already includes this animation.
    blockRegistry().push_back({id, {duration, delay, options, Clock::shared().monotonic(), view}});
    if (g_blockWillRun) g_blockWillRun(blockRegistry().back().info);
    if (animations) animations();
    // A repeating block stays in the registry for good, and its completion is dropped uncalled.
    if (options & AnimationOptionRepeat) return;  // never completes
    // A duration of 0.3 and a delay of 0.1 complete after 0.4 s. The entry is erased before the
    // completion runs, so a completion that looks at the animations in flight no longer finds this
    // one.
    Clock::shared().schedule(delay + duration, nullptr, [id, completion = std::move(completion)] {
        std::erase_if(blockRegistry(), [id](const BlockEntry& e) { return e.id == id; });
        if (completion) completion(true);
    });
}

// Cubic Bézier timing curve through (0,0), (x1,y1), (x2,y2), (1,1): y for x.
double bezier(double x, double x1, double y1, double x2, double y2) {
    // One coordinate of the curve at parameter t. The first end point is 0, so its term is left
    // out; the last is 1, so its term is just t cubed.
    auto at = [](double t, double p1, double p2) {
        double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    // The curve gives x and y for a parameter, not y for x, so the parameter whose x matches is
    // found by bisection first. This relies on x rising with t, which holds while x1 and x2 lie in
    // 0…1. With 0.42, 0, 0.58, 1 an x of 0.5 gives t = 0.5 and y = 0.5.
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 60; ++i) {
        t = (lo + hi) / 2;
        if (at(t, x1, x2) < x)
            lo = t;
        else
            hi = t;
    }
    return at(t, y1, y2);
}

double applyTiming(TimingFunction f, double p) {
    switch (f) {
        case TimingFunction::Linear:
            return p;
        case TimingFunction::EaseIn:
            return bezier(p, 0.42, 0, 1, 1);
        case TimingFunction::EaseOut:
            return bezier(p, 0, 0, 0.58, 1);
        case TimingFunction::EaseInEaseOut:
            return bezier(p, 0.42, 0, 0.58, 1);
        // Leaves the switch for the return below it, which also serves a value outside the enum.
        case TimingFunction::Default:
            break;
    }
    return bezier(p, 0.25, 0.1, 0.25, 1);
}

double lerp(double a, double b, double t) {
    return t >= 1 ? b : a + (b - a) * t;  // exactly the end value at the end
}

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t) {
    // Values of different types cannot be blended, so the start value holds until t reaches 1 and
    // then jumps to the end value.
    if (from.index() != to.index()) return t < 1 ? from : to;
    return std::visit(
        [&](const auto& a) -> AnimationValue {
            using T = std::decay_t<decltype(a)>;
            const T& b = std::get<T>(to);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return a;
            } else if constexpr (std::is_same_v<T, double>) {
                return lerp(a, b, t);
            } else if constexpr (std::is_same_v<T, Point>) {
                return Point{lerp(a.x, b.x, t), lerp(a.y, b.y, t)};
            } else if constexpr (std::is_same_v<T, Size>) {
                return Size{lerp(a.width, b.width, t), lerp(a.height, b.height, t)};
            } else if constexpr (std::is_same_v<T, Rect>) {
                return Rect{{lerp(a.origin.x, b.origin.x, t), lerp(a.origin.y, b.origin.y, t)},
                            {lerp(a.size.width, b.size.width, t), lerp(a.size.height, b.size.height, t)}};
            } else if constexpr (std::is_same_v<T, Color>) {
                return Color{lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t), lerp(a.a, b.a, t)};
            } else {
                // AffineTransform is the one alternative left. Its entries are blended separately,
                // not as an angle and a scale: halfway from identity to a half turn, a and d are
                // both 0.
                return AffineTransform{lerp(a.a, b.a, t), lerp(a.b, b.b, t),   lerp(a.c, b.c, t),
                                       lerp(a.d, b.d, t), lerp(a.tx, b.tx, t), lerp(a.ty, b.ty, t)};
            }
        },
        from);
}

// Only double and Point values are summed; for the other types, or for mismatched ones, the result
// is a unchanged.
AnimationValue add(const AnimationValue& a, const AnimationValue& by) {
    if (a.index() != by.index()) return a;
    if (auto* d = std::get_if<double>(&a)) return *d + std::get<double>(by);
    if (auto* p = std::get_if<Point>(&a)) return *p + std::get<Point>(by);
    return a;
}

// Where an animation stands at local time t (seconds since its start): nothing when it has no
// effect then (before its start without a backwards fill, after its end without a forwards
// fill); else the progress 0…1 through the current cycle after the timing function.
std::optional<double> progressAt(const Animation& a, double t, bool removedAtEnd) {
    // d is above 0 because effectiveDuration() replaces a zero or negative duration with 0.25, so
    // the divisions and fmod below have a non-zero divisor.
    double d = a.effectiveDuration();
    double active = a.activeDuration();
    bool back = a.fillMode == FillMode::Backwards || a.fillMode == FillMode::Both;
    bool fwd = a.fillMode == FillMode::Forwards || a.fillMode == FillMode::Both;
    if (t < 0) {
        if (!back) return std::nullopt;
        t = 0;
    }
    if (t >= active) {
        if (!fwd || removedAtEnd) return std::nullopt;
        t = active;
    }
    double cycle = a.autoreverses ? 2 * d : d;
    // At the end, a whole number of cycles must read as a full cycle, not as 0. With d = 1 and two
    // repeats, fmod(2, 1) is 0 and the result is 1, the end value; with 2.5 repeats it is 0.5, so
    // a forwards fill holds the halfway point.
    double inCycle = t >= active && t > 0 ? (std::fmod(active, cycle) == 0 ? cycle : std::fmod(active, cycle))
                                          : std::fmod(t, cycle);
    // The second half of an autoreversing cycle runs backwards: with d = 2 and t = 3 the progress
    // is (4 - 3) / 2 = 0.5.
    double p = inCycle <= d ? inCycle / d : (2 * d - inCycle) / d;
    // The timing curve is applied after the fold, so the way back retraces the values of the way
    // out.
    return applyTiming(a.timingFunction, std::clamp(p, 0.0, 1.0));
}

// Takes t relative to the start of this animation and descends through groups until a basic
// animation on the key path yields a value. A Transition matches neither cast and so yields
// nothing.
std::optional<AnimationValue> valueIn(const Animation& a, std::string_view keyPath, double t,
                                      bool removedAtEnd) {
    if (auto* basic = dynamic_cast<const BasicAnimation*>(&a)) {
        if (basic->keyPath != keyPath) return std::nullopt;
        auto p = progressAt(a, t, removedAtEnd);
        if (!p) return std::nullopt;
        return basic->valueAtProgress(*p);
    }
    if (auto* group = dynamic_cast<const AnimationGroup*>(&a)) {
        double active = a.activeDuration();
        bool fwd = a.fillMode == FillMode::Forwards || a.fillMode == FillMode::Both;
        if (t < 0 || (t >= active && (!fwd || removedAtEnd))) return std::nullopt;
        double d = a.effectiveDuration();
        double local = std::min(t, active);
        // Children see time within one pass of the group: for a 2 s group repeated three times, t
        // = 5 becomes 1. Once the group is over and filling, they are held at d.
        local = t >= active ? d : std::fmod(local, d);
        // Going backwards lets the last child that has a value for the key path win. A child with
        // beginTime 0.5 at local time 0.3 gets t = -0.2, so it counts only with a backwards fill.
        for (auto it = group->animations.rbegin(); it != group->animations.rend(); ++it) {
            const Animation& child = **it;
            // A child's own removal at its end does not apply inside a group that still runs.
            if (auto v = valueIn(child, keyPath, local - child.beginTime, false)) return v;
        }
    }
    return std::nullopt;
}

}  // namespace

// ---- Block animations -------------------------------------------------------------------

void animateWithDuration(double duration, const std::function<void()>& animations,
                         AnimationCompletion completion) {
    runBlockAnimation(duration, 0, AnimationOptionNone, nullptr, animations, std::move(completion));
}

void animateWithDuration(double duration, double delay, unsigned options,
                         const std::function<void()>& animations, AnimationCompletion completion) {
    runBlockAnimation(duration, delay, options, nullptr, animations, std::move(completion));
}

void transitionWithView(View& view, double duration, unsigned options,
                        const std::function<void()>& animations, AnimationCompletion completion) {
    // The view is only recorded for BlockAnimationInfo; the completion follows the same path as
    // for a plain block.
    runBlockAnimation(duration, 0, options, &view, animations, std::move(completion));
}

void setBlockAnimationWillRun(std::function<void(const BlockAnimationInfo&)> observer) {
    g_blockWillRun = std::move(observer);
}

std::vector<BlockAnimationInfo> blockAnimationsInFlight() {
    std::vector<BlockAnimationInfo> out;
    for (auto& e : blockRegistry()) out.push_back(e.info);
    return out;
}

// ---- Animation objects ------------------------------------------------------------------

double currentMediaTime() {
    return Clock::shared().monotonic();
}

// The pointer leads into the animation's own map, so it must not outlive the animation, and a
// later setValue() for the same key changes what it points to.
const std::any* Animation::value(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

double Animation::activeDuration() const {
    if (repeatsForever()) return INFINITY;
    double cycle = effectiveDuration() * (autoreverses ? 2 : 1);
    // Zero, negative and NaN counts all mean one cycle. A duration of 0.3 with autoreverses and a
    // count of 2 lasts 0.3 × 2 × 2 = 1.2 s.
    double count = repeatCount > 0 && std::isfinite(repeatCount) ? repeatCount : 1;
    return cycle * count;
}

AnimationValue BasicAnimation::valueAtProgress(double p) const {
    AnimationValue from = fromValue;
    AnimationValue to = toValue;
    // toValue wins when both are set. From 10 by 5 ends at 15, so progress 0.5 gives 12.5. byValue
    // needs a start value, which fillFromValues() supplies at adding time where it can.
    if (std::holds_alternative<std::monostate>(to) && !std::holds_alternative<std::monostate>(byValue))
        to = add(from, byValue);
    // With only one end known, that value is shown for the whole run.
    if (std::holds_alternative<std::monostate>(from)) return to;
    if (std::holds_alternative<std::monostate>(to)) return from;
    return interpolate(from, to, p);
}

std::shared_ptr<Animation> AnimationGroup::clone() const {
    // The copy constructor copies only the pointers to the children. They are cloned too, because
    // fillFromValues() writes into them and would otherwise change the caller's animations.
    auto g = std::make_shared<AnimationGroup>(*this);
    for (auto& a : g->animations)
        if (a) a = a->clone();
    return g;
}

// ---- Attached animations ----------------------------------------------------------------

struct LayerAnimations {
    struct Entry {
        // Timers look their entry up by id, because positions in the vector shift and keys can be
        // empty or reused.
        uint64_t id;
        std::string key;
        std::shared_ptr<Animation> animation;
        // On the scale of currentMediaTime(); presentationValue() subtracts it from now to get the
        // local time.
        double start;
        // Tell the delegate of the start, and end the animation; gone with the entry.
        std::unique_ptr<OwnedTimer> startTimer = nullptr;
        std::unique_ptr<OwnedTimer> stopTimer = nullptr;
        bool ended = false;  // ran to its end and stays (not removed on completion)
    };
    std::vector<Entry> entries;
};

namespace {
uint64_t g_nextEntry = 0;

LayerAnimations* slotOf(const Layer& layer) {
    // Can be null, since addAnimation() creates the slot on first use; callers have to check.
    return const_cast<Layer&>(layer).animationSlot().get();
}

// Detaches an entry and tells its delegate (finished = false unless it ran to its end).
void detach(Layer& layer, uint64_t id, bool finished) {
    auto* slot = slotOf(layer);
    if (!slot) return;
    auto it = std::find_if(slot->entries.begin(), slot->entries.end(), [id](auto& e) { return e.id == id; });
    if (it == slot->entries.end()) return;
    // Taken out of the slot before the delegate is called, because the delegate may change the
    // entries and invalidate the iterator.
    LayerAnimations::Entry entry = std::move(*it);
    slot->entries.erase(it);
    entry.startTimer.reset();
    entry.stopTimer.reset();
    if (entry.ended) return;  // already told when it ended
    auto anim = entry.animation;
    // Emptying the delegate field means a stop is reported once at most, while d keeps the
    // delegate alive during the call.
    if (auto d = std::exchange(anim->delegate, nullptr)) d->animationDidStop(*anim, finished);
}

void ended(const std::weak_ptr<Layer>& weak, uint64_t id) {
    // The timer holds the layer weakly, so a pending animation does not keep its layer alive.
    auto layer = weak.lock();
    if (!layer) return;
    auto* slot = slotOf(*layer);
    if (!slot) return;
    auto it = std::find_if(slot->entries.begin(), slot->entries.end(), [id](auto& e) { return e.id == id; });
    if (it == slot->entries.end()) return;
    // Keeps the animation alive for the delegate call after its entry has been erased.
    auto anim = it->animation;
    if (anim->removedOnCompletion) {
        slot->entries.erase(it);
    } else {
        // The entry stays, so animationForKey() still finds it and a forwards fill still supplies
        // its value. The flag stops detach() from reporting a second stop when it is removed
        // later.
        it->ended = true;
    }
    // The delegate has heard everything; an animation kept on the layer lets it go, so a view
    // that is the delegate of its own layer's animation is not kept alive by it.
    if (auto d = std::exchange(anim->delegate, nullptr)) d->animationDidStop(*anim, true);
}
}  // namespace

namespace {
// The layer's own (model) value for a key path; nothing for a key path this stand-in does not know.
std::optional<AnimationValue> modelValue(const Layer& layer, std::string_view keyPath) {
    // A view's own centre, transform and bounds take precedence; a layer without a view falls back
    // to its frame and the identity transform.
    const View* view = layer.owningView();
    const Point position = view ? view->center() : Point{layer.frame.midX(), layer.frame.midY()};
    const AffineTransform transform = view ? view->transform() : AffineTransform::identity();
    if (keyPath == "position") return position;
    if (keyPath == "position.x") return position.x;
    if (keyPath == "position.y") return position.y;
    if (keyPath == "opacity") return layer.opacity;
    if (keyPath == "transform") return transform;
    // The scale is the length of the transformed x axis, so rotation does not disturb it: a = 0
    // and b = 2, a quarter turn at double size, gives 2.
    if (keyPath == "transform.scale" || keyPath == "transform.scale.x")
        return std::hypot(transform.a, transform.b);
    if (keyPath == "transform.scale.y") return std::hypot(transform.c, transform.d);
    if (keyPath == "transform.rotation.z" || keyPath == "transform.rotation")
        return std::atan2(transform.b, transform.a);
    if (keyPath == "bounds") return view ? view->bounds() : Rect{{0, 0}, layer.frame.size};
    // A missing background counts as clear, which gives a colour animation something to start
    // from.
    if (keyPath == "backgroundColor") return layer.backgroundColor.value_or(Color::clear());
    // The stroke key paths exist on shape layers only; on another layer they give nothing, and
    // fromValue stays empty.
    if (auto* shape = dynamic_cast<const ShapeLayer*>(&layer)) {
        if (keyPath == "strokeStart") return shape->strokeStart;
        if (keyPath == "strokeEnd") return shape->strokeEnd;
    }
    return std::nullopt;
}

// An animation without a fromValue starts from what the layer shows when it is added: the value
// of a running animation of that key path, or else the model value.
void fillFromValues(const Layer& layer, Animation& animation) {
    if (auto* basic = dynamic_cast<BasicAnimation*>(&animation)) {
        if (!std::holds_alternative<std::monostate>(basic->fromValue)) return;
        // With no end value and no amount there is nothing to move towards, so the animation is
        // left as it is.
        if (std::holds_alternative<std::monostate>(basic->toValue) &&
            std::holds_alternative<std::monostate>(basic->byValue))
            return;
        // Asking the running animations first avoids a jump: if a linear fade from 0 to 1 is half
        // done, a new opacity animation starts at 0.5, not at the model value.
        auto current = presentationValue(layer, basic->keyPath);
        if (!current) current = modelValue(layer, basic->keyPath);
        if (current) basic->fromValue = *current;
    } else if (auto* group = dynamic_cast<AnimationGroup*>(&animation)) {
        // Children take their start values when the group is added, not when their own offset is
        // reached.
        for (auto& child : group->animations)
            if (child) fillFromValues(layer, *child);
    }
}
}  // namespace

std::shared_ptr<Animation> addAnimation(Layer& layer, const std::shared_ptr<Animation>& animation,
                                        const std::string& key) {
    if (!animation) return nullptr;
    // An infinite repeat count passes, as it means endless, but a NaN count or a non-finite time
    // is refused.
    if (!std::isfinite(animation->duration) || animation->duration < 0 ||
        std::isnan(animation->repeatCount) || !std::isfinite(animation->beginTime)) {
        logWarn(kAnimationTag, "{} with a bad duration, begin time or repeat count not added",
                animation->className());
        return nullptr;
    }
    auto copy = animation->clone();
    fillFromValues(layer, *copy);  // before a running animation under the key is replaced
    // The old animation's delegate hears finished = false here, before the new entry exists.
    // Animations without a key replace nothing and pile up.
    if (!key.empty()) removeAnimation(layer, key);
    auto& slot = layer.animationSlot();
    if (!slot) slot = std::make_shared<LayerAnimations>();

    double now = currentMediaTime();
    // With now = 10, beginTime = 12 and a duration of 0.5, the start timer is set for 2 s and the
    // stop timer for 2.5 s.
    double start = copy->beginTime > 0 ? copy->beginTime : now;
    uint64_t id = ++g_nextEntry;
    LayerAnimations::Entry e{id, key, copy, start};
    // The layer must be owned by a shared_ptr; otherwise this is empty and the timer callbacks
    // return without doing anything.
    std::weak_ptr<Layer> weak = layer.weak_from_this();
    // The start timer only serves the delegate; the shown value depends on the start time alone.
    if (copy->delegate) {
        e.startTimer = std::make_unique<OwnedTimer>();
        e.startTimer->startOneShot(start - now, [weak, id] {
            auto l = weak.lock();
            auto* s = l ? slotOf(*l) : nullptr;
            if (!s) return;
            for (auto& x : s->entries)
                if (x.id == id && x.animation->delegate) {
                    // Holds the animation during the call, and the loop is left right after it,
                    // since the delegate may have changed the entries.
                    auto anim = x.animation;
                    anim->delegate->animationDidStart(*anim);
                    return;
                }
        });
    }
    double active = copy->activeDuration();
    // An endless animation gets no stop timer and stays attached until it is removed.
    if (std::isfinite(active)) {
        e.stopTimer = std::make_unique<OwnedTimer>();
        e.stopTimer->startOneShot(start + active - now, [weak, id] { ended(weak, id); });
    }
    slot->entries.push_back(std::move(e));
    // This is the attached object itself: changing its values alters what the layer shows, but the
    // timers keep the times worked out above.
    return copy;
}

std::shared_ptr<Animation> animationForKey(const Layer& layer, std::string_view key) {
    auto* slot = slotOf(layer);
    // An empty key stands for no key, so it finds nothing rather than the first unkeyed animation.
    if (!slot || key.empty()) return nullptr;
    for (auto& e : slot->entries)
        if (e.key == key) return e.animation;
    return nullptr;
}

std::vector<std::string> animationKeys(const Layer& layer) {
    std::vector<std::string> out;
    if (auto* slot = slotOf(layer))
        for (auto& e : slot->entries)
            if (!e.key.empty()) out.push_back(e.key);
    return out;
}

std::vector<std::shared_ptr<Animation>> attachedAnimations(const Layer& layer) {
    std::vector<std::shared_ptr<Animation>> out;
    if (auto* slot = slotOf(layer))
        for (auto& e : slot->entries) out.push_back(e.animation);
    return out;
}

void removeAnimation(Layer& layer, std::string_view key) {
    auto* slot = slotOf(layer);
    if (!slot || key.empty()) return;
    for (auto& e : slot->entries)
        if (e.key == key) {
            // The loop cannot go on after this, because detach() erases the entry and may run a
            // delegate that changes the vector.
            detach(layer, e.id, false);
            return;
        }
}

void removeAllAnimations(Layer& layer) {
    auto* slot = slotOf(layer);
    if (!slot) return;
    // The ids are collected first because each detach() alters the entries. An id that a delegate
    // has already removed is skipped, and an animation that a delegate adds meanwhile stays
    // attached.
    std::vector<uint64_t> ids;
    for (auto& e : slot->entries) ids.push_back(e.id);
    for (auto id : ids) detach(layer, id, false);
}

std::optional<AnimationValue> presentationValue(const Layer& layer, std::string_view keyPath) {
    auto* slot = slotOf(layer);
    if (!slot) return std::nullopt;
    double now = currentMediaTime();
    // Newest first: the latest animation with a value for the key path hides the older ones, and
    // one that yields nothing lets the next show through.
    for (auto it = slot->entries.rbegin(); it != slot->entries.rend(); ++it) {
        if (auto v = valueIn(*it->animation, keyPath, now - it->start, false)) return v;
    }
    return std::nullopt;
}

}  // namespace platform
