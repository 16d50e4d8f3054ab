/*
 * Shows a month or a week as a grid of day cells and reports picks, page turns and height changes
 * to a delegate. Dates are seconds since 1970: zoneOffset_ turns an instant into a local day
 * number, the civil-date helpers do year and month arithmetic on it, and startOfDay() leads back
 * to an instant. page_ and selected_ hold such day starts. Changes of page, scope or selection ask
 * for layout, where the row height is settled, rebuild() makes the cells and decorate() colours
 * them.
 */
#include "platform/ui/CalendarView.h"

#include "platform/core/Clock.h"
#include "platform/ui/Font.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fmt/format.h>

namespace platform {

namespace {

constexpr double kDay = 86400;
constexpr double kDefaultRowHeight = 40;
constexpr double kDotSide = 5;
const char* const kWeekdayTitles[7] = {"日", "一", "二", "三", "四", "五", "六"};

// Days since 1970-01-01 of a civil date and back (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years run from March here, so January and February belong to the year before and the leap
    // day comes last.
    y -= m <= 2;
    // Shifting negative years makes the division round down, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The 153 / 5 term gives the days before a month counted from March: for 1 May it is (153 * 2
    // + 2) / 5 = 61, the 31 of March plus the 30 of April.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 moves day zero to 1970-01-01. For that date era is 4
    // and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

struct Civil {
    int64_t year, month, day;
};

Civil civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out of doe before dividing by 365, giving the year within the 400-year
    // era.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the following civil year, undoing the shift in
    // daysFromCivil.
    return {yoe + era * 400 + (m <= 2), m, d};
}

// 0 Sunday … 6 Saturday (1970-01-01 was a Thursday).
int64_t weekdayOfDays(int64_t z) {
    // The remainder of a negative number is negative in C++, hence the second step: day -5 gives
    // -1, then 6, a Saturday.
    return ((z + 4) % 7 + 7) % 7;
}

// Seconds east of UTC in the device's zone at that instant, daylight saving included.
double localZoneOffset(double date) {
    const std::time_t t = static_cast<std::time_t>(std::floor(date));
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<double>(tm.tm_gmtoff);
}

}  // namespace

CalendarDayCell::CalendarDayCell() {
    shape_ = std::make_shared<View>();
    shape_->setUserInteractionEnabled(false);
    addSubview(shape_);
    title_ = Label::create();
    title_->setFont(Font::systemFont(14));
    title_->setTextAlignment(TextAlignment::Center);
    title_->setUserInteractionEnabled(false);
    addSubview(title_);
    // All dots are made once and hidden; decorate() only shows, colours and places as many as the
    // day needs.
    for (int i = 0; i < CalendarView::kMaxDots; ++i) {
        auto dot = std::make_shared<View>();
        dot->layer().cornerRadius = kDotSide / 2;
        dot->setHidden(true);
        dot->setUserInteractionEnabled(false);
        addSubview(dot);
        dots_.push_back(dot);
    }
}

void CalendarDayCell::touchesEnded(const TouchList&) {
    // Selecting can rebuild the grid and drop this cell from the calendar, so nothing should use
    // the cell after this call. Outside a CalendarView the cast gives null and the touch is
    // ignored.
    if (auto* calendar = dynamic_cast<CalendarView*>(superviewPtr())) calendar->userSelect(date);
}

CalendarView::CalendarView(Rect frame) : View(frame), zoneOffset_(localZoneOffset) {
    setClipsToBounds(true);
    header_ = Label::create();
    header_->setFont(Font::systemFont(16));
    header_->setTextAlignment(TextAlignment::Center);
    addSubview(header_);
    for (const char* title : kWeekdayTitles) {
        auto label = Label::create();
        label->setText(title);
        label->setFont(Font::systemFont(13));
        label->setTextAlignment(TextAlignment::Center);
        addSubview(label);
        weekdays_.push_back(label);
    }
    page_ = pageOf(today(), scope_);
}

void CalendarView::setDataSource(CalendarDataSource* d) {
    dataSource_ = d;
    // The pointer does not own the source; the weak token is tested for expiry before each use of
    // it.
    dataSourceLife_ = d ? std::weak_ptr<char>(d->life_) : std::weak_ptr<char>();
}

void CalendarView::setDelegate(CalendarDelegate* d) {
    delegate_ = d;
    delegateLife_ = d ? std::weak_ptr<char>(d->life_) : std::weak_ptr<char>();
}

void CalendarView::setAppearanceDelegate(CalendarDelegateAppearance* d) {
    appearanceDelegate_ = d;
    appearanceLife_ = d ? std::weak_ptr<char>(d->life_) : std::weak_ptr<char>();
}

void CalendarView::setZoneOffset(ZoneOffset offset) {
    zoneOffset_ = offset ? std::move(offset) : ZoneOffset(localZoneOffset);
    // The stored instants are day starts under the old offset and are snapped to day starts under
    // the new one.
    page_ = pageOf(page_, scope_);
    if (selected_) selected_ = startOfDay(*selected_);
    setNeedsLayout();
}

double CalendarView::startOfDay(double date) const {
    // Shifts to local time, rounds down to a whole day and shifts back. With an offset of 28800,
    // 100000 becomes 128800 local, then 86400, then the instant 57600.
    const double local = date + zoneOffset_(date);
    const double day = std::floor(local / kDay) * kDay;
    // The offset at the day's start may differ from the instant's (a zone change that day).
    double start = day - zoneOffset_(date);
    // If the offset is 3600 at midnight but 7200 at the given instant, the first guess is an hour
    // early; looking up the offset there gives 3600 and the true start.
    start = day - zoneOffset_(start);
    return start;
}

std::string CalendarView::dayText(double date) const {
    const auto days = static_cast<int64_t>(std::floor((date + zoneOffset_(date)) / kDay));
    // The resulting text also serves as the day's identity: cells, selection and today are matched
    // by it, so two instants of one local day are equal.
    const Civil c = civilFromDays(days);
    return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
}

double CalendarView::today() const {
    return startOfDay(static_cast<double>(Clock::shared().wallMs()) / 1000.0);
}

double CalendarView::pageOf(double date, CalendarScope scope) const {
    const double start = startOfDay(date);
    const auto days = static_cast<int64_t>(std::floor((start + zoneOffset_(start)) / kDay));
    // A week page starts on the Sunday on or before the date, a month page on the first of the
    // month.
    int64_t first = days - weekdayOfDays(days);
    if (scope == CalendarScope::Month) {
        const Civil c = civilFromDays(days);
        first = daysFromCivil(c.year, c.month, 1);
    }
    // The offset is looked up at a local time treated as an instant, so it can be slightly off
    // near a zone change. Aiming at noon leaves room on both sides before startOfDay() goes back
    // to midnight.
    return startOfDay(double(first) * kDay - zoneOffset_(double(first) * kDay) + kDay / 2);
}

double CalendarView::heightForScope(CalendarScope scope) const {
    const double row = rowHeight_ > 0 ? rowHeight_ : kDefaultRowHeight;
    // A month always reserves six rows, so its height does not change from page to page.
    return kHeaderHeight + kWeekdayHeight + (scope == CalendarScope::Month ? 6 : 1) * row;
}

void CalendarView::setScope(CalendarScope scope, bool animated) {
    if (scope == scope_) return;
    scope_ = scope;
    // The new page follows the selection if there is one, otherwise the old page's first day. It
    // is set directly, so no page change is reported.
    page_ = pageOf(selected_ ? *selected_ : page_, scope_);
    setNeedsLayout();
    // Without a row height yet the needed height is unknown: the first layout announces it.
    if (rowHeight_ <= 0) {
        scopeUnannounced_ = true;
        return;
    }
    if (delegate_ && !delegateLife_.expired())
        delegate_->boundingRectWillChange(*this, {0, 0, bounds().width(), heightForScope(scope_)}, animated);
}

void CalendarView::handleScopeGesture(GestureRecognizer& gesture) {
    if (gesture.state() != GestureState::Ended) return;
    auto* pan = dynamic_cast<PanGestureRecognizer*>(&gesture);
    if (!pan) return;
    // Only the finished drag counts: downwards opens the month, upwards folds it to a week, and no
    // vertical movement changes nothing.
    const double dy = pan->translationInView(this).y;
    if (scope_ == CalendarScope::Week && dy > 0)
        setScope(CalendarScope::Month, true);
    else if (scope_ == CalendarScope::Month && dy < 0)
        setScope(CalendarScope::Week, true);
}

void CalendarView::selectDate(double date, bool scrollToDate) {
    // Selection from code does not call didSelectDate; only userSelect() does.
    selected_ = startOfDay(date);
    if (scrollToDate) changePage(pageOf(*selected_, scope_));
    setNeedsLayout();
}

void CalendarView::setCurrentPage(double date, bool) {
    changePage(pageOf(date, scope_));
}

void CalendarView::changePage(double page) {
    // Exact comparison works because callers pass a result of pageOf() for the current scope.
    if (page == page_) return;
    page_ = page;
    setNeedsLayout();
    if (delegate_ && !delegateLife_.expired()) delegate_->currentPageDidChange(*this);
}

void CalendarView::swipePage(int direction) {
    // Zero counts as forward, like any positive direction.
    const int step = direction < 0 ? -1 : 1;
    if (scope_ == CalendarScope::Week) {
        // The extra half day lands near noon, so a day of 23 or 25 hours in between cannot shift
        // the result into the wrong week.
        changePage(pageOf(page_ + step * 7 * kDay + kDay / 2, scope_));
        return;
    }
    const auto days = static_cast<int64_t>(std::floor((page_ + zoneOffset_(page_)) / kDay));
    Civil c = civilFromDays(days);
    c.month += step;
    // Stepping back from January gives December of the year before, stepping on from December
    // gives January of the next.
    if (c.month < 1) c = {c.year - 1, 12, 1};
    if (c.month > 12) c = {c.year + 1, 1, 1};
    const double local = double(daysFromCivil(c.year, c.month, 1)) * kDay + kDay / 2;
    changePage(pageOf(local - zoneOffset_(local), scope_));
}

void CalendarView::reloadData() {
    // Only recolours the existing cells and asks again for events and colours; the grid itself
    // stays.
    for (auto& cell : cells_) decorate(*cell);
}

bool CalendarView::tapDate(double date) {
    // Pending layout has to run first, or cells_ could still show the previous page. A day outside
    // the grid gives false and selects nothing.
    layoutIfNeeded();
    if (!cellForDate(date)) return false;
    userSelect(startOfDay(date));
    return true;
}

void CalendarView::userSelect(double date) {
    selected_ = startOfDay(date);
    // Picking a day of a neighbouring month turns to that month. Layout is then forced so that the
    // delegate finds the new cells in place when it hears of the pick.
    changePage(pageOf(*selected_, scope_));
    setNeedsLayout();
    layoutIfNeeded();
    if (delegate_ && !delegateLife_.expired()) delegate_->didSelectDate(*this, *selected_);
}

std::shared_ptr<CalendarDayCell> CalendarView::cellForDate(double date) const {
    const std::string text = dayText(date);
    for (const auto& cell : cells_)
        if (dayText(cell->date) == text) return cell;
    return nullptr;
}

void CalendarView::layoutSubviews() {
    View::layoutSubviews();
    // Taken while no row height is set, reading the bounds as a six-row month: 240 below the
    // headings gives rows of 40. Keeping it afterwards lets the view shrink to a week without
    // shrinking its rows.
    if (rowHeight_ <= 0 && bounds().height() > kHeaderHeight + kWeekdayHeight)
        rowHeight_ = (bounds().height() - kHeaderHeight - kWeekdayHeight) / 6;
    if (scopeUnannounced_ && rowHeight_ > 0) {
        // Cleared before the delegate is called, so a layout started from there does not announce
        // the height again.
        scopeUnannounced_ = false;
        const double needed = heightForScope(scope_);
        if (std::abs(needed - bounds().height()) > 0.01 && delegate_ && !delegateLife_.expired())
            delegate_->boundingRectWillChange(*this, {0, 0, bounds().width(), needed}, false);
    }
    rebuild();
}

void CalendarView::rebuild() {
    const double width = bounds().width();
    const double column = width / 7;
    const double row = rowHeight_ > 0 ? rowHeight_ : kDefaultRowHeight;
    const auto pageDays = static_cast<int64_t>(std::floor((page_ + zoneOffset_(page_)) / kDay));
    const Civil pageCivil = civilFromDays(pageDays);
    header_->setText(fmt::format("{}年{}月", pageCivil.year, pageCivil.month));
    header_->setTextColor(appearance_.headerTitleColor);
    header_->setFrame({0, 0, width, kHeaderHeight});
    for (size_t i = 0; i < weekdays_.size(); ++i) {
        weekdays_[i]->setTextColor(appearance_.weekdayTextColor);
        weekdays_[i]->setFrame({double(i) * column, kHeaderHeight, column, kWeekdayHeight});
    }
    const bool month = scope_ == CalendarScope::Month;
    // The month grid begins on the Sunday on or before the first: if that is a Wednesday, three
    // days of the previous month lead. A week page is already a Sunday.
    const int64_t first = month ? pageDays - weekdayOfDays(pageDays) : pageDays;
    // At most 6 leading days plus 31 make 37, so 42 cells hold any month.
    const int count = month ? 42 : 7;
    const double now = today();
    const auto todayDays = static_cast<int64_t>(std::floor((now + zoneOffset_(now)) / kDay));
    // Each layout replaces every cell, so one obtained from cellForDate() is out of date
    // afterwards.
    for (auto& cell : cells_) cell->removeFromSuperview();
    cells_.clear();
    for (int i = 0; i < count; ++i) {
        auto cell = std::make_shared<CalendarDayCell>();
        const int64_t days = first + i;
        const double local = double(days) * kDay + kDay / 2;
        cell->date = startOfDay(local - zoneOffset_(local));
        const Civil c = civilFromDays(days);
        cell->placeholder = month && c.month != pageCivil.month;
        cell->setIdentifier("calendarDay-" + dayText(cell->date));
        // Tags count days from today: today has kTodayTag itself, tomorrow one more, yesterday one
        // less.
        cell->setTag(kTodayTag + days - todayDays);
        cell->setFrame(
            {double(i % 7) * column, kHeaderHeight + kWeekdayHeight + double(i / 7) * row, column, row});
        const double side = std::max(0.0, std::min(column, row) - 6);
        const Rect shape{(column - side) / 2, (row - side) / 2, side, side};
        cell->shape_->setFrame(shape);
        cell->shape_->layer().cornerRadius = side / 2;
        // The number takes the upper four fifths of the circle's height, leaving the bottom to the
        // dots.
        cell->title_->setFrame({0, shape.y(), column, side * 0.8});
        cell->title_->setText(std::to_string(c.day));
        addSubview(cell);
        cells_.push_back(cell);
        // Comes last because decorate() reads the date, the placeholder flag and the shape's
        // frame.
        decorate(*cell);
    }
}

void CalendarView::decorate(CalendarDayCell& cell) {
    const bool live = appearanceDelegate_ && !appearanceLife_.expired();
    const bool selected = selected_ && dayText(*selected_) == dayText(cell.date);
    const bool isToday = dayText(today()) == dayText(cell.date);
    std::optional<Color> fill;
    Color title = cell.placeholder ? appearance_.titlePlaceholderColor : appearance_.titleDefaultColor;
    // Selection wins over today, and today over the placeholder colour. For a selected day the
    // delegate's colours come first and the appearance fills in what it leaves out.
    if (selected) {
        fill = live ? appearanceDelegate_->fillSelectionColorForDate(*this, cell.date) : std::nullopt;
        if (!fill) fill = appearance_.selectionColor;
        auto t = live ? appearanceDelegate_->titleSelectionColorForDate(*this, cell.date) : std::nullopt;
        title = t ? *t : appearance_.titleSelectionColor;
    } else if (isToday) {
        fill = appearance_.todayColor;
        title = appearance_.titleTodayColor;
    }
    cell.shape_->setBackgroundColor(fill);
    cell.title_->setTextColor(title);
    auto border = live ? appearanceDelegate_->borderDefaultColorForDate(*this, cell.date) : std::nullopt;
    if (!border) border = appearance_.borderDefaultColor;
    cell.shape_->layer().borderWidth = border ? 1 : 0;
    if (border) cell.shape_->layer().borderColor = *border;

    int64_t events =
        dataSource_ && !dataSourceLife_.expired() ? dataSource_->numberOfEventsForDate(*this, cell.date) : 0;
    // Negative counts show no dots, and counts above kMaxDots show kMaxDots.
    events = std::clamp<int64_t>(events, 0, kMaxDots);
    std::vector<Color> colours;
    if (selected) {
        colours = {appearance_.eventSelectionColor};
    } else {
        auto given = live ? appearanceDelegate_->eventDefaultColorsForDate(*this, cell.date) : std::nullopt;
        // An empty list is replaced by the default colour, so colours has at least one entry for
        // the index below.
        colours = given && !given->empty() ? *given : std::vector<Color>{appearance_.eventDefaultColor};
    }
    const Rect shape = cell.shape_->frame();
    const double spacing = kDotSide + 2;
    // Centres the row without its last gap: three dots take 3 * 7 - 2 = 19, so the first starts
    // 9.5 left of the middle.
    const double left = shape.midX() - (double(events) * spacing - 2) / 2;
    for (int i = 0; i < kMaxDots; ++i) {
        auto& dot = cell.dots_[size_t(i)];
        dot->setHidden(i >= events);
        if (i >= events) continue;
        // With fewer colours than dots, the last colour is repeated.
        dot->setBackgroundColor(colours[std::min(size_t(i), colours.size() - 1)]);
        dot->setFrame({left + i * spacing, shape.maxY() - kDotSide - 5, kDotSide, kDotSide});
    }
}

}  // namespace platform
