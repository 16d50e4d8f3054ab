// The account-detail rows (style, height, the value label's edge), the self header, and the
// system notification record and cells (the 12-hour time, the fields shown).
#include "app/profile/MineDetailCell.h"
#include "app/profile/MineSystemNotificationCell.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/device/Device.h"
#include "platform/ui/Window.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <memory>
#include <unicode/timezone.h>

namespace orvi::test {
namespace {

// Fixture for rows and headers placed in a real 375-point window. The device idiom and the default
// time zone are shared by the whole process, so each test starts by setting both.
class MineDetailTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Device::current().setIdiom(platform::DeviceIdiom::Phone);
        // createDefault returns a copy that the caller owns, so the earlier zone is kept here
        // until TearDown.
        previousZone.reset(icu::TimeZone::createDefault());
        // adoptDefault takes ownership of the new zone, so it must not be deleted here. Without a
        // fixed zone the expected times would depend on the machine.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
        window = platform::Window::create();
        window->setFrame({0, 0, 375, 400});
        window->setBackgroundColor(platform::Color::white());
        window->makeKeyAndVisible();
    }
    // setDefault copies the zone, unlike adoptDefault, so previousZone stays the owner and frees
    // its object as usual.
    void TearDown() override { icu::TimeZone::setDefault(*previousZone); }
    // The cell in the window at `y`, laid out.
    template <class T>
    std::shared_ptr<T> place(std::shared_ptr<T> cell, double y, double height) {
        // Layout runs on the window after the cell is added, so the frames a test reads afterwards
        // are final.
        cell->setFrame({0, y, 375, height});
        window->addSubview(cell);
        window->layoutIfNeeded();
        return cell;
    }
    std::unique_ptr<icu::TimeZone> previousZone;
    std::shared_ptr<platform::Window> window;
};

TEST_F(MineDetailTest, StylesHeightsAndEdges) {
    struct Case {
        platform::Json dic;
        const char* identifier;
        double height;
        platform::TableViewCellAccessoryType accessory;
        // The checks below look only at whether this is zero or negative. The 15-point inset
        // itself follows from the accessory type.
        double descRight;  // the value label's right edge in the content view (0: not shown)
    };
    using A = platform::TableViewCellAccessoryType;
    // The first row has no image key and still gets the picture identifier, just like the row with
    // an address. isAccessory separates the two text rows, and the additional key "extra" is
    // ignored.
    const Case cases[] = {
        {{{"title", "头像"}, {"desc", "hidden"}}, "mineDetailCellWithImage", 74, A::DisclosureIndicator, 0},
        {{{"title", "头像"}, {"image", "https://127.0.0.1:1/x.png"}},
         "mineDetailCellWithImage",
         74,
         A::DisclosureIndicator,
         0},
        {{{"title", "昵称"}, {"image", ""}, {"desc", "Loopback"}, {"isAccessory", true}},
         "mineDetailCellNormal",
         44,
         A::DisclosureIndicator,
         -1},
        {{{"title", "账号"}, {"image", ""}, {"desc", "13800000000"}, {"isAccessory", false}, {"extra", 1}},
         "mineDetailCellWithNoAccessory",
         44,
         A::None,
         -15},
    };
    // Rows are stacked with gaps of 4 points, so their tops are 0, 78, 156 and 204. They must not
    // overlap, as one snapshot of all four is taken at the end.
    double y = 0;
    std::vector<std::shared_ptr<MineDetailCell>> cells;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        const auto model = MineDeatilModel::detailModelWithDic(c.dic);
        EXPECT_EQ(MineDetailCell::getReuseIdentifier(model), c.identifier);
        EXPECT_EQ(MineDetailCell::getCellHeight(model), c.height);
        // The identifier decides which subviews the cell builds and how they are laid out, so it
        // has to be the one that belongs to the model set next.
        auto cell = MineDetailCell::create(c.identifier);
        cell->setCellModel(model);
        place(cell, y, c.height);
        y += c.height + 4;
        cells.push_back(cell);
        EXPECT_EQ(cell->accessoryType, c.accessory);
        auto content = cell->contentView();
        EXPECT_EQ(cell->titleLabel()->frame().minX(), 15);
        EXPECT_EQ(cell->titleLabel()->frame().midY(), content->bounds().midY());
        if (c.descRight == 0) {
            // The label object exists in the picture style too; what tells the styles apart is
            // whether it has a superview.
            EXPECT_FALSE(cell->descLabel()->superview());  // desc is never shown in the picture style
            EXPECT_EQ(cell->iconImageView()->frame().size, (platform::Size{50, 50}));
            EXPECT_EQ(cell->iconImageView()->frame().maxX(), content->bounds().maxX());
            // Both picture rows show "avatar" at this point: one has no address, and for the other
            // no loaded picture has taken its place yet.
            EXPECT_EQ(cell->iconImageView()->image()->name(), "avatar");
        } else {
            // With an indicator the label reaches the content view's right edge; without one it
            // stays 15 points inside.
            const double inset = c.descRight < 0 && c.accessory == A::None ? 15 : 0;
            EXPECT_EQ(cell->descLabel()->frame().maxX(), content->bounds().maxX() - inset);
            EXPECT_EQ(cell->descLabel()->frame().size.width, 280);
            EXPECT_EQ(cell->descLabel()->text(), c.dic.value("desc", ""));
        }
    }
    // Another identifier builds nothing; the record's title is all it keeps.
    auto bare = MineDetailCell::create("other");
    bare->setCellModel(MineDeatilModel::detailModelWithDic({{"title", "x"}}));
    EXPECT_FALSE(bare->titleLabel()->superview());
    EXPECT_FALSE(bare->descLabel()->superview());

    // A pad keeps 50 points from the edges.
    platform::Device::current().setIdiom(platform::DeviceIdiom::Pad);
    // The idiom was switched before this cell was created, so construction and layout both see a
    // pad.
    auto pad = MineDetailCell::create("mineDetailCellWithNoAccessory");
    pad->setCellModel(MineDeatilModel::detailModelWithDic({{"title", "账号"}, {"image", ""}, {"desc", "x"}}));
    // The phone rows end at 204 + 44 = 248 and this one starts at 300, so it covers none of them.
    place(pad, 300, 44);
    EXPECT_EQ(pad->titleLabel()->frame().minX(), 50);
    EXPECT_EQ(pad->descLabel()->frame().maxX(), pad->contentView()->bounds().maxX() - 50);
    platform::Device::current().setIdiom(platform::DeviceIdiom::Phone);
    // Takes the pad row out again, leaving the four phone rows for the snapshot.
    pad->removeFromSuperview();

    ViewSnapshot shot(*window, "mine-detail-cells");
    for (auto& cell : cells) EXPECT_TRUE(shot.showsContent(*cell->titleLabel()));
    EXPECT_TRUE(shot.showsContent(*cells[0]->iconImageView()));
    EXPECT_TRUE(shot.showsContent(*cells[2]->descLabel()));
    EXPECT_TRUE(shot.showsContent(*cells[3]->descLabel()));
}

TEST_F(MineDetailTest, SelfHeader) {
    auto head = UISelfHeadView::create({0, 0, 375, 240});
    window->addSubview(head);
    head->setImage("", "橙子老师");
    window->layoutIfNeeded();
    // The picture is centred both ways: (375 - 75) / 2 = 150 and (240 - 75) / 2 = 82.5. The name
    // starts 20 points below it, 82.5 + 75 + 20 = 177.5, and is centred as well: (375 - 150) / 2 =
    // 112.5.
    EXPECT_EQ(head->headImage()->frame(), (platform::Rect{150, 82.5, 75, 75}));
    EXPECT_EQ(head->name()->frame(), (platform::Rect{112.5, 177.5, 150, 20}));
    EXPECT_EQ(head->headBKG()->frame(), head->bounds());
    EXPECT_EQ(head->name()->text(), "橙子老师");
    EXPECT_EQ(head->headImage()->image()->name(), "avatar");
    {
        ViewSnapshot shot(*window, "mine-self-header");
        EXPECT_TRUE(shot.showsContent(*head->headBKG()));
        EXPECT_TRUE(shot.showsContent(*head->headImage()));
        EXPECT_TRUE(shot.showsContent(*head->name()));
    }
    // One call fades the name and the head picture together, while the background is left as it
    // was.
    head->setNameWithHeadAlpha(0);
    ViewSnapshot hidden(*window, "mine-self-header-faded");
    EXPECT_FALSE(hidden.showsContent(*head->name()));
    // The window behind is white and this corner lies outside the picture and the name, so any
    // other colour here comes from the background.
    EXPECT_NE(hidden.colorAt({10, 10}), platform::Color::white());  // the background stays
    EXPECT_EQ(head->headImage()->alpha(), 0);
}

TEST_F(MineDetailTest, NotificationTimesAndCells) {
    struct Case {
        // Kept as Json so that the same table can hold the time as a number and as text.
        platform::Json time;
        const char* shown;
    };
    // Times are milliseconds, cut to whole seconds: 999 gives second 0. The hour runs from 1 to 12
    // with no half-day mark, so midnight shows as 12, and 14 hours plus 5000 ms shows as 02:00:05.
    for (const Case& c : {Case{999, "1970-01-01 12:00:00"}, Case{"999", "1970-01-01 12:00:00"},
                          Case{int64_t(14) * 3600 * 1000 + 5000, "1970-01-01 02:00:05"},
                          Case{int64_t(1551744000000), "2019-03-05 12:00:00"}}) {
        SCOPED_TRACE(c.time.dump());
        auto model =
            MineSystemNotificationModel::systemNotificationModelWith({{"message_title", "系统通知"},
                                                                      {"message_content", "您的课堂已审核"},
                                                                      {"message_create_time", c.time},
                                                                      {"unknown", true}});
        EXPECT_EQ(model.message_create_time, c.shown);
        EXPECT_EQ(model.message_title, "系统通知");
    }
    auto cell = MineSystemNotificationCell::create("MineSystemNotificationCell");
    cell->setModel(
        MineSystemNotificationModel::systemNotificationModelWith({{"message_title", "系统通知"},
                                                                  {"message_content", "您的课堂已审核通过"},
                                                                  {"message_create_time", 999}}));
    place(cell, 0, 70);
    EXPECT_EQ(cell->nameLabel()->text(), "系统通知");
    EXPECT_EQ(cell->descLabel()->text(), "您的课堂已审核通过");
    EXPECT_EQ(cell->timeLabel()->text(), "1970-01-01 12:00:00");
    EXPECT_EQ(cell->nameLabel()->frame().origin, (platform::Point{12, 12}));
    // The content line follows the title's bottom edge with a gap of 5, so it moves along if the
    // title's height changes.
    EXPECT_EQ(cell->descLabel()->frame().minY(), cell->nameLabel()->frame().maxY() + 5);
    EXPECT_EQ(cell->timeLabel()->frame().maxX(), cell->contentView()->bounds().maxX() - 12);
    EXPECT_EQ(cell->timeLabel()->textColor(), Extend::colorWithHexString("787878"));

    auto plain = NewMineSysNotiicationCell::create("NewMineSysNotiicationCell");
    plain->setModel(cell->model().value());
    place(plain, 80, 60);
    // setModel on this cell leaves its model field empty, so code that needs the record cannot
    // read it back from here.
    EXPECT_FALSE(plain->model);
    EXPECT_EQ(plain->selectionStyle, platform::TableViewCellSelectionStyle::None);

    ViewSnapshot shot(*window, "mine-notification-cells");
    EXPECT_TRUE(shot.showsContent(*cell->nameLabel()));
    EXPECT_TRUE(shot.showsContent(*cell->descLabel()));
    EXPECT_TRUE(shot.showsContent(*cell->timeLabel()));
    // The cell spans 80 to 140, so this pixel lies half way down it and shows the colour the cell
    // itself draws.
    EXPECT_EQ(shot.colorAt({200, 110}), Extend::colorWithHexString("eeeeee"));
}

}  // namespace
}  // namespace orvi::test
