/*
 * Gives controllers their shared screen actions: navigation, bar buttons, alerts, a toast label
 * and short HUD messages. Button taps and the hiding of a toast come after the call, so they hold
 * the controller weakly and do nothing once it has gone. The alert view takes a longer path:
 * showIOS7AlertTitle stores its two blocks on the controller, the ControllerProxy receives the
 * click, and alertView picks the stored block to run. Text messages, including those from
 * errorReport, end in one HUD helper or, with no key window, in the log alone.
 */
#include "foundation/controller/ControllerProxy.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "platform/core/Associated.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace PushVC {

namespace {

constexpr const char* kDoneBlockKey = "doneBlock";
constexpr const char* kCancelBlockKey = "cancelBlock";

// A touch-up-inside action that reaches the controller while it lives.
void addControllerAction(platform::Button& button, platform::ViewController& vc, BarAction action) {
    // Calling an empty std::function throws, so an empty action is not attached and the button
    // simply does not react.
    if (!action) return;
    // A strong pointer would form a cycle: the controller reaches the button through its view or
    // navigation item, and the button would keep the controller.
    std::weak_ptr<platform::ViewController> weak = vc.weak_from_this();
    button.addAction(
        [weak, action = std::move(action)](platform::Control&) {
            if (auto v = weak.lock()) action(*v);
        },
        platform::ControlEventTouchUpInside);
}

// Does nothing when no block is stored or the stored one is empty. The copy matters when the block
// calls showIOS7AlertTitle again: that overwrites the value under this key while the old block is
// still running.
void runStoredBlock(platform::ViewController& vc, const char* key) {
    auto* block = platform::associatedValue<AlertBlock>(vc, key);
    if (block && *block) {
        AlertBlock run = *block;  // the block may replace itself
        run();
    }
}

// A text HUD's text is logged at info: no screen shows the headless windows, so the log is where a
// user reads it.
std::shared_ptr<platform::ProgressHUD> showTextHUDOn(const std::shared_ptr<platform::View>& view,
                                                     std::string_view text) {
    platform::logInfo("PushVC", "text HUD: {}", text);
    auto hud = platform::ProgressHUD::showHUDAddedTo(view, true);
    if (!hud) return nullptr;
    hud->setMode(platform::ProgressHUDMode::Text);
    hud->setLabelText(text);
    // The hide is ordered at once with its delay, so callers such as errorReport can drop the
    // returned HUD.
    hud->hideAnimated(true, kTextHUDSeconds);
    return hud;
}

}  // namespace

std::shared_ptr<platform::ProgressHUD> showMBProgressHUD(platform::ViewController& vc,
                                                         std::string_view text) {
    return showTextHUDOn(vc.view(), text);
}

std::shared_ptr<platform::ProgressHUD> showMBProgressHUD(platform::ViewController& vc, std::string_view text,
                                                         std::function<void()> completion) {
    auto hud = showMBProgressHUD(vc, text);
    // The completion has a timer of its own: it is scheduled even when no HUD could be made, and
    // it does not depend on the controller still being there.
    if (completion)
        platform::Clock::shared().schedule(kTextHUDSeconds, platform::DispatchQueue::main(),
                                           std::move(completion));
    return hud;
}

std::shared_ptr<platform::ProgressHUD> showMBProgressHUDInWindow(std::string_view text) {
    auto window = platform::Window::keyWindow();
    if (!window) {
        platform::logInfo("PushVC", "text HUD (no main window shows it): {}", text);
        return nullptr;
    }
    return showTextHUDOn(window, text);
}

void pushVC(platform::ViewController& from, std::shared_ptr<platform::ViewController> to) {
    // Also catches the template overload's failed cast, which arrives here as null.
    if (!to) return;
    auto nav = from.navigationController();
    if (!nav) {
        platform::logWarn("PushVC", "pushVC: the controller is in no navigation controller");
        return;
    }
    // Must be set before the push: the navigation controller uses it while pushing, and the
    // pointer is empty after the move.
    to->hidesBottomBarWhenPushed = true;
    nav->pushViewController(std::move(to), true);
}

void presentVC(platform::ViewController& from, std::shared_ptr<platform::ViewController> to) {
    if (!to) return;
    // Both styles must be in place before the controller is presented, which is when they take
    // effect.
    to->modalPresentationStyle = platform::ModalPresentationStyle::OverCurrentContext;
    to->modalTransitionStyle = platform::ModalTransitionStyle::CrossDissolve;
    from.presentViewController(std::move(to), true);
}

void backLastView(platform::ViewController& vc) {
    if (auto nav = vc.navigationController()) nav->popViewController(true);
}

void backToRootVC(platform::ViewController& vc) {
    if (auto nav = vc.navigationController()) nav->popToRootViewController(true);
}

std::shared_ptr<platform::Button> addBarBtnName(platform::ViewController& vc,
                                                std::optional<std::string> title, platform::Rect bounds,
                                                std::optional<platform::Color> nameColor,
                                                std::optional<std::string> imageName, bool gesture, bool left,
                                                BarAction action) {
    auto button = platform::Button::create(platform::ButtonType::Custom);
    if (imageName) button->setImage(platform::Image::named(*imageName), platform::ControlStateNormal);
    if (title) {
        button->setTitle(*title, platform::ControlStateNormal);
        button->setTitleColor(nameColor, platform::ControlStateNormal);
        button->setTitleColor(platform::Color::gray(), platform::ControlStateHighlighted);
    }
    addControllerAction(*button, vc, std::move(action));
    button->setBounds(bounds);
    button->titleLabel()->setFont(platform::Font::systemFont(15));
    auto item = platform::BarButtonItem::withCustomView(button);
    if (left) {
        vc.navigationItem().setLeftBarButtonItem(item);
        // The negative left inset widens the content area past the button's edge: with
        // addBackBtn's width of 30 it runs from -16 to 30, so the middle of a centred image moves
        // from 15 to 7, 8 points to the left.
        button->setContentEdgeInsets({0, -16, 0, 0});
    } else {
        vc.navigationItem().setRightBarButtonItem(item);
    }
    auto nav = vc.navigationController();
    if (gesture && nav) {
        if (auto proxy = orvi::ControllerProxy::of(vc))
            nav->interactivePopGestureRecognizer()->setDelegate(proxy.get());
    }
    if (nav) nav->updateNavigationBar();
    return button;
}

std::shared_ptr<platform::Button> addBackBtn(platform::ViewController& vc) {
    return addBarBtnName(vc, std::nullopt, {0, 0, 30, 30}, std::nullopt, "btn_return", true, true,
                         [](platform::ViewController& v) { backLastView(v); });
}

std::shared_ptr<platform::Button> addRightBtnName(platform::ViewController& vc, const std::string& title,
                                                  BarAction action) {
    return addBarBtnName(vc, title, {0, 0, 30, 30}, platform::Color::white(), std::nullopt, false, false,
                         std::move(action));
}

std::shared_ptr<platform::Button> leftOrRightItemBtn(platform::ViewController& vc, bool left) {
    auto item = left ? vc.navigationItem().leftBarButtonItem() : vc.navigationItem().rightBarButtonItem();
    // The result is also null when the item has no custom view, or one that is not a Button.
    return item ? std::dynamic_pointer_cast<platform::Button>(item->customView()) : nullptr;
}

std::shared_ptr<platform::Button> addBackBtnForHiddenNavigation(platform::ViewController& vc,
                                                                const std::string& title,
                                                                const platform::Font& font,
                                                                std::shared_ptr<platform::Image> image) {
    auto view = vc.view();
    auto button = platform::Button::create(platform::ButtonType::Custom);
    button->setTitle(title, platform::ControlStateNormal);
    button->setImage(std::move(image), platform::ControlStateNormal);
    button->setTitleColor(platform::Color::white(), platform::ControlStateNormal);
    button->titleLabel()->setFont(font);
    addControllerAction(*button, vc, [](platform::ViewController& v) { backLastView(v); });
    // The button must be in the view before its constraints are made, since they tie it to that
    // view.
    view->addSubview(button);
    button->makeConstraints([&](platform::ConstraintMaker& make) {
        make.leading().equalTo(view);
        // With top 24 and height 30 the button spans 24 to 54, its middle at 39. The label of
        // addTitleForHiddenNavigation spans 29 to 49 and has the same middle, so change the two
        // together.
        make.top().equalTo(view).offset(24);
        make.width().equalTo(60);
        make.height().equalTo(30);
    });
    return button;
}

std::shared_ptr<platform::Label> addTitleForHiddenNavigation(platform::ViewController& vc,
                                                             const std::string& title,
                                                             const platform::Color& textColor,
                                                             const platform::Font& font) {
    auto view = vc.view();
    auto label = platform::Label::create();
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setText(title);
    label->setTextColor(textColor);
    label->setFont(font);
    view->addSubview(label);
    label->makeConstraints([&](platform::ConstraintMaker& make) {
        make.width().equalTo(250);
        make.height().equalTo(20);
        make.centerX().equalTo(view);
        make.top().equalTo(view).offset(29);
    });
    return label;
}

// The alert carries its handlers itself, so unlike showIOS7AlertTitle this stores nothing on the
// controller, and two alerts cannot replace each other's handlers.
std::shared_ptr<platform::AlertController> showAlertTitle(
    platform::ViewController& vc, std::optional<std::string> title, std::optional<std::string> message,
    const std::string& doneName, const std::string& cancelName, AlertHandler doneHandler,
    AlertHandler cancelHandler) {
    auto alert = platform::AlertController::create(std::move(title), std::move(message),
                                                   platform::AlertControllerStyle::Alert);
    alert->addAction(
        platform::AlertAction::create(doneName, platform::AlertActionStyle::Default, std::move(doneHandler)));
    alert->addAction(platform::AlertAction::create(cancelName, platform::AlertActionStyle::Cancel,
                                                   std::move(cancelHandler)));
    vc.presentViewController(alert, true);
    return alert;
}

std::shared_ptr<platform::AlertView> showIOS7AlertTitle(platform::ViewController& vc,
                                                        const std::string& title, const std::string& message,
                                                        const std::string& doneName,
                                                        const std::string& cancelName, AlertBlock doneBlock,
                                                        AlertBlock cancelBlock) {
    auto proxy = orvi::ControllerProxy::of(vc);
    auto alert = platform::AlertView::create(title, message, proxy, cancelName, {doneName});
    // An absent block is stored as an empty any, so that a block left by an earlier alert is not
    // run for this one. A controller has one pair of slots for its alert views, and both are
    // filled before show() so that a click finds them.
    platform::setAssociatedValue(vc, kDoneBlockKey, doneBlock ? std::any(std::move(doneBlock)) : std::any());
    platform::setAssociatedValue(vc, kCancelBlockKey,
                                 cancelBlock ? std::any(std::move(cancelBlock)) : std::any());
    alert->show();
    return alert;
}

void alertView(platform::ViewController& vc, platform::AlertView&, int64_t buttonIndex) {
    runStoredBlock(vc, buttonIndex == 0 ? kCancelBlockKey : kDoneBlockKey);
}

void showToHidenToast(platform::ViewController& vc, const std::string& text,
                      const std::shared_ptr<platform::Label>& label, double delay) {
    if (!label) return;
    // With a delay of 3, a call at second 0 shows the label and sets its hide for second 3. A call
    // at second 2 changes the text and returns below, so the new text is seen for 1 second. A call
    // at second 4 finds the label hidden and starts afresh.
    label->setText(text);
    if (!label->isHidden()) return;  // already shown: its hide stays where it is
    label->setHidden(false);
    std::weak_ptr<platform::ViewController> weakVc = vc.weak_from_this();
    std::weak_ptr<platform::Label> weakLabel = label;
    platform::Clock::shared().schedule(delay, platform::DispatchQueue::main(), [weakVc, weakLabel] {
        auto v = weakVc.lock();
        auto l = weakLabel.lock();
        if (v && l) hideToast(*v, *l);
    });
}

void hideToast(platform::ViewController&, platform::Label& label) {
    label.setHidden(true);
}

void autoMovekeyBoard(platform::ViewController& vc, double distance) {
    auto view = vc.view();
    // The transform is replaced, not added to: a call with 100 and then one with 50 leaves the
    // view 50 above its place, not 150.
    platform::animateWithDuration(
        0.3, [&] { view->setTransform(platform::AffineTransform::translation(0, -distance)); });
}

double cellContentViewWith(platform::ViewController&) {
    // This is the screen's width even when the controller's view is narrower; the controller is
    // not consulted.
    return platform::Screen::main().bounds().size.width;
}

std::string networkErrorText(int code) {
    switch (code) {
        case platform::urlerror::TimedOut:
            return "请求超时";
        case platform::urlerror::NotConnectedToInternet:
            return "请检查网络连接";
        case platform::urlerror::CannotConnectToHost:
            return "无法链接到服务器";
        case platform::urlerror::BadServerResponse:
            return "网络异常";
        case platform::urlerror::NetworkConnectionLost:
            return "网络连接丢失";
        case platform::urlerror::DNSLookupFailed:
            return "DNS解析失败";
        default:
            return "连接错误";
    }
}

void errorReport(const platform::NetError& error) {
    // The Chinese text is itself the lookup key for the localized string: code -1009 gives
    // 请检查网络连接, which is looked up and then shown, or only logged when there is no key window.
    showMBProgressHUDInWindow(platform::localizedString(networkErrorText(error.code)));
}

}  // namespace PushVC
