/*
 * Puts a transition animation, chosen by three numbers, on a layer. Each number goes through pick,
 * which gives a table entry, a random one or nothing. Only when all three give an entry is the old
 * animation under the key taken off and the new one added, so a number out of range leaves the
 * layer as it was.
 */
#include "foundation/tools/CALayer+Transition.h"
#include "platform/core/Log.h"

namespace Transition {

namespace {
const std::vector<std::string> kTypes = {"rippleEffect", "suckEffect", "pageCurl",   "oglFlip",
                                         "cube",         "reveal",     "pageUnCurl", "push"};
const std::vector<std::string> kSubtypes = {"fromTop", "fromLeft", "fromBottom", "fromRight"};
const std::vector<platform::TimingFunction> kCurves = {
    platform::TimingFunction::Default, platform::TimingFunction::EaseIn,
    platform::TimingFunction::EaseInEaseOut, platform::TimingFunction::EaseOut,
    platform::TimingFunction::Linear};

// Index < last: that entry; index == last: a random entry of the whole list; beyond: nothing.
template <class T>
std::optional<T> pick(const std::vector<T>& list, int32_t index, size_t randomIndex) {
    // For the subtypes randomIndex is 4: 3 gives "fromRight", 4 a random entry, and 5 or −1
    // nothing. The sign is tested before the cast, which would turn −1 into a huge number.
    if (index < 0 || static_cast<size_t>(index) > randomIndex) return std::nullopt;
    return objFromArray(list, static_cast<uint64_t>(index), static_cast<size_t>(index) == randomIndex);
}
}  // namespace

std::optional<std::string> animaTypeWithTransitionType(int32_t type) {
    // The random index here is the last position of the table, not its size, so "push" comes up
    // only by a random draw.
    return pick(kTypes, type, 7);
}

std::optional<std::string> animaSubtype(int32_t subType) {
    return pick(kSubtypes, subType, 4);
}

std::optional<platform::TimingFunction> curve(int32_t index) {
    return pick(kCurves, index, 5);
}

std::shared_ptr<platform::Animation> transitionWithAnimType(platform::Layer& layer, int32_t type,
                                                            int32_t subType, int32_t curveIndex,
                                                            double duration) {
    auto typeName = animaTypeWithTransitionType(type);
    auto subtype = animaSubtype(subType);
    auto timing = curve(curveIndex);
    if (!typeName || !subtype || !timing) {
        platform::logWarn("Transition", "no transition for type {}, subtype {}, curve {}", type, subType,
                          curveIndex);
        return nullptr;
    }
    if (platform::animationForKey(layer, "transition")) platform::removeAnimation(layer, "transition");
    auto transition = platform::Transition::create(*typeName, *subtype);
    transition->duration = duration;
    transition->timingFunction = *timing;
    // The layer drops the animation by itself once it has run.
    transition->removedOnCompletion = true;
    return platform::addAnimation(layer, transition, "transition");
}

}  // namespace Transition
