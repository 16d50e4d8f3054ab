// Short messages of every screen: a text-only HUD on a screen's view or on the main window that
// goes away by itself 2 s after it appears (several stack, each with its own 2 s), and the texts
// for transport failures of the network. Main thread only.
//
// The showTextHUD names are the same functions under the names the live library uses.
#pragma once

#include "platform/net/HttpTypes.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace PushVC {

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
