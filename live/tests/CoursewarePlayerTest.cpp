/*
 * Drives the courseware video and audio players through their methods, touches and notifications,
 * and checks their look, state numbers and reports. A fixture template puts either view on a root
 * view, on a virtual clock with fake player items. A test usually loads an item, changes it by
 * hand, advances the clock and then reads the view or the recorded reports, so timers and
 * main-loop tasks that are due have to run before those reports are read. The two players share
 * most behaviour but differ in how pausing and buffering show in their state. The last test uses
 * the real engine on a clip served over HTTP.
 */
#include "live/board/OVPlayerAudioView.h"
#include "live/board/OVPlayerVideoView.h"
#include "platform/av/FakePlayer.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/TouchSimulator.h"
#include "testing/Fixtures.h"
#include "testing/MediaClips.h"
#include "testing/loopback/HttpServer.h"
#include "ui/tests/ViewSnapshot.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using platform::Color;
using platform::FakePlayerItem;
using platform::Rect;

using Report = std::tuple<float, float, bool>;

// Gives an empty string for a button without a normal image, so a comparison fails instead of
// dereferencing null.
std::string imageName(const platform::Button& b) {
    auto img = b.imageForState(platform::ControlStateNormal);
    return img ? img->name() : "";
}

// The button shows this image while the view plays and the other one before the start, after a
// pause and after the end.
constexpr const char* kPlayingImage = "resources.bundle/image/OV播放";
constexpr const char* kPausedImage = "resources.bundle/image/OV暂停";

// A player on a root view, on the virtual clock, with fake media.
template <class PlayerView>
class PlayerFixture : public orvi::loopback::VirtualClockTest {
protected:
    void SetUp() override {
        VirtualClockTest::SetUp();
        root->addSubview(view);
        view->setFrame({0, 0, 480, 270});
        root->layoutIfNeeded();
        // Both blocks pass the position and the total in seconds and then the playing flag. They
        // are kept in separate lists, so a test can tell a slider release from a periodic tick.
        view->setTimeBlock([this](float a, float t, bool p) { ticks.emplace_back(a, t, p); });
        view->setProgressSliderTimeBlock([this](float a, float t, bool p) { slides.emplace_back(a, t, p); });
    }
    void TearDown() override {
        // The root still holds the view as a subview, so both references have to go for the player
        // to be freed, and that happens before the base class takes down the clock.
        view.reset();
        root.reset();
        VirtualClockTest::TearDown();
    }
    // Loads a ready item of `seconds`.
    std::shared_ptr<FakePlayerItem> load(double seconds = 201) {
        // Setting the address makes a new fake item, which stays in loading until becomeReady. A
        // test that needs the loading phase calls setFileURL itself instead. Passing NAN gives an
        // item without a known duration.
        view->setFileURL("https://media.test/lesson.mp4");
        auto item = fakes.last();
        if (item) item->becomeReady(seconds);
        return item;
    }
    // Runs what falls due now: timers of this instant and tasks posted to the main loop.
    void settle() {
        // A task run by drain may set a timer that is due now, and a timer may post another task,
        // so one round might not be enough. The clock itself stands still, so no further second is
        // ticked.
        for (int i = 0; i < 3; ++i) {
            advance(0);
            platform::RunLoop::main().drain();
        }
    }

    // Declared before the views, so it is constructed before them and destroyed after them.
    platform::FakePlayerItemMaker fakes;
    std::shared_ptr<platform::View> root = platform::View::create({0, 0, 480, 270});
    std::shared_ptr<PlayerView> view = PlayerView::create();
    std::vector<Report> ticks;
    std::vector<Report> slides;
};

using VideoPlayerTest = PlayerFixture<OVPlayerVideoView>;
using AudioPlayerTest = PlayerFixture<OVPlayerAudioView>;

// Hours are dropped: 3725 s is 1 h 2 min 5 s and reads 02:05. Fractions are cut, not rounded, so
// 59.9 stays 00:59. NaN, the infinities and 1e30 give 00:00, as converting such values to an
// integer is undefined in C++.
TEST(CoursewareTimeText, MinutesWithinTheHourAndSeconds) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "00:00"},   {59.9, "00:59"},     {60, "01:00"},        {3725, "02:05"}, {3599.99, "59:59"},
        {NAN, "00:00"}, {INFINITY, "00:00"}, {-INFINITY, "00:00"}, {1e30, "00:00"},
    };
    for (auto& [seconds, text] : cases) {
        EXPECT_EQ(orvi::CoursewarePlayerView::timeIntervalToMMSSFormat(seconds), text) << seconds;
    }
}

TEST_F(VideoPlayerTest, LooksLikeAPlayerWithBarsAndFitsThePictureAt16To9) {
    EXPECT_EQ(view->backgroundColor(), Color::black());
    EXPECT_EQ(view->titleLB()->frame(), (Rect{0, 0, 480, 30}));
    EXPECT_EQ(view->titleLB()->text(), "标题");
    EXPECT_EQ(view->titleLB()->backgroundColor(), Color::white(0.1, 0.6));
    EXPECT_EQ(view->closeBtn()->frame(), (Rect{446, -5, 44, 44}));
    EXPECT_TRUE(view->closeBtn()->isHidden());
    EXPECT_EQ(view->bottomView()->frame(), (Rect{0, 226, 480, 44}));
    EXPECT_EQ(view->playButton()->frame(), (Rect{0, 0, 44, 44}));
    EXPECT_EQ(view->endTimeLabel()->frame(), (Rect{440, 0, 40, 44}));
    EXPECT_EQ(view->beginTimeLabel()->frame(), (Rect{400, 0, 40, 44}));
    // The slider takes what the button and the two time labels leave: 480 − 44 − 40 − 40 = 356.
    EXPECT_EQ(view->progressSlider()->frame(), (Rect{44, 0, 356, 44}));
    EXPECT_EQ(view->beginTimeLabel()->text(), "00:00");
    EXPECT_EQ(view->endTimeLabel()->text(), "/00:00");
    EXPECT_EQ(imageName(*view->playButton()), kPausedImage);
    EXPECT_EQ(view->progressSlider()->currentThumbImage()->name(), "resources.bundle/image/OV点击按钮");
    // Centred in the view: (480 − 130) / 2 = 175 across and (270 − 33) / 2 = 118.5 down. The
    // spinner below follows the same rule with its 45 points.
    EXPECT_EQ(view->failBtn()->frame(), (Rect{175, 118.5, 130, 33}));
    EXPECT_TRUE(view->failBtn()->isHidden());
    EXPECT_EQ(view->activity()->frame(), (Rect{217.5, 112.5, 45, 45}));
    EXPECT_FALSE(view->player());

    auto item = load(201);
    view->setTitleText("  课件.mp4");
    EXPECT_EQ(view->endTimeLabel()->text(), "/00:00");  // read while the item was loading
    ASSERT_TRUE(view->playerLayer());
    // The picture has to be the first sublayer, so that the bars and buttons are drawn over it.
    EXPECT_EQ(view->layer().sublayers().front(), view->playerLayer());
    EXPECT_EQ(view->playerLayer()->videoGravity, platform::VideoGravity::ResizeAspect);

    // Wider than 16:9: as high as the view, centred across; square: as wide, centred down.
    const std::vector<std::pair<Rect, Rect>> fits = {
        {{0, 0, 480, 270}, {0, 0, 480, 270}},
        {{0, 0, 600, 270}, {60, 0, 480, 270}},
        {{0, 0, 320, 320}, {0, 70, 320, 180}},
    };
    // At 600 × 270 the height decides: 270 × 16 / 9 = 480 wide, with (600 − 480) / 2 = 60 on each
    // side. At 320 × 320 the width decides: 320 × 9 / 16 = 180 high, with 70 above and below.
    for (auto& [frame, layer] : fits) {
        view->setFrame(frame);
        root->layoutIfNeeded();
        EXPECT_EQ(view->playerLayer()->frame, layer) << frame.width() << "x" << frame.height();
    }
    // Back to the root's own size, so that the snapshot shows the whole player.
    view->setFrame({0, 0, 480, 270});
    root->layoutIfNeeded();
    view->play();
    advance(3);
    EXPECT_EQ(view->beginTimeLabel()->text(), "00:03");
    orvi::ViewSnapshot shot(*root, "courseware-video-player");
    EXPECT_TRUE(shot.showsContent(*view->titleLB()));
    EXPECT_TRUE(shot.showsContent(*view->playButton()));
}

// The state numbers as this view uses them: 0 with nothing loaded or after a failure, 1 while
// buffering, 2 when ready or playing, 4 after the user's pause. Since 0 has two meanings, the
// retry button is what tells a failure from a fresh view.
TEST_F(VideoPlayerTest, StateFollowsTheItemAndTheUser) {
    EXPECT_EQ(view->state(), 0);
    EXPECT_TRUE(view->failBtn()->isHidden());  // 0 at start without the retry button
    view->setFileURL("https://media.test/a.mp4");
    auto item = fakes.last();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->url(), "https://media.test/a.mp4");
    EXPECT_EQ(item->rate(), 0);  // loads, does not play
    item->becomeReady(201);
    EXPECT_EQ(view->state(), 2);
    EXPECT_FALSE(item->isMuted());

    view->play();
    EXPECT_TRUE(view->isPlaying());
    EXPECT_EQ(item->rate(), 1);
    EXPECT_EQ(imageName(*view->playButton()), kPlayingImage);
    view->pause();
    EXPECT_EQ(view->state(), 4);
    EXPECT_TRUE(view->isPauseByUser());
    EXPECT_EQ(item->rate(), 0);
    EXPECT_EQ(imageName(*view->playButton()), kPausedImage);
    view->play();
    EXPECT_EQ(view->state(), 2);
    EXPECT_FALSE(view->isPauseByUser());
    platform::touch::tap(*view->playButton());
    EXPECT_EQ(view->state(), 4);  // the button pauses

    // Buffering takes over from the pause: the state goes from 4 to 1, and when the buffer has
    // filled it becomes 2 and does not return to 4.
    item->setBuffering(true);
    EXPECT_EQ(view->state(), 1);
    EXPECT_TRUE(view->activity()->isAnimating());
    item->setBuffering(false);
    EXPECT_EQ(view->state(), 2);
    EXPECT_FALSE(view->activity()->isAnimating());

    EXPECT_EQ(view->availableDuration(), 201);  // the end of the loaded range
    // 65 of 130 seconds puts the slider at 65 / 130 = 0.5, and the total is written with a leading
    // slash.
    view->updateProgressLabelCurrentTime(65, 130);
    EXPECT_EQ(view->beginTimeLabel()->text(), "01:05");
    EXPECT_EQ(view->endTimeLabel()->text(), "/02:10");
    EXPECT_EQ(view->progressSlider()->value(), 0.5);

    item->fail("404");
    EXPECT_EQ(view->state(), 0);
    EXPECT_FALSE(view->failBtn()->isHidden());
    platform::touch::tap(*view->failBtn());
    EXPECT_TRUE(view->failBtn()->isHidden());
    // A retry builds a new item for the remembered address; the failed one is not used again.
    auto retried = fakes.last();
    ASSERT_NE(retried, item);
    EXPECT_EQ(retried->url(), "https://media.test/a.mp4");
    EXPECT_EQ(retried->rate(), 0);  // the retry does not play
    // An observer left over on the player would report each second twice.
    EXPECT_EQ(view->player()->timeObserverCount(), 1u);
    EXPECT_EQ(view->layer().sublayers().size(), 1u);  // the failed picture went
}

// When the buffer runs dry the view pauses the player itself but keeps the playing look, and tries
// again after one second. The first try finds the item still stalled and waits another second, the
// second try resumes. A pause by the user has to end this cycle.
TEST_F(VideoPlayerTest, BufferingWaitRetriesEverySecondUntilTheUserPauses) {
    auto item = load();
    view->play();
    item->setBuffering(true);
    EXPECT_EQ(item->rate(), 0);  // paused for the wait, in the playing look
    EXPECT_TRUE(view->isPlaying());
    EXPECT_EQ(imageName(*view->playButton()), kPlayingImage);
    advance(1.0);
    EXPECT_EQ(item->rate(), 0);  // still stalled: tried, and waiting again
    EXPECT_EQ(view->state(), 1);
    item->setBuffering(false);
    advance(1.0);
    EXPECT_EQ(item->rate(), 1);  // resumed once it kept up
    EXPECT_EQ(view->state(), 2);

    item->setBuffering(true);
    view->pause();
    advance(3.0);
    EXPECT_EQ(item->rate(), 0);
    EXPECT_FALSE(view->isPlaying());
}

TEST_F(VideoPlayerTest, SeeksOnlyWhenReadyAndAlwaysResumePlayback) {
    view->setFileURL("https://media.test/a.mp4");
    auto item = fakes.last();
    int completions = 0;
    // Touching the slider sets a flag that keeps the ticks from moving it under the finger.
    view->progressSlider()->sendActionsForControlEvents(platform::ControlEventTouchDown);
    ASSERT_TRUE(view->isSliderTouch());
    // The item is not ready, so this request is dropped: no seek reaches the item and the
    // completion is not called, neither now nor later.
    view->seekToTime(10, [&](bool) { ++completions; });
    advance(0.02);
    EXPECT_EQ(item->seekCount(), 0);
    advance(0.02);
    EXPECT_FALSE(view->isSliderTouch());  // cleared 0.03 s later all the same
    EXPECT_EQ(completions, 0);

    item->becomeReady(201);
    // Holds the seek open until completePendingSeek, so that the spinner and a stalled buffer can
    // be checked in between.
    item->setManualSeeks(true);
    std::vector<bool> finished;
    view->seekToTime(30, [&](bool f) { finished.push_back(f); });
    EXPECT_TRUE(view->activity()->isAnimating());
    item->setBuffering(true);  // still loading when the seek lands
    item->completePendingSeek(true);
    EXPECT_EQ(finished, (std::vector<bool>{true}));
    EXPECT_TRUE(view->isPlaying());  // a seek always ends in playback
    // Playing and buffering are told apart here: isPlaying says that playback is wanted, while
    // state 1 says that the data is not there yet.
    EXPECT_EQ(view->state(), 1);
    EXPECT_DOUBLE_EQ(item->currentTime(), 30);
}

TEST_F(VideoPlayerTest, SliderReleaseSeeksAndReportsWholeSeconds) {
    auto item = load(201);
    view->play();
    advance(1);  // a tick learns the total
    view->pause();
    // Half of 201 s is 100.5 s, which is cut to 100 for both the seek and the report.
    view->progressSlider()->slide(0.5);
    settle();
    EXPECT_EQ(slides, (std::vector<Report>{{100, 201, true}}));  // YES while paused too
    EXPECT_DOUBLE_EQ(item->currentTime(), 100);
    EXPECT_TRUE(view->isPlaying());
    EXPECT_EQ(item->rate(), 1);
    advance(0.05);  // that seek lets the slider follow the ticks again

    // A release outside the slider: no seek, no report, and the ticks leave the slider alone.
    const int seeks = item->seekCount();
    auto slider = view->progressSlider();
    // Presses on the slider at its middle value, 22 being half of its height of 44. The slider
    // lies between y = 226 and y = 270, so the move to y = 100 takes the finger well outside
    // before it lifts.
    auto finger = platform::touch::Finger::down(
        *root, slider->convertPointTo({slider->locationForValue(0.5), 22}, nullptr));
    finger.moveTo({200, 100});
    finger.up();
    // The touch flag outlives this release, so the slider stands still while playback goes on,
    // until the seek to 20 below clears it.
    EXPECT_TRUE(view->isSliderTouch());
    double before = slider->value();
    advance(2);
    EXPECT_EQ(slider->value(), before);
    EXPECT_EQ(item->seekCount(), seeks);
    EXPECT_EQ(slides.size(), 1u);
    view->seekToTime(20);
    advance(0.05);
    EXPECT_FALSE(view->isSliderTouch());
    advance(1);
    EXPECT_NEAR(slider->value(), std::get<0>(ticks.back()) / 201, 1e-6);
}

// NaN must not reach the reports or the slider: the total is given as 0 and the slider stays at 0.
// With no total, half the slider has no time to stand for, so the release neither seeks nor
// reports, but it still clears the touch flag.
TEST_F(VideoPlayerTest, UnknownDurationShowsZeroAndReleasesNothing) {
    auto item = load(NAN);  // a live stream: no duration
    view->play();
    advance(2);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(std::get<1>(ticks.back()), 0.0f);
    EXPECT_EQ(view->progressSlider()->value(), 0);
    EXPECT_EQ(view->endTimeLabel()->text(), "/00:00");
    view->progressSlider()->slide(0.5);
    settle();
    EXPECT_TRUE(slides.empty());
    EXPECT_EQ(item->seekCount(), 0);
    EXPECT_FALSE(view->isSliderTouch());
}

TEST_F(VideoPlayerTest, TicksEverySecondWithPlayingFlagOfState2) {
    auto item = load(201);
    view->play();
    settle();
    advance(3);
    view->pause();
    settle();
    // The tick at the start and those of three seconds make at least four, and the pause adds its
    // own. The last two therefore show the same second, first playing and then paused.
    ASSERT_GE(ticks.size(), 4u);
    EXPECT_EQ(ticks[ticks.size() - 2], (Report{3, 201, true}));
    EXPECT_EQ(ticks.back(), (Report{3, 201, false}));  // the pause's own tick: state 4
    EXPECT_NEAR(view->progressSlider()->value(), 3.0 / 201, 1e-6);
    EXPECT_EQ(view->beginTimeLabel()->text(), "00:03");
}

TEST_F(VideoPlayerTest, EndOfItemResetsAndReportsThenPlaysFromTheStart) {
    auto item = load(5);
    view->play();
    advance(3);
    // The bars are hidden on purpose, so that the end of the item has to bring them back.
    view->playerHideControlView();
    advance(1);
    EXPECT_FALSE(view->isShowing());
    // From here on the list holds only what the end of the item reports.
    ticks.clear();
    item->playToEnd();
    EXPECT_EQ(view->bottomView()->alpha(), 1);  // the bars show at once
    settle();
    // The view lets go of its player in the reset that follows, so the test keeps it here to count
    // its observers afterwards.
    auto observed = view->player();
    advance(0.01);
    EXPECT_EQ(view->beginTimeLabel()->text(), "00:00");
    EXPECT_EQ(view->progressSlider()->value(), 0);
    EXPECT_EQ(imageName(*view->playButton()), kPausedImage);
    EXPECT_FALSE(view->isPlaying());
    EXPECT_FALSE(view->player());
    EXPECT_FALSE(view->hasTimeObserver());
    EXPECT_EQ(observed->timeObserverCount(), 0u);
    ASSERT_FALSE(ticks.empty());
    // The final report returns to position 0 but keeps the item's real total of 5.
    EXPECT_EQ(ticks.back(), (Report{0, 5, false}));

    // The address survives the reset, so play makes a new item from it. Unlike after a plain load,
    // this one starts as soon as it is ready.
    view->play();
    auto again = fakes.last();
    ASSERT_NE(again, item);
    again->becomeReady(5);
    EXPECT_EQ(again->currentTime(), 0);
    EXPECT_EQ(again->rate(), 1);
}

TEST_F(VideoPlayerTest, RouteChangesAndApplicationStates) {
    auto item = load();
    // Of the three route changes tried, the first two leave a loaded but idle item alone, and only
    // the loss of a device starts it.
    platform::postAudioRouteChange(platform::RouteChangeReasonCategoryChange);
    platform::postAudioRouteChange(platform::RouteChangeReasonNewDeviceAvailable);
    EXPECT_EQ(item->rate(), 0);
    platform::postAudioRouteChange(platform::RouteChangeReasonOldDeviceUnavailable);
    EXPECT_EQ(item->rate(), 1);  // headphones pulled out: plays
    EXPECT_TRUE(view->isPlaying());

    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(platform::kApplicationWillResignActiveNotification);
    EXPECT_TRUE(view->didEnterBackground());
    // The picture layer is taken out while the application is inactive, but the player keeps
    // running. Becoming active puts the same layer back, at the bottom again, and shows the bars.
    EXPECT_TRUE(view->layer().sublayers().empty());
    EXPECT_EQ(item->rate(), 1);  // not paused
    view->playerHideControlView();
    advance(1);
    center.post(platform::kApplicationDidBecomeActiveNotification);
    EXPECT_FALSE(view->didEnterBackground());
    ASSERT_EQ(view->layer().sublayers().size(), 1u);
    EXPECT_EQ(view->layer().sublayers().front(), view->playerLayer());
    EXPECT_EQ(view->bottomView()->alpha(), 1);
}

TEST_F(VideoPlayerTest, BarsFadeAfterSevenSecondsAndATapTogglesThem) {
    advance(0.35);
    EXPECT_TRUE(view->isShowing());
    // At 0.35 + 6.9 = 7.25 s the bars are still full, and at 7.7 s they have gone. The steps of
    // 0.35 leave room for an animation or for the double-tap interval.
    advance(6.9);
    EXPECT_EQ(view->bottomView()->alpha(), 1);
    advance(0.1 + 0.35);
    EXPECT_EQ(view->bottomView()->alpha(), 0);
    EXPECT_EQ(view->titleLB()->alpha(), 0);
    EXPECT_FALSE(view->isShowing());

    platform::touch::tap(*root, {240, 135});
    advance(0.35 + 0.35);  // the tap is told once the double-tap interval has passed
    EXPECT_TRUE(view->isShowing());
    advance(5);
    platform::touch::tap(*root, {240, 135});  // hides before the fade falls due
    advance(0.35 + 0.35);
    EXPECT_FALSE(view->isShowing());
    platform::touch::tap(*root, {240, 135});
    advance(0.35 + 0.35);
    // Since the first tap was handled 5 + 0.7 + 0.7 + 6 = 12.4 s have passed, so its fade would
    // have struck long ago. The latest tap was 6.7 s ago, which is still short of 7.
    advance(6);
    EXPECT_EQ(view->bottomView()->alpha(), 1);  // the earlier fade was cancelled
}

TEST_F(VideoPlayerTest, DisabledControlsLeaveTapsAndRetryWorking) {
    auto item = load();
    // Only the play button and the slider are switched off. A tap on the picture still hides the
    // bars, and the retry button still loads a new item.
    view->canCtrl(false);
    platform::touch::tap(*view->playButton());
    view->progressSlider()->slide(0.5);
    settle();
    EXPECT_FALSE(view->isPlaying());
    EXPECT_TRUE(slides.empty());
    advance(0.35);
    platform::touch::tap(*root, {240, 135});
    advance(0.7);
    EXPECT_FALSE(view->isShowing());
    item->fail();
    platform::touch::tap(*view->failBtn());
    EXPECT_NE(fakes.last(), item);
    view->canCtrl(true);
    view->playerShowControlView();  // hidden bars take no touches
    platform::touch::tap(*view->playButton());
    EXPECT_TRUE(view->isPlaying());
}

TEST_F(VideoPlayerTest, RefusesMissingAndNonWebAddresses) {
    // A file URL, a bare path, other schemes and an empty text are all refused before an item is
    // made.
    for (const char* url : {"file:///etc/passwd", "/tmp/a.mp4", "rtmp://host/live", "javascript:x", ""}) {
        view->setFileURL(std::string(url));
        EXPECT_FALSE(view->fileURL()) << url;
    }
    view->setFileURL(std::nullopt);
    EXPECT_TRUE(fakes.made().empty());
    view->play();  // nothing to play
    EXPECT_FALSE(view->isPlaying());
    EXPECT_FALSE(view->player());

    auto item = load();
    // A refused address changes nothing, so the old address and item stay. Setting no address at
    // all does clear the address, but the item stays loaded.
    view->setFileURL("file:///etc/passwd");
    EXPECT_EQ(view->fileURL(), "https://media.test/lesson.mp4");
    EXPECT_EQ(view->playerItem(), item);
    view->setFileURL(std::nullopt);
    EXPECT_FALSE(view->fileURL());
    EXPECT_EQ(view->playerItem(), item);  // nil changes nothing else
}

TEST_F(VideoPlayerTest, NewAddressWhileLoadingDoesNotShowTheRetryButton) {
    view->setFileURL("https://media.test/a.mp4");
    auto first = fakes.last();
    view->setFileURL("https://media.test/b.mp4");
    // Cancelling the first load makes its item fail. That failure belongs to an item already
    // replaced, so it must not bring up the retry button over the new one.
    EXPECT_EQ(first->statusValue(), platform::PlayerItemStatus::Failed);  // its loading was cancelled
    EXPECT_TRUE(view->failBtn()->isHidden());
    EXPECT_EQ(fakes.last()->url(), "https://media.test/b.mp4");
}

// ---- Audio ----

TEST_F(AudioPlayerTest, LooksLikeARedPanelWithAWhiteBar) {
    EXPECT_EQ(view->backgroundColor(), Color::rgb255(0xcd, 0x31, 0x31));
    EXPECT_EQ(view->titleLB()->frame(), (Rect{8, 0, 472, 20}));
    EXPECT_EQ(view->titleLB()->backgroundColor(), Color::clear());
    EXPECT_EQ(view->closeBtn()->frame(), (Rect{446, -10, 44, 44}));
    // Full width and centred down: (270 − 54) / 2 = 108.
    EXPECT_EQ(view->placehoderImageView()->frame(), (Rect{0, 108, 480, 54}));
    EXPECT_EQ(view->placehoderImageView()->image()->name(), "resources.bundle/image/OVGroup3");
    EXPECT_EQ(view->bottomView()->backgroundColor(), Color::white());
    EXPECT_EQ(view->beginTimeLabel()->textColor(), Color::rgb255(0x66, 0x66, 0x66));
    EXPECT_EQ(view->progressSlider()->maximumTrackTintColor(), Color::rgb255(0xd8, 0xd8, 0xd8));
    const std::vector<std::shared_ptr<platform::View>> order = {
        view->bottomView(),          view->titleLB(),  view->closeBtn(),
        view->placehoderImageView(), view->activity(), view->failBtn()};
    EXPECT_EQ(view->subviews(), order);
    // Without a recognizer on the view, a tap on the panel has nothing that could hide the bars.
    EXPECT_TRUE(view->gestureRecognizers().empty());

    load(90);
    view->setTitleText("  听力.mp3");
    view->playAudio();
    // Well past the 7 seconds after which the video player's bars fade.
    advance(12);
    EXPECT_EQ(view->bottomView()->alpha(), 1);  // the bars never fade
    orvi::ViewSnapshot shot(*root, "courseware-audio-player");
    EXPECT_TRUE(shot.showsContent(*view->placehoderImageView()));
    EXPECT_TRUE(shot.showsContent(*view->titleLB()));
}

// The audio view keeps state 2 through a pause, so the state cannot tell playing from paused. Its
// reports therefore carry isPlaying as their flag, where the video view compares the state with 2.
TEST_F(AudioPlayerTest, PlayingAndPausingLeaveStateAndReportIsPlaying) {
    auto item = load(90);
    view->playAudio();
    EXPECT_EQ(view->state(), 2);
    advance(2);
    view->pauseAudio();
    EXPECT_EQ(view->state(), 2);  // stays 2 while paused
    EXPECT_EQ(item->rate(), 0);
    settle();
    EXPECT_EQ(ticks.back(), (Report{2, 90, false}));

    view->playAudio();
    ticks.clear();
    item->setBuffering(true);  // the wait shows the paused look and reports NO
    // This is the opposite of the video view, which keeps isPlaying and the playing image during
    // the same wait.
    EXPECT_FALSE(view->isPlaying());
    EXPECT_EQ(imageName(*view->playButton()), kPausedImage);
    settle();
    ASSERT_FALSE(ticks.empty());
    EXPECT_FALSE(std::get<2>(ticks.back()));
    item->setBuffering(false);
    advance(1);
    EXPECT_TRUE(view->isPlaying());  // resumed
    settle();
    EXPECT_TRUE(std::get<2>(ticks.back()));

    item->setBuffering(true);
    view->pauseAudio();  // the user's pause ends the wait
    advance(2);
    EXPECT_EQ(item->rate(), 0);
}

TEST_F(AudioPlayerTest, SliderWhilePausedResumesAndApplicationStatesChangeNothing) {
    auto item = load(90);
    view->playAudio();
    advance(1);
    view->pauseAudio();
    view->progressSlider()->slide(0.5);
    settle();
    // Half of 90 s is exactly 45, and the flag is true although the slider was moved while paused,
    // since the release resumes playback.
    EXPECT_EQ(slides, (std::vector<Report>{{45, 90, true}}));
    EXPECT_TRUE(view->isPlaying());
    EXPECT_EQ(item->rate(), 1);

    platform::NotificationCenter::defaultCenter().post(platform::kApplicationWillResignActiveNotification);
    EXPECT_TRUE(view->didEnterBackground());
    EXPECT_EQ(item->rate(), 1);
    EXPECT_EQ(view->bottomView()->alpha(), 1);
    platform::NotificationCenter::defaultCenter().post(platform::kApplicationDidBecomeActiveNotification);
    EXPECT_FALSE(view->didEnterBackground());

    platform::postAudioRouteChange(platform::RouteChangeReasonOldDeviceUnavailable);
    view->pauseAudio();
    // Posted again after a pause by the user: losing the device starts playback even then. The
    // first post, while playing, must not disturb anything.
    platform::postAudioRouteChange(platform::RouteChangeReasonOldDeviceUnavailable);
    EXPECT_TRUE(view->isPlaying());
}

TEST_F(AudioPlayerTest, EndOfItemLeavesTheEmptyLookAndPlaysAgain) {
    auto item = load(4);
    view->playAudio();
    // The item runs its four seconds out on the virtual clock, so the end is reached by playing
    // and not by a call to playToEnd.
    advance(4);
    settle();
    advance(0.01);
    EXPECT_EQ(ticks.back(), (Report{0, 4, false}));
    EXPECT_EQ(view->beginTimeLabel()->text(), "00:00");
    EXPECT_EQ(view->progressSlider()->value(), 0);
    EXPECT_EQ(imageName(*view->playButton()), kPausedImage);
    EXPECT_FALSE(view->player());
    view->playAudio();
    ASSERT_NE(fakes.last(), item);
    fakes.last()->becomeReady(4);
    EXPECT_EQ(fakes.last()->currentTime(), 0);
    EXPECT_EQ(fakes.last()->rate(), 1);
}

// The real engine: a short MP4 made by the ffmpeg tool, served over HTTP, played to its end.
TEST(CoursewareVideoOnFfmpeg, PlaysAServedClipToItsEnd) {
    // The process id keeps test runs at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("orvi-courseware-" + std::to_string(getpid()));
    ASSERT_TRUE(orvi::test::makeClip(dir / "clip.mp4", {.seconds = 2})) << "ffmpeg could not make the clip";
    orvi::loopback::HttpServer server;
    server.serveFile("/clip.mp4", orvi::test::readFileBytes(dir / "clip.mp4"), "video/mp4");
    // The server was handed the bytes, so the folder can go before the clip is played.
    std::filesystem::remove_all(dir);

    auto root = platform::View::create({0, 0, 320, 180});
    auto view = OVPlayerVideoView::create();
    root->addSubview(view);
    view->setFrame({0, 0, 320, 180});
    std::vector<Report> ticks;
    view->setTimeBlock([&](float a, float t, bool p) { ticks.emplace_back(a, t, p); });
    view->setFileURL(server.url("/clip.mp4"));
    // The real engine runs in real time, so this waits for the state itself, for up to 10 seconds,
    // instead of advancing a clock.
    ASSERT_TRUE(orvi::loopback::runUntil([&] { return view->state() == 2; }, 10));
    view->play();
    // The view drops its player when the item ends, so a null player marks the end.
    ASSERT_TRUE(
        orvi::loopback::runUntil([&] { return !view->player() && !ticks.empty(); }, 10));  // the end resets

    std::vector<float> playing;
    for (auto& [at, total, flag] : ticks) {
        // Only playing ticks count here: the report at the end goes back to 0 and would break the
        // check for rising positions.
        if (flag) playing.push_back(at);
    }
    ASSERT_GE(playing.size(), 2u);  // the start and at least one second
    EXPECT_TRUE(std::is_sorted(playing.begin(), playing.end()));
    EXPECT_GT(playing.back(), playing.front());
    // The total is compared with itself, so this line fixes only position 0 and the false flag.
    // The encoded length may differ a little from 2 s, so the next line checks it with a
    // tolerance.
    EXPECT_EQ(ticks.back(), (Report{0, std::get<1>(ticks.back()), false}));
    EXPECT_NEAR(std::get<1>(ticks.back()), 2.0, 0.1);
    EXPECT_FALSE(view->player());
}

}  // namespace
