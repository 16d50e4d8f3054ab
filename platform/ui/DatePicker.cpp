/*
 * Keeps a chosen moment, in seconds since 1970, inside optional limits and draws it as centred
 * text. The program's setters change state silently, while spinTo stands for the user's choice and
 * sends value-changed. After construction each write to date_ goes through clamp, and the limit
 * setters clamp it again, so the date stays in range whichever order they are called in.
 */
#include "platform/ui/DatePicker.h"

#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fmt/format.h>

namespace platform {

namespace {
constexpr const char* kDatePickerTag = "ui";

std::tm localTime(double seconds) {
    // Floor rather than a plain cast, because a cast rounds towards zero: -0.5 has to become -1,
    // the second it lies in.
    std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}
}  // namespace

DatePicker::DatePicker(Rect frame)
    : Control(frame.isEmpty() ? Rect{{0, 0}, {Screen::main().bounds().width(), 216}} : frame),
      date_(double(Clock::shared().wallMs()) / 1000) {
    setBackgroundColor(Color::white());
}

// The limit setters reject a minimum above the maximum, so the order of the two tests does not
// matter.
double DatePicker::clamp(double d) const {
    if (min_ && d < *min_) d = *min_;
    if (max_ && d > *max_) d = *max_;
    return d;
}

void DatePicker::setDate(double date, bool animated) {
    (void)animated;
    if (!std::isfinite(date)) {
        logError(kDatePickerTag, "DatePicker: ignoring a date that is not finite");
        return;
    }
    date_ = clamp(date);
}

void DatePicker::setMinimumDate(std::optional<double> d) {
    if (d && (!std::isfinite(*d) || (max_ && *d > *max_))) {
        logError(kDatePickerTag, "DatePicker: ignoring a minimum date after the maximum");
        return;
    }
    min_ = d;
    date_ = clamp(date_);
}

void DatePicker::setMaximumDate(std::optional<double> d) {
    if (d && (!std::isfinite(*d) || (min_ && *d < *min_))) {
        logError(kDatePickerTag, "DatePicker: ignoring a maximum date before the minimum");
        return;
    }
    max_ = d;
    date_ = clamp(date_);
}

void DatePicker::setMinuteInterval(int minutes) {
    if (minutes < 1 || minutes > 30 || 60 % minutes != 0) {
        logError(kDatePickerTag, "DatePicker: ignoring the minute interval {}", minutes);
        return;
    }
    minuteInterval_ = minutes;
}

void DatePicker::setCountDownDuration(double seconds) {
    if (!std::isfinite(seconds)) return;
    // Cuts to whole minutes and caps at 86340, which displays as 23:59; 5430 becomes 5400.
    countDown_ = std::clamp(std::floor(seconds / 60) * 60, 0.0, 86399.0 - 59);
}

void DatePicker::spinTo(double date) {
    if (!std::isfinite(date)) return;
    double step = 60.0 * minuteInterval_;
    // With an interval of 15 the step is 900, so 1000 becomes 900. Clamping comes last, so a limit
    // that lies off the step can itself be picked.
    double picked = clamp(std::floor(date / step) * step);
    if (picked == date_) return;
    // Stored before sending, so a handler that calls date() reads the new value.
    date_ = picked;
    sendActionsForControlEvents(ControlEventValueChanged);
}

std::string DatePicker::displayText() const {
    if (mode_ == DatePickerMode::CountDownTimer) {
        // 5400 seconds give 90 minutes, shown as 1:30.
        int minutes = int(countDown_ / 60);
        return fmt::format("{}:{:02d}", minutes / 60, minutes % 60);
    }
    std::tm t = localTime(date_);
    std::string day = fmt::format("{:04d}-{:02d}-{:02d}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    std::string time = fmt::format("{:02d}:{:02d}", t.tm_hour, t.tm_min);
    switch (mode_) {
        case DatePickerMode::Date:
            return day;
        case DatePickerMode::Time:
            return time;
        default:
            return day + " " + time;
    }
}

void DatePicker::drawContent(Canvas& canvas) const {
    Rect b = bounds();
    Font font = Font::systemFont(21);
    double lineH = font.lineHeight();
    canvas.drawText(displayText(), {0, (b.height() - lineH) / 2, b.width(), lineH}, font, Color::black(),
                    HorizontalAlignment::Center, 1);
}

}  // namespace platform
