// An on/off switch (51 × 31). A tap flips it and sends ControlEventValueChanged before the
// touch-up actions; setOn() is the program's own change and sends nothing.
// Test entry point: toggle() flips it as a tap would (value changed and touch-up-inside).
#pragma once

#include "platform/ui/Control.h"

#include <memory>
#include <optional>

namespace platform {

class Switch : public Control {
public:
    static std::shared_ptr<Switch> create(Rect frame = {}) { return std::make_shared<Switch>(frame); }
    explicit Switch(Rect frame = {});
    std::string className() const override { return "Switch"; }

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    const std::optional<Color>& onTintColor() const { return onTint_; }
    void setOnTintColor(std::optional<Color> c) { onTint_ = c; }
    const std::optional<Color>& thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<Color> c) { thumbTint_ = c; }

    void toggle();

    Size sizeThatFits(Size) const override { return kSize; }
    Size intrinsicContentSize() const override { return kSize; }
    void endTracking(const Touch& touch, bool inside) override;
    void drawContent(Canvas& canvas) const override;

    static constexpr Size kSize{51, 31};

private:
    bool on_ = false;
    std::optional<Color> onTint_;
    std::optional<Color> thumbTint_;
};

}  // namespace platform
