// The count-down clock on the virtual clock: display, ticking, replacing, the tag operations,
// dragging; and the start value of a clock replayed from the room's "timeCount" snapshot.
#include "live/board/SnapshotReplay.h"
#include "live/tests/SnapshotSenders.h"
#include "live/tools/OVCountDownModel.h"
#include "live/tools/UIView+BusinessLogic.h"
#include "platform/json/Json.h"
#include "platform/ui/Render.h"
#include "platform/ui/TouchSimulator.h"
#include "testing/Fixtures.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using platform::Rect;

// Drives the count-down through the tag-based BusinessLogic calls on a bare 800 by 450 view and
// checks the frames, label texts and timer that result. Ticks come from advance on the virtual
// clock, so a test can name the exact text after each second. The order is add, then start:
// addCountView puts the clock into the room, and startCountDown finds it there and sets it
// ticking. The plain tests at the end need no room: they feed JSON text to the snapshot replay and
// to the start message's parser and compare the seconds that come out.
class CountDownClock : public orvi::loopback::VirtualClockTest {
protected:
    // Looks the clock up afresh on each call, by tag and class together, so it follows a
    // replacement and gives null once the clock is removed.
    std::shared_ptr<OVClockView> clock() { return BusinessLogic::taggedSubview<OVClockView>(*room, 2100); }
    std::string shown() {
        auto c = clock();
        return c ? c->minute()->text() + ":" + c->second()->text() : "none";
    }
    std::shared_ptr<platform::View> room = platform::View::create({0, 0, 800, 450});
};

TEST_F(CountDownClock, CountsDownToZeroAndStaysThere) {
    BusinessLogic::addCountView(*room, 3);
    BusinessLogic::startCountDown(*room);
    room->layoutIfNeeded();
    auto c = clock();
    ASSERT_TRUE(c);
    // The clock sits at the right edge, centred vertically: x = 800 - 72 = 728 and y = (450 - 32)
    // / 2 = 209.
    EXPECT_EQ(c->frame(), (Rect{728, 209, 72, 32}));
    EXPECT_EQ(c->mBkg()->frame(), (Rect{0, 0, 30, 32}));
    EXPECT_EQ(c->sBkg()->frame(), (Rect{42, 0, 30, 32}));
    // The gap between the two boxes runs from 30 to 42; a colon 5 wide is centred in it at 30 +
    // (12 - 5) / 2 = 33.5.
    EXPECT_EQ(c->colon()->frame(), (Rect{33.5, -3, 5, 32}));
    EXPECT_EQ(c->backgroundColor(), platform::Color::rgb255(0xEE, 0xEE, 0xEE));
    EXPECT_EQ(c->minute()->backgroundColor(), platform::Color::rgb255(0xE7, 0xE7, 0xE7));
    EXPECT_EQ(c->second()->textColor(), platform::Color::rgb255(0x33, 0x33, 0x33));
    platform::saveSnapshot(*c, "count-down-clock");

    EXPECT_EQ(shown(), "00:03");
    for (const char* next : {"00:02", "00:01", "00:00"}) {
        advance(1);
        EXPECT_EQ(shown(), next);
    }
    // Reaching zero does not end the timer: three ticks take 3 down to 0, and the timer is still
    // held here.
    EXPECT_TRUE(c->timer());
    advance(1);  // the fourth tick stops the clock
    EXPECT_FALSE(c->timer());
    advance(5);
    EXPECT_EQ(shown(), "00:00");
    // A finished clock stays in the room at 00:00 until it is removed.
    EXPECT_EQ(c->superviewPtr(), room.get());
}

// Minutes do not roll over into hours: 7505 s is 125 * 60 + 5, shown as 125:05.
TEST_F(CountDownClock, ShowsMinutesOfAnyLengthAndNeverANegativeTime) {
    struct Case {
        int64_t seconds;
        const char* text;
    };
    auto c = OVClockView::create();
    for (const Case& k : {Case{0, "00:00"}, Case{59, "00:59"}, Case{307, "05:07"}, Case{3600, "60:00"},
                          Case{6000, "100:00"}, Case{7505, "125:05"}, Case{-5, "00:00"}}) {
        // The last case, -5, is the time the clock is started with after the loop, so it has to
        // stay last.
        c->setAllSecond(k.seconds);
        EXPECT_EQ(c->minute()->text() + ":" + c->second()->text(), k.text) << k.seconds;
    }
    // A time of zero or below stops on the first tick.
    c->startCountDown();
    advance(1);
    EXPECT_FALSE(c->timer());
    EXPECT_EQ(c->allSec(), 0);
}

TEST_F(CountDownClock, ANewClockReplacesTheOldOneAndItsTimer) {
    BusinessLogic::addCountView(*room, 100);
    BusinessLogic::startCountDown(*room);
    // Held weakly, because a shared pointer in the test would itself keep the old clock alive and
    // hide whether its timer lets go of it.
    std::weak_ptr<OVClockView> old = clock();
    BusinessLogic::removeCountView(*room);
    BusinessLogic::addCountView(*room, 10);
    BusinessLogic::startCountDown(*room);
    EXPECT_TRUE(old.expired());  // stopped, so no timer keeps it
    EXPECT_EQ(room->subviews().size(), 1u);
    // A second start on one clock keeps one timer: one step a second.
    BusinessLogic::startCountDown(*room);
    // Two ticks take 10 to 8; a second timer left running would have taken it to 6.
    advance(2);
    EXPECT_EQ(shown(), "00:08");
}

TEST_F(CountDownClock, TagOperationsLeaveOtherViewsAlone) {
    BusinessLogic::startCountDown(*room);  // nothing there
    BusinessLogic::removeCountView(*room);
    auto other = platform::View::create();
    // A plain view with the clock's own tag: a search by tag alone would start or remove the wrong
    // view.
    other->setTag(2100);
    room->addSubview(other);
    BusinessLogic::startCountDown(*room);
    BusinessLogic::removeCountView(*room);
    EXPECT_EQ(other->superviewPtr(), room.get());
    // The clock behind a view of another class with its tag is still found.
    BusinessLogic::addCountView(*room, 5);
    // The plain view was added first, so the search has to go on past the first match of the tag
    // to reach the clock.
    BusinessLogic::removeCountView(*room);
    EXPECT_FALSE(clock());
    EXPECT_EQ(room->subviews().size(), 1u);
}

TEST_F(CountDownClock, DragsStayInsideTheRoom) {
    BusinessLogic::addCountView(*room, 60);
    room->layoutIfNeeded();
    auto c = clock();
    // The clock's centre starts at (764, 225); the finger moves by (-60, +25), which gives (704,
    // 250).
    platform::touch::pan(*room, {760, 225}, {700, 250});
    EXPECT_EQ(c->center(), (platform::Point{704, 250}));  // the pan's slop is not lost
    platform::touch::pan(*room, {704, 250}, {1500, 900});
    // Held at the far corner: 800 - 72 = 728 and 450 - 32 = 418.
    EXPECT_EQ(c->frame(), (Rect{728, 418, 72, 32}));
    platform::touch::pan(*room, {760, 430}, {-300, -300});
    EXPECT_EQ(c->frame(), (Rect{0, 0, 72, 32}));
}

// Wraps a message as the room stores it: the message stays JSON text inside the record, next to
// its type and the session that wrote it.
platform::Json timeCountData(const std::string& message) {
    return {{"timeCount",
             {{"message", message}, {"type", 4011}, {"send_session_id", orvi::test::kRecordWriter}}}};
}

// The start is the stored length less the time gone since currentTime, cut down to whole seconds;
// a count-down already over gives no clock at all, which differs from a start of 0.
TEST(ReplayedClockStart, SecondsLeftTruncatedOrNothing) {
    const int64_t now = 1'800'000'000;  // seconds since 1970
    struct Case {
        std::string message;
        int64_t wallMs;  // the device's time
        std::optional<int64_t> start;
    };
    const auto record = [](int64_t current, int64_t time) {
        return platform::dumpJson({{"currentTime", current}, {"time", time}});
    };
    // Records hold whole seconds but the device's time has milliseconds; the extra 300 ms bring
    // out the rounding, as in 60 - 49.3 = 10.7, which gives 10.
    const int64_t exact = now * 1000, later = now * 1000 + 300;
    const Case cases[] = {
        {record(now - 70, 60), exact, std::nullopt},  // ended 10 s ago
        {record(now - 20, 60), exact, 40},
        {record(now - 49, 60), later, 10},  // 10.7 s left
        {record(now - 60, 60), later, std::nullopt},
        {record(now - 59, 60), later, 0},  // 0.7 s left: a clock at 00:00
        {record(now, -5), exact, std::nullopt},
        {R"({"currentTime":")" + std::to_string(now - 20) + R"(","time":"60"})", exact,
         40},                                     // numbers as text
        {R"({"time":60})", exact, std::nullopt},  // no start: began in 1970
        {R"({"currentTime":1800000000})", exact, std::nullopt},
        {"not json", exact, std::nullopt},
        {"[1,2]", exact, std::nullopt},
    };
    for (const Case& c : cases) {
        // Sets the device's time for this case alone; the scope ends with the iteration, before
        // the next case sets its own.
        orvi::loopback::VirtualClockScope clock(c.wallMs);
        EXPECT_EQ(orvi::replayedClockStart(orvi::SnapshotReplay::fromSnapshotData(
                      timeCountData(c.message), orvi::test::teacherSenders())),
                  c.start)
            << c.message;
    }
    // No snapshot; and of two, the later replaces the earlier clock.
    orvi::loopback::VirtualClockScope clock(exact);
    EXPECT_EQ(orvi::replayedClockStart(orvi::SnapshotReplay{}), std::nullopt);
    // Both count-downs are still running, with 40 s and 50 s left, so the expected 50 tells which
    // record was used.
    const platform::Json two = {
        {"timeCount", {{"message", record(now - 20, 60)}, {"type", 4011}, {"send_session_id", "t"}}},
        {"timeCount_2", {{"message", record(now - 10, 60)}, {"type", 4011}, {"send_session_id", "t"}}}};
    EXPECT_EQ(
        orvi::replayedClockStart(orvi::SnapshotReplay::fromSnapshotData(two, orvi::test::teacherSenders())),
        50);
}

TEST(CountDownStartMessage, ReadsTheTimeOrNothing) {
    EXPECT_EQ(OVCountDownModel::fromMessage(R"({"time":90})")->time, 90);
    EXPECT_EQ(OVCountDownModel::fromMessage(R"({"time":"45"})")->time, 45);
    EXPECT_EQ(OVCountDownModel::fromMessage("{}")->time, 0);  // shows 00:00, stops on the first tick
    // Text that is not JSON gives no model, whereas a readable object without a time gives a model
    // with 0, so callers must check for null first.
    EXPECT_FALSE(OVCountDownModel::fromMessage("time=90"));
    EXPECT_FALSE(OVCountDownModel::fromMessage(""));
}

}  // namespace
