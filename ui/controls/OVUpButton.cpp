/*
 * Styles the button by one of two routes, setupWithName from code or awakeFromNib from a nib, and
 * leaves the placing of image and title to layoutSubviews.
 */
#include "ui/controls/OVUpButton.h"

#include "foundation/tools/UIColor+Extend.h"

using platform::Color;
using platform::Font;

std::shared_ptr<OVUpButton> OVUpButton::create(platform::Rect frame, const std::string& name,
                                               std::shared_ptr<platform::Image> image,
                                               platform::Control::Action action) {
    auto button = std::make_shared<OVUpButton>(frame);
    button->setupWithName(name, std::move(image), std::move(action));
    return button;
}

void OVUpButton::setupWithName(const std::string& name, std::shared_ptr<platform::Image> image,
                               platform::Control::Action action) {
    setBackgroundColor(Color::clear());
    setImage(std::move(image));
    setTitle(name);
    titleLabel()->setFont(Font::systemFont(15));
    titleLabel()->setTextAlignment(platform::TextAlignment::Center);
    setTitleColor(Extend::colorWithHexString("333333"));
    setTitleColor(Color::lightGray(), platform::ControlStateHighlighted);
    // A null action adds no handler.
    if (action) addAction(std::move(action), platform::ControlEventTouchUpInside);
}

// Sets only font, alignment and title colours, so the title, image and background stay as the nib
// gave them.
void OVUpButton::awakeFromNib() {
    titleLabel()->setFont(Font::systemFont(15));
    titleLabel()->setTextAlignment(platform::TextAlignment::Center);
    setTitleColor(Color::white());
    setTitleColor(Color::lightGray(), platform::ControlStateHighlighted);
}

void OVUpButton::layoutSubviews() {
    // The base pass goes first, since run later it could undo the positions set here. With width
    // 80 and image height 40, the image's centre is (40, 22) and the title starts at y 55, which
    // is 13 below the image's bottom edge at 42.
    platform::Button::layoutSubviews();
    double width = bounds().width();
    double imageHeight = imageView()->bounds().height();
    imageView()->setCenter({width / 2, imageHeight / 2 + 2});
    titleLabel()->setFrame({{0, imageHeight + 15}, {width, titleLabel()->bounds().height()}});
}
