// A text followed by a small image: the member list puts the raised-hand image behind a name.
#pragma once

#include "platform/ui/AttributedString.h"

#include <memory>
#include <string_view>

namespace atLastAddImage {

// The text without attributes, then one attachment holding the image at (2, −2, 15, 15): lowered
// 2 points below the baseline.
platform::AttributedString attatchImage(std::string_view text, std::shared_ptr<platform::Image> image);

}  // namespace atLastAddImage
