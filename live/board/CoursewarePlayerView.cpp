/*
 * Plays one media address at a time and keeps the control bar, spinner and retry button in step
 * with it. Setting an address resets the player and builds a new item, player and once-a-second
 * observer; item observers then drive the state (0 failed, 1 buffering, 2 ready) and the tick
 * drives labels, slider and time report. A slider drag holds off those slider updates until
 * shortly after the seek is requested. Teardown detaches observers before cancelling the item.
 * Hooks called along the way, such as willBuildPlayer, itemReady and itemEnded, leave room for
 * differing behaviour.
 */
#include "live/board/CoursewarePlayerView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "live/board/BoardScript.h"
#include "platform/av/PlayerItemMaker.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Constraints.h"

#include <cmath>
#include <fmt/format.h>
#include <fmt/printf.h>

namespace orvi {

namespace {
constexpr const char* kCoursewarePlayerViewTag = "Courseware";
// Also the play button's width, since createLayout makes that button as wide as the bar is high.
constexpr double kBarHeight = 44;
constexpr double kTimeLabelWidth = 40;
}  // namespace

std::string CoursewarePlayerView::timeIntervalToMMSSFormat(double seconds) {
    // Beyond ±2^62 the truncation would not fit a signed 64-bit integer.
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 4.6e18) return "00:00";
    auto s = static_cast<int64_t>(seconds);
    // Takes whole hours out of the minutes: 3725 s is 62 minutes less 60, so the text is "02:05"
    // and the hour is not shown.
    int64_t minutes = s / 60 - (s / 3600) * 60;
    return fmt::sprintf("%02ld:%02ld", static_cast<long>(minutes), static_cast<long>(s % 60));
}

// Creates the subviews and registers the application and audio observers; the positions are set
// separately by createLayout. No player exists yet: one is built when an address is set or
// playback is started.
CoursewarePlayerView::CoursewarePlayerView(const Look& look) : look_(look) {
    setBackgroundColor(look.background);

    bottomView_ = platform::View::create();
    bottomView_->setBackgroundColor(look.barBackground);
    titleLB_ = platform::Label::create();
    titleLB_->setBackgroundColor(look.titleBackground);
    titleLB_->setTextColor(platform::Color::white());
    titleLB_->setFont(platform::Font::systemFont(12));
    titleLB_->setText("标题");
    closeBtn_ = platform::Button::create(platform::ButtonType::Custom);
    closeBtn_->setImage(Util::setImageName("OV关闭"));
    closeBtn_->setIdentifier("playerClose");
    addSubview(bottomView_);
    addSubview(titleLB_);
    addSubview(closeBtn_);
    closeBtn_->setHidden(true);

    playButton_ = platform::Button::create(platform::ButtonType::Custom);
    playButton_->setImage(Util::setImageName("OV暂停"));
    playButton_->setIdentifier("playerPlay");
    playButton_->addTarget(this, &CoursewarePlayerView::playOrPause, platform::ControlEventTouchUpInside);
    progressSlider_ = platform::Slider::create();
    // The slider runs from 0 to 1 and holds a fraction of the duration. tick divides by the
    // duration to set it and sliderValueChange multiplies by it to read it, so the range must not
    // change on its own.
    progressSlider_->setMinimumValue(0);
    progressSlider_->setMaximumValue(1);
    progressSlider_->setContinuous(true);
    progressSlider_->setMinimumTrackTintColor(Extend::colorWithHexString("cd3131"));
    progressSlider_->setMaximumTrackTintColor(look.maximumTrack);
    progressSlider_->setThumbImage(Util::setImageName("OV点击按钮"));
    // Touch down only raises the flag that stops tick from moving the slider; the seek waits for
    // the release.
    progressSlider_->addTarget(this, &CoursewarePlayerView::sliderTouchDown, platform::ControlEventTouchDown);
    progressSlider_->addTarget(this, &CoursewarePlayerView::sliderValueChange,
                               platform::ControlEventTouchUpInside);
    beginTimeLabel_ = platform::Label::create();
    beginTimeLabel_->setText("00:00");
    beginTimeLabel_->setTextColor(look.timeText);
    beginTimeLabel_->setFont(platform::Font::systemFont(10));
    beginTimeLabel_->setTextAlignment(platform::TextAlignment::Right);
    endTimeLabel_ = platform::Label::create();
    endTimeLabel_->setText("/00:00");
    endTimeLabel_->setTextColor(look.timeText);
    endTimeLabel_->setFont(platform::Font::systemFont(10));
    bottomView_->addSubview(playButton_);
    bottomView_->addSubview(progressSlider_);
    bottomView_->addSubview(beginTimeLabel_);
    bottomView_->addSubview(endTimeLabel_);

    activity_ = platform::MaterialDesignSpinner::create();
    activity_->setLineWidth(1.0);
    activity_->setDuration(1.0);
    activity_->setTintColor(platform::Color::white(1, 0.9));
    failBtn_ = platform::Button::create(platform::ButtonType::System);
    failBtn_->setTitle("加载失败,点击重试");
    failBtn_->setTitleColor(platform::Color::white());
    failBtn_->titleLabel()->setFont(platform::Font::systemFont(14));
    failBtn_->setBackgroundColor(platform::Color::white(0.01, 0.7));
    failBtn_->addTarget(this, &CoursewarePlayerView::failBtnClick, platform::ControlEventTouchUpInside);
    // Added last so that the spinner and the retry button lie above the bar and the title.
    addSubview(activity_);
    addSubview(failBtn_);
    failBtn_->setHidden(true);

    // Observed with no object filter, as the application and the audio session post them.
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observers capture this as a raw pointer, so each tests ref before touching the view.
    auto ref = this->ref();
    notifications_.push_back(center.addObserverForName(
        platform::kAudioSessionRouteChangeNotification, {}, nullptr,
        [this, ref](const platform::Notification& n) {
            auto it = n.userInfo.find(platform::kAudioSessionRouteChangeReasonKey);
            // The pointer form of any_cast gives null for a value of another type instead of
            // throwing, so a notification with a missing or unexpected reason is ignored.
            const int64_t* reason = it == n.userInfo.end() ? nullptr : std::any_cast<int64_t>(&it->second);
            if (ref && reason) audioRouteChangeListenerCallback(*reason);
        }));
    notifications_.push_back(center.addObserverForName(platform::kApplicationWillResignActiveNotification, {},
                                                       nullptr, [this, ref](const platform::Notification&) {
                                                           if (!ref) return;
                                                           // The flag changes before the hook runs, so
                                                           // enteredBackground already sees the new value;
                                                           // becameActive below relies on the same order.
                                                           didEnterBackground_ = true;
                                                           enteredBackground();
                                                       }));
    notifications_.push_back(center.addObserverForName(platform::kApplicationDidBecomeActiveNotification, {},
                                                       nullptr, [this, ref](const platform::Notification&) {
                                                           if (!ref) return;
                                                           didEnterBackground_ = false;
                                                           becameActive();
                                                       }));
}

// The notification centre holds callbacks with a raw pointer to this view, so they are removed
// here. Passing a null item removes the item's observers and its end notification as well.
CoursewarePlayerView::~CoursewarePlayerView() {
    removeNotifications();
    setPlayerItem(nullptr);
}

void CoursewarePlayerView::removeNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (auto token : notifications_) center.removeObserver(token);
    notifications_.clear();
}

// The views must already share this view as an ancestor, which the constructor sees to. In the bar
// the fixed parts are placed from both ends and the slider takes what is left: in a bar 300 wide,
// 44 go to the play button and 40 to each time label, leaving 176.
void CoursewarePlayerView::createLayout() {
    titleLB_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().equalTo(*this).offset(look_.titleLeading);
        m.top().trailing().equalTo(*this);
        m.height().equalTo(look_.titleHeight);
    });
    closeBtn_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().height().equalTo(44.0);
        m.top().equalTo(*this).offset(-look_.closeTopOutset);
        // A positive trailing offset moves the button's edge 10 beyond the view's own.
        m.trailing().equalTo(*this).offset(10);
    });
    bottomView_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().bottom().trailing().equalTo(*this);
        m.height().equalTo(kBarHeight);
    });
    playButton_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().top().bottom().equalTo(bottomView_);
        m.width().equalTo(bottomView_, platform::LayoutAttribute::Height);
    });
    endTimeLabel_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().equalTo(kTimeLabelWidth);
        m.height().equalTo(bottomView_);
        m.trailing().centerY().equalTo(bottomView_);
    });
    beginTimeLabel_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().equalTo(kTimeLabelWidth);
        m.height().centerY().equalTo(bottomView_);
        m.trailing().equalTo(endTimeLabel_, platform::LayoutAttribute::Leading);
    });
    progressSlider_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().equalTo(playButton_, platform::LayoutAttribute::Trailing);
        m.trailing().equalTo(beginTimeLabel_, platform::LayoutAttribute::Leading);
        m.top().bottom().equalTo(bottomView_);
    });
    activity_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().height().equalTo(45.0);
        m.center().equalTo(*this);
    });
    failBtn_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().equalTo(130.0);
        m.height().equalTo(33.0);
        m.center().equalTo(*this);
    });
}

// ---- Media ------------------------------------------------------------------------------------

void CoursewarePlayerView::setFileURL(const std::optional<std::string>& url) {
    // Clearing the address only forgets it; a player already built is left as it is.
    if (!url) {
        fileURL_.reset();
        return;
    }
    // A refused address returns before anything changes, so the previous address and its player
    // stay in place.
    if (!board::isWebAddress(*url)) {
        platform::logWarn(kCoursewarePlayerViewTag, "media address refused (not http or https)");
        return;
    }
    // Stored before the build, because settingPlayer reads the address from this field.
    fileURL_ = url;
    resetPlayer();
    settingPlayer();
}

void CoursewarePlayerView::setTitleText(std::string_view text) {
    titleText_ = std::string(text);
    titleLB_->setText(text);
}

// Builds item, player and time observer for the stored address. Without an address it leaves
// everything untouched, which startPlayer relies on to detect that there is nothing to play.
void CoursewarePlayerView::settingPlayer() {
    if (!fileURL_) {
        platform::logInfo(kCoursewarePlayerViewTag, "no media address to play");
        return;
    }
    willBuildPlayer();
    // A retry builds again over the failed player: its time observer goes with it.
    if (timeObserve_ && player_) player_->removeTimeObserver(*timeObserve_);
    timeObserve_.reset();
    // The item is observed before the player is created. Until the new player holds it,
    // isCurrentItem is false and its changes are ignored.
    setPlayerItem(platform::makePlayerItem(*fileURL_));
    player_ = platform::Player::create(playerItem_);
    playerBuilt();
    endTimeLabel_->setText(fmt::format("/{}", timeIntervalToMMSSFormat(playerItem_->durationSeconds())));
    // The player keeps this callback and the view keeps the player, so a strong capture would hold
    // both alive for ever.
    std::weak_ptr<View> weak = weak_from_this();
    timeObserve_ =
        player_->addPeriodicTimeObserverForInterval(1.0, platform::DispatchQueue::main(), [weak](double) {
            if (auto self = std::static_pointer_cast<CoursewarePlayerView>(weak.lock())) self->tick();
        });
}

// Compares addresses only and never reads through the pointer, so an item that has since been
// released may be passed.
bool CoursewarePlayerView::isCurrentItem(const platform::PlayerItem* item) const {
    return player_ && item && player_->currentItem().get() == item;
}

// The one place where playerItem_ changes, so observers are attached and detached together with
// it. Setting the same item again returns at once and does not observe it twice; null only
// detaches.
void CoursewarePlayerView::setPlayerItem(std::shared_ptr<platform::PlayerItem> item) {
    if (item == playerItem_) return;
    if (playerItem_) {
        logItemChange(false);
        // The indexes follow the order in which the observers are added below: status, loaded
        // ranges, buffer empty, likely to keep up. Adding or moving one means changing the count
        // and both places.
        if (itemObservations_.size() == 4) {
            playerItem_->status().removeObserver(itemObservations_[0]);
            playerItem_->loadedTimeRanges().removeObserver(itemObservations_[1]);
            playerItem_->playbackBufferEmpty().removeObserver(itemObservations_[2]);
            playerItem_->playbackLikelyToKeepUp().removeObserver(itemObservations_[3]);
        }
        itemObservations_.clear();
        if (endObservation_) platform::NotificationCenter::defaultCenter().removeObserver(*endObservation_);
        endObservation_.reset();
    }
    playerItem_ = std::move(item);
    if (!playerItem_) return;
    logItemChange(true);
    auto* raw = playerItem_.get();
    auto ref = this->ref();
    itemObservations_.push_back(
        playerItem_->status().observe([this, ref, raw](auto, platform::PlayerItemStatus s) {
            if (!ref || !isCurrentItem(raw)) return;
            if (s == platform::PlayerItemStatus::ReadyToPlay) {
                // Layout is brought up to date first, so itemReady finds the current frames.
                setNeedsLayout();
                layoutIfNeeded();
                itemReady();
                setState(2);
                player_->setMuted(false);
            } else if (s == platform::PlayerItemStatus::Failed) {
                setState(0);
            }
        }));
    // Does nothing with the ranges, but fills slot 1, on which the indexed removal above depends.
    itemObservations_.push_back(playerItem_->loadedTimeRanges().observe([](auto, auto) {}));
    itemObservations_.push_back(
        playerItem_->playbackBufferEmpty().observe([this, ref, raw](auto, bool empty) {
            if (ref && isCurrentItem(raw) && empty) bufferingSomeSecond();
        }));
    itemObservations_.push_back(
        playerItem_->playbackLikelyToKeepUp().observe([this, ref, raw](auto, bool keepUp) {
            // Only buffering is ended by this signal; a failed state 0 is not turned into ready by
            // it.
            if (ref && isCurrentItem(raw) && keepUp && state_ == 1) setState(2);
        }));
    // Filtered by the new item, so the end of another player's item does not end this one. It must
    // therefore follow the assignment of playerItem_.
    endObservation_ = platform::NotificationCenter::defaultCenter().addObserverForName(
        platform::kPlayerItemDidPlayToEndTimeNotification, playerItem_, nullptr,
        [this, ref](const platform::Notification&) {
            if (ref) moviePlayDidEnd();
        });
}

// Runs about once a second on the main queue. An unknown duration counts as 0: the labels and the
// time report still go out, but the slider stays put rather than divide by zero. At 30 s of 120 s
// the slider is set to 0.25.
void CoursewarePlayerView::tick() {
    double current = player_ ? player_->currentTime() : 0;
    total_ = static_cast<float>(playerItem_ ? playerItem_->duration().value_or(0) : 0);
    logTick();
    auto text = timeIntervalToMMSSFormat(current);
    beginTimeLabel_->setText(text);
    platform::logInfo(kCoursewarePlayerViewTag, "{}", text);
    if (timeBlock_) timeBlock_(static_cast<float>(current), total_, tickReportsPlaying());
    // While the user holds the slider, playback must not pull it from under the finger.
    if (!isSliderTouch_ && total_ > 0) progressSlider_->setValue(static_cast<float>(current) / total_);
}

// State 1 starts the spinner and any other value stops it. State 0 also shows the retry button,
// which setState never hides again; failBtnClick does that.
void CoursewarePlayerView::setState(int64_t state) {
    state_ = state;
    playerActivity(state == 1);
    if (state == 0) failBtn_->setHidden(false);
}

void CoursewarePlayerView::playerActivity(bool on) {
    activity_->setAnimating(on);
}

void CoursewarePlayerView::showPlayingImage(bool playing) {
    playButton_->setImage(Util::setImageName(playing ? "OV播放" : "OV暂停"));
}

// Builds the player on first use. The result is false only when there is still none after that, as
// when no address is set; true means the command was passed on, not that sound has begun.
bool CoursewarePlayerView::startPlayer(bool play) {
    if (!player_) settingPlayer();
    if (!player_) return false;
    play ? player_->play() : player_->pause();
    return true;
}

void CoursewarePlayerView::playOrPause() {
    isPlaying_ ? pausePlayback() : resumePlayback();
}

// ---- Seeking and the slider -------------------------------------------------------------------

void CoursewarePlayerView::seekToTime(int64_t seconds, SeekCompletion completion) {
    auto item = player_ ? player_->currentItem() : nullptr;
    if (item && item->statusValue() == platform::PlayerItemStatus::ReadyToPlay) {
        playerActivity(true);
        std::weak_ptr<View> weak = weak_from_this();
        player_->seekToTime(static_cast<double>(seconds), 1, 1,
                            [weak, completion = std::move(completion)](bool finished) {
                                // The seek may finish after the view was released, hence the weak
                                // pointer; the strong one taken here keeps the view alive for the
                                // rest of the callback.
                                auto self = std::static_pointer_cast<CoursewarePlayerView>(weak.lock());
                                if (!self) return;
                                self->playerActivity(false);
                                if (completion) completion(finished);
                                // Playback resumes whether or not the seek finished; that result
                                // only goes to the completion, which runs first.
                                self->resumePlayback();
                                auto current = self->player_ ? self->player_->currentItem() : nullptr;
                                // The spinner was stopped above, so it is started again through
                                // state 1 if the new position has too little buffered.
                                if (current && !current->playbackLikelyToKeepUp().get()) self->setState(1);
                            });
    } else {
        platform::logInfo(kCoursewarePlayerViewTag, "seek to {} s dropped: the item is not ready", seconds);
    }
    // Runs for dropped seeks too, otherwise the slider would stay frozen. The short delay keeps a
    // tick from moving the slider back as soon as the seek is requested. The strong capture keeps
    // the view alive until then.
    platform::DispatchQueue::main()->after(0.03, [self = shared_from_this()] {
        std::static_pointer_cast<CoursewarePlayerView>(self)->isSliderTouch_ = false;
    });
}

void CoursewarePlayerView::sliderTouchDown() {
    if (logsSliderTouches()) platform::logInfo(kCoursewarePlayerViewTag, "sliderTouchDown");
    isSliderTouch_ = true;
}

void CoursewarePlayerView::sliderValueChange() {
    if (logsSliderTouches()) platform::logInfo(kCoursewarePlayerViewTag, "sliderValueChange");
    // Written as a negation so that NaN is caught as well as zero and negative values.
    if (!(total_ > 0)) {
        // No known duration: no position to seek to and none to report.
        platform::logInfo(kCoursewarePlayerViewTag, "slider released without a known duration");
        // No seek follows on this path, so the flag seekToTime would have cleared is cleared here.
        isSliderTouch_ = false;
        return;
    }
    // The fraction becomes whole seconds, cut off rather than rounded: 0.333 of 100 s seeks to 33.
    auto seconds = static_cast<int64_t>(progressSlider_->value() * total_);
    seekToTime(seconds);
    if (progressSliderTimeBlock_) progressSliderTimeBlock_(static_cast<float>(seconds), total_, state_ != 0);
}

void CoursewarePlayerView::canCtrl(bool enabled) {
    playButton_->setEnabled(enabled);
    progressSlider_->setEnabled(enabled);
}

// Shows a position supplied by the caller instead of the player's own. The slider moves only for a
// positive duration and a finite position, though both labels are rewritten in any case.
void CoursewarePlayerView::updateProgressLabelCurrentTime(double current, double duration) {
    beginTimeLabel_->setText(timeIntervalToMMSSFormat(current));
    endTimeLabel_->setText(fmt::format("/{}", timeIntervalToMMSSFormat(duration)));
    if (duration > 0 && std::isfinite(current)) progressSlider_->setValue(current / duration, true);
}

// ---- Buffering, the end, failures, routes -----------------------------------------------------

void CoursewarePlayerView::bufferingSomeSecond() {
    setState(1);
    showBufferingLook();
    if (player_) player_->pause();
    platform::DispatchQueue::main()->after(1.0, [self = shared_from_this()] {
        auto view = std::static_pointer_cast<CoursewarePlayerView>(self);
        // Tested after the wait, so a pause made by the user during that second holds and ends the
        // cycle.
        if (view->isPauseByUser_) return;
        view->isPlaying_ = true;
        view->showPlayingImage(true);
        // Teardown clears the item along with the player, so this test also guards the use of
        // playerItem_ below.
        if (!view->player_) return;
        view->player_->play();
        if (!view->playerItem_->playbackLikelyToKeepUp().get()) view->bufferingSomeSecond();
    });
}

// The hook runs at once, but the reset waits for a later turn of the main queue, so the item is
// not taken apart while its end notification is being delivered. Position 0 and "not playing" are
// reported after the reset.
void CoursewarePlayerView::moviePlayDidEnd() {
    itemEnded();
    platform::DispatchQueue::main()->after(0.01, [self = shared_from_this()] {
        auto view = std::static_pointer_cast<CoursewarePlayerView>(self);
        view->resetPlayer();
        if (view->timeBlock_) view->timeBlock_(0, view->total_, false);
    });
}

// Builds again from the stored address. Hiding the button comes first, so a failure of the new
// item can show it again.
void CoursewarePlayerView::failBtnClick() {
    failBtn_->setHidden(true);
    settingPlayer();
}

void CoursewarePlayerView::audioRouteChangeListenerCallback(int64_t reason) {
    if (reason == platform::RouteChangeReasonOldDeviceUnavailable) {
        resumePlayback();
    } else if (reason == platform::RouteChangeReasonCategoryChange) {
        platform::logInfo(kCoursewarePlayerViewTag, "AVAudioSessionRouteChangeReasonCategoryChange");
    }
}

// Stops and releases the player and returns the controls to the start. The result tells whether a
// time observer was attached on entry, so it is read before the observer is cleared. The end label
// and total_ keep their values.
bool CoursewarePlayerView::tearDownPlayback() {
    bool hadObserver = timeObserve_.has_value();
    // Needs the player that issued the observer, so it comes before player_ is reset.
    if (timeObserve_ && player_) player_->removeTimeObserver(*timeObserve_);
    timeObserve_.reset();
    // The observers go before the loading is cancelled: a cancelled load fails the item, and that
    // failure is not the new media's.
    auto current = player_ ? player_->currentItem() : nullptr;
    // Copied because setPlayerItem clears the field, while the item is still needed for the
    // cancelling below.
    auto stored = playerItem_;
    setPlayerItem(nullptr);
    // The player's item and the stored one are usually the same; the second entry is then null, so
    // the item is not cancelled twice.
    for (auto& item : {current, stored == current ? nullptr : stored}) {
        if (!item) continue;
        item->cancelPendingSeeks();
        item->cancelLoading();
    }
    progressSlider_->setValue(0);
    isPlaying_ = false;
    showPlayingImage(false);
    beginTimeLabel_->setText("00:00");
    // The video layer keeps its player: the item leaves it, so its engine stops now.
    if (player_) player_->replaceCurrentItem(nullptr);
    player_.reset();
    return hadObserver;
}

}  // namespace orvi
