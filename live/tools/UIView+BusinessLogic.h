// The classroom tools' view extension: the count-down clock (tag 2100) and the random pick (tag
// 2500) on the room main view, the answer card (tag 2800) on the controller's root view, each put
// on, driven and taken off by tag. A tag held by a view of another class is not the tool: the
// operations leave that view alone.
//
//   BusinessLogic::removeCountView(*main);
//   BusinessLogic::addCountView(*main, model.time);
//   BusinessLogic::startCountDown(*main);
//
// The namespace also holds the board command bridge's second names (NSObject+FileCtrlJS.h).
#pragma once

#include "live/tools/OVClockView.h"
#include "live/tools/OVH5AnswerView.h"
#include "live/tools/OVLotterView.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>

namespace BusinessLogic {

inline constexpr int64_t kClockTag = 2100;
inline constexpr int64_t kLotterTag = 2500;
inline constexpr int64_t kAnswerTag = 2800;

// A new clock showing the seconds, 72 × 32 against the host's trailing edge, centred vertically.
// An existing clock is not looked for: callers remove it first.
std::shared_ptr<OVClockView> addCountView(platform::View& host, int64_t seconds);
void startCountDown(platform::View& host);
// Stops the clock and takes it off.
void removeCountView(platform::View& host);

// A new pick panel showing the message, 180 × 90 centred on the host.
std::shared_ptr<OVLotterView> addLotterView(platform::View& host, const OVLotterModel& model);
void startRoll(platform::View& host, const OVLotterModel& model);
// Stops the roll and takes the panel off.
void removeLotterView(platform::View& host);

// The answer card on the host (the one there, else a new one), loading the page of the kind (1
// student, 0 teacher), 290 × 243 centred. Blocks are installed only where the card has none yet.
std::shared_ptr<OVH5AnswerView> showAnswerView(platform::View& host, int64_t kind,
                                               OVH5AnswerView::WebBlock block,
                                               OVH5AnswerView::CloseBlock closeBlock);
void dismissAnswerView(platform::View& host);

// The first subview (depth first) with the tag that is of that class.
template <class T>
std::shared_ptr<T> taggedSubview(const platform::View& host, int64_t tag) {
    for (const auto& sub : host.subviews()) {
        if (sub->tag() == tag) {
            if (auto found = std::dynamic_pointer_cast<T>(sub)) return found;
        }
        if (auto found = taggedSubview<T>(*sub, tag)) return found;
    }
    return nullptr;
}

}  // namespace BusinessLogic
