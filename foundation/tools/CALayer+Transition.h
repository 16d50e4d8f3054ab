// One call that replaces a layer's transition animation (the key "transition"), with the type,
// subtype and timing function picked from fixed tables by index:
//
//   index  type            subtype               curve
//   0      "rippleEffect"  "fromTop"             Default
//   1      "suckEffect"    "fromLeft"            EaseIn
//   2      "pageCurl"      "fromBottom"          EaseInEaseOut
//   3      "oglFlip"       "fromRight"           EaseOut
//   4      "cube"          random of the four    Linear
//   5      "reveal"        —                     random of the five
//   6      "pageUnCurl"    —                     —
//   7      random of the eight type names (the eighth is "push")
//
// An index beyond its table gives nothing (and no animation).
#pragma once

#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace Transition {

std::shared_ptr<platform::Animation> transitionWithAnimType(platform::Layer& layer, int32_t type,
                                                            int32_t subType, int32_t curve, double duration);
std::optional<std::string> animaTypeWithTransitionType(int32_t type);
std::optional<std::string> animaSubtype(int32_t subType);
std::optional<platform::TimingFunction> curve(int32_t curve);

// The element at `index`, or (isRandom) one drawn uniformly from the whole list; nothing for an
// empty list or an index beyond it.
template <class T>
std::optional<T> objFromArray(const std::vector<T>& list, uint64_t index, bool isRandom) {
    if (list.empty()) return std::nullopt;
    if (isRandom) {
        thread_local std::mt19937_64 rng{std::random_device{}()};
        index = std::uniform_int_distribution<uint64_t>(0, list.size() - 1)(rng);
    }
    if (index >= list.size()) return std::nullopt;
    return list[index];
}

}  // namespace Transition
