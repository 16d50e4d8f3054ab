// A button image loaded from a URL through the image cache and made circular (a 2-point ring).
// The cache key is the URL followed by "buttonCache"; the placeholder is not used.
#pragma once

#include "platform/ui/Button.h"
#include "ui/extensions/UIView+CircleImage.h"

#include <memory>
#include <string>

namespace Cache {

void setCircleImageWithURL(platform::Button& button, const std::string& url, unsigned state,
                           std::shared_ptr<platform::Image> placeholder, platform::Size size);
// The circular copy, drawn on a global queue; `block` (when given) on the main queue.
void makeCircleImage(platform::Button& button, std::shared_ptr<platform::Image> image, platform::Size size,
                     CircleImage::ImageBlock block);

}  // namespace Cache
