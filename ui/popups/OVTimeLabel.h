// The count-down label: days, hours, minutes and seconds left to a target time, counted down
// once a second from the label's creation ("1天 2时 3分 4秒"). Below zero it shows the end text
// and stops; at all zeros it stops there. The running timer keeps the label alive until it stops.
//
//   auto label = OVTimeLabel::initWithFrame();           // the 1-second clock starts here
//   label->setContentInfo(double(model.course_chapter_start_time));
#pragma once

#include "platform/core/Timer.h"
#include "platform/ui/Label.h"

#include <cstdint>
#include <memory>
#include <string>

class OVTimeLabel : public platform::Label {
    struct Key {};

public:
    static constexpr const char* kEndText = "倒计时结束需要显示的字样";

    // The label (CD3131, centred, system 20) with its repeating 1-second timer running.
    static std::shared_ptr<OVTimeLabel> initWithFrame(platform::Rect frame = {});
    OVTimeLabel(Key, platform::Rect frame);
    ~OVTimeLabel() override;
    std::string className() const override { return "OVTimeLabel"; }

    // Sets the target (seconds since 1970) and shows the span from now to it, negative when past.
    void setContentInfo(double targetSeconds);
    // The tick: one second less, borrowing from the larger units.
    void timeHeadle();

    int64_t day() const { return day_; }
    int64_t hour() const { return hour_; }
    int64_t minute() const { return minute_; }
    int64_t second() const { return second_; }
    // The running timer, or nothing once the count-down stopped.
    const std::shared_ptr<platform::Timer>& timer() const { return timer_; }

private:
    void show();
    void stop();

    std::shared_ptr<platform::Timer> timer_;
    int64_t day_ = 0;
    int64_t hour_ = 0;
    int64_t minute_ = 0;
    int64_t second_ = 0;
};
