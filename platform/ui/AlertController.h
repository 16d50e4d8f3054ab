// An alert or action sheet presented as a controller.
//
//   auto alert = platform::AlertController::create("提示", "确定退出登录？",
//   platform::AlertControllerStyle::Alert); alert->addAction(platform::AlertAction::create("取消",
//   platform::AlertActionStyle::Cancel)); alert->addAction(platform::AlertAction::create("确定",
//   platform::AlertActionStyle::Default,
//                                                  [weak](platform::AlertAction&) { … }));
//   controller->presentViewController(alert, true);
//
// A tap on an action's button (or pressAction in a test) dismisses the alert first and then runs
// the action's handler, so a handler may present the next screen. The presenter stays visible
// (no appearance callbacks for it). An action sheet on a tablet is anchored by
// popoverSourceView/popoverSourceRect; without an anchor it is logged and shown centred.
#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class AlertControllerStyle { ActionSheet, Alert };
enum class AlertActionStyle { Default, Cancel, Destructive };

class AlertAction {
public:
    using Handler = std::function<void(AlertAction&)>;
    static std::shared_ptr<AlertAction> create(std::string title,
                                               AlertActionStyle style = AlertActionStyle::Default,
                                               Handler handler = {});
    AlertAction() = default;
    // For subclasses (create() is the usual way).
    explicit AlertAction(std::string title, AlertActionStyle style = AlertActionStyle::Default,
                         Handler handler = {})
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}
    virtual ~AlertAction() = default;
    const std::string& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    // The button's title colour ("titleTextColor"); the style's colour when unset.
    std::optional<Color> titleColor;
    const Handler& handler() const { return handler_; }

private:
    std::string title_;
    AlertActionStyle style_ = AlertActionStyle::Default;
    bool enabled_ = true;
    Handler handler_;
};

class AlertController : public ViewController {
public:
    static std::shared_ptr<AlertController> create(std::optional<std::string> title,
                                                   std::optional<std::string> message,
                                                   AlertControllerStyle style);
    AlertController();
    // For subclasses (create() is the usual way).
    AlertController(std::optional<std::string> title, std::optional<std::string> message,
                    AlertControllerStyle style);
    std::string className() const override { return "AlertController"; }

    AlertControllerStyle preferredStyle() const { return style_; }
    const std::optional<std::string>& alertTitle() const { return alertTitle_; }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> m) { message_ = std::move(m); }
    void setAttributedTitle(AttributedString t) { attributedTitle_ = std::move(t); }
    void setAttributedMessage(AttributedString m) { attributedMessage_ = std::move(m); }
    const std::optional<AttributedString>& attributedTitle() const { return attributedTitle_; }
    const std::optional<AttributedString>& attributedMessage() const { return attributedMessage_; }

    // Actions in the order added; a second cancel action is logged and refused.
    void addAction(std::shared_ptr<AlertAction> action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }

    // The tablet popover anchor of an action sheet.
    std::weak_ptr<View> popoverSourceView;
    std::optional<Rect> popoverSourceRect;

    // ---- Test entry points ----------------------------------------------------------------
    // The topmost alert presented in the key window, or nothing.
    static std::shared_ptr<AlertController> presentedAlert();
    // What a tap on the action does: dismisses the alert, then runs the handler. False (nothing
    // done) for an unknown or disabled action, or when the alert is not presented.
    bool pressAction(size_t index);
    bool pressAction(const std::string& title);
    // The button shown for each action (after the view loaded).
    const std::vector<std::shared_ptr<Button>>& actionButtons() const { return buttons_; }
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<Label>& messageLabel() const { return messageLabel_; }

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    std::optional<std::string> alertTitle_, message_;
    std::optional<AttributedString> attributedTitle_, attributedMessage_;
    AlertControllerStyle style_ = AlertControllerStyle::Alert;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::shared_ptr<View> box_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
};

}  // namespace platform
