// Circular copies of images inside a translucent white ring, drawn on a global queue and handed
// back on the main queue. The circle sits in the left (or top) square of the size: radius r is
// half the shorter side, centred at (r, r).
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>

namespace CircleImage {

using ImageBlock = std::function<void(std::shared_ptr<platform::Image>)>;

// The ringed circle drawn synchronously at `scale`: a ring `ring` wide (white, alpha 0.5) whose
// outer edge touches the circle, the image clipped to the circle inside it and drawn into the
// size less `ring` on every side. Nothing for an empty size.
std::shared_ptr<platform::Image> ringedCircle(const std::shared_ptr<platform::Image>& image,
                                              platform::Size size, double ring, double scale);

// A 4-point ring at the screen's scale; `block` (when given) on the main queue.
void getScaleImageWithImage(platform::View& view, std::shared_ptr<platform::Image> image, platform::Size size,
                            ImageBlock block);

}  // namespace CircleImage
