/*
 * Turns a picture's RGBA pixels into one luma plane without row padding, black at 16 and white at
 * 235, ignoring alpha, and has CameraScene::readCode search it.
 */
#include "platform/av/PictureCode.h"

#include "platform/ui/Image.h"

#include <vector>

namespace platform {

std::optional<FrameCode> readPictureCode(const Image& rgba) {
    const auto& pixels = rgba.pixels();
    const int w = rgba.pixelWidth(), h = rgba.pixelHeight();
    std::vector<uint8_t> luma(std::size_t(w) * std::size_t(h));
    for (std::size_t i = 0; i < luma.size(); ++i)
        luma[i] = uint8_t(16 + (66 * pixels[i * 4] + 129 * pixels[i * 4 + 1] + 25 * pixels[i * 4 + 2]) / 256);
    return CameraScene::readCode(luma.data(), w, w, h);
}

}  // namespace platform
