// The single-photo picker of the live rooms, a function of the controller category PushVC kept
// apart from the rest of it (foundation/controller/UIViewController+PushVC.h) because it presents
// the view kit's picker screen, `OVImagePickerController`:
//
//   PushVC::showPhotoVC(*this, [](const auto& photos, const auto& assets, bool isOriginal) { … });
//
// Main thread only.
#pragma once

#include "platform/device/PhotoPickerController.h"
#include "platform/ui/ViewController.h"

namespace PushVC {

// Presents the photo picker for one image in 10 columns (no video, GIF or camera); `finish`
// receives the photos, their assets and the original-photo flag.
void showPhotoVC(platform::ViewController& vc, platform::PhotoPickerController::FinishHandler finish);

}  // namespace PushVC
