/*
 * Drives a fake player item through loading, playing, stalling, seeking and failing, and checks
 * what the player, its observers and its layer report. Most tests run on a virtual clock: a test
 * sets the item's state, moves time with advance(), or drains the main run loop, and then compares
 * recorded callbacks with the expected list. The last test covers the replaceable maker of player
 * items, which is shared state and must be reset afterwards.
 */
#include "platform/av/FakePlayer.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "testing/Fixtures.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Records status and buffer changes as texts in one list, so a test can check their order across
// the three properties as well as their values.
class FakePlayerTest : public orvi::loopback::VirtualClockTest {
protected:
    // Must stay declared before player, which is created from it.
    std::shared_ptr<FakePlayerItem> item = FakePlayerItem::create();
    std::shared_ptr<Player> player = Player::create(item);
    std::vector<std::string> events;
    void SetUp() override {
        VirtualClockTest::SetUp();
        item->status().observe(
            [this](auto, auto s) { events.push_back("status " + std::to_string(int(s))); });
        item->playbackBufferEmpty().observe(
            [this](auto, bool v) { events.push_back(v ? "empty" : "not-empty"); });
        item->playbackLikelyToKeepUp().observe(
            [this](auto, bool v) { events.push_back(v ? "keep-up" : "no-keep-up"); });
    }
};

TEST_F(FakePlayerTest, StateTransitionsTicksAndEnd) {
    std::vector<double> ticks;
    player->addPeriodicTimeObserverForInterval(1.0, nullptr, [&](double t) { ticks.push_back(t); });
    int ends = 0;
    auto token = NotificationCenter::defaultCenter().addObserverForName(
        kPlayerItemDidPlayToEndTimeNotification,
        NotificationObject(std::static_pointer_cast<PlayerItem>(item)), nullptr,
        [&](const Notification&) { ++ends; });

    player->play();
    advance(2);
    EXPECT_EQ(item->currentTime(), 0);  // not ready: time stands
    item->becomeReady(5.0);
    EXPECT_EQ(item->duration(), 5.0);
    EXPECT_EQ(item->loadedTimeRanges().get(), (std::vector<TimeRange>{{0, 5.0}}));
    // Drops ticks from before this point, so the list below holds just those of the next two
    // seconds.
    ticks.clear();
    advance(2);
    EXPECT_DOUBLE_EQ(item->currentTime(), 2.0);
    EXPECT_EQ(ticks, (std::vector<double>{1.0, 2.0}));

    item->setBuffering(true);  // stalls
    advance(1);
    EXPECT_DOUBLE_EQ(item->currentTime(), 2.0);
    item->setBuffering(false);
    player->setRate(2.0);
    // One second at rate 2 moves the item from 2.0 to 4.0. The next would reach 6.0, but the item
    // ends at 5.0, so time stops there and the end is notified once.
    advance(1);
    EXPECT_DOUBLE_EQ(item->currentTime(), 4.0);
    advance(1);
    EXPECT_EQ(ends, 1);
    EXPECT_DOUBLE_EQ(item->currentTime(), 5.0);
    EXPECT_EQ(player->rate(), 0);  // paused at the end
    // The first three come from becomeReady, the next pair from the stall and the last pair from
    // its end. Reaching the end adds none.
    EXPECT_EQ(events, (std::vector<std::string>{"status 1", "not-empty", "keep-up", "empty", "no-keep-up",
                                                "not-empty", "keep-up"}));
    NotificationCenter::defaultCenter().removeObserver(token);

    player->play();  // plays on at rate 2, the rate last chosen
    EXPECT_EQ(player->rate(), 2.0);
}

// Ticks come as the item's time passes each whole interval, whatever the clock's phase when play
// began and however long the item stood still: an observer showing whole seconds sees each one.
TEST_F(FakePlayerTest, TicksFollowTheItemsTimelineNotTheClock) {
    std::vector<double> ticks;
    player->addPeriodicTimeObserverForInterval(1.0, nullptr, [&](double t) { ticks.push_back(t); });
    player->play();
    advance(0.4);  // loading: the item's time stands at 0
    item->becomeReady(10.0);
    // Lets anything that readiness queued on the main run loop arrive now, so that clear()
    // discards it.
    RunLoop::main().drain();
    ticks.clear();
    advance(1.0);  // item time 1.0 (a clock-paced tick would have come at 0.6)
    item->setBuffering(true);
    advance(0.7);  // stands at 1.0
    item->setBuffering(false);
    advance(2.0);  // 3.0
    ASSERT_EQ(ticks.size(), 3u);
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], i + 1.0, 1e-6) << i;
    player->setRate(2.0);  // a rate change ticks at once, then every interval of item time
    RunLoop::main().drain();
    // Discards the immediate tick of the rate change. One second at rate 2 then takes the item
    // from 3.0 to 5.0, passing 4.0 and 5.0.
    ticks.clear();
    advance(1.0);  // 5.0
    // An assertion rather than an expectation, because the lines below index both elements.
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_NEAR(ticks[0], 4.0, 1e-6);
    EXPECT_NEAR(ticks[1], 5.0, 1e-6);
}

TEST_F(FakePlayerTest, SeeksCompleteSupersedeAndRejectBadTargets) {
    std::vector<std::string> done;
    auto record = [&](std::string name) {
        // The callback outlives this call, so it keeps its own copy of name and refers only to
        // done, which lives as long as the test.
        return [&done, name](bool f) { done.push_back(name + (f ? " yes" : " no")); };
    };
    item->seekToTime(1, 1, 1, record("early"));  // not ready
    item->becomeReady(10);
    item->seekToTime(11, 0, 0, record("beyond"));
    item->seekToTime(std::nan(""), 0, 0, record("nan"));
    item->seekToTime(-1, 0, 0, record("negative"));
    RunLoop::main().drain();
    EXPECT_EQ(done, (std::vector<std::string>{"early no", "beyond no", "nan no", "negative no"}));
    // Refused seeks still get their completion, with false, but are not counted.
    EXPECT_EQ(item->seekCount(), 0);

    done.clear();
    item->setSeekDelay(0.5);
    item->seekToTime(3, 1, 1, record("first"));
    item->seekToTime(7, 1, 1, record("second"));  // supersedes the first
    RunLoop::main().drain();
    advance(0.5);
    // The replaced seek is told false before the newer one finishes, so each caller hears back
    // once.
    EXPECT_EQ(done, (std::vector<std::string>{"first no", "second yes"}));
    EXPECT_DOUBLE_EQ(item->currentTime(), 7);

    done.clear();
    // In manual mode the clock does not finish a seek: five seconds pass without a completion,
    // until completePendingSeek() runs the callback before it returns.
    item->setManualSeeks(true);
    item->seekToTime(2, 0, 0, record("manual"));
    advance(5);
    EXPECT_TRUE(done.empty());
    EXPECT_TRUE(item->completePendingSeek(true));
    EXPECT_EQ(done, (std::vector<std::string>{"manual yes"}));
    item->seekToTime(4, 0, 0, record("cancelled"));
    item->cancelPendingSeeks();
    RunLoop::main().drain();
    // Cancelling also reports back, with false, so a caller is not left waiting.
    EXPECT_EQ(done.back(), "cancelled no");
}

TEST_F(FakePlayerTest, UnknownDurationsAndFailure) {
    // A duration that is not a positive finite number counts as unknown: duration() is empty and
    // durationSeconds() is NaN.
    for (double d : {std::nan(""), 0.0, -3.0, double(INFINITY)}) {
        auto it = FakePlayerItem::create();
        it->becomeReady(d);
        EXPECT_FALSE(it->duration()) << d;
        EXPECT_TRUE(std::isnan(it->durationSeconds()));
    }
    item->fail("404");
    EXPECT_EQ(item->status().get(), PlayerItemStatus::Failed);
    EXPECT_EQ(item->error(), "404");
    // Playing a failed item is allowed, but its time stays at 0.
    player->play();
    advance(3);
    EXPECT_EQ(player->currentTime(), 0);
}

TEST_F(FakePlayerTest, RouteChangeAndLayerGeometry) {
    int64_t reason = -1;
    auto token = NotificationCenter::defaultCenter().addObserverForName(
        kAudioSessionRouteChangeNotification, {}, nullptr, [&](const Notification& n) {
            // any_cast needs the exact stored type; a reason posted as a plain int would throw
            // here.
            reason = std::any_cast<int64_t>(n.userInfo.at(kAudioSessionRouteChangeReasonKey));
        });
    postAudioRouteChange(RouteChangeReasonOldDeviceUnavailable);
    EXPECT_EQ(reason, 2);
    NotificationCenter::defaultCenter().removeObserver(token);

    auto layer = PlayerLayer::create(player);
    layer->frame = Rect{{0, 0}, {400, 400}};
    EXPECT_EQ(layer->videoRect().size.width, 0);  // nothing to show yet
    item->becomeReady(3, {1280, 720});
    // Fitting scales by the smaller ratio, 400 / 1280 = 0.3125. The height becomes 720 * 0.3125 =
    // 225, and the remaining 175 is split into 87.5 above and below.
    EXPECT_EQ(layer->videoRect(), (Rect{{0, 87.5}, {400, 225}}));
    layer->videoGravity = VideoGravity::ResizeAspectFill;
    // Filling scales by the larger ratio, 400 / 720, so the width becomes 1280 * 400 / 720 =
    // 711.11 and overhangs the frame.
    EXPECT_NEAR(layer->videoRect().size.width, 711.11, 0.01);
    layer->videoGravity = VideoGravity::Resize;
    EXPECT_EQ(layer->videoRect(), layer->frame);
}

// The maker is FFmpeg's until a test installs fakes, and comes back when the fakes' scope ends.
TEST(PlayerItemMaker, FakesForTheirScopeThenFfmpegAgain) {
    {
        FakePlayerItemMaker fakes;
        auto a = makePlayerItem("https://host/a.mp4");
        auto b = makePlayerItem("https://host/b.mp4");
        EXPECT_EQ(fakes.last(), b);
        ASSERT_EQ(fakes.made().size(), 2u);
        EXPECT_EQ(fakes.made()[0].lock(), a);
        EXPECT_EQ(a->url(), "https://host/a.mp4");
        // Drops the only strong reference to the second item, as a goes on holding just the first.
        b.reset();
        EXPECT_EQ(fakes.last(), nullptr);  // held weakly: the screen's item is its own
    }
    auto item = makePlayerItem("/nonexistent/clip.mp4");
    EXPECT_FALSE(std::dynamic_pointer_cast<FakePlayerItem>(item));
    setPlayerItemMaker([](const std::string&) { return std::shared_ptr<PlayerItem>(); });
    EXPECT_TRUE(makePlayerItem("/nonexistent/clip.mp4"));  // a maker giving nothing falls back
    // Clears the maker set above, which would otherwise stay in place for later tests in the same
    // process.
    setPlayerItemMaker({});
}

}  // namespace
