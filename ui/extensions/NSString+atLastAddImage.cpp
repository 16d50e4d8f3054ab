/*
 * Builds the result by appending, so the image follows the whole text, and an empty text gives the
 * attachment alone.
 */
#include "ui/extensions/NSString+atLastAddImage.h"

namespace atLastAddImage {

platform::AttributedString attatchImage(std::string_view text, std::shared_ptr<platform::Image> image) {
    platform::AttributedString out(text);
    out.append(platform::AttributedString::withAttachment(
        std::make_shared<platform::TextAttachment>(std::move(image), platform::Rect{{2, -2}, {15, 15}})));
    return out;
}

}  // namespace atLastAddImage
