// The live library's photo picker screen: the multi-photo picker fixed in landscape with the home
// button on the right and no status bar, whatever the orientation of the screen presenting it.
// Its settings (count, columns, video, GIF, camera) are the presenter's (PushVC::showPhotoVC).
#pragma once

#include "platform/device/PhotoPickerController.h"

#include <memory>

class OVImagePickerController : public platform::PhotoPickerController {
public:
    static std::shared_ptr<OVImagePickerController> create(
        int maxImagesCount, int columnNumber,
        std::weak_ptr<platform::PhotoPickerControllerDelegate> delegate = {}) {
        return std::make_shared<OVImagePickerController>(maxImagesCount, columnNumber, std::move(delegate));
    }
    using platform::PhotoPickerController::PhotoPickerController;
    std::string className() const override { return "OVImagePickerController"; }

    bool prefersStatusBarHidden() const override { return true; }
    platform::StatusBarStyle preferredStatusBarStyle() const override {
        return platform::StatusBarStyle::LightContent;
    }
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override {
        return platform::InterfaceOrientationMaskLandscapeRight;
    }
    platform::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
        return platform::InterfaceOrientation::LandscapeRight;
    }
};
