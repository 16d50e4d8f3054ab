// The multi-photo picker: a navigation controller showing the library's photos in a grid, from
// which the user picks up to `maxImagesCount` items and finishes, with or without the original
// photos. Headless: a test finishes the picking (`finishPicking`) or cancels.
//
//   auto picker = platform::PhotoPickerController::create(1, 10, {});
//   picker->allowPickingVideo = false;
//   picker->didFinishPickingPhotosHandle = [](auto photos, auto assets, bool original) { … };
//   controller->presentViewController(picker, true);
//
// A subclass may fix its orientation: while it is shown over a screen whose orientation it does
// not support, the interface turns to its preferred orientation, and turns back when it goes.
#pragma once

#include "platform/device/PhotoLibrary.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class PhotoPickerController;

class PhotoPickerControllerDelegate {
public:
    virtual ~PhotoPickerControllerDelegate() = default;
    virtual void didFinishPickingPhotos(PhotoPickerController&, const std::vector<std::shared_ptr<Image>>&,
                                        const std::vector<PhotoAssetRef>&, bool /*isSelectOriginalPhoto*/) {}
    virtual void didCancel(PhotoPickerController&) {}
};

class PhotoPickerController : public NavigationController {
public:
    using FinishHandler =
        std::function<void(const std::vector<std::shared_ptr<Image>>& photos,
                           const std::vector<PhotoAssetRef>& assets, bool isSelectOriginalPhoto)>;

    static std::shared_ptr<PhotoPickerController> create(
        int maxImagesCount, int columnNumber, std::weak_ptr<PhotoPickerControllerDelegate> delegate);
    PhotoPickerController(int maxImagesCount, int columnNumber,
                          std::weak_ptr<PhotoPickerControllerDelegate> delegate);
    std::string className() const override { return "PhotoPickerController"; }

    int maxImagesCount() const { return maxImagesCount_; }
    int columnNumber() const { return columnNumber_; }
    std::weak_ptr<PhotoPickerControllerDelegate> pickerDelegate;
    bool allowPickingVideo = true;
    bool allowPickingGifImage = true;
    bool allowTakePicture = true;
    // The user crops a single picked photo before the picker finishes (the crop frame is the
    // picker's). Headless the flag is recorded only: a test finishes with the cropped picture.
    bool allowCrop = false;
    FinishHandler didFinishPickingPhotosHandle;

    // ---- Test entry points: what the user does --------------------------------------------
    // Finishes with these photos: the picker is dismissed, then the delegate and the handler are
    // told. False (nothing done) when it is not presented, the two lists differ in length or
    // there are more than maxImagesCount photos.
    bool finishPicking(std::vector<std::shared_ptr<Image>> photos, std::vector<PhotoAssetRef> assets,
                       bool isSelectOriginalPhoto);
    bool cancel();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    int maxImagesCount_;
    int columnNumber_;
    std::optional<InterfaceOrientation> turnedFrom_;
};

}  // namespace platform
