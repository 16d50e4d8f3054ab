#include "ui/popups/OVTimeLabel.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"

#include <cmath>
#include <fmt/format.h>

std::shared_ptr<OVTimeLabel> OVTimeLabel::initWithFrame(platform::Rect frame) {
    auto label = std::make_shared<OVTimeLabel>(Key{}, frame);
    // The timer holds the label until the count-down stops (stop() lets both go).
    label->timer_ = platform::Timer::scheduled(1.0, true, [label](platform::Timer&) { label->timeHeadle(); });
    return label;
}

OVTimeLabel::OVTimeLabel(Key, platform::Rect frame) : platform::Label(frame) {
    setTextColor(Extend::colorWithHexString("CD3131"));
    setTextAlignment(platform::TextAlignment::Center);
    setFont(platform::Font::systemFont(20));
}

OVTimeLabel::~OVTimeLabel() {
    if (timer_) timer_->invalidate();
}

void OVTimeLabel::setContentInfo(double targetSeconds) {
    const int64_t nowMs = platform::Clock::shared().wallMs();
    platform::logDebug("ui", "---当前时间：{}", nowMs / 1000);
    platform::logDebug("ui", "----结束时间{}", targetSeconds);
    if (!std::isfinite(targetSeconds)) return;
    // A target whose span in milliseconds does not fit 64 bits (past about ±9.2e15 s) cannot be
    // counted: it shows the end text rather than an overflowed count.
    const double spanMs = targetSeconds * 1000 - double(nowMs);
    if (!(std::fabs(spanMs) < 9.2e18)) {
        platform::logWarn("ui", "count-down target {} out of range", targetSeconds);
        setText(kEndText);
        stop();
        return;
    }
    // Whole seconds of the span, truncated toward zero like calendar components (negative when past).
    const int64_t span = (std::llround(targetSeconds * 1000) - nowMs) / 1000;
    day_ = span / 86400;
    hour_ = span % 86400 / 3600;
    minute_ = span % 3600 / 60;
    second_ = span % 60;
    show();
}

void OVTimeLabel::timeHeadle() {
    if (--second_ == -1) {
        second_ = 59;
        if (--minute_ == -1) {
            minute_ = 59;
            if (--hour_ == -1) {
                hour_ = 23;
                --day_;
            }
        }
    }
    if (day_ < 0 || hour_ < 0 || minute_ < 0 || second_ < 0) {
        setText(kEndText);
        stop();
        return;
    }
    show();
    if (day_ == 0 && hour_ == 0 && minute_ == 0 && second_ == 0) stop();
}

void OVTimeLabel::show() {
    setText(fmt::format("{}天 {}时 {}分 {}秒", day_, hour_, minute_, second_));
}

void OVTimeLabel::stop() {
    auto timer = std::move(timer_);  // may hold the last reference to this label: release it last
    if (timer) timer->invalidate();
}
