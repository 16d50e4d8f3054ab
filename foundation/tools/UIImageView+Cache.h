// A remote image shown redrawn to an image view's size and kept in the image cache (memory and
// disk) under the URL followed by "sizeCache". While loading, the view keeps the image it had
// (the placeholder is not used); a failed load ends with a plain white image and caches nothing.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <functional>
#include <memory>
#include <string>

namespace Cache {

void setImageWithUrl(platform::ImageView& view, const std::string& url,
                     std::shared_ptr<platform::Image> placeholder);
// The image stretched over a white, opaque bitmap of the view's frame size at the screen's scale,
// drawn on a global queue; `completion` (when given) gets it on the main queue. Without an image
// the result is plain white.
void imageWithImage(platform::ImageView& view, std::shared_ptr<platform::Image> image,
                    std::function<void(std::shared_ptr<platform::Image>)> completion);

}  // namespace Cache
