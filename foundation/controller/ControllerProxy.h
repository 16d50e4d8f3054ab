// The object that answers the platform's delegate calls on behalf of a view controller: the
// interactive pop gesture, the alert view, the choice action sheet and the system image picker
// take delegates of their own types, which a plain controller is not. One per controller, kept as
// an associated value and made on first use; it holds the controller weakly and forwards to the
// controller's category functions (PushVC, ImagePicker).
#pragma once

#include "platform/device/ImagePickerController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "ui/popups/ChoiceActionSheet.h"

#include <memory>

namespace orvi {

class ControllerProxy : public platform::GestureRecognizerDelegate,
                        public platform::AlertViewDelegate,
                        public ChoiceActionSheetDelegate,
                        public platform::ImagePickerControllerDelegate {
public:
    // The controller's proxy, made on first use; nothing when the controller is not held by a shared_ptr.
    static std::shared_ptr<ControllerProxy> of(platform::ViewController& controller);
    // The controller's proxy when it has one.
    static std::shared_ptr<ControllerProxy> existing(platform::ViewController& controller);

    explicit ControllerProxy(std::weak_ptr<platform::ViewController> owner) : owner_(std::move(owner)) {}

    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) override;
    void clickAction(ChoiceActionSheet& sheet, size_t index) override;
    void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                       const platform::ImagePickerInfo& info) override;
    void didCancel(platform::ImagePickerController& picker) override;

private:
    std::weak_ptr<platform::ViewController> owner_;
};

}  // namespace orvi
