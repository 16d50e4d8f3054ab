// The about screen (header, empty list, footer at the bottom), its row record and cell, and the
// text view with a placeholder.
#include "app/profile/MineFeedbackTextView.h"
#include "app/profile/MineModel.h"
#include "app/profile/MineSettingAboutController.h"
#include "app/profile/MineTableViewCell.h"
#include "app/tests/SettingsTestSupport.h"
#include "foundation/tools/UIColor+Extend.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

class AboutTest : public SettingsShellTest {
protected:
    // Reaches the screen as a user would, by tapping the fourth row of the first settings section.
    // It returns null if the settings did not open, so callers must assert the result before using
    // it.
    std::shared_ptr<MineSettingAboutController> openAbout() {
        signInAs(api.account(), "1");
        auto settings = openSettings();
        if (!settings) return nullptr;
        settings->tableView()->tapRow({0, 3});
        return top<MineSettingAboutController>();
    }
};

TEST_F(AboutTest, HeaderListAndFooter) {
    auto about = openAbout();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->title(), "关于");
    EXPECT_EQ(about->versionLabel()->text(), "V 1.0.0");
    EXPECT_EQ(about->versionLabel()->textColor(), Extend::colorWithHexString("cd3131"));
    auto header = about->headerView();
    EXPECT_EQ(header->frame().height(), 200);
    EXPECT_EQ(header->frame().width(), 375);
    // The logo is centred in the 375 wide header: (375 - 132) / 2 = 121.5. The version label then
    // starts 12 below the logo's bottom edge, at 156.
    EXPECT_EQ(about->logoView()->frame(), (platform::Rect{121.5, 76, 132, 68}));
    EXPECT_EQ(about->versionLabel()->frame().minY(), 76 + 68 + 12);
    EXPECT_EQ(about->versionLabel()->frame().midX(), 187.5);
    // No information rows, nothing to scroll.
    EXPECT_TRUE(about->dataArray().empty());
    EXPECT_TRUE(about->tableView()->visibleCells().empty());
    EXPECT_FALSE(about->tableView()->isScrollEnabled());
    // The header starts below the bar; the footer sits on the screen's bottom.
    auto bar = mineStack()->navigationBar();
    // Header and bar live in different parent views, so both frames are converted to window
    // coordinates before their edges are compared.
    EXPECT_EQ(header->convertRectTo(header->bounds(), nullptr).minY(),
              bar->convertRectTo(bar->bounds(), nullptr).maxY());
    auto footer = about->footerView();
    // 812 is the bottom of the test screen in window coordinates; the label's own check below is
    // relative to the footer instead.
    EXPECT_EQ(footer->convertRectTo(footer->bounds(), nullptr).maxY(), 812);
    auto label = about->footerLabel();
    EXPECT_EQ(label->frame().maxY(), footer->bounds().height() - 15);
    EXPECT_EQ(label->frame().midX(), 187.5);

    ViewSnapshot shot(*window(), "about");
    EXPECT_TRUE(shot.showsContent(*about->logoView()));
    EXPECT_TRUE(shot.showsContent(*about->versionLabel()));
    EXPECT_TRUE(shot.showsContent(*label));

    // The back button pops it.
    platform::touch::tap(*platform::backItemButton(about->navigationItem().leftBarButtonItem()));
    EXPECT_EQ(mineStack()->topViewController()->className(), "OVMySettingViewController");
}

TEST_F(AboutTest, RecordAndCell) {
    // The record is given more than it needs: phone and desc2, the latter a number instead of a
    // text, must not disturb the three fields checked below.
    auto model = MineModel::mineModelWithDic({{"iconImage", "返回"},
                                              {"desc", "客服电话"},
                                              {"viewController", "X"},
                                              {"phone", "400"},
                                              {"desc2", 3}});
    EXPECT_EQ(model.iconImage, "返回");
    EXPECT_EQ(model.desc, "客服电话");
    EXPECT_EQ(model.viewController, "X");
    // JSON that is an array instead of an object must give a record with empty fields rather than
    // fail.
    auto empty = MineModel::mineModelWithDic(platform::Json::array({1, 2}));
    EXPECT_TRUE(empty.desc.empty());

    MineTableViewCell cell;
    cell.setMineModel(model);
    EXPECT_EQ(cell.textLabel()->text(), "客服电话");
    EXPECT_EQ(cell.textLabel()->font().pointSize(), 15);
    EXPECT_EQ(cell.textLabel()->textColor(), Extend::colorWithHexString("333333"));
    EXPECT_EQ(cell.imageView()->image()->name(), "返回");
    EXPECT_EQ(cell.reuseIdentifier(), "minTableViewCell");
}

// Typing one character hides the placeholder, and deleting it, which empties the text again, must
// bring the placeholder back.
TEST_F(AboutTest, FeedbackTextViewPlaceholderShownHiddenShown) {
    auto text = MineFeedbackTextView::create({0, 0, 355, 120});
    text->setPlaceholder("请输入您的意见");
    auto label = text->feedbackPlaceholderLabel();
    EXPECT_EQ(label->text(), "请输入您的意见");
    EXPECT_EQ(label->frame().origin, (platform::Point{8, 8}));
    // The expected width is 319, taken from the 375 wide screen and not from the text view's own
    // 355, so resizing the text view in this test would not change it.
    EXPECT_EQ(label->frame().width(), 375 - 56);
    EXPECT_EQ(label->font().pointSize(), 15);
    EXPECT_FALSE(label->isHidden());
    ASSERT_TRUE(text->typeText("a"));
    EXPECT_TRUE(label->isHidden());
    ASSERT_TRUE(text->deleteBackward());
    EXPECT_FALSE(label->isHidden());
}

}  // namespace
}  // namespace orvi::test
