/*
 * Adds a picture layer and fading bars to the shared courseware player. Base-class hooks drive the
 * layer: it is made once a player has been built, put back at the bottom when the item is ready or
 * the view becomes active again, and detached in the background. The bars work through an
 * animation and a one-shot timer, and each show or hide first stops the timer still pending.
 */
#include "live/board/OVPlayerVideoView.h"

#include "platform/core/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/GestureRecognizer.h"

std::shared_ptr<OVPlayerVideoView> OVPlayerVideoView::initWithFrame(platform::Rect frame) {
    return std::make_shared<OVPlayerVideoView>(frame);
}

OVPlayerVideoView::OVPlayerVideoView(platform::Rect frame)
    : CoursewarePlayerView(Look{.background = platform::Color::black(),
                                .titleBackground = platform::Color::white(0.1, 0.6),
                                .titleHeight = 30,
                                .titleLeading = 0,
                                .closeTopOutset = 5,
                                .barBackground = platform::Color::white(0.1, 0.6),
                                .timeText = platform::Color::white(),
                                .maximumTrack = platform::Color::white()}) {
    setFrame(frame);
    createLayout();
    auto tap = platform::TapGestureRecognizer::create(
        [this](platform::GestureRecognizer&) { playerShowOrHideControlView(); });
    tap->setNumberOfTouchesRequired(1);
    addGestureRecognizer(tap);
    // Starts the first show-and-fade cycle, so the bars go away by themselves even if nothing is
    // played.
    playerShowControlView();
}

OVPlayerVideoView::~OVPlayerVideoView() {
    platform::logInfo("Courseware", "OVPlayerVideoView dealloc");
    resetPlayer();
}

void OVPlayerVideoView::play() {
    // Resumes only from 4 and leaves other states alone. This and the pause flag change even if
    // startPlayer then returns false.
    if (state_ == 4) setState(2);
    isPauseByUser_ = false;
    if (!isPlaying_ && !startPlayer(true)) return;
    isPlaying_ = true;
    showPlayingImage(true);
}

void OVPlayerVideoView::pause() {
    if (state_ == 2) setState(4);
    isPauseByUser_ = true;
    if (isPlaying_) startPlayer(false);
    isPlaying_ = false;
    showPlayingImage(false);
}

void OVPlayerVideoView::resetPlayer() {
    playerActivity(false);
    tearDownPlayback();
    if (playerLayer_) playerLayer_->removeFromSuperlayer();
}

double OVPlayerVideoView::availableDuration() const {
    if (!playerItem_) return 0;
    auto ranges = playerItem_->loadedTimeRanges().get();
    // Later ranges are ignored: a first range that starts at 10 and lasts 5 gives 15.
    return ranges.empty() ? 0 : ranges.front().start + ranges.front().duration;
}

void OVPlayerVideoView::showBufferingLook() {
    // Unlike the audio player, a wait keeps the playing look, and a pause() during it still
    // reaches startPlayer(false).
    isPlaying_ = true;
    showPlayingImage(true);
}

void OVPlayerVideoView::playerBuilt() {
    if (playerLayer_) playerLayer_->removeFromSuperlayer();  // a retry's failed picture
    playerLayer_ = platform::PlayerLayer::create(player_);
    playerLayer_->videoGravity = platform::VideoGravity::ResizeAspect;
    // Index 0 puts the picture beneath the other sublayers, so the bars stay visible over it.
    layer().insertSublayer(playerLayer_, 0);
    // The new layer gets its frame in layoutSubviews, so a layout pass is requested.
    setNeedsLayout();
}

void OVPlayerVideoView::itemReady() {
    if (!playerLayer_) return;
    playerLayer_->removeFromSuperlayer();
    layer().insertSublayer(playerLayer_, 0);
}

void OVPlayerVideoView::enteredBackground() {
    // Only detaches the layer; playerLayer_ still holds it for becameActive to put back.
    if (playerLayer_) playerLayer_->removeFromSuperlayer();
}

void OVPlayerVideoView::becameActive() {
    if (playerLayer_) {
        playerLayer_->removeFromSuperlayer();
        layer().insertSublayer(playerLayer_, 0);
    }
    playerShowControlView();
}

// ---- Bars -------------------------------------------------------------------------------------

void OVPlayerVideoView::showControlView(bool shown) {
    titleLB_->setAlpha(shown ? 1 : 0);
    bottomView_->setAlpha(shown ? 1 : 0);
}

void OVPlayerVideoView::playerShowControlView() {
    // Without this, a timer left from an earlier show could hide the bars soon after they
    // reappear.
    fadeTimer_.stop();
    auto ref = this->ref();
    platform::animateWithDuration(
        kFadeSeconds, [this] { showControlView(true); },
        [this, ref](bool) {
            if (!ref) return;
            // Set only after the fade, so a tap during the fade-in still finds false and starts
            // another show. The 7 s count from here too, about 7.35 s after the call.
            isShowing_ = true;
            fadeTimer_.startOneShot(kBarsShownSeconds, [this] { playerHideControlView(); });
        });
}

void OVPlayerVideoView::playerHideControlView() {
    fadeTimer_.stop();
    auto ref = this->ref();
    platform::animateWithDuration(
        kFadeSeconds, [this] { showControlView(false); },
        [this, ref](bool) {
            if (ref) isShowing_ = false;
        });
}

void OVPlayerVideoView::playerShowOrHideControlView() {
    isShowing_ ? playerHideControlView() : playerShowControlView();
}

// ---- Picture ----------------------------------------------------------------------------------

void OVPlayerVideoView::layoutSubviews() {
    CoursewarePlayerView::layoutSubviews();
    if (!playerLayer_) return;
    double w = bounds().width(), h = bounds().height();
    // A view flatter than 16:9 is limited by its height, any other by its width, and the spare
    // space is split evenly. At 400 × 180 the test is 180 < 225, so the picture is 320 wide from x
    // = 40; at 320 × 240 it is 180 high from y = 30.
    if (h < w * 9 / 16) {
        playerLayer_->frame = platform::Rect{(w - h * 16 / 9) / 2, 0, h * 16 / 9, h};
    } else {
        playerLayer_->frame = platform::Rect{0, (h - w * 9 / 16) / 2, w, w * 9 / 16};
    }
}
