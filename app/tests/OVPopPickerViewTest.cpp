// The category picker: the list loaded on showing, the first category chosen, every settle
// reported, what "确定" and "取消" hand over, replies that are not lists, the dimmed area, the
// loading indicator, and the panel's geometry.
#include "app/profile/OVPopPickerView.h"

#include "app/tests/ProfileTestSupport.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Fixture in which show() puts up a fresh picker whose two callbacks append to settled and
// confirmed, and loaded() waits until its category request is over. Both vectors belong to the
// fixture and not to a picker, so a test that shows several pickers has to clear them between
// rounds.
class PickerTest : public ProfileTest {
protected:
    // The callbacks are set before showInView because showing is what starts the load. The forced
    // layout lets a test read frames at once.
    std::shared_ptr<OVPopPickerView> show() {
        auto picker = OVPopPickerView::create();
        picker->setCataIdBlock([this](int32_t id, const OVCatalogQueryModel& c) {
            settled.push_back(id);
            EXPECT_EQ(c.categoryId, id);
        });
        picker->setTrueBtnBlock(
            [this](const std::optional<OVCatalogQueryModel>& c) { confirmed.push_back(c); });
        picker->showInView(root->view());
        window->layoutIfNeeded();
        return picker;
    }
    // A missing loading indicator is taken as the end of the load, so this makes sense only after
    // show(). A timeout fails the test, but the ASSERT leaves only this helper and the caller runs
    // on.
    void loaded(const std::shared_ptr<OVPopPickerView>& picker) {
        ASSERT_TRUE(loopback::runUntil([&] { return !picker->loadingHUD(); }));
        window->layoutIfNeeded();
    }
    std::vector<int32_t> settled;
    std::vector<std::optional<OVCatalogQueryModel>> confirmed;
};

TEST_F(PickerTest, LoadsOnShowingAndConfirmsTheFirstCategory) {
    auto picker = show();
    EXPECT_TRUE(picker->loadingHUD());
    loaded(picker);
    // Comparing the whole list of bodies also rules out a second request for the same showing.
    EXPECT_EQ(
        bodies(kCategoryPath),
        (std::vector<platform::Json>{{{"user_device", "device-profile"}, {"user_token", "tok-loopback-1"}}}));
    ASSERT_EQ(picker->pickviewArr().size(), 5u);
    EXPECT_EQ(picker->pickerView()->numberOfRowsInComponent(0), 5);
    ASSERT_TRUE(picker->selectModel());
    EXPECT_EQ(picker->selectModel()->categoryInfo, "职业技能");

    // Panel 275 at the bottom, the wheel 216 at its bottom, the rule 44 below its top.
    const auto screen = window->bounds().size;
    EXPECT_EQ(picker->backBg()->frame(), (platform::Rect{0, screen.height - 275, screen.width, 275}));
    // In panel coordinates the wheel starts at 275 - 216 = 59 and ends flush with the panel's
    // bottom edge.
    EXPECT_EQ(picker->pickerView()->frame(), (platform::Rect{0, 275 - 216, screen.width, 216}));
    EXPECT_EQ(picker->lineView()->frame(), (platform::Rect{0, 44, screen.width, 1}));
    EXPECT_EQ(picker->cancleBtn()->frame(), (platform::Rect{8, 0, 44, 44}));
    // The 44-wide button starts 52 from the right edge, which leaves 8 free and mirrors the cancel
    // button's 8 on the left.
    EXPECT_EQ(picker->trueBtn()->frame(), (platform::Rect{screen.width - 52, 0, 44, 44}));
    EXPECT_EQ(picker->backBg()->tag(), OVPopShadowView::kContentBoxTag);

    // The panel slides up for 0.3 s from its showing; a picture shows where it is drawn now.
    platform::RunLoop::main().runFor(0.35);
    ViewSnapshot shot(*window, "category-picker");
    EXPECT_TRUE(shot.showsContent(*picker->betweenLabel()));
    EXPECT_TRUE(shot.showsContent(*picker->cancleBtn()));
    EXPECT_TRUE(shot.showsContent(*picker->trueBtn()));
    EXPECT_TRUE(shot.showsContent(*picker->pickerView()));

    // The dimmed area takes no taps.
    platform::touch::tap(*window, {187, 100});
    // The tapped point is 100 below the top, while the panel starts at screen.height - 275, so any
    // screen taller than 375 has the point outside the panel.
    EXPECT_TRUE(picker->isShowing());

    platform::touch::tap(*picker->trueBtn());
    ASSERT_EQ(confirmed.size(), 1u);
    ASSERT_TRUE(confirmed[0]);
    EXPECT_EQ(confirmed[0]->categoryId, 1);
    EXPECT_FALSE(picker->isShowing());
    // Neither the preselected first category nor the confirmation counts as a settle; that
    // callback needs the wheel to move.
    EXPECT_TRUE(settled.empty());
}

TEST_F(PickerTest, EverySettleIsReportedAndCancelConfirmsNothing) {
    auto picker = show();
    loaded(picker);
    // Rows count from 0 and the default category ids from 1, so settling on rows 1 and 2 reports
    // ids 2 and 3.
    picker->pickerView()->spin(1, 0);
    picker->pickerView()->spin(2, 0);
    EXPECT_EQ(settled, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(picker->selectModel()->categoryInfo, "兴趣爱好");
    platform::touch::tap(*picker->cancleBtn());
    EXPECT_TRUE(confirmed.empty());
    EXPECT_FALSE(picker->isShowing());
}

TEST_F(PickerTest, RepliesWithoutAListConfirmNothing) {
    // The first two replies hold no category to choose. The third is a valid list whose only entry
    // has an id and nothing else.
    const platform::Json replies[] = {platform::Json::array(),
                                      {{"errorcode", 0}, {"data", platform::Json::array()}},
                                      platform::Json::array({{{"categoryId", 9}}})};
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.dump());
        api.certifications().setCategories(reply);
        confirmed.clear();
        auto picker = show();
        loaded(picker);
        // Confirming with nothing chosen still calls the block once, with an empty optional, so
        // the receiver has to test it before use.
        picker->didTrueBtn();
        ASSERT_EQ(confirmed.size(), 1u);
        if (reply.is_array() && !reply.empty()) {
            ASSERT_TRUE(confirmed[0]);  // a category without a text: an empty row title, id 9
            EXPECT_EQ(confirmed[0]->categoryId, 9);
            // A present view maps to "" and a missing one to "none", so this asks only that row 0
            // has a view.
            EXPECT_EQ(picker->pickerView()->viewForRow(0, 0) ? "" : "none", std::string());
        } else {
            EXPECT_FALSE(confirmed[0]);
        }
    }
}

TEST_F(PickerTest, TheLoadingIndicatorGoesWhenThePickerCloses) {
    api.server().on("POST", kCategoryPath, [](const loopback::RecordedRequest&) {
        loopback::Reply reply = loopback::Reply::json(loopback::Certifications::defaultCategories());
        // Half a second is long enough for the picker to be closed first and short enough for the
        // reply to land within the 0.7 s pumped below.
        reply.delaySeconds = 0.5;
        return reply;
    });
    auto picker = show();
    ASSERT_TRUE(picker->loadingHUD());
    picker->didCancleBtn();
    // The indicator is looked up on the view that hosted the picker, so one left behind there
    // would be found even though the picker has closed.
    EXPECT_TRUE(platform::ProgressHUD::HUDsForView(*root->view()).empty());
    // The late reply changes nothing on screen.
    platform::RunLoop::main().runFor(0.7);
    EXPECT_TRUE(platform::ProgressHUD::HUDsForView(*root->view()).empty());
}

}  // namespace
}  // namespace orvi::test
