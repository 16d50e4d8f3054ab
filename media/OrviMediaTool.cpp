/*
 * Keeps the screen awake through a repeating timer and wraps the capture permissions and the
 * settings page. Only the timer belongs to an object; the rest is static and asks the platform
 * afresh on each call. The permission checks only read the status, so a caller that wants the user
 * asked must call the request methods.
 */
#include "media/OrviMediaTool.h"

#include "platform/av/CaptureAccess.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/Timer.h"
#include "platform/device/Device.h"
#include "platform/ui/Application.h"

#include <cstdlib>

namespace {
constexpr const char* kOrviMediaToolTag = "OrviMediaTool";

using platform::CaptureAccess;
using platform::CaptureAuthorizationStatus;
using platform::CaptureMediaType;

void requestAccess(CaptureMediaType type, std::function<void(bool)> granted) {
    // The wrapper lets callers pass an empty function: the user is still asked and the answer is
    // dropped.
    CaptureAccess::requestAccess(type, [granted = std::move(granted)](bool answer) {
        if (granted) granted(answer);
    });
}

bool permission(CaptureMediaType type, const char* restrictedText, const char* usableText) {
    switch (CaptureAccess::authorizationStatus(type)) {
        case CaptureAuthorizationStatus::Restricted:
        case CaptureAuthorizationStatus::Denied:
            platform::logInfo(kOrviMediaToolTag, "{}", restrictedText);
            return false;
        // True here means not refused, not granted: the user has still to be asked.
        case CaptureAuthorizationStatus::NotDetermined:
            platform::logInfo(kOrviMediaToolTag, "第一次询问授权放过");
            return true;
        case CaptureAuthorizationStatus::Authorized:
            platform::logInfo(kOrviMediaToolTag, "{}", usableText);
            return true;
    }
    // Reached only by a status value outside the four above, which counts as no access.
    return false;
}
}  // namespace

std::shared_ptr<OrviMediaTool> OrviMediaTool::create() {
    return std::shared_ptr<OrviMediaTool>(new OrviMediaTool());
}

OrviMediaTool::~OrviMediaTool() {
    if (stayAliveTimer_) stayAliveTimer_->invalidate();
}

void OrviMediaTool::startIdleTimer() {
    // Without this a second start would leave two timers ticking.
    if (stayAliveTimer_) stayAliveTimer_->invalidate();
    // The timer holds the tool weakly: a tool dropped without endIdleTimer stops its timer.
    stayAliveTimer_ = platform::Timer::scheduled<OrviMediaTool>(
        kStayAliveInterval, true, shared_from_this(), platform::Timer::Hold::Weak,
        [](OrviMediaTool& tool, platform::Timer&) { tool.callEveryTwentySeconds(); },
        platform::DispatchQueue::current());
}

void OrviMediaTool::callEveryTwentySeconds() {
    setidleTimer(false);
    // Must come last, so that the flag stays on between two ticks.
    setidleTimer(true);
}

void OrviMediaTool::endIdleTimer() {
    // The timer is stopped before the flag is cleared, so that a later tick does not turn the flag
    // on again.
    if (stayAliveTimer_ && stayAliveTimer_->isValid()) {
        stayAliveTimer_->invalidate();
        stayAliveTimer_.reset();
    }
    setidleTimer(false);
}

void OrviMediaTool::setidleTimer(bool disabled) {
    platform::Application::shared().setIdleTimerDisabled(disabled);
}

void OrviMediaTool::requestMicrophonePermission(std::function<void(bool granted)> granted) {
    requestAccess(CaptureMediaType::Audio, std::move(granted));
}

void OrviMediaTool::requestCaptureDevicePermission(std::function<void(bool granted)> granted) {
    requestAccess(CaptureMediaType::Video, std::move(granted));
}

bool OrviMediaTool::AVMediaTypeAudioPermission() {
    return permission(CaptureMediaType::Audio, "麦克风访问受限", "麦克风可以使用");
}

bool OrviMediaTool::AVMediaTypeVideoPermission() {
    return permission(CaptureMediaType::Video, "摄像头访问受限", "摄像头可以使用");
}

int OrviMediaTool::AVMediaTypeAudioStatus() {
    return static_cast<int>(CaptureAccess::authorizationStatus(CaptureMediaType::Audio));
}

int OrviMediaTool::AVMediaTypeVideoStatus() {
    return static_cast<int>(CaptureAccess::authorizationStatus(CaptureMediaType::Video));
}

void OrviMediaTool::linkAppSettings() {
    // The version read as a number, as "13.0.1" reads 13.
    const double version = std::strtod(platform::Device::current().systemVersion().c_str(), nullptr);
    // "7.1.2" reads as 7.1 and stops here, as does a text without a leading number, which reads as
    // 0.
    if (version < 8.0) return;
    auto& app = platform::Application::shared();
    const std::string url = platform::kApplicationOpenSettingsURLString;
    if (app.canOpenURL(url)) app.openURL(url);
}
