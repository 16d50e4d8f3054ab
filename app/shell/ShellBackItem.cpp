/*
 * Gives a screen its back button and returns that button to the caller.
 */
#include "app/shell/ShellBackItem.h"

#include "foundation/controller/UIViewController+PushVC.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Image.h"

namespace orvi::shell {

std::shared_ptr<platform::Button> addBackItem(platform::ViewController& vc) {
    auto button = platform::Button::create(platform::ButtonType::Custom, {0, 0, 44, 44});
    button->setImage(platform::Image::named("返回"));
    // Equal and opposite insets shift the picture by 20 without changing its size.
    button->setImageEdgeInsets({0, -20, 0, 20});
    // Weak, because the screen's navigation item holds the button and a strong capture would close
    // a cycle.
    std::weak_ptr<platform::ViewController> weak = vc.weak_from_this();
    button->addAction(
        [weak](platform::Control&) {
            if (auto self = weak.lock()) PushVC::backLastView(*self);
        },
        platform::ControlEventTouchUpInside);
    vc.navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(button));
    return button;
}

}  // namespace orvi::shell
