/*
 * Styles the platform's segmented control once in the constructor and rounds its ends again at
 * each layout.
 */
#include "ui/controls/OVSegmentedControl.h"

#include "foundation/tools/UIColor+Extend.h"

using platform::Color;
using platform::Font;

OVSegmentedControl::OVSegmentedControl(std::vector<std::string> items)
    : platform::SegmentedControl(std::move(items)) {
    Color blue = Extend::colorWithHexString("3691e3");
    setTitleTextAttributes({.font = Font::systemFont(18), .foregroundColor = Color::white()},
                           platform::ControlStateNormal);
    setTitleTextAttributes({.font = Font::systemFont(18), .foregroundColor = blue},
                           platform::ControlStateSelected);
    setBackgroundColor(blue);
    layer().borderWidth = 1;
    layer().borderColor = Color::white().withAlpha(0.5);
    setIndicatorBorderColor(Color::clear());
    setSelectedSegmentTintColor(Color::white());
    // Comes after the title attributes, so that the size is measured with the 18-point font.
    sizeToFit();
}

void OVSegmentedControl::layoutSubviews() {
    platform::SegmentedControl::layoutSubviews();
    // Depends on the current height, so it is worked out per layout pass: a height of 36 gives a
    // radius of 18.
    layer().cornerRadius = bounds().height() / 2;
}
