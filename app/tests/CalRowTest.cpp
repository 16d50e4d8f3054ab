// The calendar list's row from its nib and the room cells: texts by record, the ended mark, the
// padlock, the speaker line, the share button in the reduced variant, the tap flash, the buttons'
// blocks; the password box of the My… cells, the Other… and Room3 cells, RoomCell's layout and
// time, the room info record; and pictures of each.
#include "app/common/OVChangeLogoManager.h"
#include "app/rooms/OVRoom4TableViewCell.h"
#include "app/rooms/RoomCells.h"
#include "app/rooms/RoomInfoModel.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/storage/UserDefaults.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "ui/tests/ViewSnapshot.h"

#include <gtest/gtest.h>
#include <unicode/timezone.h>

namespace orvi::test {
namespace {

// Feeds fixed records to list and grid cells and reads back their texts, images, frames and
// visibility. The base fixture puts zone, language, logo flag and a visible window in a known
// state before a test body runs, and its row helper turns a record into a laid-out cell. The
// second fixture inherits all this and adds room records and a keyboard notification. Tests that
// depend on time switch the shared clock to virtual time before they build the cell or send the
// touch, then set or advance it by hand.
constexpr int64_t kCalRowStart = 1551765600;  // 2019-03-05 14:00 in Beijing

// The zone, clock, language and logo flag belong to the whole process rather than to this object,
// so SetUp writes the state the tests rely on instead of trusting what an earlier test left.
class CalRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old default has to be copied before the next line replaces it. ICU hands over a new
        // object here, which previousZone then owns.
        previousZone.reset(icu::TimeZone::createDefault());
        // The expected times are Beijing wall time: 1551765600 is 06:00 UTC and must print as
        // 14:00 on any machine. ICU takes ownership of the zone passed in, so it is not deleted
        // here.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Shanghai"));
        // The expected labels, such as 主讲 and 分钟, are the Chinese ones, so the language is fixed
        // before a cell is made.
        platform::UserDefaults::standardUserDefaults().setObject("zh-Hans", "appLanguage");
        // The share button test turns this shared flag on; clearing it here keeps the button
        // visible for tests that run afterwards.
        OVChangeLogoManager::shareInstance().setIsChange(false);
        window = platform::Window::create();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // ICU copies the zone given to setDefault, so previousZone still owns its object and frees
        // it with the fixture.
        icu::TimeZone::setDefault(*previousZone);
        // Without this the virtual time would stay in force for later tests in the same process.
        platform::Clock::shared().useReal();
    }
    // Start and end are in seconds since 1970. An end of 0 stands for a lesson without a time
    // limit. The encryption fields keep their defaults, so a test about the padlock sets them
    // itself.
    static OVRoomModel lesson(int64_t start, int64_t end) {
        OVRoomModel r;
        r.course_chapter_title = "第一课";
        r.course_title = "课程";
        r.room_alias = "A1024";
        r.speaker_user_name = "王老师";
        r.course_chapter_start_time = start;
        r.course_chapter_end_time = end;
        return r;
    }
    // The record is set first, then the cell joins the window and layout is forced, so callers can
    // read final texts and frames at once. A test that cares about the ended mark sets the clock
    // before calling this.
    std::shared_ptr<OVRoom4TableViewCell> row(const OVRoomModel& model) {
        auto cell = OVRoom4TableViewCell::create();
        EXPECT_TRUE(cell);
        cell->setFrame({0, 0, 375, OVRoom4TableViewCell::kRowHeight});
        cell->setModel(model);
        window->addSubview(cell);
        window->layoutIfNeeded();
        return cell;
    }

    // Holds the process default zone from SetUp until TearDown puts it back.
    std::unique_ptr<icu::TimeZone> previousZone;
    std::shared_ptr<platform::Window> window;
};

TEST_F(CalRowTest, TimesLengthsAndTheEndedMark) {
    // The virtual clock takes milliseconds, while the records hold seconds. Now equals the start,
    // so none of the lessons below has ended yet.
    platform::Clock::shared().useVirtual(kCalRowStart * 1000);
    const struct {
        // Seconds from start to end. Minutes are cut, not rounded: 59 gives 0分钟 and 2700 gives
        // 45分钟. From a full hour on, both parts are printed, so 7200 gives 2小时0分钟 and 90600 gives
        // 25小时10分钟.
        int64_t length;
        const char* text;
    } cases[] = {{45 * 60, "2019-03-05 14:00 (45分钟)"},
                 {2 * 3600, "2019-03-05 14:00 (2小时0分钟)"},
                 {25 * 3600 + 600, "2019-03-05 14:00 (25小时10分钟)"},  // whole hours, no wrap at 24
                 {59, "2019-03-05 14:00 (0分钟)"}};
    for (const auto& c : cases) {
        auto cell = row(lesson(kCalRowStart, kCalRowStart + c.length));
        EXPECT_EQ(cell->timeLength()->text(), c.text);
        EXPECT_TRUE(cell->endL()->isHidden());
    }
    // With end 0 the difference would be a large negative number; the row must print the unlimited
    // text instead.
    auto open = row(lesson(kCalRowStart, 0));
    EXPECT_EQ(open->timeLength()->text(), "2019-03-05 14:00 不限时长");

    // The ended mark only after the end, never without one.
    const int64_t end = kCalRowStart + 3600;
    // The comparison is strict: at 1551769200, the end itself, the mark is still hidden, and one
    // second later it shows.
    for (const auto& [now, shown] : {std::pair{end, false}, std::pair{end + 1, true}}) {
        platform::Clock::shared().useVirtual(now * 1000);
        EXPECT_EQ(!row(lesson(kCalRowStart, end))->endL()->isHidden(), shown) << now;
        // An end of 0 is earlier than any current time here, so a bare "now > end" would mark this
        // lesson as ended. Zero has to be ruled out first.
        EXPECT_TRUE(row(lesson(kCalRowStart, 0))->endL()->isHidden());
    }
}

TEST_F(CalRowTest, PadlockSpeakerTitleAndShare) {
    const struct {
        // The locked image appears when either the course or the chapter value is 1. The pairs 2,
        // 3 and 4, 4 show that a value merely different from zero does not lock.
        int64_t course;
        int32_t chapter;
        const char* image;
    } locks[] = {{1, 0, "加密"}, {0, 1, "加密"}, {2, 3, "未加密"}, {4, 4, "未加密"}};
    for (const auto& l : locks) {
        auto model = lesson(kCalRowStart, 0);
        model.course_encryption = l.course;
        model.course_chapter_encryption = l.chapter;
        EXPECT_EQ(row(model)->bottomImage()->image()->name(), l.image) << l.course << l.chapter;
    }
    auto model = lesson(kCalRowStart, 0);
    auto cell = row(model);
    EXPECT_EQ(cell->nickname()->text(), "主讲: 王老师");
    EXPECT_EQ(cell->roomName()->text(), "第一课");
    EXPECT_EQ(cell->roomId()->text(), "ID:A1024");
    // With no speaker name at all, the line falls back to the chapter's speaker.
    model.speaker_user_name.reset();
    model.course_chapter_speaker_user_name = "李老师";
    EXPECT_EQ(row(model)->nickname()->text(), "主讲: 李老师");
    // An empty name still counts as present, so there is no fallback to 李老师 and the prefix stands
    // alone.
    model.speaker_user_name = "";
    EXPECT_EQ(row(model)->nickname()->text(), "主讲: ");
    // The flag makes the row show the course title in place of the chapter title. It is set before
    // setModel, which fills in the text.
    cell->isTitle = true;
    cell->setModel(model);
    EXPECT_EQ(cell->roomName()->text(), "课程");

    EXPECT_FALSE(cell->shareBtn()->isHidden());
    OVChangeLogoManager::shareInstance().setIsChange(true);
    // The record is set again after the flag changes, so that the cell can take up the new state
    // before the button is checked.
    cell->setModel(model);
    EXPECT_TRUE(cell->shareBtn()->isHidden());

    // The card's shadow and corners.
    auto& card = cell->subContentView()->layer();
    EXPECT_EQ(card.shadowOpacity, 0.1);
    EXPECT_EQ(card.shadowColor, Extend::colorWithHexString("31a3cd"));
    EXPECT_EQ(card.shadowOffset, (platform::Size{0, 0}));
    EXPECT_EQ(card.cornerRadius, 3);
    EXPECT_EQ(cell->headImage()->layer().cornerRadius, 16);
}

TEST_F(CalRowTest, ButtonsRunTheirBlocksAndATapFlashes) {
    // Virtual time is switched on before the selection further down, so the flash can be stepped
    // through without waiting.
    platform::Clock::shared().useVirtual(kCalRowStart * 1000);
    auto cell = row(lesson(kCalRowStart, 0));
    cell->cameraButton()->sendActionsForControlEvents(
        platform::ControlEventTouchUpInside);  // no block: nothing
    // Collects the calls in order, which proves that each button ran its own block once and passed
    // the cell's record along.
    std::vector<std::string> ran;
    cell->cameraDidAction = [&](const OVRoomModel& r) { ran.push_back("camera " + *r.room_alias); };
    cell->shareBlock = [&](const OVRoomModel& r) { ran.push_back("share " + *r.room_alias); };
    cell->cameraButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    cell->shareBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(ran, (std::vector<std::string>{"camera A1024", "share A1024"}));

    EXPECT_TRUE(cell->tapMaskView()->isHidden());
    cell->setSelected(true);
    EXPECT_FALSE(cell->tapMaskView()->isHidden());
    // Here advance counts seconds, unlike useVirtual. The mask is still there at 0.14 and gone at
    // 0.16, so its delay lies between those two bounds.
    platform::Clock::shared().advance(0.14);
    EXPECT_FALSE(cell->tapMaskView()->isHidden());
    platform::Clock::shared().advance(0.02);
    EXPECT_TRUE(cell->tapMaskView()->isHidden());  // gone although the row stays selected
    EXPECT_TRUE(cell->isSelected());
}

TEST_F(CalRowTest, PicturesOfTheRow) {
    // Two hours after the start and one hour after the end, so the ended mark is part of the
    // picture.
    platform::Clock::shared().useVirtual((kCalRowStart + 7200) * 1000);
    auto model = lesson(kCalRowStart, kCalRowStart + 3600);
    model.course_encryption = 1;
    auto cell = row(model);
    ViewSnapshot shot(*cell, "calendar-row-ended");
    for (auto label : {cell->roomName(), cell->nickname(), cell->roomId(), cell->timeLength(), cell->endL()})
        EXPECT_TRUE(shot.showsContent(*label)) << label->text();
    EXPECT_TRUE(shot.showsContent(*cell->bottomImage()));
}

TEST_F(CalRowTest, OnAWiderRowTheRightHandItemsKeepToTheCardsEdge) {
    platform::Clock::shared().useVirtual((kCalRowStart + 7200) * 1000);
    auto cell = row(lesson(kCalRowStart, kCalRowStart + 3600));
    // Measures from the card's right edge to the left side of each item. Equal results at two
    // widths mean that the items moved with the edge by exactly the change in width.
    auto place = [&] {
        std::vector<double> fromRight;
        const double edge = cell->subContentView()->bounds().width();
        for (platform::View* v :
             std::initializer_list<platform::View*>{cell->bottomImage().get(), cell->endL().get(),
                                                    cell->cameraButton().get(), cell->shareBtn().get()})
            fromRight.push_back(edge - v->frame().minX());
        return fromRight;
    };
    const auto narrow = place();
    // The last width is the one the row started with, so an offset that builds up from one layout
    // to the next would show on the way back.
    for (double width : {768.0, 1024.0, 375.0}) {
        SCOPED_TRACE(width);
        cell->setFrame({0, 0, width, OVRoom4TableViewCell::kRowHeight});
        window->layoutIfNeeded();
        // Layout code that shifts items relative to their current place would move them a second
        // time here.
        cell->setNeedsLayout();
        window->layoutIfNeeded();  // a second layout changes nothing
        // The card and the tap mask are 20 narrower than the row, for example 748 in a row of 768.
        EXPECT_EQ(cell->subContentView()->frame().width(), width - 20);
        EXPECT_EQ(cell->tapMaskView()->frame().width(), width - 20);
        EXPECT_EQ(place(), narrow);
    }
    // The loop ended at 375, so the wide frame is set again for the picture.
    cell->setFrame({0, 0, 768, OVRoom4TableViewCell::kRowHeight});
    window->layoutIfNeeded();
    ViewSnapshot(*cell, "calendar-row-768");
}

// ---- Room cells -------------------------------------------------------------------------------------

class CalRoomCellsTest : public CalRowTest {
protected:
    // Encryption and like count are texts in this record. No password is set, which lets a test
    // cover both the missing and the stored one.
    static OVRoomModel room(const char* encryption) {
        OVRoomModel r;
        r.room_name = "物理课堂";
        r.room_alias = "8001";
        r.room_encryption = encryption;
        r.room_like_num = "12";
        r.user_nickname = "张老师";
        return r;
    }
    // Posts the notification that a closing keyboard would send, so no real keyboard has to be
    // opened.
    static void keyboardHides() {
        platform::NotificationCenter::defaultCenter().post(platform::kKeyboardDidHideNotification);
    }
};

TEST_F(CalRoomCellsTest, MyCellsOpenTheirBoxAndHandOverThePassword) {
    auto grid = MyRoomCollectionViewCell::create();
    auto list = MyRoomTableViewCell::create();
    ASSERT_TRUE(grid && list);
    EXPECT_EQ(list->selectionStyle, platform::TableViewCellSelectionStyle::None);
    std::vector<std::string> given;
    // Generic over the cell type, so grid and list cell go through the same steps. The steps build
    // on one another: the record, the open box and the typed text carry over from block to block.
    auto check = [&](auto& cell) {
        SCOPED_TRACE(cell.className());
        cell.setFrame({0, 0, cell.frame().width(), cell.frame().height()});
        cell.layoutIfNeeded();
        EXPECT_TRUE(cell.custemSelectImage()->isHidden());
        EXPECT_EQ(cell.bgImageView()->layer().cornerRadius, 8);
        EXPECT_FALSE(cell.roomID()->isEnabled());
        cell.setModel(room("01"));  // the integer value counts
        EXPECT_EQ(cell.review()->alpha(), 1);
        EXPECT_EQ(cell.textField()->alpha(), 0);
        EXPECT_EQ(cell.titleLB()->text(), "物理课堂");
        EXPECT_EQ(cell.roomID()->titleLabel()->text(), "8001");
        EXPECT_EQ(cell.likeBtn()->titleLabel()->text(), "12");
        // The password box lies exactly over the review view, so opening and closing is a swap of
        // their alpha values and needs no layout.
        EXPECT_EQ(cell.textField()->frame(), cell.review()->frame());

        cell.textField()->setText("kept");
        cell.showPwd();  // no stored password: the box keeps its text
        EXPECT_EQ(cell.textField()->alpha(), 1);
        EXPECT_EQ(cell.review()->alpha(), 0);
        EXPECT_EQ(cell.textField()->textField()->text(), "kept");
        keyboardHides();  // any keyboard closes every box
        EXPECT_EQ(cell.textField()->alpha(), 0);
        EXPECT_EQ(cell.review()->alpha(), 1);

        auto withPassword = room("1");
        withPassword.room_password = "abc123";
        cell.setModel(withPassword);
        // Opening the box fills it with the record's stored password, replacing the text kept from
        // before.
        cell.showPwd();
        EXPECT_EQ(cell.textField()->textField()->text(), "abc123");
        cell.textField()->textField()->setText("typed");
        cell.textField()->doneAction();  // no block: dropped
        cell.setCellBlock([&](const OVRoomModel& r, const std::string& pwd) {
            given.push_back(*r.room_alias + ":" + pwd);
        });
        // The block gets the text as typed, not the stored abc123, together with the cell's
        // current record.
        cell.textField()->doneAction();
        cell.clearModel();
        cell.textField()->doneAction();  // no record: dropped
        cell.setModel(withPassword);
        cell.showPwd();
        cell.textField()->setViewStyle(1);
        // For a record with encryption 1, the reset closes the box and puts the style back to 0,
        // but leaves the password text in the field.
        cell.resetLockBtn();
        EXPECT_EQ(cell.review()->alpha(), 1);
        EXPECT_EQ(cell.textField()->alpha(), 0);
        EXPECT_EQ(cell.textField()->viewStyle(), 0);
        EXPECT_EQ(cell.textField()->textField()->text(), "abc123");

        // With code 2 the review view is hidden from the start, and the reset below leaves the
        // open box alone.
        cell.setModel(room("2"));
        EXPECT_EQ(cell.review()->alpha(), 0);
        cell.showPwd();
        cell.resetLockBtn();  // another code: nothing changes
        EXPECT_EQ(cell.textField()->alpha(), 1);

        // The argument is the hidden state, despite the method's name: false shows the mark and
        // true hides it.
        cell.custemSelectImageShow(false);
        EXPECT_FALSE(cell.custemSelectImage()->isHidden());
        cell.custemSelectImageShow(true);
        EXPECT_TRUE(cell.custemSelectImage()->isHidden());
        auto selected = room("1");
        selected.isSelect = true;
        cell.setModel(selected);
        EXPECT_EQ(cell.custemSelectImage()->image()->name(), "icon_selected");
    };
    check(*grid);
    check(*list);
    // One entry per cell. The calls made without a block or without a record left nothing behind.
    EXPECT_EQ(given, (std::vector<std::string>{"8001:typed", "8001:typed"}));
}

TEST_F(CalRoomCellsTest, OtherAndRoom3Cells) {
    // The two cell types are cast to their common base because a braced list needs a single
    // element type.
    for (auto cell : {std::static_pointer_cast<platform::View>(OtherRoomCollectionViewCell::create()),
                      std::static_pointer_cast<platform::View>(OtherRoomTableViewCell::create())})
        ASSERT_TRUE(cell);
    auto other = OtherRoomCollectionViewCell::create();
    EXPECT_EQ(other->ownHead()->layer().cornerRadius, 22);
    EXPECT_EQ(other->liveStatus()->layer().cornerRadius, 12.5);
    EXPECT_TRUE(other->liveStatus()->isHidden());
    // As with the My… cells, 01 counts as 1 and shows the review view.
    other->setModel(room("01"));
    EXPECT_EQ(other->review()->alpha(), 1);
    EXPECT_EQ(other->like()->titleLabel()->text(), "12");
    // The record from room() sets no portrait, and the head shows this image.
    EXPECT_EQ(other->ownHead()->image()->name(), "avatar");

    auto tile = Room3CollectionViewCell::create();
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->RoomImage()->layer().borderWidth, 0.5);
    EXPECT_EQ(tile->roomName()->verticalAlignment(), 0);
    EXPECT_TRUE(tile->roomTypeName()->isHidden());
    // Type 3 gets the live badge; type 1 and an empty type get the interaction badge. The lock
    // appears with encryption 1 but not with 01, unlike the review view of the other cells.
    const struct {
        const char* type;
        const char* encryption;
        const char* badge;
        bool lock;
    } cases[] = {{"3", "1", "img_live", true},
                 {"1", "01", "img_interaction", false},
                 {"", "0", "img_interaction", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto model = room(c.encryption);
        model.room_type = c.type;
        tile->setModel(model);
        EXPECT_EQ(tile->roomTypeImage()->image()->name(), c.badge);
        EXPECT_EQ(tile->roomID()->text(), "房间ID：8001");
        const auto& text = tile->roomName()->attributedText();
        // The lock is part of the title text: a locked room's string is longer by a space and one
        // three-byte character.
        EXPECT_EQ(text.string(), c.lock ? "物理课堂 \xEF\xBF\xBC" : "物理课堂");
    }

    // A long press of 0.7 s hands the room over once; a shorter one nothing.
    platform::Clock::shared().useVirtual(1000);
    // The tile needs a frame, a window and a finished layout before a touch at 80, 60 can land on
    // it.
    tile->setFrame({0, 0, 170, 170});
    window->addSubview(tile);
    window->layoutIfNeeded();
    int pressed = 0;
    tile->setLongDidBlock([&](const OVRoomModel&) { ++pressed; });
    platform::touch::longPress(*window, {80, 60}, 0.5);
    EXPECT_EQ(pressed, 0);
    // At 1.5 s the press lasts more than twice the 0.7 s limit, so a block that repeated while
    // held would be counted twice.
    platform::touch::longPress(*window, {80, 60}, 1.5);
    EXPECT_EQ(pressed, 1);
}

TEST_F(CalRoomCellsTest, RoomCellLayoutAndCreationTime) {
    RoomCell cell;
    cell.setFrame({0, 0, 375, 80});
    cell.layoutIfNeeded();
    // These are the texts of a cell that has not been given a record yet.
    EXPECT_EQ(cell.roomName()->text(), "默认课堂");
    EXPECT_EQ(cell.subInfo()->text(), "欢迎使用欧维移动");
    EXPECT_EQ(cell.clock()->text(), "10:34");
    EXPECT_EQ(cell.cellImage()->frame(), (platform::Rect{12, 10, 60, 60}));
    // The title starts 10 after the image, at 12 + 60 + 10 = 82. It is 21 high and centred 15
    // above the middle of the cell, so y is 14.5, and it ends at x 275, where the clock begins.
    EXPECT_EQ(cell.roomName()->frame(), (platform::Rect{82, 40 - 15 - 10.5, 375 - 100 - 82, 21}));
    EXPECT_EQ(cell.subInfo()->frame().y(), cell.roomName()->frame().maxY() + 10);
    EXPECT_EQ(cell.clock()->frame(), (platform::Rect{275, 14, 88, 15}));

    auto model = room("0");
    // This field is text in milliseconds, whereas the lesson times are numbers in seconds.
    model.room_create_time = "1551765600000";
    cell.setModel(model);
    EXPECT_EQ(cell.clock()->text(), "03-05 14:00");
    EXPECT_EQ(cell.subInfo()->text(), "主讲: 张老师");
    EXPECT_EQ(cell.cellImage()->image()->name(), "img_photo");
    // An absent and an empty time both count as 0, which prints as 08:00 because the zone is eight
    // hours ahead of UTC.
    for (const std::optional<std::string>& missing :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        model.room_create_time = missing;
        cell.setModel(model);
        EXPECT_EQ(cell.clock()->text(), "01-01 08:00");  // the start of 1970 in Beijing
    }
}

TEST_F(CalRoomCellsTest, TheRoomInfoRecordTakesTheKeysOfItsOwnNames) {
    // The numeric room_id comes out as the text 12, and the course key, which is not one of the
    // record's names, does not stop the parse.
    auto info = RoomInfoModel::modelWithJSON({{"room_name", "物理"},
                                              {"room_id", 12},
                                              {"flag_password", "1"},
                                              {"room_create_time", "1551765600000"},
                                              {"course_chapter_title", "not mine"}});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->room_name, "物理");
    EXPECT_EQ(info->room_id, "12");
    EXPECT_EQ(info->flag_password, "1");
    EXPECT_EQ(info->room_create_time, "1551765600000");
    EXPECT_FALSE(info->user_nickname);
    // A JSON array yields no record at all, rather than an empty one.
    EXPECT_FALSE(RoomInfoModel::modelWithJSON(platform::Json::array()));
}

TEST_F(CalRoomCellsTest, PicturesOfTheCells) {
    auto grid = MyRoomCollectionViewCell::create();
    auto model = room("1");
    grid->setModel(model);
    window->addSubview(grid);
    window->layoutIfNeeded();
    {
        ViewSnapshot shot(*grid, "room-cell-my-closed");
        EXPECT_TRUE(shot.showsContent(*grid->titleLB()));
    }
    // The first picture is finished in its own block above, before the box opens and changes the
    // cell.
    grid->showPwd();
    window->layoutIfNeeded();
    ViewSnapshot open(*grid, "room-cell-my-open");
    for (auto& [cell, name] :
         {std::pair{std::static_pointer_cast<platform::View>(MyRoomTableViewCell::create()),
                    "room-cell-my-row"},
          std::pair{std::static_pointer_cast<platform::View>(OtherRoomCollectionViewCell::create()),
                    "room-cell-other"},
          std::pair{std::static_pointer_cast<platform::View>(OtherRoomTableViewCell::create()),
                    "room-cell-other-row"}}) {
        // The loop sees plain views, so the casts find the real type that has setModel; a cast
        // that does not match gives null and is skipped.
        if (auto my = std::dynamic_pointer_cast<MyRoomTableViewCell>(cell)) my->setModel(model);
        if (auto o = std::dynamic_pointer_cast<OtherRoomCollectionViewCell>(cell)) o->setModel(model);
        if (auto o = std::dynamic_pointer_cast<OtherRoomTableViewCell>(cell)) o->setModel(model);
        window->addSubview(cell);
        window->layoutIfNeeded();
        ViewSnapshot shot(*cell, name);
        // A weaker check than for single labels: the cell must have drawn something other than
        // white.
        EXPECT_TRUE(shot.showsOtherThan(cell->bounds(), platform::Color::white())) << name;
    }
    auto tile = Room3CollectionViewCell::create();
    model.room_type = "3";
    tile->setModel(model);
    window->addSubview(tile);
    window->layoutIfNeeded();
    {
        ViewSnapshot shot(*tile, "room-cell-room3");
        EXPECT_TRUE(shot.showsContent(*tile->roomName()));
        EXPECT_TRUE(shot.showsContent(*tile->roomID()));
    }
    auto plain = std::make_shared<RoomCell>();
    plain->setFrame({0, 0, 375, 80});
    // Without a time the clock label would show the start of 1970 in the picture.
    model.room_create_time = "1551765600000";
    plain->setModel(model);
    window->addSubview(plain);
    window->layoutIfNeeded();
    ViewSnapshot shot(*plain, "room-cell-plain");
    EXPECT_TRUE(shot.showsContent(*plain->clock()));
    EXPECT_TRUE(shot.showsContent(*plain->subInfo()));
}

}  // namespace
}  // namespace orvi::test
