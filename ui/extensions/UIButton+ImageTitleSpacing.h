// Places a button's image above (style 0), left of (1), below (2) or right of (3) its title with
// a spacing between them, through the title and image edge insets. It reads the sizes at the time
// of the call, so call it once the title and image are set and the button has its size. Any other
// style sets both insets to zero.
#pragma once

#include "platform/ui/Button.h"

#include <cstdint>

namespace ImageTitleSpacing {

enum : uint64_t { ImageTop = 0, ImageLeft = 1, ImageBottom = 2, ImageRight = 3 };

void layoutButtonWithEdgeInsetsStyle(platform::Button& button, uint64_t style, double space);

}  // namespace ImageTitleSpacing
