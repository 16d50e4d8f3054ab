/*
 * Shows a remote image in a view, straight from the disk cache or by loading it and redrawing it
 * to the view's size. After a load, imageWithImage draws on a global queue and hands the copy back
 * on the main queue, while the loaded image itself is stored for later calls.
 */
#include "foundation/tools/UIImageView+Cache.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Screen.h"

namespace Cache {

void imageWithImage(platform::ImageView& view, std::shared_ptr<platform::Image> image,
                    std::function<void(std::shared_ptr<platform::Image>)> completion) {
    // Size and scale are read before the work is queued, so the drawing does not touch the view
    // from another thread.
    const platform::Size size = view.frame().size;
    const double scale = platform::Screen::main().scale();
    platform::DispatchQueue::global()->async(
        [image = std::move(image), size, scale, completion = std::move(completion)] {
            std::shared_ptr<platform::Image> drawn;
            platform::ImageCanvas context(size, scale);
            if (context.isValid()) {
                context.canvas().fillRect({{0, 0}, size}, platform::Color::white());
                if (image) context.canvas().drawImage(*image, {{0, 0}, size});
                drawn = context.image();
            }
            platform::dispatchMain([drawn = std::move(drawn), completion] {
                if (completion) completion(drawn);
            });
        });
}

void setImageWithUrl(platform::ImageView& view, const std::string& url, std::shared_ptr<platform::Image>) {
    const std::string key = url + "sizeCache";
    if (auto cached = platform::ImageCache::shared().imageFromDisk(key)) {
        view.setImage(std::move(cached));
        return;
    }
    // The view must be owned by a shared_ptr, or shared_from_this throws. The callbacks hold it
    // weakly, so they do not keep it alive during a load.
    auto weak = std::weak_ptr<platform::ImageView>(
        std::static_pointer_cast<platform::ImageView>(view.shared_from_this()));
    platform::WebCache::setImageWithURL(
        view, url, view.image(), platform::ImageLoadOptionNone,
        [weak, key](const platform::ImageLoadResult& result) {
            auto v = weak.lock();
            if (!v) return;
            imageWithImage(*v, result.image, [weak](std::shared_ptr<platform::Image> redrawn) {
                // Locked again because the view can go away while the redraw is queued.
                if (auto shown = weak.lock()) shown->setImage(std::move(redrawn));
            });
            // The loaded image (the redrawn copy arrives later); a failed load stores nothing.
            if (result.image)
                platform::ImageCache::shared().store(key, result.image, result.image->pngData(), true);
        });
}

}  // namespace Cache
