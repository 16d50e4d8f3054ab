// Tools of the room screens: a keep-awake timer that nudges the idle-timer flag every 20 s, the
// camera and microphone permission requests and checks, and the jump to the application's page in
// the system settings.
//
// Threads: main thread, except the permission answers, which arrive on the platform's thread (no
// hop to main). The keep-awake timer fires on the queue that started it.
#pragma once

#include <functional>
#include <memory>

namespace platform {
class Timer;
}

class OrviMediaTool : public std::enable_shared_from_this<OrviMediaTool> {
public:
    static constexpr double kStayAliveInterval = 20.0;

    static std::shared_ptr<OrviMediaTool> create();
    ~OrviMediaTool();

    // Starts the repeating keep-awake timer (a timer already running is replaced).
    void startIdleTimer();
    // Turns the idle-timer-disabled flag off and at once on again.
    void callEveryTwentySeconds();
    // Stops the timer, if any, and in every case turns the idle-timer-disabled flag off.
    void endIdleTimer();
    const std::shared_ptr<platform::Timer>& stayAliveTimer() const { return stayAliveTimer_; }

    static void setidleTimer(bool disabled);

    // Ask the user for capture access; `granted` (when set) receives the answer on the platform's thread.
    static void requestMicrophonePermission(std::function<void(bool granted)> granted);
    static void requestCaptureDevicePermission(std::function<void(bool granted)> granted);
    // False when access is restricted or denied; true when authorised or not yet asked.
    static bool AVMediaTypeAudioPermission();
    static bool AVMediaTypeVideoPermission();
    // The authorisation status: 0 not yet asked, 1 restricted, 2 denied, 3 authorised.
    static int AVMediaTypeAudioStatus();
    static int AVMediaTypeVideoStatus();

    // Opens the application's settings page when the system (8.0 and later) can open it.
    static void linkAppSettings();

private:
    OrviMediaTool() = default;
    std::shared_ptr<platform::Timer> stayAliveTimer_;
};
