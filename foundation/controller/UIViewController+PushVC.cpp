#include "foundation/controller/UIViewController+PushVC.h"
#include "platform/core/Clock.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/ui/Window.h"

namespace PushVC {

namespace {

std::shared_ptr<platform::ProgressHUD> showTextHUDOn(const std::shared_ptr<platform::View>& view,
                                                     std::string_view text) {
    auto hud = platform::ProgressHUD::showHUDAddedTo(view, true);
    if (!hud) return nullptr;
    hud->setMode(platform::ProgressHUDMode::Text);
    hud->setLabelText(text);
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
    if (completion)
        platform::Clock::shared().schedule(kTextHUDSeconds, platform::DispatchQueue::main(),
                                           std::move(completion));
    return hud;
}

std::shared_ptr<platform::ProgressHUD> showMBProgressHUDInWindow(std::string_view text) {
    auto window = platform::Window::keyWindow();
    if (!window) {
        platform::logWarn("PushVC", "no main window for the text HUD");
        return nullptr;
    }
    return showTextHUDOn(window, text);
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
    showMBProgressHUDInWindow(networkErrorText(error.code));
}

}  // namespace PushVC
