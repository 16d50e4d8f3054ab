// The mask picker: one column of texts hands over the row + 1, two dependent columns hand over
// the first entry's name with the chosen city, other data shows nothing and sends nothing; the
// mask and "取消" only hide; the picker's height moves picker and bar together.
#include "ui/controls/ChioceAndMaskView.h"

#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/UiTestSupport.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace {

using platform::Json;
using platform::Rect;

// The city lists hold 3, 2 and 0 entries, which covers a second column that shrinks and one with
// nothing to choose. The column count is the text "2" here, while other cases give a number; both
// forms are accepted.
const Json kProvinces = Json::parse(R"({"componentNum": "2", "compoentDataArray": [
    {"name": "广东", "cities": [{"name": "广州", "id": 1}, {"name": "深圳", "id": 2}, {"name": "佛山", "id": 3}]},
    {"name": "浙江", "cities": [{"name": "杭州", "id": 4}, {"name": "宁波", "id": 5}]},
    {"name": "台湾", "cities": []}]})");

// The view covers y = 212 to 812, the lower part of the container. The callback is set before the
// data, so anything sent while loading would be recorded too. It captures `this`, so a Chooser has
// to stay where it was built.
struct Chooser {
    std::shared_ptr<platform::View> container = platform::View::create({{0, 0}, {375, 812}});
    std::shared_ptr<ChioceAndMaskView> view = ChioceAndMaskView::create({{0, 212}, {375, 600}});
    std::vector<Json> choices;
    explicit Chooser(const Json& data) {
        container->addSubview(view);
        view->callBack = [this](const Json& choice) { choices.push_back(choice); };
        view->setDataDic(data);
    }
    platform::PickerView& picker() { return *view->pickerView(); }
    // Item 2 is "确定" and item 0 is "取消"; item 1 stands between them.
    void done() { view->toolBar()->tapItem(2); }
    // Hiding moves the view's top to the screen's lower edge. It is not removed, so its superview
    // says nothing about whether it is showing.
    bool hidden() const { return view->frame().y() == platform::Screen::main().bounds().height(); }
};

TEST(ChioceAndMaskView, PartsStandAtTheBottomOverTheMask) {
    Chooser c(Json::parse(R"({"componentNum": 1, "compoentDataArray": ["甲", "乙", "丙"]})"));
    EXPECT_EQ(c.view->maskView()->frame(), (Rect{{0, 0}, {375, 600}}));
    EXPECT_EQ(c.view->maskView()->alpha(), 0.6);
    // These frames are in the view's own coordinates: 600 - 200 = 400. The bar shares the picker's
    // top edge and lies over its first 44 points.
    EXPECT_EQ(c.picker().frame(), (Rect{{0, 400}, {375, 200}}));
    EXPECT_EQ(c.view->toolBar()->frame(), (Rect{{0, 400}, {375, 44}}));
    auto& items = c.view->toolBar()->items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->title(), "取消");
    EXPECT_EQ(items[2]->title(), "确定");
    EXPECT_EQ(orvi::test::rowText(c.picker(), 1, 0), "乙");

    c.view->setPickerViewHeight(300);
    // With a height of 300 the picker's top becomes 600 - 300 = 300, and the bar has to move to
    // the same line.
    EXPECT_EQ(c.picker().frame(), (Rect{{0, 300}, {375, 300}}));
    EXPECT_EQ(c.view->toolBar()->frame().y(), 300);
}

TEST(ChioceAndMaskView, DoneHandsOverTheChoice) {
    // A single column reports the row + 1, so the third row gives 3. An empty column still
    // reports, with 0, a value no real row can give. Data that cannot be used leaves the picker
    // with 0 components and sends nothing.
    const struct {
        const char* what;
        Json data;
        std::vector<std::pair<int64_t, int64_t>> turns;  // (component, row)
        std::vector<Json> choices;
        int64_t components;
    } cases[] = {
        {"one column, third row",
         Json::parse(R"({"componentNum": 1, "compoentDataArray": ["甲", "乙", "丙"]})"),
         {{0, 2}},
         {3},
         1},
        {"one column, untouched",
         Json::parse(R"({"componentNum": 1, "compoentDataArray": ["甲"]})"),
         {},
         {1},
         1},
        {"one empty column", Json::parse(R"({"componentNum": 1, "compoentDataArray": []})"), {}, {0}, 1},
        {"two columns",
         kProvinces,
         {{0, 1}, {1, 1}},
         {Json::array({"浙江", {{"name", "宁波"}, {"id", 5}}})},
         2},
        {"two columns, nothing to choose in the second", kProvinces, {{0, 2}}, {}, 2},
        {"two columns, an empty first list",
         Json::parse(R"({"componentNum": 2, "compoentDataArray": []})"),
         {},
         {},
         2},
        {"three columns", Json::parse(R"({"componentNum": 3, "compoentDataArray": ["甲"]})"), {}, {}, 0},
        {"no column count", Json::parse(R"({"compoentDataArray": ["甲"]})"), {}, {}, 0},
        {"not a dictionary", Json::array({1, 2}), {}, {}, 0},
    };
    for (const auto& k : cases) {
        Chooser c(k.data);
        EXPECT_EQ(c.picker().numberOfComponents(), k.components) << k.what;
        // The turns are stored as (component, row), but spin takes the row first. The first column
        // must be turned before the second, whose rows depend on it. A refused turn ends the test,
        // as the choice would then mean nothing.
        for (auto [component, row] : k.turns) ASSERT_TRUE(c.picker().spin(row, component)) << k.what;
        c.done();
        // Done hides the view even when there was nothing to send, and leaves it in its container.
        EXPECT_TRUE(c.hidden()) << k.what;
        EXPECT_EQ(c.view->superview(), c.container) << k.what;
        EXPECT_EQ(c.choices, k.choices) << k.what;
    }
}

TEST(ChioceAndMaskView, SecondColumnFollowsTheFirst) {
    Chooser c(kProvinces);
    EXPECT_EQ(c.picker().numberOfRowsInComponent(1), 3);
    c.picker().spin(2, 1);  // 佛山
    c.picker().spin(1, 0);  // 浙江: two cities, the second column keeps row 1 as far as it can
    EXPECT_EQ(c.picker().numberOfRowsInComponent(1), 2);
    // Row 2 no longer exists among two cities, so the selection falls back to the last one, row 1.
    EXPECT_EQ(c.picker().selectedRowInComponent(1), 1);
    EXPECT_EQ(orvi::test::rowText(c.picker(), 1, 1), "宁波");
    EXPECT_EQ(c.view->tmpArray().size(), 2u);
}

TEST(ChioceAndMaskView, MaskAndCancelOnlyHide) {
    for (bool onMask : {true, false}) {
        Chooser c(Json::parse(R"({"componentNum": 1, "compoentDataArray": ["甲", "乙"]})"));
        // Moving the wheel off its first row shows that a turn alone sends nothing, and gives the
        // later check a value other than the default.
        c.picker().spin(1, 0);
        if (onMask) {
            // In the container the picker starts at 212 + 400 = 612, so y = 300 falls inside the
            // view but on the mask.
            platform::touch::tap(*c.container, {187, 300});
        } else {
            c.view->toolBar()->tapItem(0);
        }
        EXPECT_TRUE(c.hidden()) << onMask;
        EXPECT_TRUE(c.choices.empty()) << onMask;
        // Shown again by giving it back its frame, it still works.
        c.view->setFrame({{0, 212}, {375, 600}});
        c.done();
        // Exactly one entry: hiding sent nothing, and the row turned before it was kept, row 1
        // giving 2.
        EXPECT_EQ(c.choices, (std::vector<Json>{2})) << onMask;
    }
}

TEST(ChioceAndMaskView, Snapshot) {
    Chooser c(kProvinces);
    c.container->setBackgroundColor(platform::Color::white());
    c.picker().spin(1, 0);
    orvi::ViewSnapshot shot(*c.container, "mask-picker");
    EXPECT_TRUE(shot.showsContent(*c.view->toolBar()));
    // This band lies below the bar, which ends at 212 + 444 = 656, so only the wheels can put
    // colour there.
    EXPECT_TRUE(shot.showsOtherThan({{0, 700}, {375, 100}}, platform::Color::white()));  // the wheels
    EXPECT_EQ(shot.colorAt({187, 100}), platform::Color::white());                       // above the view
}

}  // namespace
