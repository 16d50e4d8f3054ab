/*
 * Starts from the default layout, image left of title, and moves the two with insets computed from
 * their sizes.
 */
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "ui/extensions/UIButton+ImageTitleSpacing.h"

namespace ImageTitleSpacing {

void layoutButtonWithEdgeInsetsStyle(platform::Button& button, uint64_t style, double space) {
    const platform::Size image = button.imageView()->frame().size;
    const platform::Size label = button.titleLabel()->intrinsicContentSize();
    const double iw = image.width, ih = image.height, lw = label.width, lh = label.height;
    const double s = space / 2;
    platform::EdgeInsets title{}, img{};
    switch (style) {
        case ImageTop:
            title = {0, -iw, -ih - s, 0};
            img = {-lh - s, 0, 0, -lw};
            break;
        case ImageLeft:
            title = {0, s, 0, -s};
            img = {0, -s, 0, s};
            break;
        case ImageBottom:
            title = {-ih - s, -iw, 0, 0};
            img = {0, 0, -lh - s, -lw};
            break;
        case ImageRight:
            // Equal and opposite left and right insets shift without resizing. With iw 20, lw 40
            // and space 10, the title moves from 20–60 to −5–35 and the image from 0–20 to 45–65,
            // leaving a gap of 10.
            title = {0, -iw - s, 0, iw + s};
            img = {0, lw + s, 0, -lw - s};
            break;
        default:
            break;
    }
    button.setTitleEdgeInsets(title);
    button.setImageEdgeInsets(img);
}

}  // namespace ImageTitleSpacing
