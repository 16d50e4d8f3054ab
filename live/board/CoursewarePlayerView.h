// What the courseware video and audio players of a document window share: one media file played
// through a platform player, a title, and a bottom bar with the play/pause button, a progress
// slider and the elapsed and total times. The player reports its position every second and when
// the user releases the slider; a follower's copy is driven from the teacher's reports with its
// controls disabled (canCtrl).
//
// state: 0 failed (the retry button shows), 1 buffering (the spinner turns), 2 playing, 4 paused.
// isPlaying: playback is wanted; it picks the button's image ("OV播放" while playing, "OV暂停"
// otherwise).
//
// Media addresses must be http(s) (they come from a peer's page-state record); any other, like an
// empty one, is refused and changes nothing. An unknown duration (a live stream, an item not
// loaded yet) reads "00:00", keeps `total` at 0 and leaves the slider alone; a slider release then
// seeks nothing and reports nothing.
//
// The video and audio players (OVPlayerVideoView.h, OVPlayerAudioView.h) differ in the hooks
// below. Main thread only.
#pragma once

#include "platform/av/Player.h"
#include "platform/core/OwnedTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/MaterialDesignSpinner.h"
#include "platform/ui/Slider.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvi {

class CoursewarePlayerView : public platform::View {
public:
    // (current seconds, total seconds, playing)
    using TimeBlock = std::function<void(float current, float total, bool playing)>;
    using SeekCompletion = std::function<void(bool finished)>;

    // "%02ld:%02ld" of the minutes within the hour and the seconds, the time truncated toward
    // zero; "00:00" for a time that is not a finite number of seconds.
    static std::string timeIntervalToMMSSFormat(double seconds);

    ~CoursewarePlayerView() override;

    // Stores the address and builds a player that loads it without playing. Nothing, or an
    // address that is not http(s), changes nothing.
    void setFileURL(const std::optional<std::string>& url);
    const std::optional<std::string>& fileURL() const { return fileURL_; }
    void setTitleText(std::string_view text);
    const std::string& titleText() const { return titleText_; }

    // Seeks to whole seconds when the item is ready (the completion, then playback resumes);
    // before that nothing is sought and the completion never runs. Either way the slider follows
    // the ticks again 0.03 s later.
    void seekToTime(int64_t seconds, SeekCompletion completion = nullptr);
    // Enables or disables the play button and the slider together.
    void canCtrl(bool enabled);
    // Tears playback down; the view stays usable and playing builds a new player.
    virtual void resetPlayer() = 0;
    // Builds item, player (and picture) from the stored address, with the one-second time
    // observer. Does nothing without an address.
    void settingPlayer();
    // The play button's action.
    void playOrPause();
    // Writes both time texts and moves the slider (animated) to current / duration.
    void updateProgressLabelCurrentTime(double current, double duration);

    void setTimeBlock(TimeBlock b) { timeBlock_ = std::move(b); }
    void setProgressSliderTimeBlock(TimeBlock b) { progressSliderTimeBlock_ = std::move(b); }

    // ---- State, for the window and tests ----
    int64_t state() const { return state_; }
    bool isPlaying() const { return isPlaying_; }
    bool isPauseByUser() const { return isPauseByUser_; }
    bool isSliderTouch() const { return isSliderTouch_; }
    bool didEnterBackground() const { return didEnterBackground_; }
    float total() const { return total_; }
    const std::shared_ptr<platform::Player>& player() const { return player_; }
    const std::shared_ptr<platform::PlayerItem>& playerItem() const { return playerItem_; }
    bool hasTimeObserver() const { return timeObserve_.has_value(); }

    const std::shared_ptr<platform::View>& bottomView() const { return bottomView_; }
    const std::shared_ptr<platform::Label>& titleLB() const { return titleLB_; }
    const std::shared_ptr<platform::Button>& closeBtn() const { return closeBtn_; }
    const std::shared_ptr<platform::Button>& playButton() const { return playButton_; }
    const std::shared_ptr<platform::Label>& beginTimeLabel() const { return beginTimeLabel_; }
    const std::shared_ptr<platform::Label>& endTimeLabel() const { return endTimeLabel_; }
    const std::shared_ptr<platform::Slider>& progressSlider() const { return progressSlider_; }
    const std::shared_ptr<platform::MaterialDesignSpinner>& activity() const { return activity_; }
    const std::shared_ptr<platform::Button>& failBtn() const { return failBtn_; }

protected:
    // The looks that differ between the players.
    struct Look {
        platform::Color background;
        platform::Color titleBackground;
        double titleHeight;
        double titleLeading;
        double closeTopOutset;  // the close button's top above the player's
        platform::Color barBackground;
        platform::Color timeText;
        platform::Color maximumTrack;
    };
    explicit CoursewarePlayerView(const Look& look);
    // Puts the subviews in place; subclasses add theirs first.
    virtual void createLayout();

    // ---- Hooks ----
    // The playing flag of a tick's report.
    virtual bool tickReportsPlaying() const = 0;
    // play / playAudio: what the button, a finished seek and a route change (reason 2) start
    // playback with; pause / pauseAudio: what the button pauses with.
    virtual void resumePlayback() = 0;
    virtual void pausePlayback() = 0;
    // The look during a buffering wait (the player is paused).
    virtual void showBufferingLook() = 0;
    // Before an item is built (there is an address), and after the player is made on it.
    virtual void willBuildPlayer() {}
    virtual void playerBuilt() {}
    // The item is ready: the view is laid out and `state` becomes 2 after this.
    virtual void itemReady() {}
    // The item played to its end (before the reset 0.01 s later).
    virtual void itemEnded() {}
    virtual void enteredBackground() {}
    virtual void becameActive() {}
    virtual void logTick() const {}
    virtual void logItemChange(bool adding) const { (void)adding; }
    virtual bool logsSliderTouches() const { return true; }

    // The common steps subclasses compose.
    void setState(int64_t state);
    void playerActivity(bool on);
    // Starts (or pauses) the player, building it first when there is none. False without media.
    bool startPlayer(bool play);
    void showPlayingImage(bool playing);
    // Removes the time observer, cancels the item's seeks and loading, empties the slider and the
    // elapsed time, and lets player and item go. True when a time observer was removed.
    bool tearDownPlayback();
    void bufferingSomeSecond();

    std::shared_ptr<platform::Player> player_;
    std::shared_ptr<platform::PlayerItem> playerItem_;
    bool isPlaying_ = false;
    bool isPauseByUser_ = false;
    bool didEnterBackground_ = false;
    bool isSliderTouch_ = false;
    float total_ = 0;
    std::string titleText_;
    std::optional<std::string> fileURL_;
    int64_t state_ = 0;
    TimeBlock timeBlock_;
    TimeBlock progressSliderTimeBlock_;

    std::shared_ptr<platform::View> bottomView_;
    std::shared_ptr<platform::Label> titleLB_;
    std::shared_ptr<platform::Button> closeBtn_;
    std::shared_ptr<platform::Button> playButton_;
    std::shared_ptr<platform::Label> beginTimeLabel_;
    std::shared_ptr<platform::Label> endTimeLabel_;
    std::shared_ptr<platform::Slider> progressSlider_;
    std::shared_ptr<platform::MaterialDesignSpinner> activity_;
    std::shared_ptr<platform::Button> failBtn_;

private:
    void setPlayerItem(std::shared_ptr<platform::PlayerItem> item);
    void tick();
    bool isCurrentItem(const platform::PlayerItem* item) const;
    void moviePlayDidEnd();
    void sliderTouchDown();
    void sliderValueChange();
    void failBtnClick();
    void audioRouteChangeListenerCallback(int64_t reason);
    void removeNotifications();

    const Look look_;
    std::optional<platform::Player::TimeObserverToken> timeObserve_;
    std::vector<uint64_t> itemObservations_;  // status, ranges, buffer empty, likely to keep up
    std::optional<uint64_t> endObservation_;
    std::vector<uint64_t> notifications_;
};

}  // namespace orvi
