// The member list and its rows: grouping and order, sections, the panel's place, the rows' icons,
// control states, names and the rights rule, the one-second lock, and the relay of row actions.
#include "foundation/device/UIDevice+OVDevice.h"
#include "live/tests/MemberListTestSupport.h"
#include "live/tools/OVMamberView.h"
#include "live/tools/OVMemberTableViewCell.h"
#include "platform/core/RunLoop.h"
#include "platform/device/Device.h"
#include "platform/ui/Render.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchSimulator.h"
#include "ui/tests/PopupFixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using orvi::test::imageName;
using orvi::test::memberEntry;
using orvi::test::MemberSpec;

namespace {

// Keeps the given order, on which the ordering tests depend wherever members tie.
std::vector<OVUserSelectStatu> entries(const std::vector<MemberSpec>& specs) {
    std::vector<OVUserSelectStatu> out;
    for (const auto& s : specs) out.push_back(memberEntry(s));
    return out;
}

TEST(MemberListTest, GroupsAndOrdersMembers) {
    // A member whose extension text is not JSON. It must not break the sort: it counts as 0 and
    // lands between "7" and "-5" in the last case.
    OVUserSelectStatu unreadable;
    unreadable.user.user_extend = "{not json";
    struct Case {
        const char* what;
        std::vector<OVUserSelectStatu> given;
        std::vector<std::string> teachers, students;
    };
    // As text, "9" would sort above "12" and "100"; as numbers the order is 100, 12, 9. In the
    // third case "1" leads with its raised hand despite the smallest id, 60 and 50 follow from the
    // stage, then 3, and web client 99 comes last although its id is the largest. 4294967296 is 2
    // to the power 32: cut to 32 bits it would become 0, but saturated it stays above 7.
    const Case cases[] = {
        {"ids compare as numbers",
         entries({{1, "t"}, {3, "a"}, {2, "12"}, {2, "9"}, {2, "100"}}),
         {"t", "a"},
         {"100", "12", "9"}},
        {"the later teacher first, assistants after in given order",
         entries({{3, "a1"}, {1, "t1"}, {3, "a2"}, {1, "t2"}}),
         {"t2", "t1", "a1", "a2"},
         {}},
        {"hands, then stage (web clients too), then others, then web clients",
         entries({{2, "99", "1"},
                  {2, "3"},
                  {2, "60", "6", false, true},
                  {2, "50", "0", false, true},
                  {2, "1", "0", true}}),
         {},
         {"1", "60", "50", "3", "99"}},
        {"saturated ids, unreadable extension as 0, negative last",
         {memberEntry({2, "-5"}), unreadable, memberEntry({2, "4294967296"}), memberEntry({2, "7"})},
         {},
         {"4294967296", "7", "", "-5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh list for each case, so no group is left over from the case before.
        auto list = OVMamberView::initWithFrame();
        list->setDataSource(c.given);
        EXPECT_EQ(orvi::test::ids(list->teacherGroup()), c.teachers);
        EXPECT_EQ(orvi::test::ids(list->studentGroup()), c.students);
    }
}

TEST(MemberListTest, SectionsAndHeaderGap) {
    struct Case {
        std::vector<MemberSpec> given;
        std::vector<int64_t> rows;  // per section
        double secondHeader;        // header height of section 1 (or 0.01 when there is one section)
    };
    // A group without members gets no section of its own, so a list of students alone shows them
    // in section 0. An empty list still has one section, with no rows.
    const Case cases[] = {
        {{{1, "t"}, {2, "5"}, {2, "6"}}, {1, 2}, 10},
        {{{1, "t"}}, {1}, 0.01},
        {{{2, "5"}, {2, "6"}}, {2}, 0.01},
        {{}, {0}, 0.01},
    };
    for (const auto& c : cases) {
        auto list = OVMamberView::initWithFrame();
        list->setDataSource(entries(c.given));
        auto& table = *list->tableView();
        // Stops the test on a wrong count, since the loop below asks for rows by section number.
        ASSERT_EQ(list->numberOfSections(table), int64_t(c.rows.size()));
        for (size_t s = 0; s < c.rows.size(); ++s)
            EXPECT_EQ(list->numberOfRows(table, int64_t(s)), c.rows[s]);
        // Section 1 is asked for even when the list has only one section, and must then answer
        // with the minimal height instead of the 10-point gap.
        EXPECT_DOUBLE_EQ(list->heightForHeader(table, 1), c.secondHeader);
        EXPECT_DOUBLE_EQ(list->heightForHeader(table, 0), 0.01);
    }
}

TEST(MemberListTest, PanelTopFollowsTheStage) {
    // The first check fixes the formula, a seventh of the height, and the next one its value: 414
    // / 7 is about 59.14.
    EXPECT_NEAR(OVMamberView::panelTop(896, 414, "iPhone XR"), 414.0 / 7, 1e-9);
    EXPECT_NEAR(OVMamberView::panelTop(896, 414, "iPhone XR"), 59.1, 0.05);
    // A seventh of 375 is about 53.57, which is outside the tolerance around 53.5, so this device
    // must not get the plain seventh that the 812 × 375 screen below gets.
    EXPECT_NEAR(OVMamberView::panelTop(667, 375, "iPhone 8"), 53.5, 0.05);
    EXPECT_NEAR(OVMamberView::panelTop(812, 375, "Simulator"), 375.0 / 7, 1e-9);
}

TEST(MemberRowTest, PlatformIcons) {
    struct Case {
        std::optional<std::string> sdk;
        const char* image;
    };
    // An absent value, "0" and text that is not a number share the default icon, while numbers
    // outside the known range, such as 7 and -1, show no icon at all.
    const Case cases[] = {{std::nullopt, "pc1"}, {"0", "pc1"}, {"1", "ie"}, {"2", "window"}, {"3", "android"},
                          {"4", "ios"},          {"5", "Mac"}, {"6", "ie"}, {"7", ""},       {"-1", ""},
                          {"web", "pc1"}};
    // One row takes every case in turn, as a reused table cell does, so setting a model must also
    // replace or clear the previous icon.
    OVMemberTableViewCell row;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sdk.value_or("(absent)"));
        row.setModel(memberEntry({2, "5", c.sdk}));
        EXPECT_EQ(imageName(row.headImage->image()), c.image);
    }
}

TEST(MemberRowTest, ControlStatesByPlatformStageAndPrivilege) {
    // The record of a member who holds every privilege. Cases without it leave the privileges at
    // their defaults.
    const platform::Json allSet = {{"person_mute", 1}, {"person_authorization", 2}, {"person_speak", 1}};
    struct Case {
        const char* what;
        MemberSpec member;
        bool brushOn, micOn, stageOn, chatOn, exitOn, chatSelected;
        const char *brush, *mic, *stage;
    };
    // Being on stage is what enables the brush and microphone controls; off stage only the stage
    // control stays usable, with its picture changed from "下台" to "上台". A web client loses all
    // three even on stage with every privilege. An assistant keeps those three but loses chat and
    // remove.
    const Case cases[] = {
        {"web client on stage",
         {2, "5", "6", false, true, allSet},
         false,
         false,
         false,
         true,
         true,
         false,
         "不能授权",
         "不能静音",
         "不能上台"},
        {"on stage with every privilege",
         {2, "5", "4", false, true, allSet},
         true,
         true,
         true,
         true,
         true,
         true,
         "未授权",
         "取消静音",
         "下台"},
        {"on stage without privileges",
         {2, "5", "4", false, true},
         true,
         true,
         true,
         true,
         true,
         false,
         "授权",
         "静音",
         "下台"},
        {"not on stage",
         {2, "5", "4"},
         false,
         false,
         true,
         true,
         true,
         false,
         "不能授权",
         "不能静音",
         "上台"},
        {"assistant",
         {3, "5", "4", false, true},
         true,
         true,
         true,
         false,
         false,
         false,
         "授权",
         "静音",
         "下台"},
    };
    // The row is shared by all cases and read again after the loop. The assistant case has to stay
    // last, because it is the one that leaves chat and remove disabled.
    OVMemberTableViewCell row;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        row.setModel(memberEntry(c.member));
        EXPECT_EQ(row.authorizeBtn->isEnabled(), c.brushOn);
        EXPECT_EQ(row.micBtn->isEnabled(), c.micOn);
        EXPECT_EQ(row.videoBtn->isEnabled(), c.stageOn);
        EXPECT_EQ(row.chatBtn->isEnabled(), c.chatOn);
        EXPECT_EQ(row.exitBtn->isEnabled(), c.exitOn);
        // For the web client the chat control's selection is not compared. That case carries every
        // privilege, so its selection says nothing about the stage and platform rules checked
        // here.
        if (c.member.sdk != "6") {
            EXPECT_EQ(row.chatBtn->isSelected(), c.chatSelected);
        }
        EXPECT_EQ(imageName(row.authorizeBtn->imageForState(platform::ControlStateNormal)), c.brush);
        EXPECT_EQ(imageName(row.micBtn->imageForState(platform::ControlStateNormal)), c.mic);
        EXPECT_EQ(imageName(row.videoBtn->imageForState(platform::ControlStateNormal)), c.stage);
    }
    // A disabled chat control and remove control show their own pictures.
    EXPECT_EQ(imageName(row.chatBtn->currentImage()), "禁言-禁用");
    EXPECT_EQ(imageName(row.exitBtn->currentImage()), "退出课堂-禁用");
}

TEST(MemberRowTest, NameLine) {
    OVMemberTableViewCell row;
    row.setModel(memberEntry({2, "5", "4", true}));
    // Stops the test if the picture is missing, since the next line takes the first attachment by
    // index.
    ASSERT_EQ(row.userName->attributedText().attachments().size(), 1u);
    EXPECT_EQ(imageName(row.userName->attributedText().attachments()[0].second->image), "举手");
    // The dot separates the name from a role title. A student has no title, so a raised hand adds
    // only the picture.
    EXPECT_EQ(row.userName->attributedText().string().find("·"), std::string::npos);
    row.setModel(memberEntry({1, "5"}));
    EXPECT_EQ(row.userName->text(), "n5 · 主讲");
    row.setModel(memberEntry({3, "5"}));
    EXPECT_EQ(row.userName->text(), "n5 · 助教");
    // The same row has just shown a raised hand and two role titles. A plain student must show
    // neither, or a reused cell would carry over another member's marks.
    row.setModel(memberEntry({2, "5"}));
    EXPECT_EQ(row.userName->text(), "n5");
    EXPECT_TRUE(row.userName->attributedText().attachments().empty());
}

TEST(MemberRowTest, RightsRule) {
    // The id matters as well as the role, because a member's own row is told apart from other rows
    // of the same role by it.
    auto user = [](const char* id, int32_t role) {
        OrviUser u;
        u.user_id = id;
        u.role = role;
        return u;
    };
    const OrviUser teacher = user("t", 1), assistant = user("a1", 3), otherAssistant = user("a2", 3),
                   student = user("s", 2);
    struct Case {
        const char* what;
        OrviUser viewer, member;
        std::vector<int64_t> allowed, refused;
    };
    // Each case lists every code from 0 to 7 once, as allowed or refused, so no code goes
    // unchecked. Codes 0 and 6 are open to everyone, 4 and 5 to the teacher alone. An assistant
    // has the same rights on its own row as on a student's, but on another assistant's row it
    // falls back to 0 and 6.
    const Case cases[] = {
        {"teacher on anybody", teacher, otherAssistant, {0, 1, 2, 3, 4, 5, 6, 7}, {}},
        {"assistant on another assistant", assistant, otherAssistant, {0, 6}, {1, 2, 3, 4, 5, 7}},
        {"assistant on a student", assistant, student, {0, 1, 2, 3, 6, 7}, {4, 5}},
        {"assistant on its own row", assistant, assistant, {0, 1, 2, 3, 6, 7}, {4, 5}},
        {"student", student, student, {0, 6}, {1, 2, 3, 4, 5, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto code : c.allowed)
            EXPECT_TRUE(OVMemberTableViewCell::actionAllowed(code, c.viewer, c.member)) << code;
        for (auto code : c.refused)
            EXPECT_FALSE(OVMemberTableViewCell::actionAllowed(code, c.viewer, c.member)) << code;
    }
}

class MemberListShown : public orvi::PopupTest {
protected:
    std::shared_ptr<OVMamberView> list = OVMamberView::initWithFrame();
    // Each report holds the action code, the member's id and the row it came from. The row pointer
    // does not own the cell and serves only to compare identity.
    std::vector<std::tuple<int64_t, std::string, OVMemberTableViewCell*>> reports;

    // The block and the members are set before the list is shown. Moving the clock, draining the
    // main loop and laying out then let timed and queued work finish, so that rows exist with
    // final frames when a test reads them.
    void show(const std::vector<MemberSpec>& members) {
        list->setActionBlock(
            [this](int64_t code, const OVUserSelectStatu& record, OVMemberTableViewCell& row) {
                reports.emplace_back(code, record.userId(), &row);
            });
        list->setDataSource(entries(members));
        list->showInView(window);
        advance(1);
        platform::RunLoop::main().drain();
        window->layoutIfNeeded();
    }
    // Gives null when there is no such row or its cell is of another type, so callers check the
    // result before using it.
    std::shared_ptr<OVMemberTableViewCell> row(int64_t section, int64_t index) {
        return std::dynamic_pointer_cast<OVMemberTableViewCell>(
            list->tableView()->cellForRow({section, index}));
    }
};

TEST_F(MemberListShown, TeacherRowCountAndRoomWideControls) {
    // The count is set separately and is not taken from the entries: the teacher's row must say 37
    // although only five members are given.
    list->setNum(37);
    show({{1, "t"},
          {3, "a"},
          {2, "12", "6", false, true},
          {2, "9", std::nullopt, true},
          {2, "100", "4", false, true}});
    auto teacherRow = row(0, 0);
    ASSERT_TRUE(teacherRow);
    EXPECT_EQ(teacherRow->userCount->currentTitle(), "37人");
    list->setNum(40);  // shown at the next reload
    EXPECT_EQ(row(0, 0)->userCount->currentTitle(), "37人");
    // Changing the room-wide state reloads the table, which is also what brings the count of 40 on
    // screen. The teacher's row has to be fetched again afterwards, as the reload may use another
    // cell.
    list->setAllChatBan(true, false);
    window->layoutIfNeeded();
    teacherRow = row(0, 0);
    EXPECT_EQ(teacherRow->userCount->currentTitle(), "40人");
    // Despite its name, this button shows the room-wide chat ban here. It follows the first flag,
    // set to true, while the mute button follows the second and keeps its "off" picture.
    EXPECT_EQ(imageName(teacherRow->resetVideoBtn->currentImage()), "取消禁言all54");
    EXPECT_EQ(imageName(teacherRow->allMuteBtn->currentImage()), "全体静音54");
    // The teacher's row swaps the controls for a single member for the room-wide ones, so both
    // sets are checked.
    for (const auto& b : {teacherRow->micBtn, teacherRow->videoBtn, teacherRow->chatBtn, teacherRow->exitBtn})
        EXPECT_TRUE(b->isHidden());
    for (const auto& b :
         {teacherRow->resetVideoBtn, teacherRow->allMuteBtn, teacherRow->firstBtn, teacherRow->userCount})
        EXPECT_FALSE(b->isHidden());
    const double width = teacherRow->contentView()->bounds().size.width;
    EXPECT_DOUBLE_EQ(teacherRow->firstBtn->frame().maxX(), width - 8);
    // The count is placed relative to the mute button, not to the row's edge, so it moves along
    // with the buttons on its right.
    EXPECT_DOUBLE_EQ(teacherRow->userCount->frame().maxX(), teacherRow->allMuteBtn->frame().minX() - 8);
    EXPECT_DOUBLE_EQ(teacherRow->userCount->frame().size.height, 20);
    // The count's icon keeps 4 points from the digits, and the pair stays centred in the pill.
    teacherRow->userCount->layoutIfNeeded();
    const auto icon = teacherRow->userCount->imageView()->frame();
    const auto count = teacherRow->userCount->titleLabel()->frame();
    EXPECT_NEAR(count.minX() - icon.maxX(), 4, 1e-9);
    EXPECT_NEAR((icon.minX() + count.maxX()) / 2, teacherRow->userCount->bounds().midX(), 1e-9);
    // Member rows: controls from the right, 40 wide and 8 apart; icon and name on the left.
    auto student = row(1, 0);
    ASSERT_TRUE(student);
    EXPECT_EQ(student->model().userId(), "9");  // the raised hand first
    EXPECT_DOUBLE_EQ(student->exitBtn->frame().maxX(), width - 8);
    // With 40-point controls 8 apart, the control in place n from the right starts at width - n ×
    // 48. Chat is the fifth, so it starts at width - 240.
    EXPECT_DOUBLE_EQ(student->chatBtn->frame().minX(), width - 5 * 48);
    EXPECT_EQ(student->headImage->frame(), (platform::Rect{12, 7.5, 25, 25}));
    EXPECT_DOUBLE_EQ(student->userName->frame().minX(), 51);
    // The name ends where the leftmost control begins, so a long name cannot run underneath the
    // buttons.
    EXPECT_DOUBLE_EQ(student->userName->frame().maxX(), student->micBtn->frame().minX());
    // The panel lies T below the top and the table 10 inside it (15 at the bottom).
    const auto screen = platform::Screen::main().bounds();
    // The expected top is worked out for the device the test runs on, so the check holds for any
    // simulated screen.
    const double top = OVMamberView::panelTop(screen.size.width, screen.size.height,
                                              OVDevice::getDeviceType(platform::Device::current()));
    EXPECT_NEAR(list->backGroundView()->frame().minY(), top, 1e-6);
    EXPECT_EQ(list->tableView()->frame(),
              (platform::Rect{10, 10, screen.size.width - 20, screen.size.height - top - 25}));
    platform::saveSnapshot(*window, "member-list-teacher");
}

TEST_F(MemberListShown, StudentStyleShowsOnlyTheCount) {
    // Set before the list is shown, so the rows are built in this style from the start.
    list->setShowTeacherStyle(false);
    show({{1, "t"}, {2, "5"}});
    auto teacherRow = row(0, 0);
    ASSERT_TRUE(teacherRow);
    for (const auto& b : {teacherRow->resetVideoBtn, teacherRow->allMuteBtn, teacherRow->firstBtn})
        EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(teacherRow->userCount->isHidden());
    // Without the room-wide buttons the count has nothing to line up with, so it sits at a fixed
    // 26 points from the row's right edge.
    EXPECT_DOUBLE_EQ(teacherRow->userCount->frame().maxX(),
                     teacherRow->contentView()->bounds().size.width - 26);
    platform::saveSnapshot(*window, "member-list-student");
}

TEST_F(MemberListShown, LockedControlsAndImmediateReports) {
    // A student on stage with an ordinary client, so the stage control is enabled and can be
    // tapped. With no teacher in the list the student is in section 0.
    show({{2, "5", "4", false, true}});
    auto student = row(0, 0);
    ASSERT_TRUE(student);
    // Remove and video reset report at once, every time; the list reloads after each.
    platform::touch::tap(*student->exitBtn);
    // Taps the same cell object again after the reload. The shared pointer held above keeps it
    // alive whether or not the table still uses it.
    platform::touch::tap(*student->exitBtn);
    // Stops the test unless both taps arrived, since the records are read by index below. The
    // remove control reports code 0.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(std::get<0>(reports[0]), 0);
    EXPECT_EQ(std::get<1>(reports[1]), "5");
    EXPECT_EQ(std::get<2>(reports[1]), student.get());
    // The stage control locks for one second (no user manager here, so nothing is reported).
    platform::touch::tap(*student->videoBtn);
    EXPECT_FALSE(student->videoBtn->isEnabled());
    // 0.9 seconds in, the lock must still hold; 0.2 more brings the total to 1.1 and past the
    // one-second limit. The main loop is drained after each move so that a due unlock actually
    // runs before the state is read.
    advance(0.9);
    platform::RunLoop::main().drain();
    EXPECT_FALSE(student->videoBtn->isEnabled());
    advance(0.2);
    platform::RunLoop::main().drain();
    EXPECT_TRUE(student->videoBtn->isEnabled());
    // Still the two reports from the remove control: neither the stage tap nor the unlocking added
    // one.
    EXPECT_EQ(reports.size(), 2u);
}

// Sets the list up by hand, because the fixture's own helper would install an action block.
TEST_F(MemberListShown, WithoutActionBlockARowOnlyReloads) {
    list->setShowTeacherStyle(false);
    list->setDataSource(entries({{2, "5"}}));
    list->showInView(window);
    window->layoutIfNeeded();
    auto student = row(0, 0);
    ASSERT_TRUE(student);
    // With nobody to report to, the tap must still be handled without calling an empty block, and
    // the row must be there again after the reload.
    platform::touch::tap(*student->exitBtn);
    window->layoutIfNeeded();
    EXPECT_TRUE(row(0, 0));
}

}  // namespace
