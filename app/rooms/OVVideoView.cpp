/*
 * Plays a recording in a view with fading control bars, a progress slider, a rate panel and a
 * retry button. setFileURL drops the old player and builds a new item, player and layer; the
 * item's observers then drive the state, while a one-second time observer calls tick to refresh
 * the times and the slider. state_ tells what the item is doing, isPlaying_ whether playback is
 * wanted now, and isPauseByUser_ whether a delayed restart is allowed. Item, player and layer are
 * made together in settingPlayer and dropped together in releasePlayer. Much of the work finishes
 * in later callbacks, which check that the view or item is still current.
 */
#include "app/rooms/OVVideoView.h"

#include "app/common/WeChatShare.h"
#include "foundation/tools/UIColor+Extend.h"
#include "platform/av/PlayerItemMaker.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Constraints.h"
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fmt/printf.h>

namespace {
constexpr const char* kVideoViewTag = "OVVideoView";
}  // namespace

std::string OVVideoView::timeIntervalToMMSSFormat(double seconds) {
    // Beyond 2^62 the truncation would not fit a signed 64-bit integer.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 4.6e18) return "00:00";
    // Fractions are cut off, not rounded: 3599.9 becomes 3599 and reads 59:59, while 3661 reads
    // 01:01:01. Two digits are a minimum, so 100 hours read 100:00:00.
    auto n = static_cast<long>(seconds);
    if (n < 3600) return fmt::sprintf("%02ld:%02ld", n / 60, n % 60);
    return fmt::sprintf("%02ld:%02ld:%02ld", n / 3600, (n / 60) % 60, n % 60);
}

platform::Rect OVVideoView::videoBox(platform::Size size) {
    const double w = size.width;
    const double h = size.height;
    // The view is wider than 16:9, so the height decides and the sides stay empty. For 812 x 375
    // the full width would need 456.75 points of height, so the box is about 666.7 wide and starts
    // at x = 72.7.
    if (w * 9 / 16 > h) {
        const double boxW = h * 16 / 9;
        return {{(w - boxW) / 2, 0}, {boxW, h}};
    }
    // Otherwise the width decides: 375 x 812 gives a box about 210.9 high, starting at y = 300.5.
    const double boxH = w * 9 / 16;
    return {{0, (h - boxH) / 2}, {w, boxH}};
}

OVVideoView::OVVideoView() {
    setBackgroundColor(platform::Color::black());
    setIdentifier("recPlayerPicture");

    bottomView_ = platform::ImageView::create(platform::Image::named("下"));
    // The bar has to take touches itself, or the buttons and the slider inside it would get none.
    bottomView_->setUserInteractionEnabled(true);
    topView_ = platform::ImageView::create(platform::Image::named("上2"));
    topView_->setUserInteractionEnabled(true);
    addSubview(bottomView_);
    addSubview(topView_);

    closeBtn_ = platform::Button::create(platform::ButtonType::Custom);
    closeBtn_->setImage(platform::Image::named("播放器返回"));
    closeBtn_->setIdentifier("recClose");
    topView_->addSubview(closeBtn_);

    rateBtn_ = OVButton::initWithTarget(this, &OVVideoView::rateBtn);
    rateBtn_->setTitle("x 1.0");
    rateBtn_->setIdentifier("recRate");
    rateBtn_->titleLabel()->setFont(platform::Font::systemFont(12));
    rateBtn_->setBackgroundColor(platform::Color::rgb255(5, 22, 21, 0.3));
    rateBtn_->layer().cornerRadius = 12;
    rateBtn_->layer().masksToBounds = true;
    playButton_ = platform::Button::create(platform::ButtonType::Custom);
    playButton_->setImage(platform::Image::named("播放"));
    playButton_->setIdentifier("recPlay");
    playButton_->addTarget(this, &OVVideoView::playOrPause, platform::ControlEventTouchUpInside);
    beginTimeLabel_ = platform::Label::create();
    beginTimeLabel_->setText("00:00");
    beginTimeLabel_->setTextColor(platform::Color::white());
    beginTimeLabel_->setFont(platform::Font::systemFont(10));
    beginTimeLabel_->setTextAlignment(platform::TextAlignment::Right);
    endTimeLabel_ = platform::Label::create();
    endTimeLabel_->setText("/00:00");
    endTimeLabel_->setTextColor(platform::Color::white());
    endTimeLabel_->setFont(platform::Font::systemFont(10));
    progressSlider_ = platform::Slider::create();
    progressSlider_->setIdentifier("recProgress");
    progressSlider_->setMinimumValue(0);
    progressSlider_->setMaximumValue(1);
    progressSlider_->setContinuous(true);
    progressSlider_->setMinimumTrackTintColor(Extend::colorWithHexString("cd3131"));
    progressSlider_->setMaximumTrackTintColor(platform::Color::white());
    progressSlider_->setThumbImage(platform::Image::named("playRectangle"));
    // From touch down until shortly after the release, isSliderTouch_ stops tick from moving the
    // thumb under the finger. The seek itself waits for the release.
    progressSlider_->addTarget(this, &OVVideoView::sliderTouchDown, platform::ControlEventTouchDown);
    // A touch that ends outside or is cancelled counts as a release too; otherwise isSliderTouch_
    // would stay set and the slider would no longer follow playback.
    progressSlider_->addTarget(this, &OVVideoView::sliderTouchEnded,
                               platform::ControlEventTouchUpInside | platform::ControlEventTouchUpOutside |
                                   platform::ControlEventTouchCancel);
    bottomView_->addSubview(rateBtn_);
    bottomView_->addSubview(playButton_);
    bottomView_->addSubview(beginTimeLabel_);
    bottomView_->addSubview(endTimeLabel_);
    bottomView_->addSubview(progressSlider_);

    activity_ = platform::MaterialDesignSpinner::create();
    activity_->setLineWidth(1.0);
    activity_->setDuration(1.0);
    activity_->setTintColor(platform::Color::white(1, 0.9));
    failBtn_ = platform::Button::create(platform::ButtonType::System);
    failBtn_->setTitle("加载失败,点击重试");
    failBtn_->setTitleColor(platform::Color::white());
    failBtn_->titleLabel()->setFont(platform::Font::systemFont(14));
    failBtn_->setBackgroundColor(platform::Color::white(0.01, 0.7));
    failBtn_->addTarget(this, &OVVideoView::failBtnClick, platform::ControlEventTouchUpInside);
    failBtn_->setHidden(true);
    addSubview(activity_);
    addSubview(failBtn_);
    // The constraints tie views to their parents and siblings, so all of them have to be in the
    // tree by now.
    createLayout();

    auto& center = platform::NotificationCenter::defaultCenter();
    // weak_from_this() is still empty inside a constructor, so these callbacks carry this guard
    // and test it before they touch the view.
    auto ref = this->ref();
    notifications_.push_back(center.addObserverForName(
        platform::kAudioSessionRouteChangeNotification, {}, nullptr,
        [this, ref](const platform::Notification& n) {
            auto it = n.userInfo.find(platform::kAudioSessionRouteChangeReasonKey);
            // any_cast on a pointer gives null for another type, so a notification with a missing
            // or differently typed reason is ignored.
            const int64_t* reason = it == n.userInfo.end() ? nullptr : std::any_cast<int64_t>(&it->second);
            if (ref && reason) audioRouteChange(*reason);
        }));
    notifications_.push_back(center.addObserverForName(platform::kApplicationWillResignActiveNotification, {},
                                                       nullptr, [this, ref](const platform::Notification&) {
                                                           // Only the layer leaves the screen here. The player
                                                           // and playerLayer_ are kept, so attachLayer can put
                                                           // the same layer back when the application becomes
                                                           // active.
                                                           if (ref && playerLayer_)
                                                               playerLayer_->removeFromSuperlayer();
                                                       }));
    notifications_.push_back(center.addObserverForName(platform::kApplicationDidBecomeActiveNotification, {},
                                                       nullptr, [this, ref](const platform::Notification&) {
                                                           if (!ref) return;
                                                           attachLayer();
                                                           showControlView();
                                                       }));
    addGestureRecognizer(platform::TapGestureRecognizer::create([this, ref](platform::GestureRecognizer&) {
        if (ref) tapAction();
    }));
    // Starts with the bars visible, which also sets the first automatic hiding going.
    showControlView();
}

OVVideoView::~OVVideoView() {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (auto token : notifications_) center.removeObserver(token);
    // Takes the observers off the item and the end-of-play notification, which are not among the
    // tokens above.
    setPlayerItem(nullptr);
}

void OVVideoView::createLayout() {
    bottomView_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().bottom().trailing().equalTo(*this);
        m.height().equalTo(kBottomBarHeight);
    });
    topView_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().top().trailing().equalTo(*this);
        m.height().equalTo(kTopBarHeight);
    });
    closeBtn_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().height().equalTo(44.0);
        m.leading().equalTo(topView_).offset(10);
        m.bottom().equalTo(topView_).offset(-10);
    });
    // The bar is chained from the right: rate button, end time, begin time, then the slider in
    // what is left. With 40-point time labels the distances from the right edge run 15 + 64 = 79,
    // 91 after the gap, 131 and 171 past the labels, so the slider ends 179 points from the edge.
    rateBtn_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().equalTo(64.0);
        m.height().equalTo(24.0);
        m.centerY().equalTo(bottomView_);
        m.trailing().equalTo(bottomView_).offset(-15);
    });
    playButton_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.top().bottom().equalTo(bottomView_);
        m.leading().equalTo(bottomView_).offset(10);
        // A width equal to the bar's height makes the button square.
        m.width().equalTo(bottomView_, platform::LayoutAttribute::Height);
    });
    endTimeLabel_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().equalTo(kTimeLabelWidth);
        m.height().centerY().equalTo(bottomView_);
        m.trailing().equalTo(rateBtn_, platform::LayoutAttribute::Leading).offset(-12);
    });
    beginTimeLabel_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().equalTo(kTimeLabelWidth);
        m.height().centerY().equalTo(bottomView_);
        m.trailing().equalTo(endTimeLabel_, platform::LayoutAttribute::Leading);
    });
    progressSlider_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().equalTo(playButton_, platform::LayoutAttribute::Trailing);
        m.trailing().equalTo(beginTimeLabel_, platform::LayoutAttribute::Leading).offset(-8);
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

void OVVideoView::layoutSubviews() {
    // The constraints don't reach a plain layer, so its frame is worked out again at each layout.
    if (playerLayer_) playerLayer_->frame = videoBox(bounds().size);
}

void OVVideoView::setTimeText(const std::shared_ptr<platform::Label>& label, const std::string& text) {
    label->setText(text);
    // An hour-long time needs more than the 40 points of "00:00".
    const double width = std::max(kTimeLabelWidth, std::ceil(label->intrinsicContentSize().width));
    // This changes the width that createLayout set, so createLayout has to come first. The slider
    // is tied to the labels and gives up or regains the room; a short time brings the label back
    // to its least width.
    label->updateConstraints([&](platform::ConstraintMaker& m) { m.width().equalTo(width); });
}

void OVVideoView::writeTotal() {
    // NaN stands for no item and is formatted as 00:00.
    const double d = playerItem_ ? playerItem_->durationSeconds() : std::nan("");
    setTimeText(endTimeLabel_, "/" + timeIntervalToMMSSFormat(d));
}

// ---- Media ------------------------------------------------------------------------------------

void OVVideoView::setFileURL(const std::optional<std::string>& url) {
    // Clearing the address leaves an existing player running; it only means that settingPlayer has
    // nothing to build from next time.
    if (!url) {
        fileURL_.reset();
        return;
    }
    if (!WeChatShare::isWebAddress(url)) {
        // A refused address changes nothing: the earlier address and its player stay.
        platform::logWarn(kVideoViewTag, "recording address refused (not http or https)");
        return;
    }
    fileURL_ = url;
    // The old player goes before the new one is built, so its observers and layer are not left
    // behind. Nothing starts playing here; that waits for play().
    resetPlayer();
    settingPlayer();
}

void OVVideoView::settingPlayer() {
    if (!fileURL_) {
        platform::logInfo(kVideoViewTag, "no recording address to play");
        return;
    }
    // The item gets its observers before the player exists. A callback arriving in between fails
    // isCurrentItem, which needs player_, and is dropped.
    setPlayerItem(platform::makePlayerItem(*fileURL_));
    player_ = platform::Player::create(playerItem_);
    playerLayer_ = platform::PlayerLayer::create(player_);
    playerLayer_->videoGravity = platform::VideoGravity::ResizeAspect;
    writeTotal();
    attachLayer();
    // The view owns the player and the player keeps this callback, so it holds the view weakly.
    // The returned token is kept because releasePlayer must give it back to this same player.
    std::weak_ptr<View> weak = weak_from_this();
    timeObserve_ =
        player_->addPeriodicTimeObserverForInterval(1.0, platform::DispatchQueue::main(), [weak](double) {
            if (auto self = std::static_pointer_cast<OVVideoView>(weak.lock())) self->tick();
        });
}

void OVVideoView::attachLayer() {
    if (!playerLayer_) return;
    // Taking the layer out first makes repeated calls harmless, and index 0 puts it beneath the
    // bars.
    playerLayer_->removeFromSuperlayer();
    layer().insertSublayer(playerLayer_, 0);
    playerLayer_->frame = videoBox(bounds().size);
}

bool OVVideoView::isCurrentItem(const platform::PlayerItem* item) const {
    // Compares addresses without reading the item, so callbacks from an item that has been
    // replaced can be told apart and ignored.
    return player_ && item && player_->currentItem().get() == item;
}

void OVVideoView::setPlayerItem(std::shared_ptr<platform::PlayerItem> item) {
    // Setting the same item again must not observe it a second time.
    if (item == playerItem_) return;
    if (playerItem_) {
        // Tokens are matched to properties by position. Adding, removing or reordering an
        // observation below means changing this count and the indices with it.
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
    // The item keeps these callbacks, so a shared pointer in them would hold the item alive. The
    // raw pointer is used for comparison alone.
    auto* raw = playerItem_.get();
    auto ref = this->ref();
    itemObservations_.push_back(
        playerItem_->status().observe([this, ref, raw](auto, platform::PlayerItemStatus s) {
            if (!ref || !isCurrentItem(raw)) return;
            if (s == platform::PlayerItemStatus::ReadyToPlay) {
                // The layout is brought up to date first, so that attachLayer frames the video
                // from the final bounds.
                setNeedsLayout();
                layoutIfNeeded();
                attachLayer();
                // The engine learns the duration only now.
                writeTotal();
                // This marks the item as playable. It doesn't start the player or change
                // isPlaying_.
                setState(OVVideoViewStatePlaying);
                // A start position set before the item was ready is applied now; 0 means none. The
                // seek ends by calling play(), so playback starts with it.
                if (seekTime != 0) seekToTime(seekTime);
            } else if (s == platform::PlayerItemStatus::Failed) {
                setState(OVVideoViewStateFailed);
            }
        }));
    // Does nothing itself, but fills position 1, which the removal above counts on.
    itemObservations_.push_back(playerItem_->loadedTimeRanges().observe([](auto, auto) {}));
    itemObservations_.push_back(
        playerItem_->playbackBufferEmpty().observe([this, ref, raw](auto, bool empty) {
            if (ref && isCurrentItem(raw) && empty) bufferingSomeSecond();
        }));
    itemObservations_.push_back(
        playerItem_->playbackLikelyToKeepUp().observe([this, ref, raw](auto, bool keepUp) {
            // Only a buffering state is lifted, so a paused or failed one is not overwritten when
            // data arrives.
            if (ref && isCurrentItem(raw) && keepUp && state_ == OVVideoViewStateBuffering)
                setState(OVVideoViewStatePlaying);
        }));
    // Passing the item limits this to its own end, so another player's end doesn't reset this
    // view.
    endObservation_ = platform::NotificationCenter::defaultCenter().addObserverForName(
        platform::kPlayerItemDidPlayToEndTimeNotification, playerItem_, nullptr,
        [this, ref](const platform::Notification&) {
            if (ref) moviePlayDidEnd();
        });
}

void OVVideoView::tick() {
    const double p = player_ ? player_->currentTime() : 0;
    const auto known = playerItem_ ? playerItem_->duration() : std::nullopt;
    // Compared as float, the form in which the value is stored, so rounding alone doesn't look
    // like a change. An unknown duration counts as 0.
    const bool changed = static_cast<float>(known.value_or(0)) != total_;
    total_ = static_cast<float>(known.value_or(0));
    if (changed) writeTotal();
    setTimeText(beginTimeLabel_, timeIntervalToMMSSFormat(p));
    if (timeBlock) timeBlock(static_cast<float>(p), total_, state_ == OVVideoViewStatePlaying);
    // Without a known duration there is nothing to divide by: the slider stays where it is.
    if (!isSliderTouch_ && total_ > 0) progressSlider_->setValue(static_cast<float>(p / total_));
}

void OVVideoView::setState(int64_t state) {
    state_ = state;
    // Any state other than buffering stops the spinner. The retry button is only ever shown here;
    // failBtnClick hides it again.
    activity_->setAnimating(state == OVVideoViewStateBuffering);
    if (state == OVVideoViewStateFailed) failBtn_->setHidden(false);
}

void OVVideoView::showPlayingImage(bool playing) {
    playButton_->setImage(platform::Image::named(playing ? "暂停" : "播放"));
}

void OVVideoView::startPlayer() {
    if (!player_) return;
    player_->play();
    // Starting the player sets its rate to normal, so the chosen rate has to follow play().
    player_->setRate(OVRateSelectView::rateValue(rateIndex_));
}

void OVVideoView::play() {
    // state_ is written directly, not through setState, so a spinner that a running seek has
    // started keeps turning.
    if (state_ == OVVideoViewStatePaused) state_ = OVVideoViewStatePlaying;
    isPauseByUser_ = false;
    if (!isPlaying_) {
        // After the end of a recording the player is gone, so the next play builds a new one from
        // the kept address. Without an address isPlaying_ stays false.
        if (!player_) settingPlayer();
        if (!player_) return;  // nothing to play
        startPlayer();
    }
    isPlaying_ = true;
    showPlayingImage(true);
}

void OVVideoView::pause() {
    if (state_ == OVVideoViewStatePlaying) state_ = OVVideoViewStatePaused;
    // This is what keeps the delayed restart in bufferingSomeSecond and a route change from
    // resuming the video.
    isPauseByUser_ = true;
    if (isPlaying_ && player_) player_->pause();
    isPlaying_ = false;
    showPlayingImage(false);
}

void OVVideoView::playOrPause() {
    isPlaying_ ? pause() : play();
}

void OVVideoView::releasePlayer() {
    activity_->setAnimating(false);
    // The token has to go back to the player that issued it, so this comes before the player is
    // dropped.
    if (timeObserve_ && player_) player_->removeTimeObserver(*timeObserve_);
    timeObserve_.reset();
    // The observers go before the loading is cancelled: a cancelled load fails the item, and that
    // failure is not the next item's.
    auto item = playerItem_;
    // The local copy keeps the item alive past this call, so its seeks and loading can still be
    // cancelled.
    setPlayerItem(nullptr);
    if (item) {
        item->cancelPendingSeeks();
        item->cancelLoading();
    }
    if (playerLayer_) playerLayer_->removeFromSuperlayer();
    if (player_) player_->replaceCurrentItem(nullptr);
    playerLayer_.reset();
    player_.reset();
}

void OVVideoView::resetPlayer() {
    // releasePlayer leaves the slider, start position and play state alone, which failBtnClick
    // relies on; they are cleared here. total_ keeps its last value.
    releasePlayer();
    progressSlider_->setValue(0);
    seekTime = 0;
    isPlaying_ = false;
    showPlayingImage(false);
    setTimeText(beginTimeLabel_, "00:00");
}

// ---- Seeking and the slider -------------------------------------------------------------------

void OVVideoView::seekToTime(int64_t seconds, std::function<void(bool)> completion) {
    auto item = player_ ? player_->currentItem() : nullptr;
    // A seek before the item is ready is dropped and its completion is not called. Set seekTime
    // for a start position instead.
    if (item && item->statusValue() == platform::PlayerItemStatus::ReadyToPlay) {
        activity_->setAnimating(true);
        std::weak_ptr<View> weak = weak_from_this();
        player_->seekToTime(static_cast<double>(seconds), 1, 1,
                            [weak, completion = std::move(completion)](bool finished) {
                                auto self = std::static_pointer_cast<OVVideoView>(weak.lock());
                                // If the view is gone by now, the completion is not called either.
                                if (!self) return;
                                self->activity_->setAnimating(false);
                                if (completion) completion(finished);
                                // Playback resumes after a seek even if the video was paused
                                // before it.
                                self->play();
                                self->seekTime = 0;
                                // The player is looked up again because the completion may have
                                // replaced it. Buffering is set after play(), which could
                                // otherwise turn a paused state into playing on top of it.
                                auto current = self->player_ ? self->player_->currentItem() : nullptr;
                                if (current && !current->playbackLikelyToKeepUp().get())
                                    self->setState(OVVideoViewStateBuffering);
                            });
    } else {
        platform::logInfo(kVideoViewTag, "seek to {} s dropped: the item is not ready", seconds);
    }
    // tick leaves the slider alone for another 0.03 seconds, so the thumb isn't pulled back to the
    // old position right after the release. The pointer keeps the view alive until then.
    platform::DispatchQueue::main()->after(0.03, [self = shared_from_this()] {
        std::static_pointer_cast<OVVideoView>(self)->isSliderTouch_ = false;
    });
}

void OVVideoView::sliderTouchDown() {
    isSliderTouch_ = true;
}

void OVVideoView::sliderTouchEnded() {
    // Without a known duration the target is the start and nothing is sought.
    const auto s = total_ > 0 ? static_cast<int64_t>(progressSlider_->value() * total_) : 0;
    // The target is a whole second: a slider at 0.5 on a 125-second recording gives 62.5, cut to
    // 62.
    if (total_ > 0) {
        seekToTime(s);
    } else {
        platform::logInfo(kVideoViewTag, "slider released without a known duration");
        // seekToTime clears this flag on the other path; without a seek it has to be cleared here.
        isSliderTouch_ = false;
    }
    if (progressSliderTimeBlock)
        progressSliderTimeBlock(static_cast<float>(s), total_, state_ != OVVideoViewStateFailed);
}

// ---- Buffering, the end, retry, routes --------------------------------------------------------

void OVVideoView::bufferingSomeSecond() {
    // Pauses for a second to let data arrive, tries again, and repeats until the item can keep up.
    // It pauses the player directly and leaves isPauseByUser_ alone, so the retry can tell a stall
    // from a pause the user asked for.
    setState(OVVideoViewStateBuffering);
    isPlaying_ = false;
    showPlayingImage(false);
    if (player_) player_->pause();
    platform::DispatchQueue::main()->after(1.0, [self = shared_from_this()] {
        auto view = std::static_pointer_cast<OVVideoView>(self);
        // The user paused during the wait, so the retries end here.
        if (view->isPauseByUser_) return;
        view->isPlaying_ = true;
        view->showPlayingImage(true);
        if (!view->player_) return;
        view->startPlayer();
        // player_ and playerItem_ are set and dropped together, so the check on player_ covers the
        // item too.
        if (!view->playerItem_->playbackLikelyToKeepUp().get()) view->bufferingSomeSecond();
    });
}

void OVVideoView::moviePlayDidEnd() {
    showControlView();
    // resetPlayer removes the very observer that is calling this, so it waits until the
    // notification has been delivered.
    platform::DispatchQueue::main()->after(0.01, [self = shared_from_this()] {
        auto view = std::static_pointer_cast<OVVideoView>(self);
        view->resetPlayer();
        // The reported length is still the finished recording's, because resetPlayer leaves total_
        // alone.
        if (view->timeBlock) view->timeBlock(0, view->total_, false);
    });
}

void OVVideoView::failBtnClick() {
    failBtn_->setHidden(true);
    // The failed player goes first, with its observers; the start position stays.
    const auto keep = seekTime;
    releasePlayer();
    seekTime = keep;
    settingPlayer();
    // play() would not do here: isPlaying_ may still be true from the failed item, and then it
    // skips the start.
    startPlayer();
    isPlaying_ = true;
    showPlayingImage(true);
}

void OVVideoView::audioRouteChange(int64_t reason) {
    if (reason == platform::RouteChangeReasonOldDeviceUnavailable) {
        // Headphones out: a video the user paused stays paused.
        if (!isPauseByUser_) play();
    } else if (reason == platform::RouteChangeReasonCategoryChange) {
        platform::logInfo(kVideoViewTag, "AVAudioSessionRouteChangeReasonCategoryChange");
    }
}

// ---- Bars and rate ----------------------------------------------------------------------------

void OVVideoView::showControlView() {
    // Stops a hide already on its way, so the full delay counts again from the end of this
    // animation.
    autoHide_.stop();
    auto ref = this->ref();
    platform::animateWithDuration(
        kBarsAnimation,
        [&] {
            topView_->setAlpha(1);
            bottomView_->setAlpha(1);
        },
        [this, ref](bool) {
            if (!ref) return;
            // The flag turns when the fade ends, so a tap during the fade still counts as hidden
            // and shows the bars again.
            isShowing_ = true;
            autoHide_.startOneShot(kAutoHideDelay, [this, ref] {
                if (ref) hideControlView();
            });
        });
}

void OVVideoView::hideControlView() {
    // A tap may hide the bars before the timer does, so the pending hide is cancelled.
    autoHide_.stop();
    auto ref = this->ref();
    platform::animateWithDuration(
        kBarsAnimation,
        [&] {
            topView_->setAlpha(0);
            bottomView_->setAlpha(0);
        },
        [this, ref](bool) {
            if (ref) isShowing_ = false;
        });
}

void OVVideoView::tapAction() {
    isShowing_ ? hideControlView() : showControlView();
}

void OVVideoView::rateBtn() {
    rateShow_ ? hidenRateSelectView() : showRateSelectView();
}

void OVVideoView::showRateSelectView() {
    rateShow_ = true;
    auto panel = std::make_shared<OVRateSelectView>();
    panel->setSelectIndex(rateIndex_);
    std::weak_ptr<View> weak = weak_from_this();
    // The panel becomes a subview of this view, so its block holds the view weakly to avoid a
    // cycle.
    panel->didSelectBlock = [weak](int64_t index) {
        if (auto self = std::static_pointer_cast<OVVideoView>(weak.lock())) self->chooseRate(index);
    };
    // Only a weak pointer is kept; the view tree owns the panel once it is added.
    rateSelectView_ = panel;
    addSubview(panel);
    panel->makeConstraints([&](platform::ConstraintMaker& m) {
        m.width().equalTo(kSelectorWidth);
        m.height().equalTo(kSelectorHeight);
        m.center().equalTo(*this);
    });
}

void OVVideoView::hidenRateSelectView() {
    rateShow_ = false;
    if (auto panel = rateSelectView_.lock()) panel->removeFromSuperview();
    rateSelectView_.reset();
}

void OVVideoView::chooseRate(int64_t index) {
    // Valid indices run from 0 to kRateCount - 1. A refused one leaves the title, the rate and the
    // open panel as they are.
    if (index < 0 || index >= OVRateSelectView::kRateCount) {
        platform::logWarn(kVideoViewTag, "rate index {} refused", index);
        return;
    }
    rateBtn_->setTitle(OVRateSelectView::rateTitle(index));
    // A paused player stays paused; its next start uses the new rate.
    if (player_ && isPlaying_) player_->setRate(OVRateSelectView::rateValue(index));
    // startPlayer reads this index, so the choice also holds for later starts and for the next
    // recording.
    rateIndex_ = index;
    hidenRateSelectView();
}
