/*
 * Runs a modal photo picker from its single grid page to its end. Loading adds a cancel button,
 * appearing turns the interface when its orientation is unsupported, and disappearing turns it
 * back. Finishing and cancelling share one order: check that the picker is presented, keep it
 * alive, dismiss it, then tell whoever listens. The picker must be owned by a shared_ptr, because
 * it takes references to itself.
 */
#include "platform/device/PhotoPickerController.h"

#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"

namespace platform {

namespace {

// Unknown gives 0, which overlaps no mask, so viewWillAppear treats it as unsupported.
unsigned maskOf(InterfaceOrientation o) {
    switch (o) {
        case InterfaceOrientation::Portrait:
            return InterfaceOrientationMaskPortrait;
        case InterfaceOrientation::PortraitUpsideDown:
            return InterfaceOrientationMaskPortraitUpsideDown;
        case InterfaceOrientation::LandscapeLeft:
            return InterfaceOrientationMaskLandscapeLeft;
        case InterfaceOrientation::LandscapeRight:
            return InterfaceOrientationMaskLandscapeRight;
        case InterfaceOrientation::Unknown:
            break;
    }
    return 0;
}

}  // namespace

std::shared_ptr<PhotoPickerController> PhotoPickerController::create(
    int maxImagesCount, int columnNumber, std::weak_ptr<PhotoPickerControllerDelegate> delegate) {
    return std::make_shared<PhotoPickerController>(maxImagesCount, columnNumber, std::move(delegate));
}

// The grid becomes the root here so that viewDidLoad finds it as the top controller. The cancel
// button has to wait until then, as weak_from_this yields nothing during construction.
PhotoPickerController::PhotoPickerController(int maxImagesCount, int columnNumber,
                                             std::weak_ptr<PhotoPickerControllerDelegate> delegate)
    : pickerDelegate(std::move(delegate)), maxImagesCount_(maxImagesCount), columnNumber_(columnNumber) {
    auto grid = std::make_shared<ViewController>();
    grid->setTitle(localizedString("相机胶卷"));
    grid->view()->setBackgroundColor(Color::white());
    setViewControllers({grid}, false);
}

void PhotoPickerController::viewDidLoad() {
    NavigationController::viewDidLoad();
    // The user's way out: "取消" on the album's bar (the page had no control at all).
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Captured weakly, so the picker's own button does not keep it alive.
    auto item = BarButtonItem::withTitle(localizedString("取消"), [weak] {
        if (auto self = std::static_pointer_cast<PhotoPickerController>(weak.lock())) self->cancel();
    });
    if (auto grid = topViewController()) grid->navigationItem().setRightBarButtonItem(item);
    updateNavigationBar();
}

void PhotoPickerController::viewWillAppear(bool animated) {
    NavigationController::viewWillAppear(animated);
    auto& app = Application::shared();
    const InterfaceOrientation now = app.statusBarOrientation();
    // With a portrait-only mask over LandscapeLeft the overlap is 0: LandscapeLeft is remembered
    // and the preferred orientation set. When they overlap, turnedFrom_ is left as it was.
    if (!(supportedInterfaceOrientations() & maskOf(now))) {
        turnedFrom_ = now;
        app.setStatusBarOrientation(preferredInterfaceOrientationForPresentation());
    }
}

void PhotoPickerController::viewDidDisappear(bool animated) {
    NavigationController::viewDidDisappear(animated);
    // The exchange empties turnedFrom_ as it reads it, so one turn is undone once.
    if (turnedFrom_) Application::shared().setStatusBarOrientation(*std::exchange(turnedFrom_, std::nullopt));
}

bool PhotoPickerController::finishPicking(std::vector<std::shared_ptr<Image>> photos,
                                          std::vector<PhotoAssetRef> assets, bool isSelectOriginalPhoto) {
    if (!presentingViewController()) {
        logWarn("PhotoPicker", "finishPicking: the picker is not presented");
        return false;
    }
    // The max keeps a negative limit from becoming a huge size_t: -1 allows 0 photos. Two empty
    // lists pass.
    if (photos.size() != assets.size() || photos.size() > size_t(std::max(0, maxImagesCount_))) {
        logWarn("PhotoPicker", "finishPicking: more photos than allowed, or photos without their assets");
        return false;
    }
    // Dismissing may drop the last outside reference, yet the delegate call and the handler member
    // still need this object.
    auto self = std::static_pointer_cast<PhotoPickerController>(shared_from_this());
    dismissViewController(true);
    if (auto d = pickerDelegate.lock())
        d->didFinishPickingPhotos(*self, photos, assets, isSelectOriginalPhoto);
    if (didFinishPickingPhotosHandle) didFinishPickingPhotosHandle(photos, assets, isSelectOriginalPhoto);
    return true;
}

// Unlike finishPicking, this tells only the delegate; didFinishPickingPhotosHandle is not called.
bool PhotoPickerController::cancel() {
    if (!presentingViewController()) return false;
    auto self = std::static_pointer_cast<PhotoPickerController>(shared_from_this());
    dismissViewController(true);
    if (auto d = pickerDelegate.lock()) d->didCancel(*self);
    return true;
}

}  // namespace platform
