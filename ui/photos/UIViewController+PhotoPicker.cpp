/*
 * Gives the caller's handler to a freshly made picker and then presents it; the options are set
 * before presenting, and nothing is kept between calls.
 */
#include "ui/photos/OVImagePickerController.h"
#include "ui/photos/UIViewController+PhotoPicker.h"

namespace PushVC {

void showPhotoVC(platform::ViewController& vc, platform::PhotoPickerController::FinishHandler finish) {
    auto picker = OVImagePickerController::create(1, 10);
    picker->allowPickingVideo = false;
    picker->allowPickingGifImage = false;
    picker->allowTakePicture = false;
    picker->didFinishPickingPhotosHandle = std::move(finish);
    vc.presentViewController(picker, true);
}

}  // namespace PushVC
