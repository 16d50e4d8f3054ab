// Images filled with one colour, a copy of an image inside a transparent one-point margin, and the
// live library's images by name from its resource bundle ("resources.bundle/image/<name>").
// The application's and the live library's copies of these operations are this one header.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <memory>
#include <string_view>

namespace Util {

// 1 × 1 point at scale 1.
std::shared_ptr<platform::Image> imageWithColor(const platform::Color& color);
// The size filled with the colour, scale 1; nothing for an empty size.
std::shared_ptr<platform::Image> imageWithColor(const platform::Color& color, platform::Size size);
// 1 point wide and `height` high.
std::shared_ptr<platform::Image> imageWithColor(const platform::Color& color, double height);
// The picture shrunk by one point on each side inside a transparent one-point ring; same size.
std::shared_ptr<platform::Image> antiAlias(const platform::Image& image);
// The image "resources.bundle/image/<name>" of the main bundle, or nothing.
std::shared_ptr<platform::Image> setImageName(std::string_view name);

}  // namespace Util
