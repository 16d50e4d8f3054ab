/*
 * Turns raw touches into control events and runs the actions registered for them. Began, moved,
 * ended and cancelled touches pass through the tracking hooks, update the highlight, and end in
 * sendActionsForControlEvents, which walks the shared action list. One touch is followed at a
 * time, by its id, from an accepted begin until it lifts or tracking is cancelled. State setters
 * report real changes through stateDidChange.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace platform {

Control::Control(Rect frame) : View(frame) {}

void Control::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Sends no touch-cancel event. enabled_ is already false here, so a stateDidChange raised by
    // dropping the highlight sees the disabled state.
    if (!on && tracking_) cancelTracking();
    stateDidChange();
}

void Control::setSelected(bool on) {
    if (selected_ == on) return;
    selected_ = on;
    stateDidChange();
}

void Control::setHighlighted(bool on) {
    if (highlighted_ == on) return;
    highlighted_ = on;
    stateDidChange();
}

// Flags add up: highlighted and selected gives 1 | 4 = 5.
unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment a) {
    hAlign_ = a;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment a) {
    vAlign_ = a;
    setNeedsLayout();
}

// ---- Target-action ----------------------------------------------------------------------

Control::ActionId Control::add(uint32_t events, const void* target, std::function<bool()> alive, Action fn) {
    // Ids start at 1 because the counter is incremented first.
    actions_.push_back({++nextId_, events, target, std::move(alive), std::move(fn)});
    return nextId_;
}

Control::ActionId Control::addAction(Action action, uint32_t events) {
    return add(events, nullptr, nullptr, std::move(action));
}

void Control::removeAction(ActionId id) {
    std::erase_if(actions_, [id](const Entry& e) { return e.id == id; });
}

void Control::removeTarget(const void* target, uint32_t events) {
    // Only the given bits are cleared, so an entry for touch-down and touch-up-inside (0x41) stays
    // as 0x01 when touch-up-inside is removed. Entries left with no events are then erased.
    for (auto& e : actions_)
        if (target == nullptr || e.target == target) e.events &= ~events;
    std::erase_if(actions_, [](const Entry& e) { return e.events == 0; });
}

size_t Control::actionCount(uint32_t events) const {
    return static_cast<size_t>(std::count_if(actions_.begin(), actions_.end(), [&](const Entry& e) {
        return (e.events & events) != 0 && (!e.alive || e.alive());
    }));
}

void Control::sendActionsForControlEvents(uint32_t events) {
    auto self = weak_from_this().lock();  // an action may release the control
    // Goes from the lowest flag up; the loop ends when the shift pushes the bit out and leaves 0.
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
        if ((events & bit) == 0) continue;
        // Taken afresh for each event: an action added while one event runs waits for the next
        // flag in the same call.
        auto snapshot = actions_;  // actions may add or remove actions
        for (auto& e : snapshot) {
            if ((e.events & bit) == 0) continue;
            // An earlier action may have removed this one, or just its bit, after the copy was
            // made.
            bool stillThere = std::any_of(actions_.begin(), actions_.end(),
                                          [&](const Entry& a) { return a.id == e.id && (a.events & bit); });
            if (!stillThere) continue;
            if (e.alive && !e.alive()) continue;
            e.fn(*this);
        }
    }
}

// ---- Tracking ---------------------------------------------------------------------------

bool Control::beginTracking(const Touch&) {
    return true;
}
bool Control::continueTracking(const Touch&) {
    return true;
}
void Control::endTracking(const Touch&, bool) {}
void Control::cancelTracking() {
    tracking_ = false;
    touchId_ = -1;
    setHighlighted(false);
}

// The result points into the caller's list, so callers copy the touch before changing its
// location.
const Touch* Control::trackedTouch(const TouchList& touches) const {
    for (auto& t : touches)
        if (t.id == touchId_) return &t;
    return nullptr;
}

void Control::touchesBegan(const TouchList& touches) {
    if (!enabled_ || tracking_ || touches.empty()) return;
    Touch t = touches.front();
    t.location = t.locationIn(this);
    // Set before the hook runs; a refusal resets it, and no highlight or event follows.
    touchId_ = t.id;
    touchInside_ = true;
    tracking_ = beginTracking(t);
    if (!tracking_) {
        touchId_ = -1;
        return;
    }
    setHighlighted(true);
    auto self = weak_from_this().lock();
    sendActionsForControlEvents(t.tapCount > 1 ? (ControlEventTouchDown | ControlEventTouchDownRepeat)
                                               : ControlEventTouchDown);
}

void Control::touchesMoved(const TouchList& touches) {
    const Touch* tt = tracking_ ? trackedTouch(touches) : nullptr;
    if (!tt) return;
    Touch t = *tt;
    t.location = t.locationIn(this);
    bool wasInside = touchInside_;
    touchInside_ = pointInside(t.location);
    setHighlighted(touchInside_);
    if (!continueTracking(t)) {
        cancelTracking();
        return;
    }
    uint32_t events = touchInside_ ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // Leaving the bounds gives 0x08 | 0x20 = 0x28, so drag-outside actions run before drag-exit
    // ones.
    if (wasInside != touchInside_)
        events |= touchInside_ ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchList& touches) {
    const Touch* tt = tracking_ ? trackedTouch(touches) : nullptr;
    if (!tt) return;
    Touch t = *tt;
    t.location = t.locationIn(this);
    touchInside_ = pointInside(t.location);
    // Cleared before the hook and actions, so one that disables the control does not trigger
    // cancelTracking.
    tracking_ = false;
    touchId_ = -1;
    auto self = weak_from_this().lock();
    setHighlighted(false);
    endTracking(t, touchInside_);
    sendActionsForControlEvents(touchInside_ ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

void Control::touchesCancelled(const TouchList& touches) {
    if (!tracking_ || !trackedTouch(touches)) return;
    auto self = weak_from_this().lock();
    // Tracking state is reset first, so touch-cancel actions see the control untracked.
    cancelTracking();
    sendActionsForControlEvents(ControlEventTouchCancel);
}

}  // namespace platform
