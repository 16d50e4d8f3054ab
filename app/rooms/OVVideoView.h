// The recording player's video view: plays one http(s) address through a platform player and
// draws its own controls over the picture — the top bar with the close button (its action is the
// owner's), the bottom bar with play/pause, progress slider, elapsed and total times and the rate
// button, a spinner while data is awaited, the retry button when the item fails, and the rate
// selector (OVRateSelectView). The picture lies in the centred 16:9 box.
//
// state: 0 failed (also before the first status; the retry button shows when it is set), 1
// buffering (the spinner turns), 2 playing, 4 paused by the user.
//
// The owner sets fileURL (which builds a player without playing), seekTime (sought once the item
// is ready), the two time blocks and the close button's action, then calls play; before it lets
// the view go it calls pause and resetPlayer.
//
// Where this view differs from the plain reading of its rules (README "Decisions"): only http(s)
// addresses are played; a route change (old device gone) never starts a video the user paused; a
// retry releases the failed player and its observers first; times keep their hours ("01:02:05")
// and the time labels widen to fit; the total is written again once the duration is known; a rate
// index outside 0–3 changes nothing; an unknown duration leaves the slider alone.
// Main thread only.
#pragma once

#include "app/rooms/OVRateSelectView.h"
#include "platform/av/Player.h"
#include "platform/core/OwnedTimer.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MaterialDesignSpinner.h"
#include "platform/ui/Slider.h"
#include "platform/ui/View.h"
#include "ui/popups/OVButton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum OVVideoViewState : int64_t {
    OVVideoViewStateFailed = 0,
    OVVideoViewStateBuffering = 1,
    OVVideoViewStatePlaying = 2,
    OVVideoViewStatePaused = 4,
};

class OVVideoView : public platform::View {
public:
    // (position seconds, total seconds, flag)
    using TimeBlock = std::function<void(float position, float total, bool flag)>;

    static constexpr double kTopBarHeight = 64;
    static constexpr double kBottomBarHeight = 44;
    static constexpr double kTimeLabelWidth = 40;
    static constexpr double kBarsAnimation = 0.35;
    static constexpr double kAutoHideDelay = 7;
    static constexpr double kSelectorWidth = 140;
    static constexpr double kSelectorHeight = 100;

    OVVideoView();
    ~OVVideoView() override;
    std::string className() const override { return "OVVideoView"; }

    // "mm:ss", or "hh:mm:ss" from one hour on, of the time truncated toward zero; "00:00" for a
    // time that is not a finite number of seconds ≥ 0.
    static std::string timeIntervalToMMSSFormat(double seconds);

    // Stores the address; an http(s) address resets the view and sets a player up for it. Nothing
    // stores nothing; any other address is refused (logged) and changes nothing.
    void setFileURL(const std::optional<std::string>& url);
    const std::optional<std::string>& fileURL() const { return fileURL_; }

    int64_t seekTime = 0;
    TimeBlock timeBlock;
    TimeBlock progressSliderTimeBlock;

    void play();
    void pause();
    void resetPlayer();
    void playOrPause();
    // Seeks to whole seconds when the item is ready (then plays); before that nothing is sought.
    // The slider follows the ticks again 30 ms later either way.
    void seekToTime(int64_t seconds, std::function<void(bool)> completion = nullptr);

    // The control bars.
    void showControlView();
    void hideControlView();
    void tapAction();
    // The rate button and the selector.
    void rateBtn();
    void showRateSelectView();
    void hidenRateSelectView();
    void failBtnClick();

    // ---- State, for the owner and tests ----
    int64_t state() const { return state_; }
    bool isPlaying() const { return isPlaying_; }
    bool isPauseByUser() const { return isPauseByUser_; }
    bool isSliderTouch() const { return isSliderTouch_; }
    bool isShowing() const { return isShowing_; }
    bool rateShow() const { return rateShow_; }
    int64_t rateIndex() const { return rateIndex_; }
    float total() const { return total_; }
    const std::shared_ptr<platform::Player>& player() const { return player_; }
    const std::shared_ptr<platform::PlayerItem>& playerItem() const { return playerItem_; }
    const std::shared_ptr<platform::PlayerLayer>& playerLayer() const { return playerLayer_; }
    bool hasTimeObserver() const { return timeObserve_.has_value(); }
    std::shared_ptr<OVRateSelectView> rateSelectView() const { return rateSelectView_.lock(); }

    const std::shared_ptr<platform::ImageView>& topView() const { return topView_; }
    const std::shared_ptr<platform::ImageView>& bottomView() const { return bottomView_; }
    const std::shared_ptr<platform::Button>& closeBtn() const { return closeBtn_; }
    const std::shared_ptr<OVButton>& rateButton() const { return rateBtn_; }
    const std::shared_ptr<platform::Button>& playButton() const { return playButton_; }
    const std::shared_ptr<platform::Label>& beginTimeLabel() const { return beginTimeLabel_; }
    const std::shared_ptr<platform::Label>& endTimeLabel() const { return endTimeLabel_; }
    const std::shared_ptr<platform::Slider>& progressSlider() const { return progressSlider_; }
    const std::shared_ptr<platform::MaterialDesignSpinner>& activity() const { return activity_; }
    const std::shared_ptr<platform::Button>& failBtn() const { return failBtn_; }

    // The 16:9 box of the picture in a view of that size.
    static platform::Rect videoBox(platform::Size size);
    void layoutSubviews() override;

private:
    void createLayout();
    void settingPlayer();
    void releasePlayer();
    void setPlayerItem(std::shared_ptr<platform::PlayerItem> item);
    bool isCurrentItem(const platform::PlayerItem* item) const;
    void tick();
    void setState(int64_t state);
    void startPlayer();
    void showPlayingImage(bool playing);
    void bufferingSomeSecond();
    void moviePlayDidEnd();
    void sliderTouchDown();
    void sliderTouchEnded();
    void chooseRate(int64_t index);
    void attachLayer();
    void setTimeText(const std::shared_ptr<platform::Label>& label, const std::string& text);
    void writeTotal();
    void audioRouteChange(int64_t reason);

    std::optional<std::string> fileURL_;
    std::shared_ptr<platform::Player> player_;
    std::shared_ptr<platform::PlayerItem> playerItem_;
    std::shared_ptr<platform::PlayerLayer> playerLayer_;
    std::optional<platform::Player::TimeObserverToken> timeObserve_;
    std::vector<uint64_t> itemObservations_;
    std::optional<uint64_t> endObservation_;
    std::vector<uint64_t> notifications_;

    int64_t state_ = OVVideoViewStateFailed;
    bool isPlaying_ = false;
    bool isPauseByUser_ = false;
    bool isSliderTouch_ = false;
    bool isShowing_ = false;
    bool rateShow_ = false;
    int64_t rateIndex_ = 0;
    float total_ = 0;
    std::weak_ptr<OVRateSelectView> rateSelectView_;
    platform::OwnedTimer autoHide_;

    std::shared_ptr<platform::ImageView> topView_;
    std::shared_ptr<platform::ImageView> bottomView_;
    std::shared_ptr<platform::Button> closeBtn_;
    std::shared_ptr<OVButton> rateBtn_;
    std::shared_ptr<platform::Button> playButton_;
    std::shared_ptr<platform::Label> beginTimeLabel_;
    std::shared_ptr<platform::Label> endTimeLabel_;
    std::shared_ptr<platform::Slider> progressSlider_;
    std::shared_ptr<platform::MaterialDesignSpinner> activity_;
    std::shared_ptr<platform::Button> failBtn_;
};
