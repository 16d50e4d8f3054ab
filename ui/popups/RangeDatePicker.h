// A date-and-time control of three wheels — day, hour, minute (every hour and minute, second 0) —
// that never yields a date outside its minimum and maximum. The hour and minute wheels turn
// without end (32767 rows repeating every 24 and 60); the day wheel lists the days of the range
// (or 32767 days from 1970 without one), the current day as the localised "今天", others as
// "MMMdd E" in the device's locale. Each settled wheel sets `date` (turning the wheels back to the
// minimum or maximum when the choice lies outside) and tells the delegate.
//
//   auto control = RangeDatePicker::create({0, 44, 375, 230}, now + 365 * 86400, now, true);
//   control->setDelegate(this);   // dateChanged(control) → control.date()
//
// Dates are seconds since 1970; days, hours and minutes are counted by a Gregorian calendar in the
// device's time zone.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/PickerView.h"

#include <memory>
#include <optional>
#include <unicode/calendar.h>

class RangeDatePicker;

// Not owned; forgotten when destroyed.
class RangeDatePickerDelegate {
public:
    virtual ~RangeDatePickerDelegate() = default;
    virtual void dateChanged(RangeDatePicker& picker) { (void)picker; }

private:
    friend class RangeDatePicker;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

class RangeDatePicker : public platform::Control,
                        public platform::PickerViewDataSource,
                        public platform::PickerViewDelegate {
public:
    static constexpr int64_t kEndlessRows = 32767;
    static constexpr int64_t kHourRowOffset = 6552;     // 273 × 24
    static constexpr int64_t kMinuteRowOffset = 16380;  // 273 × 60

    // No range: the day wheel starts at the local day of 1970-01-01 00:00 UTC with 32767 days.
    static std::shared_ptr<RangeDatePicker> create(platform::Rect frame);
    // Note the order: maximum before minimum. A minimum after the maximum (or a date that is not
    // finite) is refused: logged, nothing made.
    static std::shared_ptr<RangeDatePicker> create(platform::Rect frame, double maxDate, double minDate,
                                                   bool showValidDatesOnly);

    struct Range {
        std::optional<double> minDate, maxDate;
        bool showOnlyValidDates = false;
    };
    RangeDatePicker(platform::Rect frame, Range range);
    std::string className() const override { return "RangeDatePicker"; }

    const std::shared_ptr<platform::PickerView>& picker() const { return picker_; }
    const icu::Calendar& calendar() const { return *calendar_; }
    std::optional<double> minDate() const { return range_.minDate; }
    std::optional<double> maxDate() const { return range_.maxDate; }
    bool showOnlyValidDates() const { return range_.showOnlyValidDates; }
    // The minimum when only valid dates are shown, else 1970-01-01 00:00 UTC: the day wheel's origin.
    double earliestPresentedDate() const;
    int64_t nDays() const { return nDays_; }

    double date() const { return date_; }
    // Does not move the wheels.
    void setDate(double date) { date_ = date; }
    // Sets the date and turns the wheels to it.
    void showDateOnPicker(double date);

    RangeDatePickerDelegate* delegate() const;
    void setDelegate(RangeDatePickerDelegate* d);

    // Wheels.
    int64_t numberOfComponents(platform::PickerView&) override { return 3; }
    int64_t numberOfRows(platform::PickerView&, int64_t component) override;
    double widthForComponent(platform::PickerView&, int64_t component) override;
    double rowHeightForComponent(platform::PickerView&, int64_t component) override;
    std::shared_ptr<platform::View> viewForRow(platform::PickerView&, int64_t row, int64_t component,
                                               std::shared_ptr<platform::View> reusing) override;
    void didSelectRow(platform::PickerView&, int64_t row, int64_t component) override;

private:
    void commonInit();
    void initDate();
    struct Difference {
        int64_t days = 0, hours = 0, minutes = 0;
    };
    // Whole days, then hours, then minutes from one date to a later one, by the calendar.
    Difference difference(double from, double to) const;
    double startOfDay(double date) const;

    Range range_;
    std::unique_ptr<icu::Calendar> calendar_;
    std::shared_ptr<platform::PickerView> picker_;
    int64_t nDays_ = kEndlessRows;
    double date_ = 0;
    RangeDatePickerDelegate* delegate_ = nullptr;
    std::weak_ptr<char> delegateLife_;
};
