// A slider: a value between a minimum and a maximum (clamped; non-finite values are logged and
// ignored), tracked along the bounds' width. Dragging the thumb sends touch-down, then
// ControlEventValueChanged on every move while continuous (else once at the end), then touch-up.
// setValue() is the program's own change and sends nothing.
// Test entry point: slide(to) drags the thumb to a value as a finger would.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

#include <map>
#include <memory>
#include <optional>

namespace platform {

class Slider : public Control {
public:
    static std::shared_ptr<Slider> create(Rect frame = {}) { return std::make_shared<Slider>(frame); }
    explicit Slider(Rect frame = {});
    std::string className() const override { return "Slider"; }

    double value() const { return value_; }
    void setValue(double value, bool animated = false);
    double minimumValue() const { return min_; }
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool on) { continuous_ = on; }

    const std::optional<Color>& minimumTrackTintColor() const { return minTint_; }
    void setMinimumTrackTintColor(std::optional<Color> c) { minTint_ = c; }
    const std::optional<Color>& maximumTrackTintColor() const { return maxTint_; }
    void setMaximumTrackTintColor(std::optional<Color> c) { maxTint_ = c; }
    const std::optional<Color>& thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<Color> c) { thumbTint_ = c; }
    // Per-state thumb image (falls back to Normal).
    void setThumbImage(std::shared_ptr<Image> image, unsigned state = ControlStateNormal);
    std::shared_ptr<Image> thumbImageForState(unsigned state) const;
    std::shared_ptr<Image> currentThumbImage() const { return thumbImageForState(state()); }

    // The value a point along the track stands for, and the thumb's centre x for a value.
    double valueForLocation(double x) const;
    double locationForValue(double value) const;

    void slide(double to);

    Size sizeThatFits(Size size) const override { return {size.width, 31}; }
    Size intrinsicContentSize() const override { return {kNoIntrinsicMetric, 31}; }
    bool beginTracking(const Touch& touch) override;
    bool continueTracking(const Touch& touch) override;
    void endTracking(const Touch& touch, bool inside) override;
    void drawContent(Canvas& canvas) const override;

private:
    bool track(double x);

    double value_ = 0;
    double min_ = 0;
    double max_ = 1;
    bool continuous_ = true;
    bool changedWhileTracking_ = false;
    std::optional<Color> minTint_;
    std::optional<Color> maxTint_;
    std::optional<Color> thumbTint_;
    std::map<unsigned, std::shared_ptr<Image>> thumbImages_;
};

}  // namespace platform
