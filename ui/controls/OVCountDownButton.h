// The verification-code button: once a code has been sent (viewLocked) it disables itself and
// counts 60 seconds down, one step a second ("倒计时:60秒" … "倒计时:1秒"), then resets to a
// pressable "获取验证码". A second viewLocked restarts the count with one timer, not two. The
// running timer keeps the button alive until the count ends or resetTime stops it.
#pragma once

#include "platform/core/Timer.h"
#include "ui/popups/OVButton.h"

#include <cstdint>
#include <memory>

class OVCountDownButton : public OVButton {
public:
    static constexpr int64_t kSeconds = 60;

    // The house look (3691e3) with `action` on touch-up-inside; the owner sets its title and look.
    static std::shared_ptr<OVCountDownButton> create(platform::Rect frame, Action action);
    using OVButton::OVButton;
    ~OVCountDownButton() override;
    std::string className() const override { return "OVCountDownButton"; }

    int64_t iTime() const { return iTime_; }
    // The running timer, or nothing.
    std::shared_ptr<platform::Timer> timer() const { return timer_.lock(); }

    void viewLocked();
    void fireTimer();
    void resetTime();

private:
    int64_t iTime_ = kSeconds;
    std::weak_ptr<platform::Timer> timer_;
};
