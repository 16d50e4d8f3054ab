// A date picker: a date (seconds since 1970, as the wall clock counts them) chosen within an
// optional minimum and maximum, shown as a date, a time, both, or a count-down duration.
//
//   picker->setMinimumDate(now);
//   picker->setMaximumDate(now + 365 * 86400);
//   picker->addAction([](platform::Control& c) { … }, platform::ControlEventValueChanged);
//   picker->spinTo(now + 3600);   // test: the user turns the wheels; value-changed is sent
//
// setDate() is the program's own change: it is kept within the range and sends nothing. Dates
// are whole minutes when the user picks them (rounded down to the minute interval).
#pragma once

#include "platform/ui/Control.h"

#include <memory>
#include <optional>

namespace platform {

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

class DatePicker : public Control {
public:
    static std::shared_ptr<DatePicker> create(Rect frame = {}) { return std::make_shared<DatePicker>(frame); }
    // An empty frame gets the platform's size (the screen's width × 216). The date starts at now.
    explicit DatePicker(Rect frame = {});
    std::string className() const override { return "DatePicker"; }

    DatePickerMode mode() const { return mode_; }
    void setMode(DatePickerMode m) { mode_ = m; }
    double date() const { return date_; }
    void setDate(double date, bool animated = false);
    const std::optional<double>& minimumDate() const { return min_; }
    const std::optional<double>& maximumDate() const { return max_; }
    // A minimum after the maximum (or a non-finite date) is logged and ignored; the date is kept
    // within the new range.
    void setMinimumDate(std::optional<double> d);
    void setMaximumDate(std::optional<double> d);
    // Minutes between the choices of the minute wheel (a divisor of 60; 1 by default).
    int minuteInterval() const { return minuteInterval_; }
    void setMinuteInterval(int minutes);
    // The count-down mode's duration in seconds (0 … 86399, whole minutes).
    double countDownDuration() const { return countDown_; }
    void setCountDownDuration(double seconds);

    // ---- Test entry point ------------------------------------------------------------------
    // The user turns the wheels to `date`: rounded down to the minute interval, kept within the
    // range (the wheels turn back), then value-changed when the date changed.
    void spinTo(double date);

    // The date as the wheels show it ("yyyy-MM-dd", "HH:mm", both, or "H:mm" counting down).
    std::string displayText() const;

    Size sizeThatFits(Size size) const override { return {size.width, 216}; }
    void drawContent(Canvas& canvas) const override;

private:
    double clamp(double d) const;
    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    double date_ = 0;
    std::optional<double> min_, max_;
    int minuteInterval_ = 1;
    double countDown_ = 0;
};

}  // namespace platform
