/*
 * Converts between three wheel rows and one date in seconds. Construction picks a starting date
 * near now and turns the wheels to it; after that, each settled wheel makes didSelectRow() read
 * all three rows, build a date, pull it back into the range and tell the delegate. Day rows are
 * counted from earliestPresentedDate() in both directions, so the two conversions have to change
 * together. calendar_ serves as a template: calculations run on clones, so none of them leaves a
 * changed time behind for the next.
 */
#include "ui/popups/RangeDatePicker.h"

#include "foundation/tools/IcuSupport.h"
#include "platform/core/Clock.h"
#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Label.h"

#include <cmath>
#include <fmt/format.h>
#include <unicode/gregocal.h>

namespace {
constexpr std::string_view kRangeDatePickerTag = "ui.datepicker";
constexpr double kDay = 86400;

double nowSeconds() {
    return static_cast<double>(platform::Clock::shared().wallMs()) / 1000;
}

// ICU counts time in milliseconds, the control in seconds.
UDate toUDate(double seconds) {
    return seconds * 1000;
}
// A day of the wheel ("MMMdd E") in the interface's language (the user default "appLanguage"),
// not the process's locale, which an English interface on a Chinese device (or the reverse) does
// not share; Gregorian with Latin digits, in the device's zone.
std::string dayTitle(double day) {
    const auto language = platform::UserDefaults::standardUserDefaults().stringForKey("appLanguage");
    // ICU calls do nothing when handed a status that already holds a failure. The status is
    // therefore reset before each step, so that a language tag or keyword that fails does not also
    // stop the formatter from being made.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = language && !language->empty() ? icu::Locale::forLanguageTag(*language, status)
                                                        : icu::Locale::getDefault();
    if (U_FAILURE(status)) locale = icu::Locale::getDefault();
    status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", "gregorian", status);
    status = U_ZERO_ERROR;
    locale.setKeywordValue("numbers", "latn", status);
    status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(orvi::icu_support::toUnicode("MMMdd E"), locale, status);
    // If the formatter cannot be made, the shared cached one supplies the title.
    if (U_FAILURE(status))
        return orvi::icu_support::format(orvi::icu_support::cachedFormatter("MMMdd E"),
                                         orvi::icu_support::fromUDate(toUDate(day)));
    return orvi::icu_support::format(formatter, orvi::icu_support::fromUDate(toUDate(day)));
}
}  // namespace

std::shared_ptr<RangeDatePicker> RangeDatePicker::create(platform::Rect frame) {
    // The minimum of 0 is still enforced when a wheel settles. In a zone five hours behind UTC,
    // row 0 is 31 December 1969, and choosing 10:00 there gives -32400, which is turned back to 0.
    return std::make_shared<RangeDatePicker>(frame, Range{0.0, std::nullopt, false});
}

std::shared_ptr<RangeDatePicker> RangeDatePicker::create(platform::Rect frame, double maxDate, double minDate,
                                                         bool showValidDatesOnly) {
    // Finiteness is tested separately because comparisons with NaN are false, so NaN would pass
    // the order check. Equal dates are accepted. Callers must be ready for a null result.
    if (!std::isfinite(maxDate) || !std::isfinite(minDate) || minDate > maxDate) {
        platform::logWarn(kRangeDatePickerTag, "date range refused: minimum {} after maximum {}", minDate,
                          maxDate);
        return nullptr;
    }
    return std::make_shared<RangeDatePicker>(frame, Range{minDate, maxDate, showValidDatesOnly});
}

RangeDatePicker::RangeDatePicker(platform::Rect frame, Range range) : Control(frame), range_(range) {
    commonInit();
}

void RangeDatePicker::commonInit() {
    setBackgroundColor(platform::Color::white());
    UErrorCode status = U_ZERO_ERROR;
    // The calendar has to exist before initDate() and showDateOnPicker(), which clone it, and the
    // wheel view before showDateOnPicker(), which turns it.
    calendar_ = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createDefault(),
                                                         icu::Locale::getDefault(), status);
    // The wheel view keeps the size the control has now.
    picker_ = platform::PickerView::create(bounds());
    picker_->setDataSource(this);
    picker_->setDelegate(this);
    initDate();
    showDateOnPicker(date_);
    addSubview(picker_);
}

double RangeDatePicker::earliestPresentedDate() const {
    // Both conditions are needed: a minimum alone limits the choice but does not move the first
    // row.
    return range_.showOnlyValidDates && range_.minDate ? *range_.minDate : 0;
}

RangeDatePicker::Difference RangeDatePicker::difference(double from, double to) const {
    std::unique_ptr<icu::Calendar> cal(calendar_->clone());
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(from), status);
    Difference d;
    // fieldDifference() also moves the clone forward by the amount it returns, so each call
    // measures what the larger unit left over, and the order must stay from large to small. A span
    // of 93784 s over ordinary 24-hour days gives 1 day, 2 hours and 3 minutes; the last 4 s are
    // dropped. An ICU failure gives all zeros.
    d.days = cal->fieldDifference(toUDate(to), UCAL_DATE, status);
    d.hours = cal->fieldDifference(toUDate(to), UCAL_HOUR_OF_DAY, status);
    d.minutes = cal->fieldDifference(toUDate(to), UCAL_MINUTE, status);
    return U_SUCCESS(status) ? d : Difference{};
}

double RangeDatePicker::startOfDay(double date) const {
    std::unique_ptr<icu::Calendar> cal(calendar_->clone());
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(date), status);
    int32_t year = cal->get(UCAL_YEAR, status), month = cal->get(UCAL_MONTH, status),
            day = cal->get(UCAL_DATE, status);
    int32_t era = cal->get(UCAL_ERA, status);
    // Clearing drops the time of day, so setting only the date yields local midnight. The era is
    // put back separately because the year is counted within it. If ICU fails, the date comes back
    // unchanged.
    cal->clear();
    cal->set(UCAL_ERA, era);
    cal->set(year, month, day);
    UDate start = cal->getTime(status);
    return U_SUCCESS(status) ? start / 1000 : date;
}

void RangeDatePicker::initDate() {
    const auto& [minDate, maxDate, onlyValid] = range_;
    // The added one gives the minimum's own day a row: a range within a single day has a
    // difference of 0 and shows one row.
    nDays_ = minDate && maxDate && onlyValid ? difference(*minDate, *maxDate).days + 1 : kEndlessRows;
    double now = nowSeconds();
    // Start from now, or from the nearer bound when now lies outside the range.
    double first = now;
    if (minDate && *minDate > now) {
        first = *minDate;
    } else if (maxDate && *maxDate < now) {
        first = *maxDate;
    }
    double origin = earliestPresentedDate();
    Difference d = difference(origin, first);
    // Rebuilding the date from whole units drops anything under a minute: 150 s after the origin
    // becomes 120 s.
    date_ = origin + static_cast<double>(d.days) * kDay + static_cast<double>(d.hours) * 3600 +
            static_cast<double>(d.minutes) * 60;
}

// Stores the date as given, without checking it against the range and without calling the
// delegate.
void RangeDatePicker::showDateOnPicker(double date) {
    date_ = date;
    // Counting from midnight makes the hours and minutes clock values, even when the minimum falls
    // in mid-morning. With a minimum of 10:30, 08:15 two days later gives 2 days, 8 hours and 15
    // minutes.
    Difference d = difference(startOfDay(earliestPresentedDate()), date);
    picker_->selectRow(d.days, 0, true);
    // The offsets are multiples of 24 and 60, so they start the wheels far from either end without
    // changing the value shown: hour 8 is row 6560, and 6560 % 24 is 8.
    picker_->selectRow(d.hours + kHourRowOffset, 1, true);
    picker_->selectRow(d.minutes + kMinuteRowOffset, 2, true);
}

RangeDatePickerDelegate* RangeDatePicker::delegate() const {
    // The token belongs to the delegate and expires with it, so a destroyed delegate reads as
    // none.
    return delegateLife_.expired() ? nullptr : delegate_;
}

void RangeDatePicker::setDelegate(RangeDatePickerDelegate* d) {
    delegate_ = d;
    delegateLife_ = d ? std::weak_ptr<char>(d->life_) : std::weak_ptr<char>();
}

int64_t RangeDatePicker::numberOfRows(platform::PickerView&, int64_t component) {
    return component == 0 ? nDays_ : kEndlessRows;
}

double RangeDatePicker::widthForComponent(platform::PickerView&, int64_t component) {
    switch (component) {
        case 0:
            return 170;
        case 1:
        case 2:
            return 60;
        default:
            return 0;
    }
}

double RangeDatePicker::rowHeightForComponent(platform::PickerView&, int64_t) {
    return 35;
}

std::shared_ptr<platform::View> RangeDatePicker::viewForRow(platform::PickerView&, int64_t row,
                                                            int64_t component,
                                                            std::shared_ptr<platform::View>) {
    // The view offered for reuse is ignored, and each call builds a new label.
    auto label = platform::Label::create();
    label->setFont(platform::Font::systemFont(25));
    label->setTextColor(platform::Color::black());
    label->setBackgroundColor(platform::Color::clear());
    if (component == 0) {
        double day = earliestPresentedDate() + static_cast<double>(row) * kDay;
        std::unique_ptr<icu::Calendar> a(calendar_->clone()), b(calendar_->clone());
        UErrorCode status = U_ZERO_ERROR;
        a->setTime(toUDate(day), status);
        b->setTime(toUDate(nowSeconds()), status);
        bool today = true;
        // Calendar fields are compared rather than times, because a row carries the origin's time
        // of day: a row at 10:30 is still today when it is 09:00 now.
        for (auto field : {UCAL_ERA, UCAL_YEAR, UCAL_MONTH, UCAL_DATE})
            today = today && a->get(field, status) == b->get(field, status);
        label->setText(today ? platform::localizedString("今天") : dayTitle(day));
        label->setTextAlignment(platform::TextAlignment::Right);
        label->setAdjustsFontSizeToFitWidth(true);  // a long day shrinks to its column
        label->setMinimumScaleFactor(0.5);
    } else if (component == 1) {
        label->setText(fmt::format("{:02d}", row % 24));
        label->setTextAlignment(platform::TextAlignment::Center);
    } else {
        label->setText(fmt::format("{:02d}", row % 60));
        label->setTextAlignment(platform::TextAlignment::Left);
    }
    return label;
}

void RangeDatePicker::didSelectRow(platform::PickerView&, int64_t, int64_t) {
    // The arguments are ignored and all three wheels are read, since the date depends on every one
    // of them. The day row gives the date, and the clock fields set below replace the time of day
    // it inherited from the origin.
    double day = earliestPresentedDate() + static_cast<double>(picker_->selectedRowInComponent(0)) * kDay;
    int64_t hour = picker_->selectedRowInComponent(1) % 24;
    int64_t minute = picker_->selectedRowInComponent(2) % 60;
    std::unique_ptr<icu::Calendar> cal(calendar_->clone());
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(day), status);
    cal->set(UCAL_HOUR_OF_DAY, static_cast<int32_t>(hour));
    cal->set(UCAL_MINUTE, static_cast<int32_t>(minute));
    cal->set(UCAL_SECOND, 0);
    cal->set(UCAL_MILLISECOND, 0);
    date_ = cal->getTime(status) / 1000;
    // The bounds apply even when showOnlyValidDates is off. With a minimum of 10:30 today,
    // choosing 08:00 today turns the wheels back and sets date_ to the minimum itself.
    if (range_.minDate && date_ < *range_.minDate) {
        showDateOnPicker(*range_.minDate);
    } else if (range_.maxDate && date_ > *range_.maxDate) {
        showDateOnPicker(*range_.maxDate);
    }
    // Told last, so the delegate reads the corrected date.
    if (auto* d = delegate()) d->dateChanged(*this);
}
