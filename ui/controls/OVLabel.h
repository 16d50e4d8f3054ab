// A label that puts its text at the top, the middle or the bottom of its bounds.
#pragma once

#include "platform/ui/Label.h"

#include <cstdint>
#include <memory>

class OVLabel : public platform::Label {
public:
    enum : int32_t { VerticalAlignmentTop = 0, VerticalAlignmentMiddle = 1, VerticalAlignmentBottom = 2 };

    static std::shared_ptr<OVLabel> create(platform::Rect frame = {}) {
        return std::make_shared<OVLabel>(frame);
    }
    explicit OVLabel(platform::Rect frame = {});
    std::string className() const override { return "OVLabel"; }

    // 0 top, 1 middle, 2 bottom; any other value is placed like the middle. 1 after creation.
    int32_t verticalAlignment() const { return verticalAlignment_; }
    void setVerticalAlignment(int32_t alignment) { verticalAlignment_ = alignment; }

    platform::Rect textRectForBounds(const platform::Rect& bounds, int lines) const override;
    void drawTextInRect(platform::Canvas& canvas, const platform::Rect& rect) const override;

private:
    int32_t verticalAlignment_ = VerticalAlignmentMiddle;
};
