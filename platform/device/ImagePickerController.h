// The system's image picker: takes a picture with the camera or picks one from the photo library
// or the saved-photos album, optionally letting the user crop it. Headless: a test decides what
// the user does (`pick`, `cancel`), and whether the device has a camera.
//
//   auto picker = platform::ImagePickerController::create();
//   picker->sourceType = platform::ImagePickerSourceType::Camera;
//   picker->allowsEditing = true;
//   picker->delegate = weakDelegate;
//   controller->presentViewController(picker, true);
//   // in a test:
//   picker->pick(original, cropped);   // delegate: didFinishPickingMediaWithInfo
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

#include <memory>
#include <string>

namespace platform {

class ImagePickerController;

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// What the picker hands over: the image as taken or picked, the cropped one when editing was
// allowed, and the media type ("public.image").
struct ImagePickerInfo {
    std::shared_ptr<Image> originalImage;
    std::shared_ptr<Image> editedImage;
    std::string mediaType = "public.image";
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // Without these the picker dismisses itself.
    virtual void didFinishPickingMediaWithInfo(ImagePickerController& picker, const ImagePickerInfo& info);
    virtual void didCancel(ImagePickerController& picker);
};

class ImagePickerController : public NavigationController {
public:
    static std::shared_ptr<ImagePickerController> create();
    ImagePickerController();
    std::string className() const override { return "ImagePickerController"; }

    // Whether the device offers the source: the library and the album always, the camera when the
    // device has one.
    static bool isSourceTypeAvailable(ImagePickerSourceType type);
    // Tests: whether the device has a camera (true by default).
    static void setCameraAvailable(bool available);

    ImagePickerSourceType sourceType = ImagePickerSourceType::PhotoLibrary;
    bool allowsEditing = false;
    std::weak_ptr<ImagePickerControllerDelegate> delegate;

    // ---- Test entry points: what the user does --------------------------------------------
    // Takes or picks `original`; `edited` is handed over only when editing is allowed. False
    // (nothing done) when the picker is not presented.
    bool pick(std::shared_ptr<Image> original, std::shared_ptr<Image> edited = nullptr);
    bool cancel();
};

}  // namespace platform
