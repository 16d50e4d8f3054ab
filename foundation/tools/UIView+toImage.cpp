/*
 * Passes the view to the platform renderer with the main screen's scale, read anew on each call.
 */
#include "foundation/tools/UIView+toImage.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"

namespace toImage {

std::shared_ptr<platform::Image> creatImage(const platform::View& view) {
    return platform::renderView(view, platform::Screen::main().scale());
}

}  // namespace toImage
