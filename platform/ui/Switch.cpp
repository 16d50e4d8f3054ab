#include "platform/ui/Switch.h"

namespace platform {

Switch::Switch(Rect frame) : Control(Rect{frame.origin, kSize}) {}

void Switch::setOn(bool on, bool) { on_ = on; }

void Switch::endTracking(const Touch&, bool inside) {
    if (!inside) return;
    on_ = !on_;
    sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::toggle() {
    if (!isEnabled()) return;
    auto self = weak_from_this().lock();
    on_ = !on_;
    sendActionsForControlEvents(ControlEventValueChanged);
    sendActionsForControlEvents(ControlEventTouchUpInside);
}

}  // namespace platform
