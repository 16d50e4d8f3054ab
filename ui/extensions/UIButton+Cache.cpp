/*
 * Gives a button a ringed circular image, taken from the disk cache when the key is there and
 * loaded from the URL otherwise. Both paths end in makeCircleImage, which draws on a global queue
 * and hands the result to the main queue. The button is held weakly throughout, so pending work
 * does not keep it alive.
 */
#include "platform/core/DispatchQueue.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "ui/extensions/UIButton+Cache.h"

namespace Cache {

void makeCircleImage(platform::Button&, std::shared_ptr<platform::Image> image, platform::Size size,
                     CircleImage::ImageBlock block) {
    // Read before the dispatch, so the background job does not touch the screen object.
    const double scale = platform::Screen::main().scale();
    platform::DispatchQueue::global()->async(
        [image = std::move(image), size, scale, block = std::move(block)] {
            auto circle = CircleImage::ringedCircle(image, size, 2, scale);
            platform::dispatchMain([circle = std::move(circle), block] {
                if (block) block(circle);
            });
        });
}

void setCircleImageWithURL(platform::Button& button, const std::string& url, unsigned state,
                           std::shared_ptr<platform::Image>, platform::Size size) {
    const std::string key = url + "buttonCache";
    // shared_from_this needs a button already owned by a shared_ptr.
    auto weak = std::weak_ptr<platform::Button>(
        std::static_pointer_cast<platform::Button>(button.shared_from_this()));
    auto setCircle = [weak, state](std::shared_ptr<platform::Image> circle) {
        if (auto b = weak.lock()) b->setImage(std::move(circle), state);
    };
    // The cache holds the uncut image, so one entry serves every size and the circle is drawn
    // again on each call.
    if (auto cached = platform::ImageCache::shared().imageFromDisk(key)) {
        makeCircleImage(button, std::move(cached), size, setCircle);
        return;
    }
    platform::WebCache::setImageWithURL(
        button, url, state, nullptr, platform::ImageLoadOptionNone,
        [weak, key, size, setCircle](const platform::ImageLoadResult& result) {
            auto b = weak.lock();
            if (!b) return;
            // A failed load leaves the cache as it was.
            if (!result.image) return;
            makeCircleImage(*b, result.image, size, setCircle);
            // The loaded image (its circular copy arrives later) is what the cache keeps.
            platform::ImageCache::shared().store(key, result.image, result.image->pngData(), true);
        });
}

}  // namespace Cache
