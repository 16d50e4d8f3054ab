// Pickers and tool bars: a picker asks only for the rows in sight (32767 rows cost nothing), an
// empty wheel stands on row −1, reloads keep selections within the rows, turning a wheel (by the
// test entry point or a drag) tells the delegate; the date picker keeps its range; a tool bar
// lays out fixed and flexible items and presses them.
#include "platform/core/Log.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/TouchSimulator.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class Wheels : public PickerViewDataSource, public PickerViewDelegate {
public:
    std::vector<int64_t> rows{25, 32767};
    int titlesAsked = 0, viewsAsked = 0, reused = 0;
    std::vector<std::string> settled;
    int64_t numberOfComponents(PickerView&) override { return int64_t(rows.size()); }
    int64_t numberOfRows(PickerView&, int64_t c) override { return rows[size_t(c)]; }
    double rowHeightForComponent(PickerView&, int64_t) override { return 40; }
    double widthForComponent(PickerView&, int64_t c) override { return c == 0 ? 120 : -1; }
    std::optional<std::string> titleForRow(PickerView&, int64_t row, int64_t c) override {
        ++titlesAsked;
        return fmt::format("{}:{}", c, row);
    }
    std::shared_ptr<View> viewForRow(PickerView&, int64_t row, int64_t c,
                                     std::shared_ptr<View> reusing) override {
        if (c != 1) return nullptr;
        ++viewsAsked;
        if (reusing) ++reused;
        auto label = reusing ? as<Label>(reusing) : Label::create();
        label->setText(fmt::format("{:02d}", row % 60));
        return label;
    }
    void didSelectRow(PickerView& p, int64_t row, int64_t c) override {
        settled.push_back(
            fmt::format("{}:{} ({} {})", c, row, p.selectedRowInComponent(0), p.selectedRowInComponent(1)));
    }
};

std::string text(const std::shared_ptr<View>& v) {
    auto l = as<Label>(v);
    return l ? l->text() : "<none>";
}

// Wheels of a few rows with long titles, in the picker's own labels.
class LongTitles : public PickerViewDataSource, public PickerViewDelegate {
public:
    int64_t numberOfComponents(PickerView&) override { return 3; }
    int64_t numberOfRows(PickerView&, int64_t) override { return 9; }
    std::optional<std::string> titleForRow(PickerView&, int64_t row, int64_t) override {
        return row == 1 ? "香港特别行政区" : "北京市";
    }
};

TEST(PickerView, RowsStandWholeInTheWheelAndTitlesFitTheirColumns) {
    for (double height : {162.0, 200.0, 216.0, 230.0}) {
        SCOPED_TRACE(height);
        LongTitles titles;
        auto picker = PickerView::create({0, 0, 300, height});
        picker->setDataSource(&titles);
        picker->setDelegate(&titles);
        picker->selectRow(4, 1, false);
        picker->layoutIfNeeded();
        for (int64_t c : {0, 1, 2}) {
            const auto rows = picker->visibleRows(c);
            EXPECT_FALSE(rows.empty());
            for (int64_t row : rows) {
                auto label = as<Label>(picker->viewForRow(row, c));
                ASSERT_TRUE(label);
                EXPECT_GE(label->frame().minY(), 0);
                EXPECT_LE(label->frame().maxY(), height);
                EXPECT_LE(label->displayFont().widthOf(label->text()), label->bounds().width() + 1e-9);
            }
        }
    }
}

TEST(PickerView, AsksOnlyForTheRowsInSightOfEachWheel) {
    Wheels wheels;
    auto picker = PickerView::create({0, 0, 375, 200});
    picker->setDataSource(&wheels);
    picker->setDelegate(&wheels);
    picker->layoutIfNeeded();
    // 200 high, rows of 40: the selected row in the middle and two above and below reach in.
    EXPECT_EQ(picker->visibleRows(0), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(wheels.titlesAsked, 3);
    EXPECT_EQ(wheels.viewsAsked, 3);
    EXPECT_EQ(text(picker->viewForRow(0, 0)), "0:0");
    EXPECT_EQ(picker->viewForRow(0, 0)->frame(), (Rect{0, 80, 120, 40}));  // 120 + 5 + 250 fill 375
    EXPECT_EQ(picker->rowSizeForComponent(1), (Size{375 - 5 - 120, 40}));

    picker->selectRow(6552 + 13, 1, true);  // the hour wheel's trick: a whole number of cycles on
    EXPECT_EQ(picker->selectedRowInComponent(1), 6565);
    EXPECT_EQ(picker->visibleRows(1), (std::vector<int64_t>{6563, 6564, 6565, 6566, 6567}));
    EXPECT_EQ(text(picker->viewForRow(6565, 1)), "25");
    EXPECT_GE(wheels.reused, 3);          // the rows that left were offered back
    EXPECT_LE(wheels.viewsAsked, 8);      // never more than what came into sight
    EXPECT_TRUE(wheels.settled.empty());  // the program's selection tells nobody

    ScopedLogCapture log;
    picker->selectRow(32767, 1, false);
    EXPECT_TRUE(log.contains("no such row"));
    EXPECT_EQ(picker->selectedRowInComponent(1), 6565);
}

TEST(PickerView, EmptyWheelsStandOnMinusOneAndReloadsKeepSelectionsInRange) {
    Wheels wheels;
    wheels.rows = {0};
    auto picker = PickerView::create();
    picker->setDataSource(&wheels);
    picker->setDelegate(&wheels);
    EXPECT_EQ(picker->selectedRowInComponent(0), -1);  // asked before any layout
    EXPECT_EQ(picker->selectedRowInComponent(5), -1);
    EXPECT_FALSE(picker->spin(0, 0));

    wheels.rows = {10, 3};
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRowInComponent(0), 0);
    picker->selectRow(9, 0, false);
    picker->selectRow(2, 1, false);
    wheels.rows = {4, 0};
    picker->reloadAllComponents();
    EXPECT_EQ(picker->selectedRowInComponent(0), 3);
    EXPECT_EQ(picker->selectedRowInComponent(1), -1);
    EXPECT_TRUE(picker->visibleRows(1).empty());
    wheels.rows = {4, 7};
    picker->reloadComponent(1);
    EXPECT_EQ(picker->selectedRowInComponent(1), 0);
    EXPECT_EQ(picker->numberOfRowsInComponent(1), 7);
}

TEST(PickerView, TurningAWheelTellsTheDelegateWithEveryWheelReadable) {
    Wheels wheels;
    auto picker = PickerView::create({0, 0, 375, 216});
    picker->setDataSource(&wheels);
    picker->setDelegate(&wheels);
    picker->layoutIfNeeded();
    EXPECT_TRUE(picker->spin(3, 0));
    EXPECT_EQ(wheels.settled, (std::vector<std::string>{"0:3 (3 0)"}));
    EXPECT_FALSE(picker->spin(25, 0));

    // A drag of three rows up on the second wheel turns it three rows on.
    wheels.settled.clear();
    touch::pan(*picker, {300, 150}, {300, 30});
    EXPECT_EQ(wheels.settled, (std::vector<std::string>{"1:3 (3 3)"}));
    touch::pan(*picker, {300, 100}, {300, 500});  // far down: stops at the first row
    EXPECT_EQ(picker->selectedRowInComponent(1), 0);
}

TEST(DatePicker, KeepsItsRangeAndReportsTheUsersChoices) {
    auto picker = DatePicker::create();
    const double now = 1'699'999'800;  // a whole five minutes
    picker->setMinimumDate(now);
    picker->setMaximumDate(now + 365 * 86400.0);
    picker->setDate(now - 3600);
    EXPECT_EQ(picker->date(), now);  // kept within the range, silently
    int changes = 0;
    picker->addAction([&](Control&) { ++changes; }, ControlEventValueChanged);

    picker->spinTo(now + 3600 + 42);  // rounded down to the minute
    EXPECT_EQ(picker->date(), now + 3600);
    picker->spinTo(now + 400 * 86400.0);
    EXPECT_EQ(picker->date(), now + 365 * 86400.0);
    picker->spinTo(now + 365 * 86400.0);  // no change, no event
    EXPECT_EQ(changes, 2);

    picker->setMinuteInterval(5);
    picker->spinTo(now + 7 * 60);
    EXPECT_EQ(picker->date(), now + 5 * 60);

    ScopedLogCapture log;
    picker->setMaximumDate(now - 1);  // before the minimum
    EXPECT_TRUE(log.contains("maximum date before the minimum"));
    EXPECT_EQ(picker->maximumDate(), now + 365 * 86400.0);
    picker->setMode(DatePickerMode::CountDownTimer);
    picker->setCountDownDuration(3 * 3600 + 5 * 60 + 30);
    EXPECT_EQ(picker->displayText(), "3:05");
}

TEST(Toolbar, FlexibleSpacesShareWhatIsLeftAndItemsPressTheirActions) {
    auto bar = Toolbar::create({0, 0, 375, 44});
    std::vector<std::string> pressed;
    auto cancel = BarButtonItem::withTitle("取消", [&] { pressed.push_back("取消"); });
    auto done = BarButtonItem::withTitle("确定", [&] { pressed.push_back("确定"); });
    done->setWidth(60);
    bar->setItems({cancel, BarButtonItem::flexibleSpace(), BarButtonItem::fixedSpace(20), done});
    ASSERT_EQ(bar->itemViews().size(), 4u);
    EXPECT_EQ(bar->itemViews()[1], nullptr);
    auto right = bar->itemViews()[3]->frame();
    EXPECT_EQ(right, (Rect{375 - 8 - 60, 0, 60, 44}));
    auto left = bar->itemViews()[0]->frame();
    EXPECT_EQ(left.x(), 8);
    // Between them: the flexible space, the fixed space and three gaps of 8.
    EXPECT_DOUBLE_EQ(right.x() - left.maxX(), (375 - 16 - 24 - 20 - 60 - left.width()) + 20 + 24);

    EXPECT_TRUE(bar->tapItem(3));
    EXPECT_FALSE(bar->tapItem(1));
    touch::tap(*bar->itemViews()[0]);
    done->setEnabled(false);
    EXPECT_FALSE(bar->tapItem(3));
    EXPECT_EQ(pressed, (std::vector<std::string>{"确定", "取消"}));
}

}  // namespace
