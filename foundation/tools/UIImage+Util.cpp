/*
 * Draws small bitmaps at scale 1 and looks up bundled images by name. The imageWithColor forms all
 * end in the one that takes a Size.
 */
#include "foundation/tools/UIImage+Util.h"
#include "platform/ui/Canvas.h"

#include <string>

namespace Util {

std::shared_ptr<platform::Image> imageWithColor(const platform::Color& color) {
    return imageWithColor(color, platform::Size{1, 1});
}

std::shared_ptr<platform::Image> imageWithColor(const platform::Color& color, platform::Size size) {
    platform::ImageCanvas context(size, 1);
    if (!context.isValid()) return nullptr;
    context.canvas().fillRect({{0, 0}, size}, color);
    return context.image();
}

std::shared_ptr<platform::Image> imageWithColor(const platform::Color& color, double height) {
    return imageWithColor(color, platform::Size{1, height});
}

std::shared_ptr<platform::Image> antiAlias(const platform::Image& image) {
    const double w = image.size().width, h = image.size().height;
    platform::ImageCanvas result({w, h}, 1);
    if (!result.isValid()) return nullptr;
    // First drop a one-point border, then draw what is left inset by one point.
    platform::ImageCanvas inner({w - 2, h - 2}, 1);
    if (inner.isValid()) {
        // Drawn at full size but shifted by one, so the canvas edge crops and nothing is scaled:
        // of a 10 × 10 image, rows and columns 1 to 8 remain, counted from 0. When the inner
        // canvas is not valid, the result stays without a picture.
        inner.canvas().drawImage(image, {{-1, -1}, {w, h}});
        if (auto cropped = inner.image()) result.canvas().drawImage(*cropped, {{1, 1}, {w - 2, h - 2}});
    }
    return result.image();
}

std::shared_ptr<platform::Image> setImageName(std::string_view name) {
    if (name.empty()) return nullptr;
    return platform::Image::named("resources.bundle/image/" + std::string(name));
}

}  // namespace Util
