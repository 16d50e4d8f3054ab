/*
 * Turns the stored colours into attributed texts and action colours when the alert's view loads.
 * They are applied in that one pass, so colours and actions have to be in place before it.
 */
#include "ui/popups/OVAlertController.h"

std::shared_ptr<OVAlertAction> OVAlertAction::actionWithTitle(std::string title,
                                                              platform::AlertActionStyle style,
                                                              Handler handler) {
    return std::make_shared<OVAlertAction>(std::move(title), style, std::move(handler));
}

void OVAlertAction::setTextColor(const platform::Color& color) {
    // Two copies are written on purpose: textColor_ records that the action has a colour of its
    // own, which viewDidLoad checks before applying the tint.
    textColor_ = color;
    titleColor = color;
}

std::shared_ptr<OVAlertController> OVAlertController::alertControllerWithTitle(
    std::optional<std::string> title, std::optional<std::string> message,
    platform::AlertControllerStyle style) {
    return std::make_shared<OVAlertController>(std::move(title), std::move(message), style);
}

void OVAlertController::viewDidLoad() {
    platform::AlertController::viewDidLoad();
    if (alertTitle() && titleColor) {
        platform::TextAttributes a;
        a.foregroundColor = titleColor;
        a.font = platform::Font::boldSystemFont(14);
        setAttributedTitle(platform::AttributedString(*alertTitle(), a));
    }
    if (message() && messageColor) {
        platform::TextAttributes a;
        a.foregroundColor = messageColor;
        a.font = platform::Font::systemFont(14);
        setAttributedMessage(platform::AttributedString(*message(), a));
    }
    if (!tintColor) return;
    for (const auto& action : actions()) {
        if (auto own = std::dynamic_pointer_cast<OVAlertAction>(action)) {
            // Only a colour given through setTextColor counts as the action's own; a titleColor
            // assigned directly on an OVAlertAction is replaced by the tint.
            if (!own->textColor()) own->setTextColor(*tintColor);
        } else if (!action->titleColor) {
            action->titleColor = tintColor;  // a plain action takes the tint the same way
        }
    }
}
