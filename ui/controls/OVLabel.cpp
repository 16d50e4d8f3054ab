/*
 * Moves the label's text vertically by correcting the rectangle the base class computes; measuring
 * and drawing share that one correction.
 */
#include "ui/controls/OVLabel.h"

OVLabel::OVLabel(platform::Rect frame) : platform::Label(frame) {}

platform::Rect OVLabel::textRectForBounds(const platform::Rect& bounds, int lines) const {
    // Only y is replaced below. Text 20 high in bounds 40 high from y 0 starts at 0, 10 or 20 for
    // top, middle and bottom.
    platform::Rect r = platform::Label::textRectForBounds(bounds, lines);
    switch (verticalAlignment_) {
        case VerticalAlignmentTop:
            r.origin.y = bounds.minY();
            break;
        case VerticalAlignmentBottom:
            r.origin.y = bounds.minY() + bounds.height() - r.height();
            break;
        default:
            r.origin.y = bounds.minY() + (bounds.height() - r.height()) / 2;
            break;
    }
    return r;
}

void OVLabel::drawTextInRect(platform::Canvas& canvas, const platform::Rect& rect) const {
    platform::Label::drawTextInRect(canvas, textRectForBounds(rect, numberOfLines()));
}
