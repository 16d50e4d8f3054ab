// The range date picker on a device in Shanghai, created at 2026-12-14 10:23:45 (a Monday): the
// day wheel of the year ahead starts at "今天", turning any wheel reports a date inside the range
// (the minimum or maximum when the choice lies outside), a plain control has no range, and a
// minimum after the maximum is refused.
#include "ui/popups/RangeDatePicker.h"

#include "platform/core/Log.h"
#include "testing/Fixtures.h"
#include "ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Drives the picker by spinning its wheels under a clock fixed at the creation instant, then
// compares the reported date, the control's own date and the rows the wheels come to rest on. The
// fixture hands out a fresh control limited to the 365 days ahead, with a recorder as its
// delegate. The device setup and the clock must be in place before a control is created, because
// its first row, its texts and its starting position depend on them.
constexpr int64_t kRangeCreatedMs = 1797215025000;  // 2026-12-14 10:23:45 +08:00
// Whole seconds, so the division is exact and the tests can compare dates with EXPECT_EQ.
constexpr double kRangeCreated = kRangeCreatedMs / 1000.0;
constexpr double kDay = 86400;
constexpr double kYear = 365 * kDay;
// 10:00:00 and 00:00:00 of the creation day, in seconds since 1970.
constexpr double kTenToday = kRangeCreated - 23 * 60 - 45;
constexpr double kRangeMidnight = kTenToday - 10 * 3600;

// Keeps one entry per callback, so a test can check how many reports came as well as the last
// date.
struct RangeRecorder : RangeDatePickerDelegate {
    std::vector<double> dates;
    void dateChanged(RangeDatePicker& picker) override { dates.push_back(picker.date()); }
};

class RangeDatePickerTest : public ::testing::Test {
protected:
    void SetUp() override { orvi::test::useChineseDevice(); }
    std::shared_ptr<RangeDatePicker> yearAhead() {
        // The maximum comes before the minimum in the argument list.
        auto control =
            RangeDatePicker::create({{0, 44}, {375, 230}}, kRangeCreated + kYear, kRangeCreated, true);
        // The delegate is a plain pointer to a fixture member, so a control must not outlive the
        // test. It is set after creation, so only later callbacks are recorded.
        control->setDelegate(&recorder);
        return control;
    }
    // The rows the three wheels stand on.
    static std::vector<int64_t> rows(RangeDatePicker& c) {
        auto& p = *c.picker();
        return {p.selectedRowInComponent(0), p.selectedRowInComponent(1), p.selectedRowInComponent(2)};
    }
    // Built with the fixture, before SetUp and before any control, so "now" is already the
    // creation instant.
    orvi::loopback::VirtualClockScope clock{kRangeCreatedMs};
    RangeRecorder recorder;
};

TEST_F(RangeDatePickerTest, YearAheadStartsOnTheCreationInstant) {
    auto control = yearAhead();
    auto& picker = *control->picker();
    // Both end days count: 365 days ahead plus the creation day itself.
    EXPECT_EQ(control->nDays(), 366);
    EXPECT_EQ(picker.numberOfRowsInComponent(0), 366);
    EXPECT_EQ(picker.numberOfRowsInComponent(1), 32767);
    EXPECT_EQ(picker.numberOfRowsInComponent(2), 32767);
    EXPECT_EQ(picker.frame(), (platform::Rect{{0, 0}, {375, 230}}));
    EXPECT_EQ(control->date(), kRangeCreated);
    // The hour and minute wheels repeat their values and stand 273 full turns in: 273 × 24 = 6552
    // and 273 × 60 = 16380. The value is the remainder, so row 6562 is hour 10 and row 16403 is
    // minute 23.
    EXPECT_EQ(rows(*control), (std::vector<int64_t>{0, 6552 + 10, 16380 + 23}));
    EXPECT_EQ(orvi::test::rowText(picker, 0, 0), "今天");
    EXPECT_EQ(orvi::test::rowText(picker, 1, 0), "12月15 周二");
    EXPECT_EQ(orvi::test::rowText(picker, 6562, 1), "10");
    EXPECT_EQ(orvi::test::rowText(picker, 16403, 2), "23");
    // Endless wheels are lazy: only the rows in sight exist.
    EXPECT_LT(picker.visibleRows(1).size(), 10u);
    EXPECT_EQ(picker.rowSizeForComponent(0), (platform::Size{170, 35}));
    EXPECT_EQ(picker.rowSizeForComponent(2), (platform::Size{60, 35}));
    EXPECT_TRUE(recorder.dates.empty());
}

TEST_F(RangeDatePickerTest, EveryTurnReportsADateInsideTheRange) {
    const struct {
        const char* what;
        std::vector<std::pair<int64_t, int64_t>> turns;  // (component, row)
        double reported;
        std::vector<int64_t> standing;  // the wheels afterwards
    } cases[] = {
        {"the creation minute at second 0 is before the minimum",
         {{2, 16380 + 23}},
         kRangeCreated,
         {0, 6562, 16403}},
        {"earlier today", {{1, 6552 + 9}}, kRangeCreated, {0, 6562, 16403}},
        {"later today", {{1, 6552 + 15}}, kRangeMidnight + 15 * 3600 + 23 * 60, {0, 6567, 16403}},
        {"the last day after the maximum's time",
         {{0, 365}, {1, 6552 + 11}},
         kRangeCreated + kYear,
         {365, 6562, 16403}},
        {"past midnight on the hour wheel keeps the day",
         {{0, 1}, {1, 6552 + 23}, {1, 6552 + 24}},
         kRangeMidnight + kDay + 23 * 60,
         {1, 6576, 16403}},
    };
    // A turn picks second 0 of the chosen minute. Turning to minute 23 gives 10:23:00, which is 45
    // seconds before the minimum, so 10:23:45 is reported. On day 365, hour 11 gives 11:23:00,
    // past the maximum, and the hour wheel goes back to row 6562.
    for (const auto& c : cases) {
        recorder.dates.clear();
        auto control = yearAhead();
        // The pairs hold the component first, but spin takes the row first.
        for (auto [component, row] : c.turns) ASSERT_TRUE(control->picker()->spin(row, component)) << c.what;
        // One report per turn, even when the date is corrected and a wheel is moved back.
        ASSERT_EQ(recorder.dates.size(), c.turns.size()) << c.what;
        EXPECT_EQ(recorder.dates.back(), c.reported) << c.what;
        EXPECT_EQ(control->date(), c.reported) << c.what;
        EXPECT_EQ(rows(*control), c.standing) << c.what;
    }
}

TEST_F(RangeDatePickerTest, DaysFollowTheInterfaceLanguageAndRowsFitTheWheel) {
    struct Case {
        const char* device;  // the process's locale
        const char* language;
        const char* tomorrow;
    } cases[] = {{"zh_CN", "zh-Hans", "12月15 周二"},
                 {"en_US", "zh-Hans", "12月15 周二"},
                 {"zh_CN", "en", "Dec15 Tue"}};
    // Device locale and app language are set against each other to show that the language setting
    // decides the day text.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.language);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(c.device), status);
        platform::UserDefaults::standardUserDefaults().setObject(std::string(c.language), "appLanguage");
        auto control = yearAhead();
        auto& picker = *control->picker();
        EXPECT_EQ(orvi::test::rowText(picker, 1, 0), c.tomorrow);
        // Every row in sight stands whole in the wheel, its text inside its column.
        for (int64_t component : {0, 1, 2})
            for (int64_t row : picker.visibleRows(component)) {
                auto label = platform::as<platform::Label>(picker.viewForRow(row, component));
                // Stops here on failure, because the label is dereferenced below.
                ASSERT_TRUE(label);
                EXPECT_GE(label->frame().minY(), 0);
                EXPECT_LE(label->frame().maxY(), picker.bounds().height());
                // The small tolerance absorbs floating-point rounding when a text fills its column
                // exactly.
                EXPECT_LE(label->displayFont().widthOf(label->text()), label->bounds().width() + 1e-9)
                    << label->text();
            }
    }
    // The default locale and the language setting are process-wide, and the last case leaves them
    // at English.
    orvi::test::useChineseDevice();
}

TEST_F(RangeDatePickerTest, PlainControlHasNoRange) {
    auto control = RangeDatePicker::create({{0, 0}, {320, 216}});
    auto& picker = *control->picker();
    EXPECT_EQ(control->earliestPresentedDate(), 0);
    EXPECT_EQ(control->nDays(), 32767);
    EXPECT_FALSE(control->maxDate());
    // The local day of the 1970 epoch is row 0; today is 20801 days later, at 10:23:00.
    EXPECT_EQ(orvi::test::rowText(picker, 0, 0), "<none>");
    // With the 8-hour offset, (1797215025 + 28800) / 86400 is 20801 whole days, with 37425 seconds
    // left over, which is 10:23:45.
    EXPECT_EQ(rows(*control), (std::vector<int64_t>{20801, 6562, 16403}));
    // With no minimum to correct it, the date stays at second 0 of the minute, unlike the ranged
    // control's 10:23:45.
    EXPECT_EQ(control->date(), kTenToday + 23 * 60);
    EXPECT_EQ(orvi::test::rowText(picker, 20801, 0), "今天");
    // Row 0 has a text only once the wheel stands there; before this it was far out of sight.
    picker.selectRow(0, 0, false);
    EXPECT_EQ(orvi::test::rowText(picker, 0, 0), "1月01 周四");
}

TEST_F(RangeDatePickerTest, MinimumAfterMaximumIsRefused) {
    platform::ScopedLogCapture log;
    // The maximum is one second before the minimum, the smallest whole-second violation.
    EXPECT_FALSE(RangeDatePicker::create({{0, 0}, {320, 216}}, kRangeCreated, kRangeCreated + 1, true));
    EXPECT_TRUE(log.contains("date range refused"));
    EXPECT_TRUE(RangeDatePicker::create({{0, 0}, {320, 216}}, kRangeCreated, kRangeCreated,
                                        true));  // one instant is a range
}

}  // namespace
