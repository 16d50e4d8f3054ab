// The camera scene's block code read from a picture as a view shows it (RGBA): the luma (BT.601)
// of the whole picture, then CameraScene::readCode. Nothing when the code is damaged or absent.
#pragma once

#include "platform/av/CameraScene.h"

#include <optional>

namespace platform {

class Image;

std::optional<FrameCode> readPictureCode(const Image& rgba);

}  // namespace platform
