// The object that answers the platform's delegate calls on behalf of a view controller: the
// interactive pop gesture and the alert view take delegates of their own types, which a plain
// controller is not. One per controller, kept as an associated value and made on first use; it
// holds the controller weakly and forwards to the controller's category functions (PushVC). The
// image picker of ui/photos/ has a proxy of its own for the action sheet and the system picker.
#pragma once

#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace orvi {

class ControllerProxy : public platform::GestureRecognizerDelegate, public platform::AlertViewDelegate {
public:
    // The controller's proxy, made on first use; nothing when the controller is not held by a shared_ptr.
    static std::shared_ptr<ControllerProxy> of(platform::ViewController& controller);
    // The controller's proxy when it has one.
    static std::shared_ptr<ControllerProxy> existing(platform::ViewController& controller);

    explicit ControllerProxy(std::weak_ptr<platform::ViewController> owner) : owner_(std::move(owner)) {}

    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) override;

private:
    std::weak_ptr<platform::ViewController> owner_;
};

}  // namespace orvi
