/*
 * Strokes a ring, clips to the circle inside it and draws the image there; the asynchronous entry
 * point runs this on a global queue and passes the result, which can be null, to the main queue.
 */
#include "platform/core/DispatchQueue.h"
#include "platform/ui/CanvasPath.h"
#include "platform/ui/Screen.h"
#include "ui/extensions/UIView+CircleImage.h"

#include <algorithm>
#include <cmath>

namespace CircleImage {

std::shared_ptr<platform::Image> ringedCircle(const std::shared_ptr<platform::Image>& image,
                                              platform::Size size, double ring, double scale) {
    platform::ImageCanvas context(size, scale);
    if (!context.isValid()) return nullptr;
    platform::Canvas& c = context.canvas();
    const double r = std::min(size.width, size.height) / 2;
    const platform::Point centre{r, r};
    namespace path = platform::CanvasPath;
    path::beginPath(c);
    // A stroke is centred on its path, so the radius is pulled in by half the ring. For a 48 by 48
    // size and ring 4, r is 24, the stroke runs at 22 and covers 20 to 24, and the clip below has
    // radius 20. The ring goes first because that clip would cut it away.
    path::addArc(c, centre, std::max(0.0, r - ring / 2), 0, 2 * M_PI);
    path::strokePath(c, ring, platform::Color::white().withAlpha(0.5));
    path::beginPath(c);
    path::addArc(c, centre, std::max(0.0, r - ring), 0, 2 * M_PI);
    path::clipPath(c);
    if (image) c.drawImage(*image, {{ring, ring}, {size.width - 2 * ring, size.height - 2 * ring}});
    return context.image();
}

void getScaleImageWithImage(platform::View&, std::shared_ptr<platform::Image> image, platform::Size size,
                            ImageBlock block) {
    const double scale = platform::Screen::main().scale();
    platform::DispatchQueue::global()->async(
        [image = std::move(image), size, scale, block = std::move(block)] {
            auto circle = ringedCircle(image, size, 4, scale);
            platform::dispatchMain([circle = std::move(circle), block] {
                if (block) block(circle);
            });
        });
}

}  // namespace CircleImage
