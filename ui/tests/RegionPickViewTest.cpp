// The region picker over the project's lists (resources/sheng.json, shi.json, xian.json): four
// provinces — Beijing, Shanghai (ids as numeric texts), Guangdong (with Zhongshan, a city without
// counties) and Hong Kong (no cities). Turning a wheel reports the whole selection, confirming
// joins the names, closing reports nothing, and missing or broken lists show empty wheels.
#include "ui/popups/RegionPickView.h"

#include "platform/core/Log.h"
#include "platform/storage/Bundle.h"
#include "platform/ui/TouchSimulator.h"
#include "testing/Fixtures.h"
#include "ui/tests/UiTestSupport.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <map>

namespace {

using platform::Rect;

// One selection as the confirm block receives it, and the value the tests compare. The fixture's
// block appends a report for each turn or confirmation, while the wheel texts are read separately,
// so a test can check that what is shown and what is reported agree. A level without entries has
// id 0 and an empty name. Pickers are created first and shown in a host view later, and closing
// completes only when the virtual clock is advanced.
struct Report {
    int64_t provinceId, cityId, countyId;
    std::string province, city, county;
    bool operator==(const Report&) const = default;
};
// Lets a failed comparison print readable values, for example 44/4420/0 广东省中山市.
std::ostream& operator<<(std::ostream& os, const Report& r) {
    return os << r.provinceId << "/" << r.cityId << "/" << r.countyId << " " << r.province << r.city
              << r.county;
}

// The slide animations run on the virtual clock, so they finish only when a test calls advance.
class RegionPicker : public orvi::loopback::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        // Created but not yet shown, so a test can look at the frame before the slide.
        picker = RegionPickView::create();
        picker->setDetermineBtnBlock([this](int64_t p, int64_t c, int64_t k, const std::string& province,
                                            const std::string& city, const std::string& county) {
            reports.push_back({p, c, k, province, city, county});
        });
    }
    void show() { picker->showWithView(host); }
    std::string wheels() {
        auto& p = *picker->pickerView();
        std::string out;
        for (int64_t c = 0; c < 3; ++c)
            out += (c ? "|" : "") + orvi::test::rowText(p, p.selectedRowInComponent(c), c);
        return out;
    }

    std::shared_ptr<platform::View> host = platform::View::create({{0, 0}, {375, 812}});
    std::shared_ptr<RegionPickView> picker;
    std::vector<Report> reports;
};

TEST_F(RegionPicker, SlidesUpWithItsPanelOverADarkLayer) {
    // The host's 812 points plus 300 for the slide; showing moves the top from 0 to −300.
    EXPECT_EQ(picker->frame(), (Rect{{0, 0}, {375, 1112}}));
    show();
    EXPECT_EQ(picker->superview(), host);
    EXPECT_EQ(picker->frame(), (Rect{{0, -300}, {375, 1112}}));
    // The dark layer reaches the panel's top; the panel stands from 512 to 762 in the host.
    EXPECT_EQ(picker->darkView()->frame(), (Rect{{0, -300}, {375, 1112}}));
    EXPECT_EQ(picker->darkView()->alpha(), 0.3);
    // Converted to the host because the panel moves with the picker: 812 inside the picker less
    // the 300 of the slide is 512. With its height of 250 it ends at 762, leaving a 50-point strip
    // below.
    EXPECT_EQ(picker->backView()->convertRectTo(picker->backView()->bounds(), host.get()),
              (Rect{{0, 512}, {375, 250}}));
    EXPECT_EQ(picker->cancelBtn()->frame(), (Rect{{0, 0}, {60, 50}}));
    EXPECT_EQ(picker->DetermineBtn()->frame(), (Rect{{315, 0}, {60, 50}}));
    EXPECT_EQ(picker->addressLb()->frame(), (Rect{{50, 0}, {275, 50}}));
    EXPECT_EQ(picker->addressLb()->text(), "所在地区");
    EXPECT_EQ(picker->pickerView()->frame(), (Rect{{0, 50}, {375, 200}}));
    EXPECT_EQ(picker->pickerView()->backgroundColor(), platform::Color::rgb255(240, 239, 245));
    EXPECT_EQ(wheels(), "北京市|北京市|东城区");
    EXPECT_TRUE(reports.empty());
}

TEST_F(RegionPicker, EveryTurnReportsTheWholeSelection) {
    const struct {
        const char* what;
        std::vector<std::pair<int64_t, int64_t>> turns;  // (component, row)
        Report report;
        std::string wheels;
    } cases[] = {
        {"a province resets city and county",
         {{0, 2}, {1, 1}, {2, 1}, {0, 2}},
         {44, 4401, 440103, "广东省", "广州市", "荔湾区"},
         "广东省|广州市|荔湾区"},
        {"ids given as numeric texts",
         {{0, 1}},
         {31, 3101, 310101, "上海市", "上海市", "黄浦区"},
         "上海市|上海市|黄浦区"},
        {"a province without cities",
         {{0, 3}},
         {81, 0, 0, "香港特别行政区", "", ""},
         "香港特别行政区|<none>|<none>"},
        {"a city without counties",
         {{0, 2}, {1, 2}},
         {44, 4420, 0, "广东省", "中山市", ""},
         "广东省|中山市|<none>"},
        {"a county", {{2, 1}}, {11, 1101, 110102, "北京市", "北京市", "西城区"}, "北京市|北京市|西城区"},
    };
    show();
    // The cases share one picker, so each begins by turning the province wheel back to row 0,
    // which also resets city and county. The reports this causes are cleared before the counted
    // turns.
    for (const auto& c : cases) {
        picker->pickerView()->selectRow(0, 0, false);
        picker->pickerView()->spin(0, 0);
        reports.clear();
        for (auto [component, row] : c.turns)
            ASSERT_TRUE(picker->pickerView()->spin(row, component)) << c.what;
        // One report per turn: a province turn that also resets the other two wheels still reports
        // once. Stopping here also keeps back() off an empty vector.
        ASSERT_EQ(reports.size(), c.turns.size()) << c.what;
        EXPECT_EQ(reports.back(), c.report) << c.what;
        EXPECT_EQ(wheels(), c.wheels) << c.what;
    }
}

TEST_F(RegionPicker, ConfirmJoinsTheNamesReportsAndCloses) {
    show();
    platform::touch::tap(*picker->DetermineBtn());
    EXPECT_EQ(picker->addressStr(), "北京市北京市东城区");
    // Comparing the whole vector shows that confirming reports exactly once, even with no wheel
    // turned.
    EXPECT_EQ(reports, (std::vector<Report>{{11, 1101, 110101, "北京市", "北京市", "东城区"}}));
    // Down by 250 (not 300) over 0.3 s, then gone.
    EXPECT_EQ(picker->frame().y(), -50);
    // The frame takes its final value at once, but the picker stays in the host until the
    // animation has run.
    EXPECT_EQ(picker->superview(), host);
    advance(0.3);
    EXPECT_FALSE(picker->superview());

    // This picker has no block set, so confirming must work without one. Hong Kong has no cities,
    // and the empty names add nothing to the joined text.
    auto second = RegionPickView::create();
    second->showWithView(host);
    second->pickerView()->spin(3, 0);
    platform::touch::tap(*second->DetermineBtn());
    EXPECT_EQ(second->addressStr(), "香港特别行政区");
}

TEST_F(RegionPicker, CancelAndTheDarkLayerCloseWithoutAReport) {
    show();
    picker->pickerView()->spin(1, 0);
    // Drops the report of the turn, so the final check covers only what closing does.
    reports.clear();
    platform::touch::tap(*picker->cancelBtn());
    advance(0.3);
    EXPECT_FALSE(picker->superview());

    auto second = RegionPickView::create();
    // Records into the same vector, so a report from either picker would fail the check at the
    // end.
    second->setDetermineBtnBlock([this](int64_t, int64_t, int64_t, const std::string&, const std::string&,
                                        const std::string&) { reports.push_back({}); });
    second->showWithView(host);
    // Tapped through the host at y 100, well above the panel's top at 512, so hit-testing has to
    // find the dark layer.
    platform::touch::tap(*host, {187, 100});  // on the dark layer
    advance(0.3);
    EXPECT_FALSE(second->superview());
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(second->addressStr().empty());
}

TEST_F(RegionPicker, MissingOrBrokenListsShowEmptyWheels) {
    const struct {
        const char* what;
        std::map<std::string, std::string> files;
    } cases[] = {
        {"no files", {}},
        {"an empty province list", {{"sheng.json", "[]"}, {"shi.json", "[]"}, {"xian.json", "[]"}}},
        {"not JSON", {{"sheng.json", "[{\"id\": 1, "}, {"shi.json", ""}}},
        {"not lists", {{"sheng.json", "{\"id\": 1}"}, {"shi.json", "7"}, {"xian.json", "null"}}},
        {"entries that are not objects", {{"sheng.json", "[1, \"北京\", null]"}}},
    };
    for (const auto& c : cases) {
        // The bundle and its files must be in place before the picker is created, and the log
        // capture too, so that loading problems are caught. Files a case doesn't name are absent
        // from the bundle.
        orvi::test::ScopedMainBundle bundle;
        for (auto& [name, text] : c.files) bundle.write(name, text);
        platform::ScopedLogCapture log;
        auto empty = RegionPickView::create();
        int reported = 0;
        empty->setDetermineBtnBlock([&](int64_t, int64_t, int64_t, const std::string&, const std::string&,
                                        const std::string&) { ++reported; });
        empty->showWithView(host);
        EXPECT_EQ(empty->pickerView()->numberOfRowsInComponent(0), 0) << c.what;
        EXPECT_EQ(empty->pickerView()->numberOfRowsInComponent(1), 0) << c.what;
        // With no rows there is nothing to turn to, so spin returns false.
        EXPECT_FALSE(empty->pickerView()->spin(0, 0)) << c.what;
        platform::touch::tap(*empty->DetermineBtn());
        // Confirming without a selection calls no block and leaves the address empty, yet the
        // picker still closes.
        EXPECT_EQ(reported, 0) << c.what;
        EXPECT_EQ(empty->addressStr(), "") << c.what;
        // An empty list is valid JSON, so only the other cases must leave something in the log.
        if (c.files.count("sheng.json") == 0 || c.files.at("sheng.json") != "[]") {
            EXPECT_FALSE(log.sink().lines().empty()) << c.what;  // what was wrong is logged
        }
        advance(0.3);
        EXPECT_FALSE(empty->superview()) << c.what;
    }
}

TEST_F(RegionPicker, Snapshot) {
    host->setBackgroundColor(platform::Color::white());
    show();
    picker->pickerView()->spin(2, 0);
    picker->pickerView()->spin(1, 1);
    // Lets the slide finish, so the picture shows the panel in its final place.
    advance(0.3);
    host->layoutIfNeeded();
    orvi::ViewSnapshot shot(*host, "region-picker");
    EXPECT_TRUE(shot.showsContent(*picker->addressLb()));
    EXPECT_TRUE(shot.showsContent(*picker->pickerView()));
    // White under a black layer of alpha 0.3 comes out at 0.7, so 0.8 leaves some margin.
    EXPECT_LT(shot.colorAt({187, 200}).r, 0.8);                     // dimmed
    EXPECT_EQ(shot.colorAt({187, 790}), platform::Color::white());  // the strip under the panel is not
}

}  // namespace
