/*
 * Fits the shared courseware player to audio: it supplies colours and sizes, adds a picture, and
 * keeps the playing and paused-by-user flags in step with the button's look. The base class
 * reaches play and pause through the resumePlayback and pausePlayback hooks, while several other
 * overrides only write to the log.
 */
#include "live/board/OVPlayerAudioView.h"

#include "foundation/tools/UIColor+Extend.h"
#include "foundation/tools/UIImage+Util.h"
#include "platform/core/Log.h"
#include "platform/ui/Constraints.h"

namespace {
constexpr const char* kOVPlayerAudioViewTag = "Courseware";
}

std::shared_ptr<OVPlayerAudioView> OVPlayerAudioView::initWithFrame(platform::Rect frame) {
    return std::make_shared<OVPlayerAudioView>(frame);
}

OVPlayerAudioView::OVPlayerAudioView(platform::Rect frame)
    : CoursewarePlayerView(Look{.background = Extend::colorWithHexString("cd3131"),
                                .titleBackground = platform::Color::clear(),
                                .titleHeight = 20,
                                .titleLeading = 8,
                                .closeTopOutset = 10,
                                .barBackground = platform::Color::white(),
                                .timeText = Extend::colorWithHexString("666666"),
                                .maximumTrack = Extend::colorWithHexString("d8d8d8")}) {
    setFrame(frame);
    placehoderImageView_ = platform::ImageView::create(Util::setImageName("OVGroup3"));
    // The note keeps its shape in the strip (the view is as wide as the player).
    placehoderImageView_->setContentMode(platform::ContentMode::ScaleAspectFit);
    insertSubviewAbove(placehoderImageView_, closeBtn_.get());
    // Called here because a base constructor cannot reach this override, and last because the
    // picture must exist and be in the view before it is constrained.
    createLayout();
}

OVPlayerAudioView::~OVPlayerAudioView() {
    platform::logInfo(kOVPlayerAudioViewTag, "OVPlayerAudioView dealloc");
    if (player_) player_->pause();
    // Inside a destructor the call resolves to this class's own resetPlayer, so the teardown does
    // not depend on a subclass.
    resetPlayer();
}

void OVPlayerAudioView::createLayout() {
    CoursewarePlayerView::createLayout();
    placehoderImageView_->makeConstraints([&](platform::ConstraintMaker& m) {
        m.leading().trailing().centerY().equalTo(*this);
        // A fifth of the view's height, for example 40 points in a view 200 high.
        m.height().equalTo(*this).multipliedBy(0.2);
    });
}

void OVPlayerAudioView::playAudio() {
    // When startPlayer returns false, the flags and the look stay as they were. If audio is
    // already playing, the player is not started again.
    if (!isPlaying_ && !startPlayer(true)) return;
    isPlaying_ = true;
    isPauseByUser_ = false;
    showPlayingImage(true);
}

void OVPlayerAudioView::pauseAudio() {
    if (isPlaying_) startPlayer(false);
    isPlaying_ = false;
    // Set even when nothing was playing, so a pause during a buffering wait, which has already
    // cleared isPlaying_, is still recorded.
    isPauseByUser_ = true;
    showPlayingImage(false);
}

void OVPlayerAudioView::resetPlayer() {
    platform::logInfo(kOVPlayerAudioViewTag, "resetPlayer");
    if (tearDownPlayback()) platform::logInfo(kOVPlayerAudioViewTag, "self.timeObserve release");
}

void OVPlayerAudioView::showBufferingLook() {
    // Leaves isPauseByUser_ alone, so a wait for data is not recorded as a pause by the user. With
    // the flag cleared, the next playAudio goes through startPlayer again.
    isPlaying_ = false;
    showPlayingImage(false);
}

void OVPlayerAudioView::willBuildPlayer() {
    platform::logInfo(kOVPlayerAudioViewTag, "settingPlayer");
}

void OVPlayerAudioView::itemEnded() {
    platform::logInfo(kOVPlayerAudioViewTag, "playToEnd");
}

void OVPlayerAudioView::logTick() const {
    platform::logInfo(kOVPlayerAudioViewTag, "addPeriodicTimeObserverForInterval");
}

void OVPlayerAudioView::logItemChange(bool adding) const {
    platform::logInfo(kOVPlayerAudioViewTag, "{}",
                      adding ? "_playerItem 添加各种通知" : "_playerItem 释放各种通知");
}
