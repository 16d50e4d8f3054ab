// The mine header (its layout on devices with and without a notch, the badge and hint, the
// upgrade button's tap, the user) and the mine row cell from its nib (styles 0, 1, 2 and 5).
#include "app/profile/OVMyHeadView.h"

#include "app/common/OVMyTableViewCell.h"
#include "app/tests/ProfileTestSupport.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace orvi::test {
namespace {

// Checks two views without their page: the mine header and the row cell loaded from its nib. A
// view goes into the fixture's window at a fixed size and is laid out before its frames are read,
// tapped or drawn. header() does this for the header, and the device model must be set before it
// runs, because the positions depend on the model. The cell test sets the styles side by side,
// then switches one cell back and forth.
std::shared_ptr<OVMyHeadView> header(const std::shared_ptr<platform::Window>& window) {
    auto head = OVMyHeadView::create();
    window->addSubview(head);
    head->setFrame({0, 0, 375, 231});
    head->layoutIfNeeded();
    return head;
}

TEST_F(ProfileTest, TheHeaderSitsLowerOnANotchDevice) {
    // The two numbers are the expected tops of the title and of the settings button.
    struct Case {
        const char* model;
        const char* name;
        double title, settings;
    };
    // The header gives iPhone11,2 the plain layout, with the title 24 points and the button 14
    // points higher than on the first model.
    const Case cases[] = {{"iPhone11,6", "iPhone XS Max", 55, 44}, {"iPhone11,2", "iPhone XS", 31, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Device::current().setModelIdentifier(c.model);
        auto head = header(window);
        // The title is centred, (375 - 80) / 2 = 147.5, and the button ends at the right edge, 331
        // + 44 = 375.
        EXPECT_EQ(head->myTitle()->frame(), (platform::Rect{147.5, c.title, 80, 25}));
        EXPECT_EQ(head->settingBtn()->frame(), (platform::Rect{331, c.settings, 44, 44}));
        EXPECT_NEAR(head->myBkg()->frame().size.height, 200, 0.01);
        // The card ends at the header's own bottom; with a height of 164 it starts at 67.
        EXPECT_NEAR(head->headBigBkg()->frame().maxY(), 231, 0.01);
        EXPECT_EQ(head->headBigBkg()->frame().size.height, 164);
        EXPECT_EQ(head->headImage()->frame().size, (platform::Size{88, 88}));
        EXPECT_EQ(head->headImage()->center(), head->headBkgView()->center());
        OVUser user;
        user.userNickname = "小橙子";
        head->setUser(user);
        // A new name changes the label's size, so the layout must run again before the frames are
        // read.
        head->layoutIfNeeded();
        EXPECT_EQ(head->myNickName()->text(), "小橙子");
        EXPECT_EQ(head->idImage()->frame().minY(), head->myNickName()->frame().maxY());
        ViewSnapshot shot(*head, std::string("mine-header-") + (c.title == 55 ? "notch" : "plain"));
        for (auto v : std::initializer_list<std::shared_ptr<platform::View>>{
                 head->myTitle(), head->myNickName(), head->idImage(), head->idExplain(), head->headImage(),
                 head->settingBtn()})
            EXPECT_TRUE(shot.showsContent(*v)) << v->className();

        // An 18-character name is cut with "…" at the card's edge, inside the screen.
        user.userNickname = "欧维课堂的一位非常非常认真的好老师啊";
        head->setUser(user);
        head->layoutIfNeeded();
        const auto card = head->headBigBkg()->frame();
        const auto name = head->myNickName()->frame();
        EXPECT_LE(name.maxX(), card.maxX() - 16);
        // Keeps the edge check honest: a label shrunk to nothing would also end inside the card.
        EXPECT_GT(name.width(), 100);
        EXPECT_TRUE(head->myNickName()->displayedLayout().truncated);
        ViewSnapshot cut(*head, std::string("mine-header-long-name-") + (c.title == 55 ? "notch" : "plain"));
        EXPECT_TRUE(cut.showsContent(*head->myNickName()));
        // The window is shared by both rounds, so the old header must go before the next is added.
        head->removeFromSuperview();
    }
}

TEST_F(ProfileTest, TheHeaderBadgeHintAndUpgradeButton) {
    auto head = header(window);
    int avatar = 0, settings = 0, upgrades = 0, hints = 0;
    platform::touch::tap(*head->headImage());
    platform::touch::tap(*head->settingBtn());
    // The sum is zero only if neither tap counted.
    EXPECT_EQ(avatar + settings, 0);  // no blocks yet: nothing
    head->didHeadViewBlock = [&] { ++avatar; };
    head->didSettingAction = [&] { ++settings; };
    // The upgrade button and the hint are controls that take actions, while the avatar and the
    // settings button report through blocks.
    head->updateVIP()->addAction([&](platform::Control&) { ++upgrades; },
                                 platform::ControlEventTouchUpInside);
    head->idExplain()->addAction([&](platform::Control&) { ++hints; }, platform::ControlEventTouchUpInside);
    platform::touch::tap(*head->headImage());
    platform::touch::tap(*head->settingBtn());
    EXPECT_EQ(avatar, 1);
    EXPECT_EQ(settings, 1);

    EXPECT_TRUE(head->updateVIP()->isHidden());
    // Hiding the badge and the hint does not reveal the upgrade button; the caller shows it
    // separately.
    head->hideIDView(true);
    EXPECT_TRUE(head->idImage()->isHidden());
    EXPECT_TRUE(head->idExplain()->isHidden());
    EXPECT_TRUE(head->updateVIP()->isHidden());
    head->updateVIP()->setHidden(false);
    EXPECT_EQ(head->updateVIP()->frame(), head->idExplain()->frame());
    // The tap goes to a point of the window, so hit testing picks the view. Both controls share
    // this frame, and the hidden hint must let the upgrade button have it.
    platform::touch::tap(*window, head->convertPointTo(head->idExplain()->center(), window.get()));
    EXPECT_EQ(upgrades, 1);
    EXPECT_EQ(hints, 0);
    head->hideIDView(false);
    EXPECT_FALSE(head->idImage()->isHidden());
    // Showing the badge again leaves the upgrade button as the caller set it.
    EXPECT_FALSE(head->updateVIP()->isHidden());
}

TEST_F(ProfileTest, RowCellStylesFromTheNib) {
    auto table = platform::TableView::create({0, 0, 375, 64});
    OVMyTableViewCell::registerNib(*table);
    auto cell = std::dynamic_pointer_cast<OVMyTableViewCell>(table->dequeueReusableCell("OVMyTableViewCell"));
    ASSERT_TRUE(cell);
    // A part the nib failed to connect would be null and break the checks that follow.
    ASSERT_TRUE(cell->myTitle() && cell->mySubTitle() && cell->arrow());
    EXPECT_EQ(cell->myStyle(), 0);
    auto box = platform::View::create({0, 0, 375, 4 * 64});
    box->setBackgroundColor(platform::Color::fromHex("f8f8f8"));
    window->addSubview(box);
    const struct {
        int64_t style;
        const char* title;
        const char* sub;
    } rows[] = {
        {0, "账号", "13800000000"}, {1, "昵称", "小橙子"}, {2, "修改密码", ""}, {5, "认证", "未认证"}};
    std::vector<std::shared_ptr<OVMyTableViewCell>> cells;
    for (size_t i = 0; i < 4; ++i) {
        auto c = OVMyTableViewCell::loadFromNib();
        c->setFrame({0, 64.0 * double(i), 375, 64});
        // A fresh cell has style 0, whose arrow is hidden. Passing through style 1 first gives
        // style 5 an arrow to keep.
        if (rows[i].style == 5) c->setMyStyle(1);
        c->setMyStyle(rows[i].style);
        c->myTitle()->setText(rows[i].title);
        c->mySubTitle()->setText(rows[i].sub);
        box->addSubview(c);
        cells.push_back(c);
    }
    box->layoutIfNeeded();
    const double contentW = 375 - 20;
    // The content is inset by 10 at the sides and 5 above and below: 375 - 20 = 355 wide and 64 -
    // 10 = 54 high.
    EXPECT_EQ(cells[0]->contentView()->frame(), (platform::Rect{10, 5, contentW, 54}));
    EXPECT_TRUE(cells[0]->arrow()->isHidden());
    // Without an arrow the subtitle runs from 220 to 8 short of the content's edge, 347, which
    // makes it 127 wide.
    EXPECT_EQ(cells[0]->mySubTitle()->frame(), (platform::Rect{220, 16.5, contentW - 8 - 220, 21}));
    EXPECT_FALSE(cells[1]->arrow()->isHidden());
    EXPECT_EQ(cells[1]->arrow()->frame(), (platform::Rect{contentW - 16, 20, 8, 14}));
    // With an arrow, which spans 339 to 347, the subtitle ends 8 before it, at 331.
    EXPECT_EQ(cells[1]->mySubTitle()->frame().maxX(), contentW - 16 - 8);
    EXPECT_TRUE(cells[2]->mySubTitle()->isHidden());
    EXPECT_FALSE(cells[2]->arrow()->isHidden());
    EXPECT_EQ(cells[3]->myStyle(), 5);  // the look of style 1 kept
    EXPECT_FALSE(cells[3]->arrow()->isHidden());
    EXPECT_FALSE(cells[3]->mySubTitle()->isHidden());
    ViewSnapshot shot(*box, "mine-row-styles");
    // Only the titles are checked on all the rows, as style 2 shows no subtitle and style 0 no
    // arrow.
    for (auto& c : cells) EXPECT_TRUE(shot.showsContent(*c->myTitle()));
    EXPECT_TRUE(shot.showsContent(*cells[1]->arrow()));

    // 1 → 2 → 1: hidden, then shown again beside the arrow.
    auto& c = cells[1];
    // A cell can change style during its life, so each style must undo what the one before it hid.
    c->setMyStyle(2);
    box->layoutIfNeeded();
    EXPECT_TRUE(c->mySubTitle()->isHidden());
    EXPECT_FALSE(c->arrow()->isHidden());
    c->setMyStyle(1);
    box->layoutIfNeeded();
    EXPECT_FALSE(c->mySubTitle()->isHidden());
    // The right edge must return to 331, beside the arrow, and not to the 347 of style 0.
    EXPECT_EQ(c->mySubTitle()->frame().maxX(), contentW - 16 - 8);
}

}  // namespace
}  // namespace orvi::test
