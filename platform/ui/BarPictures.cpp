/*
 * Creates a bar's background and shadow image views and fills them; install() has to run before
 * show(), because it creates both.
 */
#include "platform/ui/BarPictures.h"

namespace platform {

void BarPictures::install(View& bar) {
    background = ImageView::create();
    background->setUserInteractionEnabled(false);
    bar.addSubview(background);
    shadow = ImageView::create();
    shadow->setUserInteractionEnabled(false);
    shadow->setHidden(true);
    bar.addSubview(shadow);
}

void BarPictures::show(std::shared_ptr<Image> backgroundImage, std::shared_ptr<Image> shadowImage) {
    background->setImage(std::move(backgroundImage));
    // Tested before the move below empties shadowImage; an image without height counts as no
    // shadow.
    shadow->setHidden(!shadowImage || shadowImage->size().height <= 0);
    shadow->setImage(std::move(shadowImage));
}

}  // namespace platform
