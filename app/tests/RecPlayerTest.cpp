// The recording player: the rate selector, the video view on fake media and the virtual clock,
// and the player screen with its watermark and the per-user position store.
#include "app/common/OVChangeLogoManager.h"
#include "app/rooms/OVPlayerViewController.h"
#include "app/rooms/OVRateSelectView.h"
#include "app/rooms/OVVideoView.h"
#include "foundation/session/RootClass.h"
#include "foundation/tools/OVFileTools.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/av/AudioSession.h"
#include "platform/av/FakePlayer.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/storage/KeyValueCache.h"
#include "platform/ui/Application.h"
#include "platform/ui/TouchSimulator.h"
#include "platform/ui/Window.h"
#include "testing/Fixtures.h"
#include "ui/tests/ViewSnapshot.h"

#include <cmath>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>
#include <vector>

namespace orvi::test {
namespace {

using platform::Color;
using platform::Rect;
using RecReport = std::tuple<float, float, bool>;

// Reads the picture's name for one control state and turns a missing picture into an empty string,
// so a comparison fails with a readable text instead of following a null pointer.
std::string recImage(const platform::Button& b, unsigned state = platform::ControlStateNormal) {
    auto img = b.imageForState(state);
    return img ? img->name() : "";
}
// The expected name goes through the same Image::named lookup as the app's pictures, so the tests
// compare two names produced the same way and not a name with a literal.
std::string recNamed(const char* name) {
    return platform::Image::named(name)->name();
}

// ---- Rate selector ----------------------------------------------------------------------------

TEST(RecRateSelect, PreselectionIsSilentAndEveryTapReportsInAGrid) {
    auto panel = std::make_shared<OVRateSelectView>(Rect{0, 0, 140, 100});
    panel->layoutIfNeeded();
    ASSERT_EQ(panel->btnArr().size(), 4u);
    // The dividers are one point thick and centred: (100 - 1) / 2 = 49.5 and (140 - 1) / 2 = 69.5.
    // Each cell is therefore 69.5 by 49.5, and the second column starts at 69.5 + 1 = 70.5, the
    // second row at 50.5.
    EXPECT_EQ(panel->line1()->frame(), (Rect{0, 49.5, 140, 1}));
    EXPECT_EQ(panel->line2()->frame(), (Rect{69.5, 0, 1, 100}));
    const std::vector<std::pair<const char*, Rect>> cells = {{"x 1.0", {0, 0, 69.5, 49.5}},
                                                             {"x 1.25", {70.5, 0, 69.5, 49.5}},
                                                             {"x 1.5", {0, 50.5, 69.5, 49.5}},
                                                             {"x 2.0", {70.5, 50.5, 69.5, 49.5}}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(panel->btnArr()[i]->titleForState(platform::ControlStateNormal), cells[i].first);
        EXPECT_EQ(panel->btnArr()[i]->frame(), cells[i].second) << i;
        // Tags run 0 to 3 in reading order. The taps further down expect the same numbers in the
        // block, so the order of the buttons is part of the contract with the panel's owner.
        EXPECT_EQ(panel->btnArr()[i]->tag(), static_cast<int64_t>(i));
    }
    std::vector<int64_t> reports;
    // The index is set before the block is attached. The panel has to accept a selection while
    // nobody listens, and the late block must not be told about it afterwards.
    panel->setSelectIndex(2);
    panel->didSelectBlock = [&](int64_t i) { reports.push_back(i); };
    EXPECT_TRUE(panel->btnArr()[2]->isSelected());
    EXPECT_EQ(panel->btnArr()[2]->currentTitleColor(), Extend::colorWithHexString("cd3131"));
    EXPECT_EQ(recImage(*panel->btnArr()[2], platform::ControlStateSelected), recNamed("playrateRedPoint"));
    EXPECT_EQ(panel->btnArr()[0]->currentTitleColor(), Color::white());
    EXPECT_TRUE(reports.empty());

    // A tap on the rate already chosen is reported like any other, which lets the owner close the
    // panel even when nothing changes.
    platform::touch::tap(*panel->btnArr()[2]);  // the selected one again
    platform::touch::tap(*panel->btnArr()[3]);
    EXPECT_EQ(reports, (std::vector<int64_t>{2, 3}));
    EXPECT_FALSE(panel->btnArr()[2]->isSelected());
    // The panel does no range check of its own: 7 matches no button, so the selection is cleared,
    // and the number still goes out. Whoever receives the report has to reject indexes it cannot
    // use.
    panel->setSelectIndex(7);  // nothing selected, still reported
    for (auto& b : panel->btnArr()) EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(reports.back(), 7);
}

// Fractions are cut and not rounded: 59.9 stays 00:59 and 3599.9 stays 59:59. The hour field
// appears from 3600 on, so 3725 = 3600 + 2 * 60 + 5 reads 01:02:05. NaN, infinity and negative
// values read as zero, because a player without a known duration can deliver them.
TEST(RecTimeText, HoursAreKept) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "00:00"},       {59.9, "00:59"}, {600, "10:00"},      {3599.9, "59:59"}, {3725, "01:02:05"},
        {3659, "01:00:59"}, {NAN, "00:00"},  {INFINITY, "00:00"}, {-3, "00:00"},
    };
    for (auto& [seconds, text] : cases)
        EXPECT_EQ(OVVideoView::timeIntervalToMMSSFormat(seconds), text) << seconds;
}

// The box takes the largest 16:9 area that fits. In 812 by 375 the height limits it: the width is
// 375 * 16 / 9 = 666.7, with 72.7 free on each side. In 375 by 812 the width limits it: the height
// is 375 * 9 / 16 = 210.9, with 300.5 free above and below.
TEST(RecVideoBox, SixteenByNineCentred) {
    EXPECT_EQ(OVVideoView::videoBox({812, 375}), (Rect{(812 - 375 * 16 / 9.0) / 2, 0, 375 * 16 / 9.0, 375}));
    EXPECT_EQ(OVVideoView::videoBox({375, 812}), (Rect{0, (812 - 375 * 9 / 16.0) / 2, 375, 375 * 9 / 16.0}));
}

// ---- Video view -------------------------------------------------------------------------------

class RecVideoTest : public loopback::VirtualClockTest {
protected:
    // Both blocks only append to vectors, so a test can look at the last report or count the
    // reports since it last cleared them. The view gets its frame and a layout pass here because
    // the geometry checks read frames straight away.
    void SetUp() override {
        VirtualClockTest::SetUp();
        root->addSubview(view);
        view->setFrame({0, 0, 812, 375});
        root->layoutIfNeeded();
        view->timeBlock = [this](float a, float t, bool p) { ticks.emplace_back(a, t, p); };
        view->progressSliderTimeBlock = [this](float a, float t, bool p) { slides.emplace_back(a, t, p); };
    }
    // The player is dropped first, then the view and its parent, and the base class comes last.
    // The blocks write into this fixture's vectors, so playback has to end while they still exist.
    void TearDown() override {
        view->resetPlayer();
        view.reset();
        root.reset();
        VirtualClockTest::TearDown();
    }
    // Loads a web address and returns the newest fake item. With 0 seconds the item is left
    // unready, so a test can act in the gap between loading and readiness and then call
    // becomeReady itself.
    std::shared_ptr<platform::FakePlayerItem> load(double seconds = 600) {
        view->setFileURL("https://media.test/rec/index.m3u8");
        auto item = fakes.last();
        if (item && seconds > 0) item->becomeReady(seconds);
        return item;
    }
    // Runs due timers and queued main-loop work without moving the virtual time. Three rounds are
    // made because a step run in one round may queue another for the next.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            advance(0);
            platform::RunLoop::main().drain();
        }
    }
    // Plays a drag as the slider would send it. The value is set between touch down and touch up,
    // since the release is the moment at which the view turns the value into a position.
    void release(float value) {
        view->progressSlider()->sendActionsForControlEvents(platform::ControlEventTouchDown);
        view->progressSlider()->setValue(value);
        view->progressSlider()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    }

    // Members are built in this order and destroyed in reverse, so the fake item maker is in place
    // before the view exists and outlives it.
    platform::FakePlayerItemMaker fakes;
    std::shared_ptr<platform::View> root = platform::View::create({0, 0, 812, 375});
    std::shared_ptr<OVVideoView> view = std::make_shared<OVVideoView>();
    std::vector<RecReport> ticks;
    std::vector<RecReport> slides;
};

// The bars span the full width of 812, the lower one starting at 375 - 44 = 331. The labels are
// laid out from the right: the total ends at 721, the elapsed time ends where the total begins, at
// 681, and the slider fills the space from 54 to 633, 8 short of the elapsed time.
TEST_F(RecVideoTest, ControlsSitWhereTheyShouldAndThePictureIsBoxed) {
    EXPECT_EQ(view->topView()->frame(), (Rect{0, 0, 812, 64}));
    EXPECT_EQ(view->bottomView()->frame(), (Rect{0, 331, 812, 44}));
    EXPECT_EQ(view->closeBtn()->frame(), (Rect{10, 10, 44, 44}));
    EXPECT_EQ(view->rateButton()->frame(), (Rect{733, 10, 64, 24}));
    EXPECT_EQ(view->rateButton()->titleForState(platform::ControlStateNormal), "x 1.0");
    EXPECT_EQ(view->playButton()->frame(), (Rect{10, 0, 44, 44}));
    EXPECT_EQ(view->endTimeLabel()->frame(), (Rect{681, 0, 40, 44}));
    EXPECT_EQ(view->beginTimeLabel()->frame(), (Rect{641, 0, 40, 44}));
    EXPECT_EQ(view->progressSlider()->frame(), (Rect{54, 0, 579, 44}));
    // The retry button and the spinner are centred in the view: (812 - 130) / 2 = 341 and (375 -
    // 33) / 2 = 171 for the button, (812 - 45) / 2 = 383.5 and (375 - 45) / 2 = 165 for the
    // spinner.
    EXPECT_EQ(view->failBtn()->frame(), (Rect{341, 171, 130, 33}));
    EXPECT_EQ(view->activity()->frame(), (Rect{383.5, 165, 45, 45}));
    EXPECT_TRUE(view->failBtn()->isHidden());
    EXPECT_FALSE(view->activity()->isAnimating());
    // Before anything is loaded the state is already Failed while the retry button stays hidden.
    // The state alone therefore does not tell whether a playback error has occurred.
    EXPECT_EQ(view->state(), OVVideoViewStateFailed);
    EXPECT_EQ(recImage(*view->playButton()), recNamed("播放"));

    load(3725);
    ASSERT_TRUE(view->playerLayer());
    // The picture has to be the first sublayer: in the UIKit order the first one is drawn beneath
    // the others, and anywhere else it could cover the bars.
    EXPECT_EQ(view->layer().sublayers().front(), view->playerLayer());
    EXPECT_EQ(view->playerLayer()->frame, OVVideoView::videoBox({812, 375}));
    // The engine knows the duration once ready: the total is written then, hours and all, and the
    // labels widen to hold it.
    EXPECT_EQ(view->endTimeLabel()->text(), "/01:02:05");
    root->layoutIfNeeded();
    EXPECT_GT(view->endTimeLabel()->frame().size.width, 40);
    // The label grows to the left. Its right edge stays at 721, which is the 681 + 40 of the
    // narrow layout, so the controls to its right are not pushed aside.
    EXPECT_EQ(view->endTimeLabel()->frame().origin.x + view->endTimeLabel()->frame().size.width, 721);
    // Turning the view must box the picture again, because the layer's frame does not follow from
    // the frames of the subviews.
    view->setFrame({0, 0, 375, 812});
    root->layoutIfNeeded();
    EXPECT_EQ(view->playerLayer()->frame, OVVideoView::videoBox({375, 812}));
}

TEST_F(RecVideoTest, StatesSpinnerAndRetry) {
    // The item exists but is not ready, and the state is still the initial Failed. Readiness moves
    // it to Playing even though play() has not been called yet.
    auto item = load(0);
    EXPECT_EQ(view->state(), OVVideoViewStateFailed);
    item->becomeReady(600);
    EXPECT_EQ(view->state(), OVVideoViewStatePlaying);
    view->play();
    item->setBuffering(true);
    EXPECT_EQ(view->state(), OVVideoViewStateBuffering);
    EXPECT_TRUE(view->activity()->isAnimating());
    item->setBuffering(false);
    EXPECT_EQ(view->state(), OVVideoViewStatePlaying);
    EXPECT_FALSE(view->activity()->isAnimating());
    view->pause();
    EXPECT_EQ(view->state(), OVVideoViewStatePaused);
    EXPECT_FALSE(view->activity()->isAnimating());

    // A failure shows the retry button; the retry lets the failed player and its observers go,
    // builds anew, plays, and seeks the stored start once ready.
    view->play();
    // The position is stored before the failure, since the retry reads it once its new item is
    // ready. After that one seek it is back to 0, so a later rebuild does not jump to an old
    // position.
    view->seekTime = 42;
    item->fail();
    EXPECT_EQ(view->state(), OVVideoViewStateFailed);
    EXPECT_FALSE(view->failBtn()->isHidden());
    // A weak pointer shows whether the old player is really gone. One shared reference left in the
    // view or in an observer would keep it alive and this check would fail.
    std::weak_ptr<platform::Player> oldPlayer = view->player();
    platform::touch::tap(*view->failBtn());
    EXPECT_TRUE(view->failBtn()->isHidden());
    EXPECT_TRUE(oldPlayer.expired());
    auto fresh = fakes.last();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, item);
    // Exactly one time observer belongs on the new player; a second would report each tick twice.
    EXPECT_EQ(view->player()->timeObserverCount(), 1u);
    EXPECT_TRUE(view->isPlaying());
    fresh->becomeReady(600);
    settle();
    EXPECT_EQ(fresh->seekCount(), 1);
    EXPECT_NEAR(fresh->currentTime(), 42, 1);
    EXPECT_EQ(view->seekTime, 0);
}

// During a stall the view holds the player at rate 0 and tries again a second later. The first
// second here passes with the stall still on, so the state must remain Buffering; the second
// passes after it has cleared, and playback resumes without a call to play().
TEST_F(RecVideoTest, BufferingRetriesEverySecondUntilItKeepsUpOrTheUserPauses) {
    auto item = load();
    view->play();
    item->setBuffering(true);
    EXPECT_FALSE(view->isPlaying());
    EXPECT_EQ(view->player()->rate(), 0);
    advance(1.0);
    settle();
    EXPECT_EQ(view->state(), OVVideoViewStateBuffering);  // tried again, still stalled
    item->setBuffering(false);
    advance(1.0);
    settle();
    EXPECT_EQ(view->state(), OVVideoViewStatePlaying);
    EXPECT_GT(view->player()->rate(), 0);

    // The pause comes during the stall, when a retry is already due. Three seconds cover several
    // retry periods, so a retry that ignored the user's pause would show up as a rate above 0.
    item->setBuffering(true);
    view->pause();
    advance(3.0);
    settle();
    EXPECT_FALSE(view->isPlaying());
    EXPECT_EQ(view->player()->rate(), 0);
}

TEST_F(RecVideoTest, SliderSeeksReportsAndFollowsPlaybackAgain) {
    // Released before the item is ready: nothing sought, still reported.
    auto item = load(0);
    // A slider value cannot be turned into a position while the duration is unknown, so no seek is
    // made. The report still goes out once, and its numbers are left unchecked here.
    view->play();
    release(0.5);
    EXPECT_EQ(item->seekCount(), 0);
    ASSERT_EQ(slides.size(), 1u);
    item->becomeReady(600);
    advance(1.0);
    settle();
    ASSERT_FALSE(ticks.empty());
    EXPECT_FLOAT_EQ(std::get<1>(ticks.back()), 600);
    EXPECT_EQ(view->endTimeLabel()->text(), "/10:00");

    struct Case {
        const char* name;
        uint32_t end;
    };
    // A drag can end in three ways, and each has to seek and to free the slider. If one of them
    // were not handled, the touch flag would stay set after it and the slider would stop following
    // playback.
    const std::vector<Case> ends = {{"up inside", platform::ControlEventTouchUpInside},
                                    {"up outside", platform::ControlEventTouchUpOutside},
                                    {"cancelled", platform::ControlEventTouchCancel}};
    for (const auto& c : ends) {
        slides.clear();
        const int seeks = item->seekCount();
        view->progressSlider()->sendActionsForControlEvents(platform::ControlEventTouchDown);
        EXPECT_TRUE(view->isSliderTouch());
        view->progressSlider()->setValue(0.5);
        view->progressSlider()->sendActionsForControlEvents(c.end);
        EXPECT_EQ(item->seekCount(), seeks + 1) << c.name;
        ASSERT_EQ(slides.size(), 1u) << c.name;
        // 0.5 of 600 seconds gives position 300. The total and the playing flag travel in the same
        // report.
        EXPECT_EQ(slides[0], (RecReport{300, 600, true})) << c.name;
        // The flag is expected to be off 0.03 s after the release, not at once, so the test lets
        // that time pass before it looks.
        advance(0.03);
        settle();
        EXPECT_FALSE(view->isSliderTouch()) << c.name;
        advance(1.0);
        settle();
        // The slider holds a fraction, so it is compared with the last tick's position divided by
        // 600. The tolerance of 1e-4 stands for 0.06 seconds.
        EXPECT_NEAR(view->progressSlider()->value(), std::get<0>(ticks.back()) / 600, 1e-4) << c.name;
    }
}

// With a NaN duration no fraction can be worked out. The slider must keep the 0.25 it was given,
// the ticks carry 0 as total, and a release cannot seek, because half of an unknown length is no
// position.
TEST_F(RecVideoTest, UnknownDurationsReadZeroAndLeaveTheSlider) {
    auto item = load(0);
    item->becomeReady(NAN);
    view->play();
    view->progressSlider()->setValue(0.25);
    advance(2.0);
    settle();
    EXPECT_EQ(view->endTimeLabel()->text(), "/00:00");
    EXPECT_FLOAT_EQ(view->progressSlider()->value(), 0.25f);
    ASSERT_FALSE(ticks.empty());
    EXPECT_FLOAT_EQ(std::get<1>(ticks.back()), 0);
    release(0.5);
    EXPECT_EQ(item->seekCount(), 0);
}

TEST_F(RecVideoTest, TheRateHoldsThroughPauseStallEndAndRetry) {
    auto item = load();
    view->play();
    platform::touch::tap(*view->rateButton());
    auto panel = view->rateSelectView();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(view->rateShow());
    root->layoutIfNeeded();
    // The selector is centred over the picture: (812 - 140) / 2 = 336 and (375 - 100) / 2 = 137.5.
    EXPECT_EQ(panel->frame(), (Rect{336, 137.5, 140, 100}));
    EXPECT_TRUE(panel->btnArr()[0]->isSelected());
    platform::touch::tap(*panel->btnArr()[2]);
    EXPECT_FALSE(view->rateSelectView());
    EXPECT_EQ(view->rateButton()->titleForState(platform::ControlStateNormal), "x 1.5");
    EXPECT_DOUBLE_EQ(view->player()->rate(), 1.5);

    // Pausing brings the player's rate to 0, so the chosen 1.5 has to be remembered elsewhere and
    // set again by play(). The same holds after the stall below.
    view->pause();
    view->play();
    EXPECT_DOUBLE_EQ(view->player()->rate(), 1.5);
    item->setBuffering(true);
    item->setBuffering(false);
    advance(1.0);
    settle();
    EXPECT_DOUBLE_EQ(view->player()->rate(), 1.5);

    // The rate button opens the selector on the rate in force; tapping it again closes it.
    platform::touch::tap(*view->rateButton());
    ASSERT_TRUE(view->rateSelectView());
    EXPECT_TRUE(view->rateSelectView()->btnArr()[2]->isSelected());
    // The panel reports 9 without checking it and the view drops it. The selector also stays open:
    // the next tap on the rate button closes it, where it would have opened a closed one.
    view->rateSelectView()->setSelectIndex(9);  // outside 0–3: nothing changes
    EXPECT_EQ(view->rateIndex(), 2);
    platform::touch::tap(*view->rateButton());
    EXPECT_FALSE(view->rateSelectView());

    // The end: bars shown, 10 ms later reset and position 0 reported; play builds anew at 1.5.
    view->hideControlView();
    advance(0.4);
    ticks.clear();
    item->playToEnd();
    advance(0.01);
    settle();
    // The end lets the player go but keeps what belongs to the recording: the total still reads
    // 10:00 and is sent as 600, while the position returns to 0. The player screen depends on this
    // last report to store a fresh start.
    EXPECT_FALSE(view->player());
    EXPECT_FLOAT_EQ(view->progressSlider()->value(), 0);
    EXPECT_EQ(view->beginTimeLabel()->text(), "00:00");
    EXPECT_EQ(view->endTimeLabel()->text(), "/10:00");
    EXPECT_EQ(recImage(*view->playButton()), recNamed("播放"));
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.back(), (RecReport{0, 600, false}));
    advance(0.4);
    EXPECT_TRUE(view->isShowing());
    // No player is left at this point, so play() has to build one from the address it kept. The
    // item must be a new one, and the rate must be carried over to it.
    view->play();
    auto again = fakes.last();
    ASSERT_NE(again, item);
    again->becomeReady(600);
    EXPECT_DOUBLE_EQ(view->player()->rate(), 1.5);
    EXPECT_EQ(view->rateButton()->titleForState(platform::ControlStateNormal), "x 1.5");
}

TEST_F(RecVideoTest, BarsHideAfterSevenSecondsAndATapToggles) {
    advance(0.35);
    EXPECT_TRUE(view->isShowing());
    // The view is 0.35 + 6.9 = 7.25 seconds old here and the bars are still opaque. Half a second
    // later, at 7.75, they must be gone.
    advance(6.9);
    EXPECT_DOUBLE_EQ(view->bottomView()->alpha(), 1);
    advance(0.5);
    EXPECT_FALSE(view->isShowing());
    EXPECT_DOUBLE_EQ(view->topView()->alpha(), 0);
    // The point lies between the bars, below 64 and above 331, so the tap goes to the picture. It
    // also falls within the frame of the hidden retry button, which must not take it.
    platform::touch::tap(*view, {400, 200});
    advance(0.35);
    EXPECT_TRUE(view->isShowing());
    platform::touch::tap(*view, {400, 200});
    advance(0.35);
    EXPECT_FALSE(view->isShowing());
}

TEST_F(RecVideoTest, BackgroundAndHeadphones) {
    auto item = load();
    view->play();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Leaving the foreground detaches the picture layer from the view while the player keeps its
    // rate, so the sound goes on. Coming back must put the layer in first place again, beneath the
    // controls.
    center.post(platform::kApplicationWillResignActiveNotification);
    EXPECT_EQ(view->playerLayer()->superlayer(), nullptr);
    EXPECT_GT(view->player()->rate(), 0);  // playback goes on
    view->hideControlView();
    advance(0.4);
    center.post(platform::kApplicationDidBecomeActiveNotification);
    EXPECT_EQ(view->layer().sublayers().front(), view->playerLayer());
    advance(0.4);
    EXPECT_TRUE(view->isShowing());

    // Headphones out: a paused video stays paused; a stalled one (not paused by the user) plays.
    view->pause();
    platform::postAudioRouteChange(platform::RouteChangeReasonOldDeviceUnavailable);
    EXPECT_FALSE(view->isPlaying());
    EXPECT_EQ(view->player()->rate(), 0);
    view->play();
    item->setBuffering(true);
    platform::postAudioRouteChange(platform::RouteChangeReasonOldDeviceUnavailable);
    EXPECT_TRUE(view->isPlaying());
}

// Each of these addresses is turned down before a player item is made, and no address is kept. A
// following play() then has nothing to build from and must leave the view idle.
TEST_F(RecVideoTest, OnlyWebAddressesArePlayed) {
    for (const char* address : {"file:///etc/passwd", "/etc/passwd", "rtmp://host/a", ""}) {
        view->setFileURL(std::string(address));
        EXPECT_FALSE(view->fileURL()) << address;
        EXPECT_FALSE(view->player()) << address;
    }
    view->play();
    EXPECT_FALSE(view->isPlaying());
    EXPECT_TRUE(fakes.made().empty());
}

TEST_F(RecVideoTest, PictureWithControlsSelectorAndRetry) {
    auto item = load();
    view->play();
    // The first opening is closed again through index 0, the rate already in force, and the second
    // stays open. With the failure after it, the selector and the retry button are on screen
    // together, and the snapshot checks that both can still be seen.
    platform::touch::tap(*view->rateButton());
    view->rateSelectView()->setSelectIndex(0);  // closes
    platform::touch::tap(*view->rateButton());
    item->fail();
    root->layoutIfNeeded();
    ViewSnapshot shot(*root, "rec-video-view");
    EXPECT_TRUE(shot.showsContent(*view->failBtn()));
    EXPECT_TRUE(shot.showsContent(*view->rateButton()));
    EXPECT_TRUE(shot.showsContent(*view->rateSelectView()));
    EXPECT_TRUE(shot.showsContent(*view->endTimeLabel()));
}

// ---- Player screen ----------------------------------------------------------------------------

class RecPlayerScreenTest : public loopback::VirtualClockTest {
protected:
    // The logo flag is shared by the whole process, so it is set to a known value for each test.
    // The session is saved before any screen opens, because the position store is found through
    // the user's id.
    void SetUp() override {
        VirtualClockTest::SetUp();
        OVChangeLogoManager::shareInstance().setIsChange(false);
        signIn(501);
        window = platform::Window::create();
        window->makeKeyAndVisible();
        root = std::make_shared<platform::ViewController>();
        window->setRootViewController(root);
    }
    // A screen still presented is dismissed while its window exists. Deleting the saved session
    // afterwards keeps user 501 from being signed in for the next test.
    void TearDown() override {
        if (auto shown = root->presentedViewController()) root->dismissViewController(false);
        window.reset();
        RootClass::deleteRoot();
        VirtualClockTest::TearDown();
    }
    // ASSERT_TRUE leaves this helper and not the test that called it. A session that could not be
    // saved is recorded as a failure, but the test runs on.
    static void signIn(int64_t userId) {
        RootClass session;
        session.token = "t";
        session.user_id = std::to_string(userId);
        RootClass::adepte(session);
        ASSERT_TRUE(session.saveRoot());
    }
    // The address is set before the screen is presented, and the tests expect a player item to
    // exist as soon as this returns. The result may be dropped by the caller, since root holds
    // what it presents.
    std::shared_ptr<OVPlayerViewController> open(const std::string& url = kUrl) {
        auto screen = std::make_shared<OVPlayerViewController>();
        screen->videoURL = url;
        root->presentViewController(screen, false);
        window->layoutIfNeeded();
        return screen;
    }
    // Reads the store directly and not through the screen, so the tests see what was really
    // written. Each user has a folder named by the id, and the address text is the key; a missing
    // store or entry gives no value.
    static std::optional<platform::Json> stored(int64_t userId, const std::string& url = kUrl) {
        auto store = platform::KeyValueCache::inFolder(
            fmt::format("{}/{}", OVFileTools::getUserDocumentDirectoryPath(), userId));
        return store ? store->getJson(url) : std::nullopt;
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            advance(0);
            platform::RunLoop::main().drain();
        }
    }
    // The blank is written as %20 on purpose: another test uses the same address with a plain
    // blank and expects a separate entry.
    static constexpr const char* kUrl = "https://media.test/rec/a%20b.m3u8";

    platform::FakePlayerItemMaker fakes;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> root;
};

TEST_F(RecPlayerScreenTest, ResumesTruncatedStoresEachTickAndStartsOverAfterTheEnd) {
    auto screen = open();
    EXPECT_EQ(platform::AudioSession::shared().category(), platform::kAudioSessionCategoryPlayback);
    EXPECT_EQ(screen->supportedInterfaceOrientations(), platform::InterfaceOrientationMaskLandscape);
    EXPECT_EQ(screen->videoView()->superview(), screen->view());
    EXPECT_EQ(screen->videoView()->frame(), screen->view()->bounds());
    auto item = fakes.last();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->url(), kUrl);
    EXPECT_FALSE(stored(501));  // never opened: starts at 0
    item->becomeReady(600);
    EXPECT_EQ(item->seekCount(), 0);
    advance(150.9);
    settle();
    ASSERT_TRUE(stored(501));
    EXPECT_NEAR((*stored(501))["currentTime"].get<double>(), 150, 1.0);
    // The position is handed in directly, so the resume point does not depend on when the last
    // tick fell. The reopened screen must then seek once, to within a second of 150.
    screen->currentTime(150.9f);  // the last tick before closing
    // The bars hid long ago: a tap brings them back, then the close button takes the tap.
    platform::touch::tap(*screen->videoView());
    advance(0.4);
    platform::touch::tap(*screen->videoView()->closeBtn());
    advance(0.5);
    EXPECT_FALSE(root->presentedViewController());
    // The test still holds the screen, so closing has to release the player and detach the video
    // view itself. Waiting for the screen's destruction would leave playback running.
    EXPECT_FALSE(screen->videoView()->player());
    EXPECT_EQ(screen->videoView()->superview(), nullptr);

    auto again = open();
    auto second = fakes.last();
    second->becomeReady(600);
    settle();
    EXPECT_EQ(second->seekCount(), 1);
    EXPECT_NEAR(second->currentTime(), 150, 1.0);
    // The video view reports position 0 shortly after the end, and storing that tick overwrites
    // the 150. The next opening would then start from the beginning.
    second->playToEnd();
    advance(0.02);
    settle();
    EXPECT_EQ((*stored(501))["currentTime"].get<double>(), 0);
}

TEST_F(RecPlayerScreenTest, UsersAddressesAndBadRecordsAreKeptApart) {
    // Another user, another address text: entries of their own.
    signIn(502);
    open()->currentTime(33);
    root->dismissViewController(false);
    signIn(501);
    open("https://media.test/rec/a b.m3u8")->currentTime(44);
    root->dismissViewController(false);
    EXPECT_EQ((*stored(502))["currentTime"].get<double>(), 33);
    // User 501 has no entry under the default address, although 502 stored one there and 501
    // stored one under the other spelling. Neither the user nor the text may be merged.
    EXPECT_FALSE(stored(501));
    EXPECT_EQ((*stored(501, "https://media.test/rec/a b.m3u8"))["currentTime"].get<double>(), 44);

    // Stored values that are no position count as none.
    const std::vector<platform::Json> bad = {platform::Json{{"currentTime", -5}},
                                             platform::Json{{"currentTime", "150"}},
                                             platform::Json::array({1}), platform::Json{{"other", 1}}};
    auto store = platform::KeyValueCache::inFolder(
        fmt::format("{}/{}", OVFileTools::getUserDocumentDirectoryPath(), 501));
    for (const auto& value : bad) {
        store->setJson(kUrl, value);
        auto screen = open();
        EXPECT_FALSE(screen->storedRecord()) << value.dump();
        fakes.last()->becomeReady(600);
        settle();
        EXPECT_EQ(fakes.last()->seekCount(), 0) << value.dump();
        root->dismissViewController(false);
    }
    store->setText(kUrl, "not json");
    EXPECT_FALSE(open()->storedRecord());
    root->dismissViewController(false);

    // Without a session nothing is read or written.
    RootClass::deleteRoot();
    auto screen = open("https://media.test/rec/none.m3u8");
    // The tick arrives with no user id to build a folder from. It must be dropped, and the folder
    // of the last user, 501, must not receive it.
    screen->currentTime(12);
    EXPECT_FALSE(stored(501, "https://media.test/rec/none.m3u8"));
}

TEST_F(RecPlayerScreenTest, WatermarkOnlyInTheFullVariantAndARefusedCategoryPlaysOn) {
    // A fixed size makes the watermark's place computable: x is 812 - 25 - 91 = 696 and y is 375 -
    // 21 - 29 = 325, which leaves 25 free on the right and 21 below.
    window->setFrame({0, 0, 812, 375});
    platform::AudioSession::shared().failNextSetCategory(platform::AudioSessionError{});
    auto screen = open();
    screen->view()->setFrame({0, 0, 812, 375});
    window->layoutIfNeeded();
    ASSERT_EQ(screen->imageV()->superview(), screen->view());
    EXPECT_EQ(screen->imageV()->frame(), (Rect{812 - 25 - 91, 375 - 21 - 29, 91, 29}));
    EXPECT_TRUE(screen->videoView()->isPlaying());
    fakes.last()->becomeReady(600);
    advance(0.4);
    ViewSnapshot shot(*screen->view(), "rec-player-screen");
    EXPECT_TRUE(shot.showsContent(*screen->imageV()));
    root->dismissViewController(false);

    // The flag is set before the screen opens. The image view still exists in this variant and is
    // simply not added to the screen, so the accessor can be used either way.
    OVChangeLogoManager::shareInstance().setIsChange(true);
    auto reduced = open();
    EXPECT_EQ(reduced->imageV()->superview(), nullptr);
    // Puts the process-wide flag back, as tests outside this fixture do not run its SetUp.
    OVChangeLogoManager::shareInstance().setIsChange(false);
}

}  // namespace
}  // namespace orvi::test
