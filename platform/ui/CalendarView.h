// A month calendar: a header with the shown page's month, a row of weekday titles and the days of
// the page in a grid of seven columns (weeks start on Sunday), either a whole month (six rows) or a
// single week. Each day shows its number, up to three event dots under it (their count and colours
// from the data source and the appearance delegate) and an optional border; today and the selected
// day have their own fill and title colours. A tap on a day selects it and tells the delegate; a
// swipe moves one page; the calendar's own drag handler changes between week and month scope.
//
//   auto calendar = platform::CalendarView::create({0, 0, 375, 300});
//   calendar->setDataSource(this);          // numberOfEventsForDate
//   calendar->setDelegate(this);            // didSelectDate, boundingRectWillChange, currentPageDidChange
//   calendar->setAppearanceDelegate(this);  // colours per date
//   calendar->appearance().selectionColor = platform::Color::red();
//   calendar->setScope(platform::CalendarScope::Week, false);
//   calendar->selectDate(now, true);        // selects and shows its page
//   pan->addTarget([weak](auto& g) { if (auto c = weak.lock()) c->handleScopeGesture(g); });
//
// Dates are seconds since 1970; days are counted by the Gregorian calendar in a zone given as its
// offset from UTC at an instant (`setZoneOffset`; by default the C library's local zone), so the
// owner counts days in the same zone as its own date texts. The row height is fixed at the first layout
// with a height, as a sixth of the month grid that fits the frame then; a change of scope then
// announces the height the new scope needs (boundingRectWillChange), and the owner sets the frame.
// A scope set before that first layout is announced by it, so a calendar made a month high and
// put in week mode at once shows the same week strip as one closed from a month later.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class CalendarView;

enum class CalendarScope { Month, Week };

// Not owned; forgotten when destroyed (as every delegate below).
class CalendarDataSource {
public:
    virtual ~CalendarDataSource() = default;
    virtual int64_t numberOfEventsForDate(CalendarView&, double date) {
        (void)date;
        return 0;
    }

private:
    friend class CalendarView;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

class CalendarDelegate {
public:
    virtual ~CalendarDelegate() = default;
    virtual void didSelectDate(CalendarView&, double date) { (void)date; }
    // The scope changed: the calendar needs `bounds` (its origin stays); the owner sets the frame.
    virtual void boundingRectWillChange(CalendarView&, Rect bounds, bool animated) {
        (void)bounds;
        (void)animated;
    }
    // Another week or month is shown (a swipe, or a selection that scrolled).
    virtual void currentPageDidChange(CalendarView&) {}

private:
    friend class CalendarView;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

// Colours per date; nothing falls back to the appearance.
class CalendarDelegateAppearance {
public:
    virtual ~CalendarDelegateAppearance() = default;
    virtual std::optional<Color> fillSelectionColorForDate(CalendarView&, double date) {
        (void)date;
        return std::nullopt;
    }
    virtual std::optional<Color> titleSelectionColorForDate(CalendarView&, double date) {
        (void)date;
        return std::nullopt;
    }
    virtual std::optional<std::vector<Color>> eventDefaultColorsForDate(CalendarView&, double date) {
        (void)date;
        return std::nullopt;
    }
    virtual std::optional<Color> borderDefaultColorForDate(CalendarView&, double date) {
        (void)date;
        return std::nullopt;
    }

private:
    friend class CalendarView;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

struct CalendarAppearance {
    Color headerTitleColor = Color::rgb255(205, 49, 49);
    Color weekdayTextColor = Color::rgb255(205, 49, 49);
    Color titleDefaultColor = Color::black();
    Color titlePlaceholderColor = Color::lightGray();  // days of the neighbouring months
    Color titleTodayColor = Color::white();
    std::optional<Color> todayColor = Color::rgb255(198, 51, 42);  // nothing: today is not filled
    Color selectionColor = Color::rgb255(31, 119, 219);
    Color titleSelectionColor = Color::white();
    Color eventDefaultColor = Color::rgb255(31, 119, 219);
    Color eventSelectionColor = Color::rgb255(31, 119, 219);
    std::optional<Color> borderDefaultColor;  // nothing: no border
};

// One day of the grid, identified "calendarDay-yyyy-MM-dd" and tagged 1000 + its distance in days
// from today (1000 today, 1001 tomorrow), so a script can name a day relative to today.
class CalendarDayCell : public View {
public:
    CalendarDayCell();
    std::string className() const override { return "CalendarDayCell"; }
    double date = 0;
    bool placeholder = false;                                      // a day of a neighbouring month
    const std::shared_ptr<View>& shape() const { return shape_; }  // fill and border circle
    const std::shared_ptr<Label>& titleLabel() const { return title_; }
    const std::vector<std::shared_ptr<View>>& dots() const { return dots_; }
    void touchesEnded(const TouchList& touches) override;

private:
    friend class CalendarView;
    std::shared_ptr<View> shape_;
    std::shared_ptr<Label> title_;
    std::vector<std::shared_ptr<View>> dots_;
};

class CalendarView : public View {
public:
    static constexpr double kHeaderHeight = 40;
    static constexpr double kWeekdayHeight = 24;
    static constexpr int kMaxDots = 3;
    static constexpr int64_t kTodayTag = 1000;

    static std::shared_ptr<CalendarView> create(Rect frame = {}) {
        return std::make_shared<CalendarView>(frame);
    }
    explicit CalendarView(Rect frame = {});
    std::string className() const override { return "CalendarView"; }

    void setDataSource(CalendarDataSource* d);
    void setDelegate(CalendarDelegate* d);
    void setAppearanceDelegate(CalendarDelegateAppearance* d);
    CalendarAppearance& appearance() { return appearance_; }

    CalendarScope scope() const { return scope_; }
    // Changes the scope; the page becomes the week or month of the selected day (else of the
    // page's first day) and the delegate is told the height the scope needs.
    void setScope(CalendarScope scope, bool animated);
    // The calendar's drag handler: a finished drag down opens the month, up closes it to a week.
    void handleScopeGesture(GestureRecognizer& gesture);

    // Today (the start of the current day; read from the clock each time).
    double today() const;
    std::optional<double> selectedDate() const { return selected_; }
    // Selects the day of `date` (no delegate call); with `scrollToDate` its page is shown.
    void selectDate(double date, bool scrollToDate = true);
    // The first day of the shown page (the Sunday of the week, the 1st of the month).
    double currentPage() const { return page_; }
    void setCurrentPage(double date, bool animated);
    // Redraws every day (asks the data source and the appearance delegate again).
    void reloadData();

    // The zone's offset from UTC in seconds at an instant.
    using ZoneOffset = std::function<double(double date)>;
    void setZoneOffset(ZoneOffset offset);
    // The start of the day of `date` in the zone; its "yyyy-MM-dd" text.
    double startOfDay(double date) const;
    std::string dayText(double date) const;
    // The height the scope needs with the current row height.
    double heightForScope(CalendarScope scope) const;
    double rowHeight() const { return rowHeight_; }

    // ---- What the user does (tests) ---------------------------------------------------------
    // A tap on a day of the shown page (selects it and tells the delegate); false when not shown.
    bool tapDate(double date);
    // A swipe to the next (+1) or previous (−1) page.
    void swipePage(int direction);
    // The cell of a shown day, or nothing.
    std::shared_ptr<CalendarDayCell> cellForDate(double date) const;
    const std::shared_ptr<Label>& headerLabel() const { return header_; }
    const std::vector<std::shared_ptr<Label>>& weekdayLabels() const { return weekdays_; }

    void layoutSubviews() override;

private:
    friend class CalendarDayCell;
    void userSelect(double date);
    void changePage(double page);
    double pageOf(double date, CalendarScope scope) const;
    void rebuild();
    void decorate(CalendarDayCell& cell);

    CalendarDataSource* dataSource_ = nullptr;
    std::weak_ptr<char> dataSourceLife_;
    CalendarDelegate* delegate_ = nullptr;
    std::weak_ptr<char> delegateLife_;
    CalendarDelegateAppearance* appearanceDelegate_ = nullptr;
    std::weak_ptr<char> appearanceLife_;
    CalendarAppearance appearance_;
    CalendarScope scope_ = CalendarScope::Month;
    std::optional<double> selected_;
    double page_ = 0;
    double rowHeight_ = 0;
    // A scope set before the row height was fixed, still to be announced.
    bool scopeUnannounced_ = false;
    ZoneOffset zoneOffset_;
    std::shared_ptr<Label> header_;
    std::vector<std::shared_ptr<Label>> weekdays_;
    std::vector<std::shared_ptr<CalendarDayCell>> cells_;
};

}  // namespace platform
