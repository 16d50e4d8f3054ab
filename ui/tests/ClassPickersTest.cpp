// The class-length and start-time pop-ups on a device in Shanghai at 2026-12-14 10:23:45: their
// shared sheet, the wheels' rows and what each turn reports, the texts of the language chosen
// before the picker was made, and which taps close them. Snapshots of both.
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "ui/popups/OVDataPickerView.h"
#include "ui/popups/OVlengthOfClassTimePickerView.h"
#include "ui/tests/UiTestSupport.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace {

using platform::Color;
using platform::Rect;

// The popups take their minimum date from this moment, so the date test depends on it being a
// whole number of seconds and on its 45 odd seconds.
constexpr int64_t kCreatedMs = 1797215025000;  // 2026-12-14 10:23:45 +08:00
constexpr double kCreated = kCreatedMs / 1000.0;
// Local midnight in Shanghai: 1797215025 less 37425 seconds is 1797177600. Expected times of day
// are added to it, so 15:23 today is kMidnight + 15 * 3600 + 23 * 60.
constexpr double kMidnight = kCreated - 10 * 3600 - 23 * 60 - 45;

// Members are built before SetUp runs, so the virtual clock and the window exist before the
// Chinese device is set. Each test makes its popups after that, which matters because a popup
// fixes its texts and its minimum date when it is created.
class ClassPickers : public ::testing::Test {
protected:
    void SetUp() override {
        orvi::test::useChineseDevice();
        window->makeKeyAndVisible();
    }
    // Shown, with its animations run out.
    template <class T>
    std::shared_ptr<T> shown(std::shared_ptr<T> popup) {
        // The second that follows lets the opening animation end, so frames and taps in the tests
        // meet the sheet at its resting place. The pointer goes back to the caller, who can still
        // question the popup after it has left the window.
        popup->showInView(window);
        clock.advance(1);
        return popup;
    }
    // Closing takes the popup out of the window, but only once its animation has run, so callers
    // advance the clock before asking.
    bool isOpen(const platform::View& popup) { return popup.superviewPtr() == window.get(); }

    // Declared ahead of the window, so virtual time is in force when the window is made and until
    // after it is destroyed.
    orvi::loopback::VirtualClockScope clock{kCreatedMs};
    std::shared_ptr<platform::Window> window = platform::Window::create();
};

TEST_F(ClassPickers, BothShareTheSheet) {
    std::vector<std::shared_ptr<OVPickerSheetView>> popups{shown(OVlengthOfClassTimePickerView::create()),
                                                           shown(OVDataPickerView::create())};
    std::vector<std::string> titles{"开课时长", "开课时间"};
    for (size_t i = 0; i < popups.size(); ++i) {
        auto& p = *popups[i];
        EXPECT_EQ(p.frame(), window->bounds());
        // The sheet ends at 537 + 275 = 812. The frames checked after this one are in the sheet's
        // own coordinates, not the window's.
        EXPECT_EQ(p.bkgView()->frame(), (Rect{{0, 537}, {375, 275}}));
        EXPECT_EQ(p.bkgView()->backgroundColor(), Color::white());
        EXPECT_EQ(p.cancelBtn()->frame(), (Rect{{8, 5}, {90, 30}}));
        // 277 + 90 = 367 leaves 8 points on the right, mirroring the 8 points to the left of the
        // cancel button.
        EXPECT_EQ(p.doneBtn()->frame(), (Rect{{277, 5}, {90, 30}}));
        EXPECT_EQ(p.tLB()->frame(), (Rect{{87.5, 10}, {200, 20}}));
        // The line covers 40 to 41, so the wheels start at 41 and their 234 points reach the
        // sheet's lower edge at 275.
        EXPECT_EQ(p.line()->frame(), (Rect{{0, 40}, {375, 1}}));
        EXPECT_EQ(p.line()->backgroundColor(), Extend::colorWithHexString("E7E7E7"));
        // The wheel area fills the rest: 234 high.
        EXPECT_EQ(p.bkgView()->subviews().back()->frame(), (Rect{{0, 41}, {375, 234}}));
        EXPECT_EQ(p.tLB()->text(), titles[i]);
        EXPECT_EQ(p.tLB()->textColor(), Extend::colorWithHexString("333333"));
        EXPECT_EQ(p.tLB()->font(), platform::Font::systemFont(18));
        EXPECT_EQ(p.cancelBtn()->titleLabel()->text(), "取消");
        EXPECT_EQ(p.cancelBtn()->titleColorForState(platform::ControlStateNormal),
                  Extend::colorWithHexString("666666"));
        EXPECT_EQ(p.cancelBtn()->contentHorizontalAlignment(), platform::ContentHorizontalAlignment::Left);
        EXPECT_EQ(p.doneBtn()->titleLabel()->text(), "确定");
        EXPECT_EQ(p.doneBtn()->titleColorForState(platform::ControlStateNormal), Color::red());
        EXPECT_EQ(p.doneBtn()->contentHorizontalAlignment(), platform::ContentHorizontalAlignment::Right);
    }
}

TEST_F(ClassPickers, LengthWheelsReportEachTurnAlone) {
    auto picker = shown(OVlengthOfClassTimePickerView::create());
    auto& wheels = *picker->pickerView();
    // Asserted, not expected, because rows 24 and 12 are read below. Row 0 of each wheel stands
    // for no choice. After it hour row n reads n - 1, so row 24 is 23, and minute row n reads (n -
    // 1) * 5, so row 12 is 55.
    ASSERT_EQ(picker->hourArr().size(), 25u);
    ASSERT_EQ(picker->miniteArr().size(), 13u);
    EXPECT_EQ(wheels.numberOfRowsInComponent(0), 25);
    EXPECT_EQ(wheels.numberOfRowsInComponent(1), 13);
    EXPECT_EQ(wheels.rowSizeForComponent(1), (platform::Size{120, 40}));
    EXPECT_EQ(orvi::test::rowText(wheels, 0, 0), "不限时长");
    EXPECT_EQ(orvi::test::rowText(wheels, 0, 1), "");
    EXPECT_EQ(picker->hourArr()[24], "23时");
    EXPECT_EQ(picker->miniteArr()[12], "55分");

    std::vector<std::pair<bool, std::string>> reports;
    wheels.spin(3, 0);  // no block yet: nothing to tell
    // The wheel already stands on row 3 from the spin above, and the first turn in the table goes
    // to row 3 again, so a spin to the current row has to be reported too.
    picker->setDidSelectRow([&](bool hour, const std::string& title) { reports.emplace_back(hour, title); });
    // A report carries the text of the turned wheel alone, with the flag true for hours. Minute
    // row 4 gives (4 - 1) * 5 = 15, and minute row 0 gives an empty text rather than no report.
    const struct {
        int64_t component, row;
        bool hour;
        std::string title;
    } turns[] = {{0, 3, true, "02时"}, {1, 4, false, "15分"}, {1, 0, false, ""}, {0, 0, true, "不限时长"}};
    for (const auto& t : turns) {
        wheels.spin(t.row, t.component);
        EXPECT_EQ(reports.back(), std::pair(t.hour, t.title)) << t.row;
    }
    // One report for each turn in the table, and none for the spin made before the block was set.
    EXPECT_EQ(reports.size(), 4u);
    // "确定" only closes.
    platform::touch::tap(*picker->doneBtn());
    clock.advance(1);
    EXPECT_EQ(reports.size(), 4u);
    EXPECT_FALSE(isOpen(*picker));
}

TEST_F(ClassPickers, TextsOfTheLanguageWhenMade) {
    auto chinese = shown(OVlengthOfClassTimePickerView::create());
    // The switch comes between the two creations: the first picker is already open in Chinese, and
    // the ones made from here on read English.
    orvi::test::useChineseDevice("en");
    // Never shown, because the texts are already in place when create returns.
    auto english = OVlengthOfClassTimePickerView::create();
    EXPECT_EQ(english->tLB()->text(), "Class length");
    EXPECT_EQ(english->hourArr()[0], "No limit");
    EXPECT_EQ(english->hourArr()[3], "02 h");
    EXPECT_EQ(english->miniteArr()[2], "05 min");
    EXPECT_EQ(english->cancelBtn()->titleLabel()->text(), "Cancel");
    EXPECT_EQ(english->doneBtn()->titleLabel()->text(), "OK");
    EXPECT_EQ(OVDataPickerView::create()->tLB()->text(), "Start time");
    EXPECT_EQ(orvi::test::rowText(*OVDataPickerView::create()->datePicker()->picker(), 0, 0), "Today");
    // The open picker keeps its texts.
    EXPECT_EQ(chinese->tLB()->text(), "开课时长");
    EXPECT_EQ(orvi::test::rowText(*chinese->pickerView(), 0, 0), "不限时长");
}

TEST_F(ClassPickers, TapsOnTheDimOrTheSheetCloseOnAWheelNot) {
    // The sheet starts at y 537, so 575 is 38 points into it, past the cancel button's end at 35
    // and before the line at 40. 557 is the middle of the title, and 700 falls in the wheel area,
    // which begins at 578.
    const struct {
        const char* what;
        platform::Point at;  // in the window
        bool closes;
    } cases[] = {
        {"dimmed area", {187, 200}, true},   {"sheet background under the cancel button", {60, 575}, true},
        {"title", {187, 557}, true},         {"hour wheel", {120, 700}, false},
        {"minute wheel", {250, 700}, false},
    };
    for (const auto& c : cases) {
        auto picker = shown(OVlengthOfClassTimePickerView::create());
        platform::touch::tap(*window, c.at);
        clock.advance(1);
        EXPECT_EQ(isOpen(*picker), !c.closes) << c.what;
        // Clears away the pickers that the tap left open, so the next case starts with an empty
        // window. For the others it is a second hide.
        picker->hidden();
        clock.advance(1);
    }
}

TEST_F(ClassPickers, StartTimeReportsDatesOfTheComingYear) {
    auto popup = OVDataPickerView::create();
    auto control = popup->datePicker();
    EXPECT_EQ(control->frame(), (Rect{{0, 44}, {375, 230}}));  // before it is laid out in the sheet
    EXPECT_EQ(control->minDate(), kCreated);
    EXPECT_EQ(control->maxDate(), kCreated + OVDataPickerView::kRangeSeconds);
    shown(popup);
    auto& wheels = *control->picker();
    // Today is row 0 and 365 more days follow it.
    EXPECT_EQ(wheels.numberOfRowsInComponent(0), 366);
    EXPECT_EQ(orvi::test::rowText(wheels, 0, 0), "今天");

    std::vector<double> dates;
    popup->setDidSelect([&](double date) { dates.push_back(date); });
    // The hour and minute wheels repeat their values: 16380 is 273 * 60 and 6552 is 273 * 24, so
    // the added 23, 15 and 8 are the minute and the hours themselves. 10:23:00 lies before the
    // minimum of 10:23:45 and is raised to it.
    wheels.spin(16380 + 23, 2);  // the creation minute at second 0: the minimum itself
    wheels.spin(6552 + 15, 1);
    wheels.spin(6552 + 8, 1);  // earlier today: back to the minimum
    // The middle date is 15:23:00 with no seconds, so raising the first turn to the minimum did
    // not carry its 45 seconds into the next one. 08:23 is raised again.
    EXPECT_EQ(dates, (std::vector<double>{kCreated, kMidnight + 15 * 3600 + 23 * 60, kCreated}));
    platform::touch::tap(*popup->doneBtn());
    clock.advance(1);
    EXPECT_EQ(dates.size(), 3u);
    EXPECT_FALSE(isOpen(*popup));
}

TEST_F(ClassPickers, Snapshots) {
    auto length = shown(OVlengthOfClassTimePickerView::create());
    length->pickerView()->spin(3, 0);
    // Minute row 7 is (7 - 1) * 5 = 30, and hour row 3 is 02, so the picture shows both wheels
    // away from their first rows.
    length->pickerView()->spin(7, 1);
    orvi::ViewSnapshot lengthShot(*window, "class-length-picker");
    EXPECT_TRUE(lengthShot.showsContent(*length->tLB()));
    EXPECT_TRUE(lengthShot.showsContent(*length->pickerView()));
    // The first popup has to be gone before the second is shown, or it would be in the second
    // picture as well.
    length->hidden();
    clock.advance(1);

    auto start = shown(OVDataPickerView::create());
    start->datePicker()->picker()->spin(2, 0);
    orvi::ViewSnapshot startShot(*window, "class-start-time-picker");
    EXPECT_TRUE(startShot.showsContent(*start->datePicker()));
    EXPECT_LT(startShot.colorAt({187, 300}).r, 0.7);  // dimmed above the sheet
}

}  // namespace
