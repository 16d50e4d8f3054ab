/*
 * Plays the user's part in an image picker: pick and cancel check that the picker is presented,
 * then hand the outcome to the delegate, or dismiss the picker when no delegate is left. The
 * delegate's default methods dismiss it as well, so an override that wants the picker closed has
 * to see to that itself.
 */
#include "platform/device/ImagePickerController.h"

#include "platform/core/Log.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> cameraAvailable{true};
}

void ImagePickerControllerDelegate::didFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                  const ImagePickerInfo&) {
    picker.dismissViewController(true);
}

void ImagePickerControllerDelegate::didCancel(ImagePickerController& picker) {
    picker.dismissViewController(true);
}

std::shared_ptr<ImagePickerController> ImagePickerController::create() {
    return std::make_shared<ImagePickerController>();
}

ImagePickerController::ImagePickerController() {
    auto browser = std::make_shared<ViewController>();
    browser->setTitle("照片");
    setViewControllers({browser}, false);
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
    return type != ImagePickerSourceType::Camera || cameraAvailable.load();
}

void ImagePickerController::setCameraAvailable(bool available) {
    cameraAvailable.store(available);
}

bool ImagePickerController::pick(std::shared_ptr<Image> original, std::shared_ptr<Image> edited) {
    if (!presentingViewController()) {
        logWarn("ImagePicker", "pick: the picker is not presented");
        return false;
    }
    ImagePickerInfo info;
    info.originalImage = std::move(original);
    // With editing allowed and no crop given, the original serves as both images; with editing
    // off, `editedImage` stays null even if a crop was passed.
    if (allowsEditing) info.editedImage = edited ? std::move(edited) : info.originalImage;
    // Holds the picker through the delegate call, which may dismiss it and so drop the last other
    // reference.
    auto self = std::static_pointer_cast<ImagePickerController>(shared_from_this());
    if (auto d = delegate.lock())
        d->didFinishPickingMediaWithInfo(*self, info);
    else
        dismissViewController(true);
    return true;
}

bool ImagePickerController::cancel() {
    if (!presentingViewController()) {
        logWarn("ImagePicker", "cancel: the picker is not presented");
        return false;
    }
    // The same hold as in pick, since didCancel dismisses by default.
    auto self = std::static_pointer_cast<ImagePickerController>(shared_from_this());
    if (auto d = delegate.lock())
        d->didCancel(*self);
    else
        dismissViewController(true);
    return true;
}

}  // namespace platform
