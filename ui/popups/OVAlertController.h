// The platform's alert controller and alert action with settable colours: the title (bold 14),
// the message (14) and the action titles. Colours are set before the alert is presented.
//
//   auto alert = OVAlertController::alertControllerWithTitle(" ", message, AlertControllerStyle::Alert);
//   auto ok = OVAlertAction::actionWithTitle("确定", platform::AlertActionStyle::Cancel);
//   ok->setTextColor(Extend::colorWithHexString("cd3131"));
//   alert->addAction(ok);
//   controller->presentViewController(alert, true);
#pragma once

#include "platform/ui/AlertController.h"

#include <memory>
#include <optional>
#include <string>

class OVAlertAction : public platform::AlertAction {
public:
    static std::shared_ptr<OVAlertAction> actionWithTitle(
        std::string title, platform::AlertActionStyle style = platform::AlertActionStyle::Default,
        Handler handler = {});
    using platform::AlertAction::AlertAction;

    const std::optional<platform::Color>& textColor() const { return textColor_; }
    // Stores the colour and gives it to the action's title.
    void setTextColor(const platform::Color& color);

private:
    std::optional<platform::Color> textColor_;
};

class OVAlertController : public platform::AlertController {
public:
    static std::shared_ptr<OVAlertController> alertControllerWithTitle(std::optional<std::string> title,
                                                                       std::optional<std::string> message,
                                                                       platform::AlertControllerStyle style);
    using platform::AlertController::AlertController;
    std::string className() const override { return "OVAlertController"; }

    // The title colour of every action without a colour of its own.
    std::optional<platform::Color> tintColor;
    // Used only when there is a title (a message).
    std::optional<platform::Color> titleColor;
    std::optional<platform::Color> messageColor;

    // Applies the colours.
    void viewDidLoad() override;
};
