/*
 * Holds one on/off flag, flips it when a touch ends inside or toggle() is called, and draws a
 * rounded track with the thumb at the matching end.
 */
#include "platform/ui/Switch.h"

#include "platform/ui/Canvas.h"

namespace platform {

// The size of the given frame is ignored; just its origin counts.
Switch::Switch(Rect frame) : Control(Rect{frame.origin, kSize}) {}

void Switch::setOn(bool on, bool) {
    on_ = on;
}

void Switch::endTracking(const Touch&, bool inside) {
    if (!inside) return;
    // Flipped before the actions run, so handlers read the new state.
    on_ = !on_;
    sendActionsForControlEvents(ControlEventValueChanged);
}

void Switch::toggle() {
    if (!isEnabled()) return;
    // Keeps the switch alive should a handler release it between the two events.
    auto self = weak_from_this().lock();
    on_ = !on_;
    sendActionsForControlEvents(ControlEventValueChanged);
    sendActionsForControlEvents(ControlEventTouchUpInside);
}

void Switch::drawContent(Canvas& canvas) const {
    Rect b = bounds();
    double r = b.height() / 2;
    if (on_) {
        canvas.fillRoundedRect(b, r, onTint_.value_or(Color::rgb255(52, 199, 89)));
    } else {
        canvas.fillRoundedRect(b, r, Color::white());
        canvas.strokeRoundedRect(b, r, 1.5, Color::white(0.9, 1));
    }
    // A height of 31 gives a thumb of 27, at x = 2 when off and 51 - 2 - 27 = 22 when on.
    double d = b.height() - 4;
    double x = on_ ? b.maxX() - 2 - d : b.minX() + 2;
    canvas.fillEllipse({{x, b.minY() + 2}, {d, d}}, thumbTint_.value_or(Color::white()));
}

}  // namespace platform
