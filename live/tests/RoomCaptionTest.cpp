/*
 * Checks the caption that shows a room's ID beside a network signal icon. Layout is tested through
 * exact frames after a forced layout pass and then a rendered snapshot, while icons are compared
 * by their PNG bytes. The last two tests cover the two halves of the signal path separately: a
 * batch of pings becomes a level, and a level selects an icon.
 */
#include "foundation/tools/UIImage+Util.h"
#include "live/room/OVInteractiveRoomIDView.h"
#include "ui/tests/ViewSnapshot.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

using platform::Rect;

bool shows(const OVInteractiveRoomIDView& view, const char* icon) {
    auto shown = view.netWorkStatImage()->image();
    return shown && shown->pngData() == Util::setImageName(icon)->pngData();
}

TEST(RoomCaption, PlateFollowsTheLabelWhichKeepsItsMinimumWidth) {
    auto root = platform::View::create({0, 0, 300, 40});
    root->setBackgroundColor(platform::Color::rgba(0.1, 0.3, 0.5, 1));
    auto caption = std::make_shared<OVInteractiveRoomIDView>(Rect{50, 10, 200, 20});
    root->addSubview(caption);

    caption->setRoomID(OVInteractiveRoomIDView::caption("物理", "A7"));
    EXPECT_EQ(caption->label()->text(), "物理 ID:A7");
    root->layoutIfNeeded();
    EXPECT_EQ(caption->label()->frame(), (Rect{60, 0, 80, 20}));  // a short text keeps 80
    const auto near = [](Rect a, Rect b) {
        return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9 &&
               std::abs(a.width() - b.width()) < 1e-9 && std::abs(a.height() - b.height()) < 1e-9;
    };
    // The plate is 1.3 times the label's width, 80 * 1.3 = 104, and centred 10 left of the label's
    // centre: 100 - 10 - 52 = 38.
    EXPECT_TRUE(near(caption->grayView()->frame(), {38, 0, 104, 20}));
    EXPECT_TRUE(near(caption->netWorkStatImage()->frame(), {45, 5, 13, 10}));

    caption->setRoomID(OVInteractiveRoomIDView::caption("高二物理第三单元复习", "1234567"));
    root->layoutIfNeeded();
    const double text = caption->label()->intrinsicContentSize().width;
    ASSERT_GT(text, 80);
    EXPECT_NEAR(caption->label()->frame().width(), text, 1e-9);
    EXPECT_NEAR(caption->grayView()->frame().width(), text * 1.3, 1e-9);
    EXPECT_NEAR(caption->grayView()->frame().midX(), 100 - 10, 1e-9);

    orvi::ViewSnapshot shot(*root, "room-caption");
    EXPECT_TRUE(shot.showsContent(*caption->label()));
    EXPECT_TRUE(shot.showsContent(*caption->netWorkStatImage()));
}

TEST(RoomCaption, SignalIconByLevelAndOtherLevelsLeaveIt) {
    OVInteractiveRoomIDView caption;
    EXPECT_TRUE(shows(caption, "信号优"));
    struct Case {
        int64_t level;
        // Order matters: 3 comes after 2 and -1 after 1, so each must still show the icon its
        // predecessor set.
        const char* icon;
    } cases[] = {{2, "信号差"}, {3, "信号差"}, {1, "信号良"}, {-1, "信号良"}, {0, "信号优"}};
    for (const auto& c : cases) {
        caption.setNetStat(c.level);
        EXPECT_TRUE(shows(caption, c.icon)) << c.level;
    }
}

TEST(RoomCaption, LevelOfABatchOfPings) {
    // A ping is bad when it is -1 or above 1000. One bad ping leaves level 0, two give 1, and
    // three or more give 2.
    struct Case {
        std::vector<int64_t> samples;
        int64_t level;
    } cases[] = {
        {{1200, 1500, 20, 20, 20, 20, 20, 20, 20, 20}, 1},
        {{1000, 1000, 1000, 20, 20, 20, 20, 20, 20, 20}, 0},  // 1000 is not bad
        {{-1, -1, -1, 30, 30, 30, 30, 30, 30, 30}, 2},
        {{-1, 30, 30, 30, 30, 30, 30, 30, 30, 30}, 0},
        {{1001, -1, 5000, 9000, 30, 30, 30, 30, 30, 30}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(OVInteractiveRoomIDView::levelOfSamples(c.samples), c.level);
}

}  // namespace
