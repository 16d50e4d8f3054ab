// A view rendered into an image (transparent where the view draws nothing) of its frame size at
// the screen's scale.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <memory>

namespace toImage {

std::shared_ptr<platform::Image> creatImage(const platform::View& view);

}  // namespace toImage
