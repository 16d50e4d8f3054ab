// The class row from its nib: the start and length line in two time zones, the state and role
// texts, the padlock, the speaker line, the buttons, and pictures of the row in each state.
#include "app/rooms/OVV53RoomCell.h"

#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Clock.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Image.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

namespace orvi::test {
namespace {

// 2019-03-05 00:00 UTC.
constexpr int64_t kMarch5 = 1551744000;

// Runs each test on a fresh cell in the Shanghai zone with Chinese texts. The default zone and the
// clock are shared by the whole process, so TearDown puts both back; otherwise a later test would
// inherit them.
class RoomCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // createDefault returns a copy the caller owns. It has to be taken before useZone replaces
        // the default, or the original zone could not be restored.
        previousZone.reset(icu::TimeZone::createDefault());
        useZone("Asia/Shanghai");
        platform::UserDefaults::standardUserDefaults().setObject("zh-Hans", "appLanguage");
        cell = OVV53RoomCell::create();
        // A fatal failure in SetUp keeps the test body from running, so the tests use the cell
        // without checking it again.
        ASSERT_TRUE(cell);
        cell->setFrame({{0, 0}, {375, OVV53RoomCell::kRowHeight}});
    }
    void TearDown() override {
        // setDefault copies the zone it is given and leaves ownership with previousZone, unlike
        // adoptDefault in useZone.
        icu::TimeZone::setDefault(*previousZone);
        platform::Clock::shared().useReal();
    }
    // adoptDefault takes ownership of the new zone, so nothing here deletes it. ICU answers an
    // unknown id with a zone that behaves like GMT, not with null, so a misspelt id would show up
    // as wrong hours.
    static void useZone(const char* id) { icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id)); }
    // A class at `start` (seconds) lasting `length` (0: no end), seen at `now`.
    static OVRoomModel room(int64_t start, int64_t end) {
        OVRoomModel r;
        r.course_chapter_title = "第一课";
        r.course_title = "课程";
        r.room_alias = "A1024";
        r.speaker_user_name = "王老师";
        r.role = "1";
        // Both times are absolute seconds since the epoch. An end of 0 stands for a class without
        // an end.
        r.course_chapter_start_time = start;
        r.course_chapter_end_time = end;
        return r;
    }
    // The models count in seconds and the clock in milliseconds, hence the factor. The clock stays
    // virtual until TearDown.
    static void at(int64_t seconds) { platform::Clock::shared().useVirtual(seconds * 1000); }

    std::unique_ptr<icu::TimeZone> previousZone;
    std::shared_ptr<OVV53RoomCell> cell;
};

TEST_F(RoomCellTest, StartAndLengthInEachZone) {
    struct Case {
        const char* zone;
        int64_t start;  // 14:00 on 2019-03-05 in that zone
    };
    // The Etc names carry an inverted sign: Etc/GMT+5 lies five hours behind UTC, so 14:00 there
    // is 19:00 UTC. Shanghai is eight hours ahead, so its 14:00 is 06:00 UTC.
    const Case zones[] = {{"Asia/Shanghai", kMarch5 + 6 * 3600}, {"Etc/GMT+5", kMarch5 + 19 * 3600}};
    struct Length {
        int64_t seconds;  // -1: no end time
        const char* shown;
    };
    // Lengths are cut to whole minutes, so 59 seconds show as 0 minutes. The hours part appears
    // from one hour on and is not turned into days: 25 hours stay 25.
    const Length lengths[] = {
        {5400, "2019-03-05 14:00 (1小时30分钟)"},
        {2700, "2019-03-05 14:00 (45分钟)"},
        {0, "2019-03-05 14:00 (0分钟)"},
        {-1, "2019-03-05 14:00 不限时长"},
        {25 * 3600, "2019-03-05 14:00 (25小时0分钟)"},
        {59, "2019-03-05 14:00 (0分钟)"},
    };
    for (const auto& z : zones) {
        // The cell already exists when the zone changes, so the row has to use the default zone of
        // the moment, not one kept from its creation.
        useZone(z.zone);
        for (const auto& l : lengths) {
            // A length of 0 gives an end equal to the start, which is shown as 0 minutes. Only an
            // end of 0 gives the unlimited text.
            const int64_t end = l.seconds < 0 ? 0 : z.start + l.seconds;
            cell->setModel(room(z.start, end));
            EXPECT_EQ(cell->dateTime()->text(), l.shown) << z.zone << " " << l.seconds;
        }
    }
}

TEST_F(RoomCellTest, StateTextsAndColours) {
    const int64_t start = kMarch5 + 6 * 3600;
    struct Case {
        int64_t now;
        int64_t end;
        bool hidden;
        const char* text;  // the text shown before (for the hidden case: kept)
        const char* colour;
    };
    // The end second itself already counts as over: now and end are both start + 3600 in the third
    // case. The order matters, because the last case expects the text and colour the third one
    // left on the same cell.
    const Case cases[] = {
        {start + 60, start + 3600, false, "上课中", "cd3131"},
        {start - 60, start + 3600, false, "未开始", "999999"},
        {start + 3600, start + 3600, false, "已结束", "999999"},
        {start + 60, 0, true, "已结束", "999999"},  // after "已结束": hidden, text and colour kept
    };
    for (const auto& c : cases) {
        at(c.now);
        cell->setModel(room(start, c.end));
        EXPECT_EQ(cell->startLb()->isHidden(), c.hidden) << c.text;
        EXPECT_EQ(cell->startLb()->text(), c.text);
        EXPECT_EQ(cell->startLb()->textColor(), Extend::colorWithHexString(c.colour)) << c.text;
    }
    // Given a class in another state, the row shows its state again.
    at(start + 60);
    cell->setModel(room(start, start + 3600));
    EXPECT_FALSE(cell->startLb()->isHidden());
    EXPECT_EQ(cell->startLb()->text(), "上课中");
}

TEST_F(RoomCellTest, RoleTextsPadlockAndSpeaker) {
    const std::pair<std::optional<std::string>, const char*> roles[] = {
        {"1", "角色:主讲"},   {"2", "角色:学生"}, {"3", "角色:助教"}, {"4", "角色:旁听"}, {"5", "角色:学生"},
        {"6", "角色:创建者"}, {"0", ""},          {"7", ""},          {std::nullopt, ""}, {"x", ""},
    };
    // One cell takes all the roles in turn, so the empty texts also prove that an unknown, absent
    // or non-numeric role clears the text before it: "0" follows "6".
    for (const auto& [role, text] : roles) {
        auto r = room(kMarch5, kMarch5 + 60);
        r.role = role;
        cell->setModel(r);
        EXPECT_EQ(cell->userTypeLabel()->text(), text) << role.value_or("(none)");
    }

    struct Lock {
        int64_t course;
        int32_t chapter;
        const char* image;
    };
    // A value of 1 in either field closes the padlock. Other values leave it open, so 4 must not
    // be treated as "not zero, therefore locked".
    for (const Lock& l : {Lock{1, 0, "加密"}, Lock{0, 1, "加密"}, Lock{0, 4, "未加密"}, Lock{4, 0, "未加密"},
                          Lock{0, 0, "未加密"}}) {
        auto r = room(kMarch5, kMarch5 + 60);
        r.course_encryption = l.course;
        r.course_chapter_encryption = l.chapter;
        cell->setModel(r);
        ASSERT_TRUE(cell->pwdImage()->image());
        // Comparing the encoded pictures makes the check independent of whether both sides hold
        // the same image object.
        EXPECT_EQ(cell->pwdImage()->image()->pngData(), platform::Image::named(l.image)->pngData())
            << l.course << "/" << l.chapter;
    }

    auto r = room(kMarch5, kMarch5 + 60);
    // The comma operator finishes setModel before the text is read.
    EXPECT_EQ((cell->setModel(r), cell->speakerName()->text()), "主讲: 王老师");
    r.speaker_user_name.reset();
    r.course_chapter_speaker_user_name = "李老师";
    cell->setModel(r);
    EXPECT_EQ(cell->speakerName()->text(), "主讲: 李老师");
    EXPECT_EQ(cell->courseTitle()->text(), "第一课");
    EXPECT_EQ(cell->courseID()->text(), "ID:A1024");
    // The flag is set before setModel because the title is chosen there: the course title with it,
    // the chapter title without.
    cell->isTitle = true;
    cell->setModel(r);
    EXPECT_EQ(cell->courseTitle()->text(), "课程");
}

// The taps need a visible window and finished layout, so that the buttons have their places on
// screen.
TEST_F(RoomCellTest, ButtonsRunTheirBlocksWithTheCurrentRecord) {
    auto window = platform::Window::create();
    window->setHidden(false);
    window->addSubview(cell);
    window->layoutIfNeeded();
    // Without blocks a tap does nothing.
    cell->setModel(room(kMarch5, kMarch5 + 60));
    platform::touch::tap(*cell->toolBtn());
    platform::touch::tap(*cell->recordBtn());

    std::vector<std::string> taps;
    cell->toolBtnBlock = [&](const OVRoomModel& m, OVV53RoomCell& row) {
        EXPECT_EQ(&row, cell.get());
        taps.push_back("tool " + m.course_chapter_title.value_or(""));
    };
    cell->recordBtnBlock = [&](const OVRoomModel& m, OVV53RoomCell&) {
        taps.push_back("record " + m.course_chapter_title.value_or(""));
    };
    auto second = room(kMarch5, kMarch5 + 60);
    // The record changes after the blocks are set, so a tap has to pass on the model of that
    // moment. A row reused for another class would otherwise act on the old one.
    second.course_chapter_title = "第二课";
    cell->setModel(second);
    platform::touch::tap(*cell->toolBtn());
    platform::touch::tap(*cell->recordBtn());
    // The third tap must add nothing: the list below holds one entry for each button.
    cell->setToolHidden(true);
    platform::touch::tap(*cell->toolBtn());
    EXPECT_EQ(taps, (std::vector<std::string>{"tool 第二课", "record 第二课"}));
}

TEST_F(RoomCellTest, PicturesOfTheRowInEachState) {
    const int64_t start = kMarch5 + 6 * 3600;
    at(start + 60);
    for (double width : {375.0, 768.0}) {
        auto window = platform::Window::create({{0, 0}, {width, 4 * OVV53RoomCell::kRowHeight}});
        window->setBackgroundColor(platform::Color::white());
        window->setHidden(false);
        struct Row {
            const char* role;
            int64_t end;
            int32_t encryption;
        };
        // At start + 60 these rows are a running class with a closed padlock, a finished one, one
        // without an end and another running one.
        const Row rows[] = {
            {"1", start + 5400, 1}, {"2", start - 30, 0}, {"3", 0, 4}, {"6", start + 7200, 0}};
        std::vector<std::shared_ptr<OVV53RoomCell>> cells;
        for (size_t i = 0; i < std::size(rows); ++i) {
            auto c = OVV53RoomCell::create();
            c->setFrame({{0, double(i) * OVV53RoomCell::kRowHeight}, {width, OVV53RoomCell::kRowHeight}});
            // The finished row ends at start - 30, so its start moves back an hour to keep the
            // length positive: 3570 seconds.
            auto r = room(rows[i].end == start - 30 ? start - 3600 : start, rows[i].end);
            r.role = rows[i].role;
            r.course_chapter_encryption = rows[i].encryption;
            c->setModel(r);
            window->addSubview(c);
            cells.push_back(c);
        }
        window->layoutIfNeeded();
        ViewSnapshot shot(*window, width == 375 ? "room-cell-states" : "room-cell-states-768");
        for (const auto& c : cells) {
            EXPECT_EQ(c->frame().height(), 130);
            for (const auto& label : {c->courseTitle(), c->speakerName(), c->courseID(), c->dateTime()})
                EXPECT_TRUE(shot.showsContent(*label)) << label->identifier();
            // The right-hand views keep to the right edge.
            EXPECT_NEAR(c->recordBtn()->frame().maxX(), width - 16, 0.01);
            // The image's frame is relative to its row, while the snapshot covers the window.
            // Adding the row's y bridges the two: the third row's image moves down by 260.
            auto head = c->headImage()->frame();
            head.origin.y += c->frame().y();
            EXPECT_TRUE(shot.showsOtherThan(head, platform::Color::white()));
        }
        EXPECT_TRUE(cells[0]->startLb()->isHidden() == false);
        EXPECT_TRUE(cells[2]->startLb()->isHidden());
    }
}

TEST_F(RoomCellTest, ALongClassLengthShowsWhole) {
    const int64_t start = kMarch5 + 6 * 3600;
    at(start + 60);
    auto window = platform::Window::create({{0, 0}, {375, OVV53RoomCell::kRowHeight}});
    auto c = OVV53RoomCell::create();
    c->setFrame({{0, 0}, {375, OVV53RoomCell::kRowHeight}});
    c->setModel(room(start, start + 8761 * 3600));  // a year and an hour
    window->addSubview(c);
    window->layoutIfNeeded();
    auto& date = *c->dateTime();
    EXPECT_NE(date.text().find("8761"), std::string::npos);
    // The text must fit in two ways: the layout reports no cut, and its width in the font actually
    // displayed stays within the label. The 1e-9 absorbs floating-point rounding.
    EXPECT_FALSE(date.displayedLayout().truncated) << date.text();
    EXPECT_LE(date.displayFont().widthOf(date.text()), date.bounds().width() + 1e-9);
}

}  // namespace
}  // namespace orvi::test
