// The base of every control: state (enabled, selected, highlighted), touch tracking and
// target-action per event.
//
// Actions are registered per event (flags combine with |) and run in the order they were added,
// event by event in the order of the flags below. A target is held weakly: its action is skipped
// once the target is gone. A view may be the target of its own controls from its constructor
// (the raw-pointer form, checked through the view's lifetime token):
//
//   button->addTarget(this, &LoginView::loginPressed, platform::ControlEventTouchUpInside);
//   field->addAction([](platform::Control& c) { ... }, platform::ControlEventEditingChanged);
//
// Touches: a touch that begins in the control highlights it and sends touch-down; moving shows
// drag inside/outside (highlighted only while inside the bounds); lifting sends touch-up-inside
// (after the subclass's endTracking, which is where a switch flips and a segmented control
// selects) or touch-up-outside; a touch taken over by a gesture recogniser sends touch-cancel.
// A disabled control takes no touches. An ancestor's single-tap recogniser leaves an enabled
// control's touches alone (View::handlesOwnTaps).
#pragma once

#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace platform {

enum ControlEvents : uint32_t {
    ControlEventTouchDown = 1u << 0,
    ControlEventTouchDownRepeat = 1u << 1,
    ControlEventTouchDragInside = 1u << 2,
    ControlEventTouchDragOutside = 1u << 3,
    ControlEventTouchDragEnter = 1u << 4,
    ControlEventTouchDragExit = 1u << 5,
    ControlEventTouchUpInside = 1u << 6,
    ControlEventTouchUpOutside = 1u << 7,
    ControlEventTouchCancel = 1u << 8,
    ControlEventValueChanged = 1u << 12,
    ControlEventEditingDidBegin = 1u << 16,
    ControlEventEditingChanged = 1u << 17,
    ControlEventEditingDidEnd = 1u << 18,
    ControlEventEditingDidEndOnExit = 1u << 19,  // the return key
    ControlEventAllTouchEvents = 0x00000FFFu,
    ControlEventAllEditingEvents = 0x000F0000u,
    ControlEventAllEvents = 0xFFFFFFFFu,
};

// A control's state; Normal is the absence of the others. Per-state properties (a button's
// titles, images …) are stored for a state value and fall back to Normal when unset.
enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1u << 0,
    ControlStateDisabled = 1u << 1,
    ControlStateSelected = 1u << 2,
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;
    using ActionId = uint64_t;

    explicit Control(Rect frame = {});
    std::string className() const override { return "Control"; }

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool on);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool on);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on);
    // Normal, or the combination of Highlighted, Disabled and Selected that holds now.
    unsigned state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);

    // ---- Target-action --------------------------------------------------------------------
    ActionId addAction(Action action, uint32_t events);

    // A target held by shared_ptr (weakly) with a method taking the sender (any control class)
    // or nothing.
    template <class T, class S>
    ActionId addTarget(const std::shared_ptr<T>& target, void (T::*method)(S&), uint32_t events) {
        std::weak_ptr<T> weak = target;
        return add(
            events, target.get(), [weak] { return !weak.expired(); },
            [weak, method](Control& c) {
                auto t = weak.lock();
                auto* s = dynamic_cast<S*>(&c);
                if (t && s) ((*t).*method)(*s);
            });
    }
    template <class T>
    ActionId addTarget(const std::shared_ptr<T>& target, void (T::*method)(), uint32_t events) {
        std::weak_ptr<T> weak = target;
        return add(
            events, target.get(), [weak] { return !weak.expired(); },
            [weak, method](Control&) {
                if (auto t = weak.lock()) ((*t).*method)();
            });
    }
    // A view as target by pointer (usable in the view's constructor).
    template <class T, class S>
    requires std::is_base_of_v<View, T> ActionId addTarget(T* target, void (T::*method)(S&),
                                                           uint32_t events) {
        ViewRef ref = target->ref();
        return add(
            events, target, [ref] { return static_cast<bool>(ref); },
            [ref, target, method](Control& c) {
                auto* s = dynamic_cast<S*>(&c);
                if (ref && s) (target->*method)(*s);
            });
    }
    template <class T>
    requires std::is_base_of_v<View, T> ActionId addTarget(T* target, void (T::*method)(), uint32_t events) {
        ViewRef ref = target->ref();
        return add(
            events, target, [ref] { return static_cast<bool>(ref); },
            [ref, target, method](Control&) {
                if (ref) (target->*method)();
            });
    }

    void removeAction(ActionId id);
    // Removes the actions of `target` (nullptr: of every target and block) for the events.
    void removeTarget(const void* target, uint32_t events = ControlEventAllEvents);
    // Registered actions (with a live target) for any of the events.
    size_t actionCount(uint32_t events) const;
    // Runs the actions of the events now, as the control itself does.
    void sendActionsForControlEvents(uint32_t events);

    // ---- Tracking hooks -------------------------------------------------------------------
    // Called with the touch in the receiver's coordinates; false from begin/continue stops tracking.
    virtual bool beginTracking(const Touch& touch);
    virtual bool continueTracking(const Touch& touch);
    // The touch lifted; `inside` tells whether it ended inside the bounds. Runs before the
    // touch-up actions.
    virtual void endTracking(const Touch& touch, bool inside);
    virtual void cancelTracking();

    bool handlesOwnTaps() const override { return enabled_; }
    void touchesBegan(const TouchList& touches) override;
    void touchesMoved(const TouchList& touches) override;
    void touchesEnded(const TouchList& touches) override;
    void touchesCancelled(const TouchList& touches) override;

protected:
    // Enabled, selected or highlighted changed (subclasses refresh their look).
    virtual void stateDidChange() {}

private:
    struct Entry {
        ActionId id;
        uint32_t events;
        const void* target;
        std::function<bool()> alive;
        Action fn;
    };
    ActionId add(uint32_t events, const void* target, std::function<bool()> alive, Action fn);
    const Touch* trackedTouch(const TouchList& touches) const;

    std::vector<Entry> actions_;
    ActionId nextId_ = 0;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
    int64_t touchId_ = -1;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
};

}  // namespace platform
