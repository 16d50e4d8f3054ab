// The random-pick panel on the virtual clock: its look, the roll from the last name with its wrap
// and its 3-second deadline, lists that are empty or missing, closing during a roll, and the tag
// operations.
#include "live/tests/ToolsTestSupport.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using platform::Rect;

OVLotterModel message(const std::string& json) {
    auto model = OVLotterModel::fromMessage(json);
    EXPECT_TRUE(model) << json;
    return model.value_or(OVLotterModel{});
}

class RandomPick : public orvi::loopback::VirtualClockTest {
protected:
    std::shared_ptr<OVLotterView> panel() { return BusinessLogic::taggedSubview<OVLotterView>(*room, 2500); }
    std::string label() { return panel()->nameLB()->text(); }
    // RPC 1036: a fresh panel that rolls.
    void showAndRoll(const OVLotterModel& m) {
        BusinessLogic::removeLotterView(*room);
        BusinessLogic::addLotterView(*room, m);
        BusinessLogic::startRoll(*room, m);
    }
    std::shared_ptr<platform::View> room = platform::View::create({0, 0, 800, 450});
    const OVLotterModel abc = message(R"({"nameList":["Ann","Bo","Cy"],"selectName":"Bo","name":"准备"})");
};

TEST_F(RandomPick, OpensCentredWithItsNameAndNeverRollsUnlessAsked) {
    room->setBackgroundColor(platform::Color::white());
    BusinessLogic::addLotterView(*room, abc);
    room->layoutIfNeeded();
    auto p = panel();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->frame(), (Rect{310, 180, 180, 90}));
    EXPECT_EQ(p->imgView()->frame(), (Rect{2, 0, 24, 24}));
    EXPECT_EQ(p->nameL()->frame(), (Rect{27, 0, 100, 24}));
    EXPECT_EQ(p->closeBtn()->frame(), (Rect{156, 0, 24, 24}));
    EXPECT_EQ(p->line()->frame(), (Rect{0, 24, 180, 1}));
    EXPECT_EQ(p->whiteBg()->frame(), (Rect{15, 31, 150, 44}));
    EXPECT_EQ(p->nameLB()->frame(), (Rect{0, 0, 150, 44}));
    EXPECT_EQ(p->nameL()->text(), "随机提问");
    EXPECT_TRUE(orvi::test::isImage(p->imgView()->image(), "随机提问 copy 2"));
    EXPECT_TRUE(orvi::test::isImage(p->closeBtn()->currentImage(), "Group 4 Copy 9"));
    EXPECT_EQ(p->backgroundColor(), platform::Color::rgb255(0xEE, 0xEE, 0xEE));
    EXPECT_DOUBLE_EQ(p->layer().shadowOpacity, 0.5);
    platform::saveSnapshot(*room, "random-pick");
    EXPECT_EQ(label(), "准备");
    advance(4);
    EXPECT_EQ(label(), "准备");
    EXPECT_FALSE(p->timer());
}

TEST_F(RandomPick, RollsFromTheLastNameAndSettlesOnThePickAtThreeSeconds) {
    showAndRoll(abc);
    EXPECT_EQ(label(), "准备");
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        advance(OVLotterView::kRollInterval);
        seen.push_back(label());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Cy", "Bo", "Ann", "Cy", "Bo"}));
    advance(2.9 - 5 * OVLotterView::kRollInterval);
    EXPECT_TRUE(panel()->timer());
    advance(0.2);
    EXPECT_FALSE(panel()->timer());
    EXPECT_EQ(label(), "Bo");
    advance(1);
    EXPECT_EQ(label(), "Bo");
}

TEST_F(RandomPick, ShortEmptyOrMissingListsAndAMissingPick) {
    struct Case {
        const char* json;
        const char* firstTick;  // the label after the first tick
        bool settled;           // the roll stopped there
    };
    const Case cases[] = {
        {R"({"nameList":[],"selectName":"Bo"})", "Bo", true},
        {R"({"selectName":"Bo"})", "Bo", true},
        {R"({"nameList":"Bo","selectName":"Bo"})", "Bo", true},  // not a list
        {R"({"nameList":["Solo"],"selectName":"Solo"})", "Solo", false},
        {R"({"nameList":[]})", "", true},
        // A received name is cut as a nickname is, to 32 UTF-16 units.
        {R"({"nameList":[],"selectName":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})",
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", true},
    };
    for (const Case& c : cases) {
        showAndRoll(message(c.json));
        advance(OVLotterView::kRollInterval);
        EXPECT_EQ(label(), c.firstTick) << c.json;
        EXPECT_EQ(!panel()->timer(), c.settled) << c.json;
        advance(OVLotterView::kRollInterval);
        EXPECT_EQ(label(), c.firstTick) << c.json;
        advance(OVLotterView::kRollSeconds);
    }
    // A roll handed a shorter list than the panel opened with starts from the new list's end.
    BusinessLogic::removeLotterView(*room);
    BusinessLogic::addLotterView(*room, abc);
    BusinessLogic::startRoll(*room, message(R"({"nameList":["Solo"],"selectName":"Solo"})"));
    advance(OVLotterView::kRollInterval);
    EXPECT_EQ(label(), "Solo");
}

TEST_F(RandomPick, APanelClosedMidRollOutlivesItsDeadlineSafely) {
    showAndRoll(abc);
    advance(1);
    std::weak_ptr<OVLotterView> weak = panel();
    room->layoutIfNeeded();
    platform::touch::tap(*weak.lock()->closeBtn());
    EXPECT_FALSE(panel());
    EXPECT_FALSE(weak.expired());  // the roll holds it
    advance(2.5);
    EXPECT_TRUE(weak.expired());
    // A later 1036 opens a new one.
    showAndRoll(abc);
    EXPECT_TRUE(panel());
}

TEST_F(RandomPick, TagOperationsLeaveOtherViewsAlone) {
    auto other = platform::View::create();
    other->setTag(2500);
    room->addSubview(other);
    BusinessLogic::startRoll(*room, abc);
    BusinessLogic::removeLotterView(*room);
    EXPECT_EQ(other->superviewPtr(), room.get());
    showAndRoll(abc);
    advance(0.5);
    std::weak_ptr<OVLotterView> weak = panel();
    BusinessLogic::removeLotterView(*room);  // 1037: stopped and taken off
    EXPECT_EQ(room->subviews().size(), 1u);
    EXPECT_EQ(weak.lock()->nameLB()->text(), "Bo");
    advance(2.5);  // the deadline let go of it
    EXPECT_TRUE(weak.expired());
}

}  // namespace
