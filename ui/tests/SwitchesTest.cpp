// The pill switch and the dot switch.
#include "foundation/tests/ImageAssets.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "ui/controls/HomeSwith3View.h"
#include "ui/controls/OVSwitch.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::Color;
using platform::Rect;

// Checks two switches that share one pattern: a list of buttons with one chosen, a callback for
// taps, and silent changes made by the program. show() places a switch in the fixture's window
// through constraints and lays it out, after which tests tap buttons and compare the reported
// indexes with the selected states. A tap on the button already chosen is reported again, while
// index changes from code are not reported.
class SwitchesTest : public ::testing::Test {
protected:
    // The view joins the window first, because its left and top constraints are measured from the
    // parent. The final layout pass turns them into the frames that tests compare.
    template <class V>
    void show(const std::shared_ptr<V>& view, Rect frame) {
        window_->addSubview(view);
        view->makeConstraints([&](platform::ConstraintMaker& make) {
            make.left().equalTo(frame.x());
            make.top().equalTo(frame.y());
            make.size().equalTo(frame.size);
        });
        window_->layoutIfNeeded();
    }
    std::vector<bool> chosen(const std::vector<std::shared_ptr<OVButton>>& buttons) {
        std::vector<bool> out;
        for (auto& b : buttons) out.push_back(b->isSelected());
        return out;
    }
    // Declared before window_, so the named images exist before the window is made and are removed
    // only after it has gone.
    orvi::ImageAssets assets_{
        {{"selectPoint", Color::red(), {12, 12}}, {"unselectPoint", Color::gray(), {12, 12}}}};
    std::shared_ptr<platform::Window> window_ = [] {
        auto w = platform::Window::create();
        w->makeKeyAndVisible();
        return w;
    }();
};

TEST_F(SwitchesTest, PillsChooseAndReportEveryTap) {
    std::vector<int64_t> reports;
    auto pills = HomeSwith3View::create([&](int64_t i) { reports.push_back(i); }, {"创建的", "加入的"});
    show(pills, {{20, 100}, {200, 30}});
    auto& b = pills->btnArr();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[1]->frame(), (Rect{{100, 0}, {100, 30}}));
    EXPECT_EQ(pills->layer().cornerRadius, 15);
    EXPECT_EQ(pills->layer().borderWidth, 0.5);
    EXPECT_EQ(chosen(b), (std::vector<bool>{true, false}));
    EXPECT_EQ(b[0]->currentTitleColor(), Extend::colorWithHexString("cd3131"));
    EXPECT_EQ(b[0]->currentBackgroundImage()->pixelAt(0, 0), Color::white());
    EXPECT_EQ(b[1]->currentTitleColor(), Color::white());
    // Only the alpha is compared, since the colour of a fully transparent pixel cannot be seen.
    EXPECT_EQ(b[1]->currentBackgroundImage()->pixelAt(0, 0).a, 0);

    platform::touch::tap(*b[1]);
    platform::touch::tap(*b[1]);  // already chosen: reported again
    EXPECT_EQ(reports, (std::vector<int64_t>{1, 1}));
    EXPECT_EQ(pills->selectedIndex(), 1);

    // Both calls choose button 0 again without a report, so the count stays at the two taps above.
    pills->setIndex(0);
    pills->changeIndex(0);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(chosen(b), (std::vector<bool>{true, false}));

    pills->setSelectedIndex(1);  // follows at the next layout pass
    EXPECT_EQ(chosen(b), (std::vector<bool>{true, false}));
    // Setting selectedIndex leaves the buttons as they are until layout. The view is marked first
    // because layoutIfNeeded acts on views that are waiting for layout.
    pills->setNeedsLayout();
    pills->layoutIfNeeded();
    EXPECT_EQ(chosen(b), (std::vector<bool>{false, true}));
    pills->setSelectedIndex(7);  // out of range: nothing chosen, no crash
    pills->setNeedsLayout();
    pills->layoutIfNeeded();
    EXPECT_EQ(chosen(b), (std::vector<bool>{false, false}));
}

TEST_F(SwitchesTest, PillsWithoutNamesAreOnlyTheCapsule) {
    auto pills = HomeSwith3View::create({}, {});
    show(pills, {{0, 0}, {120, 30}});
    EXPECT_TRUE(pills->subviews().empty());
    EXPECT_EQ(pills->layer().borderColor, Color::white());
    EXPECT_EQ(pills->layer().cornerRadius, 15);

    auto one = HomeSwith3View::create({}, {"个人认证"});
    show(one, {{0, 40}, {120, 30}});
    // The width is divided by the number of names, so a lone pill fills it.
    EXPECT_EQ(one->btnArr()[0]->frame(), (Rect{{0, 0}, {120, 30}}));
}

TEST_F(SwitchesTest, DotSwitch) {
    std::vector<int64_t> reports;
    // One title is given for two buttons: the second button still exists and can be tapped, but
    // has no text.
    auto sw = OVSwitch::create([&](int64_t i) { reports.push_back(i); }, {"公开"});
    show(sw, {{0, 100}, {240, 40}});
    EXPECT_EQ(sw->btn1()->currentTitle(), "公开");
    EXPECT_FALSE(sw->btn2()->currentTitle());  // only its dot
    EXPECT_EQ(sw->btn2()->currentImage()->name(), "unselectPoint");
    EXPECT_EQ(sw->btn1()->currentImage()->name(), "selectPoint");
    EXPECT_EQ(sw->btn2()->frame(), (Rect{{120, 0}, {120, 40}}));
    // The background reaches 2 points above and below the 40-point switch, hence 44 high. Its
    // radius is still 20, half of the switch's height and not of its own.
    EXPECT_EQ(sw->bkg()->frame(), (Rect{{0, -2}, {240, 44}}));
    EXPECT_EQ(sw->bkg()->layer().cornerRadius, 20);
    EXPECT_EQ(sw->btn1()->layer().cornerRadius, 20);
    EXPECT_EQ(sw->btn1()->currentTitleColor(), Extend::colorWithHexString("333333"));

    platform::touch::tap(*sw->btn2());
    platform::touch::tap(*sw->btn2());
    EXPECT_EQ(reports, (std::vector<int64_t>{1, 1}));
    EXPECT_EQ(chosen(sw->btnArr()), (std::vector<bool>{false, true}));
    // A change from code moves the choice back to the first button and adds no report to the two
    // from the taps.
    sw->changeIndex(0);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(chosen(sw->btnArr()), (std::vector<bool>{true, false}));

    // With more titles than the two buttons read here, the second button takes the second title in
    // the list.
    auto many = OVSwitch::create({}, {"甲", "乙", "丙"});
    EXPECT_EQ(many->btn2()->currentTitle(), "乙");
}

}  // namespace
