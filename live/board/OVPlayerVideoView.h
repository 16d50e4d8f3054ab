// The courseware video player of a document window: a title bar, the picture (a video layer fitted
// at 16:9 inside the view) and the bottom bar of CoursewarePlayerView. The bars fade out 7 s after
// they show; a tap on the picture shows or hides them.
//
//   auto video = OVPlayerVideoView::create();
//   video->setTitleText("  课件.mp4");
//   video->setTimeBlock([](float at, float total, bool playing) { … });
//   video->setFileURL("https://host/courseware.mp4");   // loads, does not play
//   video->play();
#pragma once

#include "live/board/CoursewarePlayerView.h"
#include "platform/av/Player.h"
#include "platform/core/OwnedTimer.h"

#include <memory>

class OVPlayerVideoView : public orvi::CoursewarePlayerView {
public:
    static constexpr double kFadeSeconds = 0.35;
    static constexpr double kBarsShownSeconds = 7.0;

    static std::shared_ptr<OVPlayerVideoView> initWithFrame(platform::Rect frame);
    static std::shared_ptr<OVPlayerVideoView> create() { return initWithFrame({}); }
    explicit OVPlayerVideoView(platform::Rect frame = {});
    ~OVPlayerVideoView() override;
    std::string className() const override { return "OVPlayerVideoView"; }

    // Playing: state 4 becomes 2, the player starts (built first when there is none).
    void play();
    // Pausing: state 2 becomes 4, the player pauses.
    void pause();
    void resetPlayer() override;
    // The end of the first loaded range of the current item, in seconds (0 without one).
    double availableDuration() const;

    void playerShowControlView();
    void playerHideControlView();
    void playerShowOrHideControlView();
    bool isShowing() const { return isShowing_; }
    const std::shared_ptr<platform::PlayerLayer>& playerLayer() const { return playerLayer_; }

    void layoutSubviews() override;

protected:
    bool tickReportsPlaying() const override { return state_ == 2; }
    void resumePlayback() override { play(); }
    void pausePlayback() override { pause(); }
    void showBufferingLook() override;
    void playerBuilt() override;
    void itemReady() override;
    void itemEnded() override { playerShowControlView(); }
    void enteredBackground() override;
    void becameActive() override;

private:
    void showControlView(bool shown);

    std::shared_ptr<platform::PlayerLayer> playerLayer_;
    bool isShowing_ = false;
    platform::OwnedTimer fadeTimer_;  // the pending playerHideControlView
};
