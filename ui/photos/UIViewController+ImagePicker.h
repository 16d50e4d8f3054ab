// One image from the camera or the photo album, cropped by the user and saved as a PNG under the
// documents directory, handed to a block with its file name and path:
//
//   ImagePicker::imageByCameraAndPhotosAlbumWithActionSheetUsingBlock(*this,
//       [](std::shared_ptr<platform::Image> image, const std::string& name, const std::string& path) { … });
//
// An action sheet offers "相机" (when the device has a camera) and "从相册选择"; the choice opens
// the system image picker with cropping; a picked image is saved into Documents/images. The
// block (`imageBlock`) is an associated value of the controller, replaced by each pick; a
// cancelled pick runs nothing. Main thread only.
#pragma once

#include "platform/device/ImagePickerController.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"
#include "ui/popups/ChoiceActionSheet.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ImagePicker {

using ImageBlock = std::function<void(std::shared_ptr<platform::Image> image, const std::string& fileName,
                                      const std::string& path)>;

// The choices of show().
inline constexpr int kChoiceCamera = 0;
inline constexpr int kChoiceAlbum = 1;
inline constexpr int kChoiceNone = 2;

// Keeps the block and shows the sheet ("请选择", the choices, "取消") in the window of the
// controller's view; answers the sheet.
std::shared_ptr<ChoiceActionSheet> imageByCameraAndPhotosAlbumWithActionSheetUsingBlock(
    platform::ViewController& vc, ImageBlock block);
// The sheet's report: with a camera 0 is the camera and 1 the album; without one 0 is the album.
void clickAction(platform::ViewController& vc, ChoiceActionSheet& sheet, size_t index);
// Presents the image picker with cropping: the camera, or the photo library (the saved-photos
// album on a device without a camera); kChoiceNone presents nothing.
std::shared_ptr<platform::ImagePickerController> show(platform::ViewController& vc, int choice);
// Dismisses the picker, saves the edited image into "images" and runs the block with (image,
// name, path); the path is empty when the image could not be saved.
void imagePickerController(platform::ViewController& vc, platform::ImagePickerController& picker,
                           const platform::ImagePickerInfo& info);
// Dismisses the picker; the block does not run.
void imagePickerControllerDidCancel(platform::ViewController& vc, platform::ImagePickerController& picker);

// Writes the image as PNG to Documents[/folder]/name (the folder made when missing, not its
// parents) and answers the full path, or "" when the image could not be written.
std::string saveImage(platform::ViewController& vc, const std::shared_ptr<platform::Image>& image,
                      const std::string& name, const std::optional<std::string>& folder);
// "image" + the local time as yyyyMMddHHmmssSS + six random digits + ".png".
std::string imageNameWithCurrentTime(platform::ViewController& vc);

ImageBlock imageBlock(platform::ViewController& vc);
void setImageBlock(platform::ViewController& vc, ImageBlock block);

}  // namespace ImagePicker
