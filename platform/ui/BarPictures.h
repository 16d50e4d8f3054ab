// The two pictures a bar draws besides its items, shared by the navigation bar and the tab bar: a
// background image view (the bar lays it out over its background) and a shadow image view (along
// the edge that faces the content), hidden while there is no shadow image. Neither takes touches.
#pragma once

#include "platform/ui/ImageView.h"

#include <memory>

namespace platform {

struct BarPictures {
    std::shared_ptr<ImageView> background;
    std::shared_ptr<ImageView> shadow;

    // Makes both views and adds them to the bar, below what the bar adds after them.
    void install(View& bar);
    // Shows the images (nothing: no background picture, no shadow).
    void show(std::shared_ptr<Image> backgroundImage, std::shared_ptr<Image> shadowImage);
};

}  // namespace platform
