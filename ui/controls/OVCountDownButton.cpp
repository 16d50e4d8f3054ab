/*
 * Runs a countdown on a button with a repeating one-second timer: viewLocked starts it and
 * disables the button, each tick goes through fireTimer, and resetTime stops it and enables the
 * button again.
 */
#include "ui/controls/OVCountDownButton.h"

#include <fmt/format.h>

using platform::Color;

std::shared_ptr<OVCountDownButton> OVCountDownButton::create(platform::Rect frame, Action action) {
    auto b = std::make_shared<OVCountDownButton>(frame);
    b->setupwithBackBround(std::nullopt, std::move(action));
    return b;
}

OVCountDownButton::~OVCountDownButton() {
    if (auto t = timer_.lock()) t->invalidate();
}

void OVCountDownButton::viewLocked() {
    // The old timer must stop before timer_ is overwritten, or both would tick and the count would
    // run twice as fast.
    if (auto running = timer_.lock()) running->invalidate();
    auto self = std::static_pointer_cast<OVCountDownButton>(shared_from_this());
    timer_ = platform::Timer::scheduled<OVCountDownButton>(
        1.0, true, self, platform::Timer::Hold::Strong,
        [](OVCountDownButton& b, platform::Timer&) { b.fireTimer(); });
    setEnabled(false);
}

void OVCountDownButton::fireTimer() {
    if (iTime_ <= 0) {
        resetTime();
        return;
    }
    // Shows the value before lowering it: the first tick shows 60 and stores 59, the 60th shows 1
    // and stores 0, and the 61st resets.
    int64_t shown = iTime_;
    iTime_ = shown - 1;
    setTitle(fmt::format("倒计时:{}秒", shown));
}

void OVCountDownButton::resetTime() {
    iTime_ = kSeconds;
    if (auto t = timer_.lock()) {
        t->invalidate();
        timer_.reset();
    }
    setTitle("获取验证码");
    setTitleColor(Color::white());
    setBackgroundColor(Color::white());
    layer().borderColor = Color::clear();
    layer().borderWidth = 1.0;
    setEnabled(true);
}
