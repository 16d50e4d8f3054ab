// What every screen leans on, as functions taking the screen's controller first: navigation (push,
// present, back, back to the root), navigation-bar buttons, a back button and a title for screens
// that hide the navigation bar, two-button alerts, a label shown as a timed toast, moving the view
// out of the keyboard's way; and short messages: a text-only HUD on a screen's view or on the main
// window that goes away by itself 2 s after it appears (several stack, each with its own 2 s), and
// the texts for transport failures of the network. Main thread only. The single-photo picker of
// the live rooms (`showPhotoVC`) presents a screen of the view kit, so it is declared above the
// foundation, in ui/photos/UIViewController+PhotoPicker.h.
//
//   PushVC::pushVC(*this, details);                       // hides the bottom bar, animated
//   PushVC::addBackBtn(*this);                            // "btn_return", pops on a tap
//   PushVC::showAlertTitle(*this, "提示", "确定删除？", "确定", "取消", [](platform::AlertAction&) { … });
//
// The showTextHUD names are the same functions under the names the live library uses. Handlers
// kept per controller (the alert view's doneBlock and cancelBlock) are associated values of the
// controller, which must be held by a shared_ptr.
#pragma once

#include "platform/net/HttpTypes.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace PushVC {

// ---- Navigation -----------------------------------------------------------------------------

// Pushes `to` (animated, hiding the bottom bar) on the controller's navigation controller;
// nothing for an argument that is not a controller (or none).
void pushVC(platform::ViewController& from, std::shared_ptr<platform::ViewController> to);
template <class T>
void pushVC(platform::ViewController& from, const std::shared_ptr<T>& to) {
    if constexpr (std::is_polymorphic_v<T>)
        pushVC(from, std::dynamic_pointer_cast<platform::ViewController>(to));
}
// Presents `to` over the current context with a cross-dissolve, animated; nothing for an
// argument that is not a controller.
void presentVC(platform::ViewController& from, std::shared_ptr<platform::ViewController> to);
template <class T>
void presentVC(platform::ViewController& from, const std::shared_ptr<T>& to) {
    if constexpr (std::is_polymorphic_v<T>)
        presentVC(from, std::dynamic_pointer_cast<platform::ViewController>(to));
}
// Pops the top controller, animated.
void backLastView(platform::ViewController& vc);
// Pops to the root, animated.
void backToRootVC(platform::ViewController& vc);

// ---- Bar buttons ----------------------------------------------------------------------------

// A bar button's action; it receives the controller (held weakly by the button).
using BarAction = std::function<void(platform::ViewController&)>;

// A custom button (the image for the normal state when named; the title in `nameColor`, grey
// while highlighted, when given; system font 15; the bounds) wrapped in a bar button item: the
// left item (content insets 0, -16, 0, 0) or the right one. With `gesture` the controller's proxy
// becomes the delegate of the navigation controller's interactive pop gesture.
std::shared_ptr<platform::Button> addBarBtnName(platform::ViewController& vc,
                                                std::optional<std::string> title, platform::Rect bounds,
                                                std::optional<platform::Color> nameColor,
                                                std::optional<std::string> imageName, bool gesture, bool left,
                                                BarAction action);
// Image "btn_return", 30 × 30, left, the pop gesture taken, action backLastView.
std::shared_ptr<platform::Button> addBackBtn(platform::ViewController& vc);
// A white title, 30 × 30, right, the given action.
std::shared_ptr<platform::Button> addRightBtnName(platform::ViewController& vc, const std::string& title,
                                                  BarAction action);
// The button of the navigation item's left (true) or right bar button, or nothing.
std::shared_ptr<platform::Button> leftOrRightItemBtn(platform::ViewController& vc, bool left);

// ---- Screens without a navigation bar -------------------------------------------------------

// A button with the title and image, white title, the font, backLastView on a tap; leading on the
// view's, top 24, 60 × 30.
std::shared_ptr<platform::Button> addBackBtnForHiddenNavigation(platform::ViewController& vc,
                                                                const std::string& title,
                                                                const platform::Font& font,
                                                                std::shared_ptr<platform::Image> image);
// A centred label 250 × 20, centred horizontally, top 29.
std::shared_ptr<platform::Label> addTitleForHiddenNavigation(platform::ViewController& vc,
                                                             const std::string& title,
                                                             const platform::Color& textColor,
                                                             const platform::Font& font);

// ---- Alerts ---------------------------------------------------------------------------------

using AlertHandler = platform::AlertAction::Handler;
using AlertBlock = std::function<void()>;

// An alert with a default action (done title, done handler) first and a cancel action second,
// presented by the controller, animated.
std::shared_ptr<platform::AlertController> showAlertTitle(
    platform::ViewController& vc, std::optional<std::string> title, std::optional<std::string> message,
    const std::string& doneName, const std::string& cancelName, AlertHandler doneHandler,
    AlertHandler cancelHandler = {});
// The alert-view form: the cancel title at index 0, the done title at 1; the handlers are kept on
// the controller (doneBlock, cancelBlock) and run by alertView().
std::shared_ptr<platform::AlertView> showIOS7AlertTitle(platform::ViewController& vc,
                                                        const std::string& title, const std::string& message,
                                                        const std::string& doneName,
                                                        const std::string& cancelName, AlertBlock doneBlock,
                                                        AlertBlock cancelBlock);
// cancelBlock for index 0, doneBlock for any other, when set.
void alertView(platform::ViewController& vc, platform::AlertView& alert, int64_t buttonIndex);

// ---- Toast and keyboard ---------------------------------------------------------------------

// Sets the label's text; a hidden label is shown and hidden again `delay` seconds later; a shown
// one only changes its text (its hide time stays).
void showToHidenToast(platform::ViewController& vc, const std::string& text,
                      const std::shared_ptr<platform::Label>& label, double delay);
void hideToast(platform::ViewController& vc, platform::Label& label);
// Moves the controller's view up by `distance` over 0.3 s (0: back in place).
void autoMovekeyBoard(platform::ViewController& vc, double distance);
// The screen's width in points.
double cellContentViewWith(platform::ViewController& vc);

// ---- Text HUD and network texts -------------------------------------------------------------

// Seconds a text HUD stays.
inline constexpr double kTextHUDSeconds = 2.0;

// Text HUD on the controller's view.
std::shared_ptr<platform::ProgressHUD> showMBProgressHUD(platform::ViewController& vc, std::string_view text);
// The same; 2 s later, on the main queue, `completion` runs when one is given.
std::shared_ptr<platform::ProgressHUD> showMBProgressHUD(platform::ViewController& vc, std::string_view text,
                                                         std::function<void()> completion);
// Text HUD on the main (key) window; nothing when there is no window (logged).
std::shared_ptr<platform::ProgressHUD> showMBProgressHUDInWindow(std::string_view text);

inline std::shared_ptr<platform::ProgressHUD> showTextHUD(platform::ViewController& vc,
                                                          std::string_view text) {
    return showMBProgressHUD(vc, text);
}
inline std::shared_ptr<platform::ProgressHUD> showTextHUDInWindow(std::string_view text) {
    return showMBProgressHUDInWindow(text);
}

// The text for a transport failure's code:
//   -1001 "请求超时", -1009 "请检查网络连接", -1004 "无法链接到服务器", -1011 "网络异常",
//   -1005 "网络连接丢失", -1006 "DNS解析失败", any other "连接错误".
std::string networkErrorText(int code);
// Shows that text in the window HUD.
void errorReport(const platform::NetError& error);

}  // namespace PushVC
