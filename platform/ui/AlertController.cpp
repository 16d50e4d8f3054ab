/*
 * Shows a titled box of action buttons over a dimmed backdrop, as a centred alert or a sheet.
 * Actions are collected first; loading builds the backdrop, box and labels, and each appearance
 * then fills in the texts, rebuilds the buttons and computes all frames. A tap and a press made by
 * code both end in pressAction by index, which dismisses the controller and runs the action's
 * handler once that is done. buttons_ and actions_ share their indexes.
 */
#include "platform/ui/AlertController.h"

#include "platform/core/Log.h"
#include "platform/device/Device.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace platform {

std::shared_ptr<AlertAction> AlertAction::create(std::string title, AlertActionStyle style, Handler handler) {
    return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
}

std::shared_ptr<AlertController> AlertController::create(std::optional<std::string> title,
                                                         std::optional<std::string> message,
                                                         AlertControllerStyle style) {
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
}

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message,
                                 AlertControllerStyle style)
    : AlertController() {
    alertTitle_ = std::move(title);
    message_ = std::move(message);
    style_ = style;
}

AlertController::AlertController() {
    modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
    modalTransitionStyle = ModalTransitionStyle::CrossDissolve;
}

// A null action is ignored, and a second cancel action is logged and dropped, so at most one is
// held. The order of adding gives the index that pressAction takes.
void AlertController::addAction(std::shared_ptr<AlertAction> action) {
    if (!action) return;
    if (action->style() == AlertActionStyle::Cancel &&
        std::any_of(actions_.begin(), actions_.end(),
                    [](auto& a) { return a->style() == AlertActionStyle::Cancel; })) {
        logWarn("ui", "AlertController: a second cancel action \"{}\" is refused", action->title());
        return;
    }
    actions_.push_back(std::move(action));
}

void AlertController::loadView() {
    auto backdrop = View::create(Screen::main().bounds());
    // The key window's bounds, when there is one, replace the screen's.
    if (auto key = Window::keyWindow()) backdrop->setFrame(key->bounds());
    backdrop->setBackgroundColor(Color::black().withAlpha(0.4));
    box_ = View::create();
    box_->setBackgroundColor(Color::white());
    box_->layer().cornerRadius = 13;
    backdrop->addSubview(box_);
    titleLabel_ = Label::create();
    titleLabel_->setFont(Font::boldSystemFont(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    messageLabel_ = Label::create();
    messageLabel_->setFont(Font::systemFont(13));
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    box_->addSubview(titleLabel_);
    box_->addSubview(messageLabel_);
    setView(backdrop);
}

void AlertController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (attributedTitle_)
        titleLabel_->setAttributedText(*attributedTitle_);
    else
        titleLabel_->setText(alertTitle_.value_or(""));
    if (attributedMessage_)
        messageLabel_->setAttributedText(*attributedMessage_);
    else
        messageLabel_->setText(message_.value_or(""));
    // Buttons are made anew on each appearance, so actions added or changed since the last one
    // show up and old buttons don't pile up.
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    // Cancel last (a sheet shows it apart at the bottom; an alert of two shows it first).
    auto ordered = actions_;
    // Only this copy is reordered, because actions_ must keep matching buttons_. Added as Cancel,
    // A, B, the actions are laid out as A, B, Cancel.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](auto& a) { return a->style() != AlertActionStyle::Cancel; });
    const double width = style_ == AlertControllerStyle::Alert ? 270 : view()->bounds().size.width - 20;
    double y = 20;
    for (auto* l : {titleLabel_.get(), messageLabel_.get()}) {
        Size s = l->sizeThatFits({width - 32, 1e6});
        l->setFrame({16, y, width - 32, s.height});
        // A label without height adds no gap. With a title 20 high and a message 16 high, y goes
        // 20, 48, 72, then 84 after the extra 12; two buttons of 44 make the box 172 high.
        y += s.height + (s.height > 0 ? 8 : 0);
    }
    y += 12;
    for (auto& action : actions_) {
        auto b = Button::create(ButtonType::System);
        b->setTitle(action->title());
        Color c =
            action->style() == AlertActionStyle::Destructive ? Color::red() : Color::rgb255(0, 122, 255);
        b->setTitleColor(action->titleColor.value_or(c));
        b->setEnabled(action->isEnabled());
        // Weak, since the controller holds the button and the button holds this closure: a strong
        // pointer would form a cycle and keep them all alive.
        std::weak_ptr<AlertController> weak = std::static_pointer_cast<AlertController>(shared_from_this());
        std::weak_ptr<AlertAction> weakAction = action;
        b->addAction(
            [weak, weakAction](Control&) {
                auto self = weak.lock();
                auto a = weakAction.lock();
                if (!self || !a) return;
                auto& list = self->actions_;
                // The index is looked up at the tap, not stored when the button is made, so it
                // stays right if the list has changed since.
                if (auto it = std::find(list.begin(), list.end(), a); it != list.end())
                    self->pressAction(size_t(it - list.begin()));
            },
            ControlEventTouchUpInside);
        box_->addSubview(b);
        buttons_.push_back(b);
    }
    for (auto& action : ordered) {
        // Maps the display order back to the button made for this action.
        size_t i = size_t(std::find(actions_.begin(), actions_.end(), action) - actions_.begin());
        buttons_[i]->setFrame({0, y, width, 44});
        y += 44;
    }
    Rect area = view()->bounds();
    bool anchored = false;
    if (style_ == AlertControllerStyle::ActionSheet && Device::current().idiom() == DeviceIdiom::Pad) {
        if (auto src = popoverSourceView.lock()) {
            // Without a source rectangle the whole source view is the anchor, and the box opens
            // directly below it.
            Rect r = popoverSourceRect.value_or(src->bounds());
            Rect inWindow = src->convertRectTo(r, nullptr);
            box_->setFrame({inWindow.origin.x, inWindow.origin.y + inWindow.size.height, width, y});
            anchored = true;
        } else {
            logWarn("ui", "AlertController: an action sheet on a tablet has no anchor; shown centred");
        }
    }
    if (!anchored) {
        if (style_ == AlertControllerStyle::ActionSheet && Device::current().idiom() != DeviceIdiom::Pad)
            box_->setFrame({10, area.size.height - y - 10, width, y});
        else
            box_->setFrame({(area.size.width - width) / 2, (area.size.height - y) / 2, width, y});
    }
}

std::shared_ptr<AlertController> AlertController::presentedAlert() {
    auto key = Window::keyWindow();
    if (!key || !key->rootViewController()) return nullptr;
    std::shared_ptr<AlertController> found;
    // Walks up the chain of presented controllers and keeps the last match, so of several stacked
    // alerts the topmost is returned. The check for a controller that presents itself keeps the
    // loop from running forever.
    for (auto p = key->rootViewController()->presentedViewController(); p; p = p->presentedViewController()) {
        if (auto a = std::dynamic_pointer_cast<AlertController>(p)) found = a;
        if (p->presentedViewController() == p) break;
    }
    return found;
}

bool AlertController::pressAction(size_t index) {
    // Refuses an index out of range, a disabled action, or a controller that nobody is presenting;
    // nothing is dismissed and no handler runs then.
    if (index >= actions_.size() || !actions_[index]->isEnabled() || !presentingViewController())
        return false;
    // Holds the controller until this call returns, even if dismissing drops the other references.
    auto self = shared_from_this();
    auto action = actions_[index];
    // The closure owns the action, so the handler can still run if the controller has gone by
    // then.
    dismissViewController(true, [action] {
        if (action->handler()) action->handler()(*action);
    });
    return true;
}

// Only the first action with this title is tried: if it is disabled the result is false, even when
// a later one has the same title.
bool AlertController::pressAction(const std::string& title) {
    for (size_t i = 0; i < actions_.size(); ++i)
        if (actions_[i]->title() == title) return pressAction(i);
    return false;
}

}  // namespace platform
