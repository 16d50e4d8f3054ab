/*
 * Turns the platform's camera or microphone authorization status into one of two results: the
 * caller's block runs, or an alert with a way to the settings page appears. Both public checks go
 * through check() and differ only in media type and texts. An undecided status first goes through
 * an OrviMediaTool prompt, whose answer picks between the same two results. Either result is
 * queued on the main queue, even when access was granted long ago.
 */
#include "foundation/controller/UIViewController+PermissionCheck.h"
#include "foundation/controller/UIViewController+PushVC.h"
#include "media/OrviMediaTool.h"
#include "platform/av/CaptureAccess.h"
#include "platform/core/DispatchQueue.h"

namespace PermissionCheck {

namespace {

struct Texts {
    const char* title;
    const char* message;
};
constexpr Texts kCameraTexts{"相机 访问受限", "需要您允许相机权限才能发起直播课堂"};
constexpr Texts kMicrophone{"麦克风 访问受限", "需要您允许麦克风访问权限才能正常发布直播课堂和连麦"};

// The alert, on the main queue; the controller is only touched there (answers may come from
// another thread, where it must not be held).
void alertOnMain(std::weak_ptr<platform::ViewController> weak, std::string title, std::string message,
                 std::string doneName, std::string cancelName) {
    // The strings move into the closure because it runs after this function has returned.
    platform::dispatchMain([weak = std::move(weak), title = std::move(title), message = std::move(message),
                            doneName = std::move(doneName), cancelName = std::move(cancelName)] {
        auto v = weak.lock();
        if (!v) return;
        PushVC::showAlertTitle(*v, title, message, doneName, cancelName,
                               [](platform::AlertAction&) { OrviMediaTool::linkAppSettings(); });
    });
}

void check(platform::ViewController& vc, platform::CaptureMediaType type, const Texts& texts,
           std::function<void()> block) {
    std::weak_ptr<platform::ViewController> weak = vc.weak_from_this();
    auto refuse = [weak, texts] { alertOnMain(weak, texts.title, texts.message, "去设置", "取消"); };
    // The block is not tied to the controller: it runs even if the controller has gone, so a
    // caller that needs the controller must check for it inside the block.
    auto run = [block = std::move(block)] {
        platform::dispatchMain([block] {
            if (block) block();
        });
    };
    switch (platform::CaptureAccess::authorizationStatus(type)) {
        case platform::CaptureAuthorizationStatus::Restricted:
        case platform::CaptureAuthorizationStatus::Denied:
            refuse();
            break;
        case platform::CaptureAuthorizationStatus::NotDetermined: {
            auto answered = [run, refuse](bool granted) {
                if (granted)
                    run();
                else
                    refuse();
            };
            // Any type but Video takes the microphone prompt, so a further media type needs a
            // branch here.
            if (type == platform::CaptureMediaType::Video)
                OrviMediaTool::requestCaptureDevicePermission(answered);
            else
                OrviMediaTool::requestMicrophonePermission(answered);
            break;
        }
        case platform::CaptureAuthorizationStatus::Authorized:
            run();
            break;
    }
}

}  // namespace

// Type and texts must be a matching pair: check() takes the prompt from one and the alert's
// wording from the other.
void checkCamareStatus(platform::ViewController& vc, std::function<void()> block) {
    check(vc, platform::CaptureMediaType::Video, kCameraTexts, std::move(block));
}

void checkMicPhoneStatus(platform::ViewController& vc, std::function<void()> block) {
    check(vc, platform::CaptureMediaType::Audio, kMicrophone, std::move(block));
}

void answerWithTitle(platform::ViewController& vc, const std::string& title, const std::string& message,
                     const std::string& doneName, const std::string& cancelName) {
    alertOnMain(vc.weak_from_this(), title, message, doneName, cancelName);
}

}  // namespace PermissionCheck
