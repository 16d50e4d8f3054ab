// The month calendar (days in the given zone, the month grid and the week, page swipes across a
// year, the scope heights it announces, taps, tags relative to today) and the QR-code scanner
// screen (what reaches its delegate, its buttons).
#include "platform/core/Clock.h"
#include "platform/ui/CalendarView.h"
#include "platform/ui/QRScannerViewController.h"
#include "platform/ui/TouchSimulator.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Seconds since the Unix epoch. The tests step by whole days of 86400 seconds, which works because
// the zone functions below return fixed offsets.
constexpr double kWednesday = 1799200800;  // 2027-01-06 02:00 UTC, 10:00 at UTC+8

// Offset in seconds east of UTC; the calendar hands in an instant, ignored here because the offset
// is constant: 8 * 3600 = 28800.
double beijing(double) {
    return 8 * 3600;
}
double newYork(double) {
    return -5 * 3600;
}

// Serves as both delegate and data source. Days are kept as text written by the calendar itself,
// so they follow whatever zone it holds at the time of the call.
struct CalendarRecorder : CalendarDelegate, CalendarDataSource {
    std::vector<std::string> selected;
    std::vector<double> heights;
    int pages = 0;
    void didSelectDate(CalendarView& c, double date) override { selected.push_back(c.dayText(date)); }
    void boundingRectWillChange(CalendarView&, Rect bounds, bool) override {
        heights.push_back(bounds.height());
    }
    void currentPageDidChange(CalendarView&) override { ++pages; }
    // Five events on one day exceed the number of dots a cell shows, so the cap can be tested.
    int64_t numberOfEventsForDate(CalendarView& c, double date) override {
        return c.dayText(date) == "2027-01-07" ? 5 : 0;
    }
};

class CalendarTest : public ::testing::Test {
protected:
    // The clock takes milliseconds, hence the factor 1000. It is fixed before the calendar exists,
    // so "today" is 2027-01-06 from the start, and the layout comes last, with zone, delegate and
    // data source in place.
    void SetUp() override {
        Clock::shared().useVirtual(int64_t(kWednesday) * 1000);
        root = View::create({0, 0, 350, 600});
        calendar = CalendarView::create({0, 0, 350, 304});
        calendar->setZoneOffset(beijing);
        calendar->setDelegate(&recorder);
        calendar->setDataSource(&recorder);
        root->addSubview(calendar);
        root->layoutIfNeeded();
    }
    // The clock is shared by the whole process; left virtual, it would carry 2027 into later
    // tests.
    void TearDown() override { Clock::shared().useReal(); }
    // Lays out first so that the cells match the current page and scope, then picks the day cells
    // out of the other subviews. The result has subview order, which the tests expect to be date
    // order.
    std::vector<std::string> shownDays() {
        calendar->layoutIfNeeded();
        std::vector<std::string> days;
        for (auto& v : calendar->subviews())
            if (auto cell = std::dynamic_pointer_cast<CalendarDayCell>(v))
                days.push_back(calendar->dayText(cell->date));
        return days;
    }

    // The calendar is given this object's plain address. Members are destroyed in reverse order,
    // so declaring it first lets it outlive the calendar.
    CalendarRecorder recorder;
    std::shared_ptr<View> root;
    std::shared_ptr<CalendarView> calendar;
};

TEST_F(CalendarTest, DaysFollowTheZoneItIsGiven) {
    const double lateEvening = kWednesday + 12 * 3600;  // 14:00 UTC
    EXPECT_EQ(calendar->dayText(lateEvening), "2027-01-06");
    EXPECT_EQ(calendar->dayText(lateEvening + 3 * 3600), "2027-01-07");  // 01:00 at UTC+8
    // 10:00 local time less ten hours is local midnight, which is 16:00 UTC on the 5th.
    EXPECT_EQ(calendar->startOfDay(kWednesday), kWednesday - 10 * 3600);
    calendar->setZoneOffset(newYork);
    EXPECT_EQ(calendar->dayText(kWednesday), "2027-01-05");  // 21:00 the day before
    EXPECT_EQ(calendar->dayText(calendar->startOfDay(kWednesday)), "2027-01-05");
}

TEST_F(CalendarTest, MonthGridWeekPageAndSwipesAcrossTheYear) {
    auto days = shownDays();
    // Six rows of seven days: 5 from December, 31 from January and 6 from February.
    ASSERT_EQ(days.size(), 42u);
    EXPECT_EQ(days.front(), "2026-12-27");  // the Sunday before the 1st
    EXPECT_EQ(days.back(), "2027-02-06");
    // Ten days before the 6th is 2026-12-27, a cell filled in from the neighbouring month.
    EXPECT_TRUE(calendar->cellForDate(kWednesday - 10 * 86400)->placeholder);
    EXPECT_EQ(calendar->headerLabel()->text(), "2027年1月");
    EXPECT_EQ(calendar->cellForDate(kWednesday)->tag(), CalendarView::kTodayTag);
    EXPECT_EQ(calendar->cellForDate(kWednesday + 86400)->tag(), CalendarView::kTodayTag + 1);
    EXPECT_EQ(calendar->cellForDate(kWednesday + 86400)->dots()[2]->isHidden(), false);  // at most three dots

    calendar->swipePage(-1);
    calendar->layoutIfNeeded();
    EXPECT_EQ(calendar->headerLabel()->text(), "2026年12月");
    calendar->swipePage(1);
    calendar->swipePage(1);
    EXPECT_EQ(calendar->dayText(calendar->currentPage()), "2027-02-01");
    // One call per swipe: January to December, back to January, on to February.
    EXPECT_EQ(recorder.pages, 3);

    // The page stands on February here; the week shown next is the one holding this selected
    // January day.
    calendar->selectDate(kWednesday, true);
    calendar->setScope(CalendarScope::Week, false);
    days = shownDays();
    EXPECT_EQ(days, (std::vector<std::string>{"2027-01-03", "2027-01-04", "2027-01-05", "2027-01-06",
                                              "2027-01-07", "2027-01-08", "2027-01-09"}));
    // In week scope a swipe moves seven days, and the page is named by its Sunday: the 3rd becomes
    // the 10th.
    calendar->swipePage(1);
    EXPECT_EQ(calendar->dayText(calendar->currentPage()), "2027-01-10");
}

TEST_F(CalendarTest, ScopeHeightsAndTheDragHandler) {
    // Rows are a sixth of the month grid that fitted the first layout: (304 − 64) / 6 = 40.
    EXPECT_EQ(calendar->rowHeight(), 40);
    // The recognizer sits on the root, so a drag starting at y = 400, below the 304-point
    // calendar, still reaches the handler.
    auto pan =
        PanGestureRecognizer::create([this](GestureRecognizer& g) { calendar->handleScopeGesture(g); });
    root->addGestureRecognizer(pan);
    touch::pan(*root, {100, 400}, {100, 300});  // up: the month closes to a week
    EXPECT_EQ(calendar->scope(), CalendarScope::Week);
    touch::pan(*root, {100, 400}, {100, 300});  // up again: nothing
    touch::pan(*root, {100, 300}, {100, 450});  // down: the month opens
    EXPECT_EQ(calendar->scope(), CalendarScope::Month);
    // A week is 64 + 40 = 104 and a month 64 + 6 * 40 = 304. The second upward drag changed
    // nothing and so announced nothing.
    EXPECT_EQ(recorder.heights, (std::vector<double>{104, 304}));

    // Put in week mode before its first layout, a month-high calendar is told the same week height
    // by that layout, once.
    CalendarRecorder early;
    auto strip = CalendarView::create({0, 0, 350, 304});
    strip->setScope(CalendarScope::Week, false);
    strip->setDelegate(&early);
    EXPECT_TRUE(early.heights.empty());
    root->addSubview(strip);
    root->layoutIfNeeded();
    strip->layoutIfNeeded();
    EXPECT_EQ(strip->rowHeight(), 40);
    EXPECT_EQ(early.heights, (std::vector<double>{104}));
}

TEST_F(CalendarTest, ATapSelectsAndTellsTheDelegate) {
    calendar->appearance().selectionColor = Color::red();
    // Two days after the 6th; the tap goes through the cell's own touch handling, unlike the
    // tapDate calls below.
    touch::tap(*calendar->cellForDate(kWednesday + 2 * 86400));
    EXPECT_EQ(recorder.selected, std::vector<std::string>{"2027-01-08"});
    EXPECT_EQ(calendar->dayText(*calendar->selectedDate()), "2027-01-08");
    EXPECT_EQ(calendar->cellForDate(kWednesday + 2 * 86400)->shape()->backgroundColor(), Color::red());
    // Ninety days on is 6 April, while the January grid ends on 6 February, so there is no cell to
    // tap.
    EXPECT_FALSE(calendar->tapDate(kWednesday + 90 * 86400));  // not on the page
    // A day of the next month shown in the grid moves the page there.
    ASSERT_TRUE(calendar->tapDate(kWednesday + 27 * 86400));
    calendar->layoutIfNeeded();
    EXPECT_EQ(calendar->headerLabel()->text(), "2027年2月");
}

// Codes and cancels share one list, so their order relative to each other can be checked.
struct ScanRecorder : QRScannerDelegate {
    std::vector<std::string> events;
    void scannerDidCancel(QRScannerViewController&) override { events.push_back("cancel"); }
    void scannerDidScan(QRScannerViewController&, const std::string& text) override {
        events.push_back(text);
    }
};

TEST(QRScanner, OneCodeOfItsTypesPerScanAndTheCancel) {
    ScanRecorder recorder;
    auto scanner = QRScannerViewController::create("取消", {MetadataType::QRCode});
    scanner->setDelegate(&recorder);
    auto overlay = View::create();
    scanner->setOverlay(overlay);
    EXPECT_FALSE(scanner->deliverCode("early"));  // not scanning before its view loads
    // Asking for the view loads it and starts scanning; the layout then stretches the overlay over
    // the bounds.
    scanner->view()->layoutIfNeeded();
    EXPECT_EQ(overlay->frame(), scanner->view()->bounds());
    EXPECT_FALSE(scanner->switchCameraButton());
    EXPECT_FALSE(scanner->torchButton());
    // A type outside the list is refused without using up the scan, as the next call shows.
    EXPECT_FALSE(scanner->deliverCode("4006381333931", MetadataType::EAN13));
    EXPECT_TRUE(scanner->deliverCode("first"));
    EXPECT_FALSE(scanner->deliverCode("second"));
    // Scanning stopped after "first"; it is started again so that the cancel arrives during a live
    // scan.
    scanner->startScanning();
    scanner->cancelButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"first", "cancel"}));

    auto full = QRScannerViewController::create("Cancel", {MetadataType::QRCode},
                                                {.showSwitchCameraButton = true, .showTorchButton = true});
    // The view is loaded before the optional buttons are looked up.
    full->view();
    EXPECT_TRUE(full->switchCameraButton());
    EXPECT_TRUE(full->torchButton());
}

}  // namespace
