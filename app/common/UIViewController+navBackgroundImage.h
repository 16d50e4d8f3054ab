// Switches the navigation bar of a screen's stack between a coloured picture and the plain white
// look. Screens with a coloured bar call setNavBackgroundImage when they appear and resetNavColor
// when they disappear; screens with the plain bar call resetNavColor when they appear.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace navBackgroundImage {

// White title (system 18) over the picture, stretched between caps of 5 (top, bottom) and 100
// (left, right). Nothing without a navigation controller.
void setNavBackgroundImage(platform::ViewController& vc, const std::shared_ptr<platform::Image>& image);
// Title 333333 (system 18) over a plain white picture.
void resetNavColor(platform::ViewController& vc);

}  // namespace navBackgroundImage
