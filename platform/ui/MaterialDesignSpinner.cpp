/*
 * Draws a turning arc whose shape is worked out from the clock at each draw, with no state carried
 * from frame to frame. Starting notes the time, currentArc turns the time since then into a start
 * angle and a length, and drawContent strokes them.
 */
#include "platform/ui/MaterialDesignSpinner.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

MaterialDesignSpinner::MaterialDesignSpinner(Rect frame) : View(frame) {
    setUserInteractionEnabled(false);
    setHidden(true);
}

void MaterialDesignSpinner::setLineWidth(double w) {
    if (!std::isfinite(w) || w < 0) {
        logError("ui", "MaterialDesignSpinner: ignoring the line width {}", w);
        return;
    }
    lineWidth_ = w;
}

void MaterialDesignSpinner::setDuration(double seconds) {
    // Zero must be refused because currentArc divides by the duration.
    if (!std::isfinite(seconds) || seconds <= 0) {
        logError("ui", "MaterialDesignSpinner: ignoring the duration {}", seconds);
        return;
    }
    duration_ = seconds;
}

void MaterialDesignSpinner::setHidesWhenStopped(bool on) {
    hidesWhenStopped_ = on;
    if (!animating_) setHidden(on);
}

void MaterialDesignSpinner::startAnimating() {
    // Starting again while running keeps the first start time, so the arc does not jump.
    if (!animating_) startedAt_ = Clock::shared().monotonic();
    animating_ = true;
    setHidden(false);
}

void MaterialDesignSpinner::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

MaterialDesignSpinner::Arc MaterialDesignSpinner::currentArc() const {
    if (!animating_) return {};
    constexpr double pi = std::numbers::pi;
    double phase = std::fmod(Clock::shared().monotonic() - startedAt_, duration_) / duration_;  // 0 … 1
    // One turn per cycle while the arc grows to its longest at half a cycle and shrinks back.
    double grow = (1 - std::cos(2 * pi * phase)) / 2;
    // At phase 0 the length is 0.1π; at phase 0.5 `grow` is 1, giving a start of π and a length of
    // 1.5π.
    return {2 * pi * phase, pi * (0.1 + 1.4 * grow)};
}

void MaterialDesignSpinner::drawContent(Canvas& canvas) const {
    if (!animating_) return;
    Rect b = bounds();
    // Half the stroke lies outside the radius: a 45 by 45 view with line width 1 gets radius 22.
    double radius = std::min(b.width(), b.height()) / 2 - lineWidth_ / 2;
    Arc arc = currentArc();
    // Canvas angles start at the right; ours start at the top.
    double start = arc.start - std::numbers::pi / 2;
    canvas.strokeArc({b.midX(), b.midY()}, radius, start, start + arc.length, lineWidth_, tintColor());
}

}  // namespace platform
