/*
 * Keeps a value within a minimum and maximum and maps it linearly to an x along the bounds, and
 * back. Touches go through track(), which stores the new value and either sends value-changed at
 * once or leaves a flag for endTracking to send it once. Drawing uses the inverse of the touch
 * mapping, so the thumb's centre follows the finger.
 */
#include "platform/ui/Slider.h"

#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr std::string_view kSliderTag = "ui.slider";
}

Slider::Slider(Rect frame) : Control(frame) {}

void Slider::setValue(double value, bool) {
    if (!std::isfinite(value)) {
        logWarn(kSliderTag, "non-finite value ignored");
        return;
    }
    // std::clamp requires that the upper bound is not below the lower one, which the inner max
    // guarantees.
    value_ = std::clamp(value, min_, std::max(min_, max_));
}

void Slider::setMinimumValue(double v) {
    if (!std::isfinite(v)) {
        logWarn(kSliderTag, "non-finite minimum ignored");
        return;
    }
    min_ = v;
    // The newer bound wins: on a 0 to 1 slider, a minimum of 5 makes the range 5 to 5, and the
    // clamp below moves the value to 5.
    if (max_ < min_) max_ = min_;
    setValue(value_);
}

void Slider::setMaximumValue(double v) {
    if (!std::isfinite(v)) {
        logWarn(kSliderTag, "non-finite maximum ignored");
        return;
    }
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
}

void Slider::setThumbImage(std::shared_ptr<Image> image, unsigned state) {
    if (image)
        thumbImages_[state] = std::move(image);
    else
        thumbImages_.erase(state);
}

std::shared_ptr<Image> Slider::thumbImageForState(unsigned state) const {
    auto it = thumbImages_.find(state);
    // The lookup matches the whole state mask, so a combination of states without an image of its
    // own falls back to Normal.
    if (it == thumbImages_.end()) it = thumbImages_.find(ControlStateNormal);
    return it == thumbImages_.end() ? nullptr : it->second;
}

double Slider::valueForLocation(double x) const {
    double w = bounds().width();
    // A zero width would divide by zero below; an empty range has just its minimum to give.
    if (w <= 0 || max_ <= min_) return min_;
    double f = std::clamp((x - bounds().minX()) / w, 0.0, 1.0);
    // With a range of 10 to 20 and a width of 200, an x 50 points in gives f = 0.25 and the value
    // 12.5.
    return min_ + f * (max_ - min_);
}

double Slider::locationForValue(double value) const {
    if (max_ <= min_) return bounds().minX();
    return bounds().minX() + (std::clamp(value, min_, max_) - min_) / (max_ - min_) * bounds().width();
}

// Moves the value to the touch; reports it while continuous.
bool Slider::track(double x) {
    double v = valueForLocation(x);
    // No event is sent while the value stands still, for example when the finger moves on past the
    // end of the track.
    if (v == value_) return true;
    value_ = v;
    changedWhileTracking_ = true;
    if (continuous_) sendActionsForControlEvents(ControlEventValueChanged);
    return true;
}

// The value follows the finger once it moves (a touch that only lands does not jump the thumb).
bool Slider::beginTracking(const Touch&) {
    changedWhileTracking_ = false;
    return true;
}

bool Slider::continueTracking(const Touch& touch) {
    return track(touch.location.x);
}

void Slider::endTracking(const Touch&, bool) {
    if (!continuous_ && changedWhileTracking_) sendActionsForControlEvents(ControlEventValueChanged);
}

void Slider::slide(double to) {
    if (!isEnabled() || !std::isfinite(to)) return;
    // The strong reference keeps the slider alive if an action handler drops its last owner
    // midway.
    auto self = weak_from_this().lock();
    setHighlighted(true);
    sendActionsForControlEvents(ControlEventTouchDown);
    // Read after the touch-down actions, so a change made by their handlers is not taken for the
    // slide's own.
    double old = value_;
    setValue(to);
    setHighlighted(false);
    if (value_ != old) sendActionsForControlEvents(ControlEventValueChanged);
    sendActionsForControlEvents(ControlEventTouchUpInside);
}

void Slider::drawContent(Canvas& canvas) const {
    Rect b = bounds();
    double x = locationForValue(value_);
    canvas.fillRoundedRect({{b.minX(), b.midY() - 1}, {x - b.minX(), 2}}, 1, minTint_.value_or(tintColor()));
    canvas.fillRoundedRect({{x, b.midY() - 1}, {b.maxX() - x, 2}}, 1,
                           maxTint_.value_or(Color::white(0.8, 1)));
    if (auto img = currentThumbImage()) {
        canvas.drawImage(*img, Rect::fromCenter({x, b.midY()}, img->size()));
        return;
    }
    Rect thumb = Rect::fromCenter({x, b.midY()}, {28, 28});
    canvas.fillEllipse(thumb, thumbTint_.value_or(Color::white()));
}

}  // namespace platform
