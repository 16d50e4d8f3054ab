/*
 * Finds or creates the proxy stored on a controller and passes alert clicks through it to
 * PushVC::alertView for as long as the controller lives.
 */
#include "foundation/controller/ControllerProxy.h"

#include "foundation/controller/UIViewController+PushVC.h"
#include "platform/core/Associated.h"

namespace orvi {

namespace {
constexpr const char* kProxyKey = "ControllerProxy";
}

std::shared_ptr<ControllerProxy> ControllerProxy::of(platform::ViewController& controller) {
    if (auto proxy = existing(controller)) return proxy;
    auto proxy = std::make_shared<ControllerProxy>(controller.weak_from_this());
    // The controller owns the proxy through this association, while the proxy holds the controller
    // only weakly, so the two form no cycle.
    if (!platform::setAssociatedValue(controller, kProxyKey, proxy)) return nullptr;
    return proxy;
}

std::shared_ptr<ControllerProxy> ControllerProxy::existing(platform::ViewController& controller) {
    auto* stored = platform::associatedValue<std::shared_ptr<ControllerProxy>>(controller, kProxyKey);
    return stored ? *stored : nullptr;
}

void ControllerProxy::alertViewClickedButtonAtIndex(platform::AlertView& alert, int64_t buttonIndex) {
    if (auto vc = owner_.lock()) PushVC::alertView(*vc, alert, buttonIndex);
}

}  // namespace orvi
