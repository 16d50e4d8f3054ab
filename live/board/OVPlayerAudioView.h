// The courseware audio player of a document window: a title, a placeholder picture in the middle of
// a red panel and the bottom bar of CoursewarePlayerView, always shown. Playing and pausing never
// write `state` (it stays 2 while paused): isPlaying alone tells them apart, and it is the flag the
// time reports carry — NO during a buffering wait, which shows the paused look.
//
//   auto audio = OVPlayerAudioView::create();
//   audio->setFileURL("https://host/lesson.mp3");
//   audio->playAudio();
#pragma once

#include "live/board/CoursewarePlayerView.h"
#include "platform/ui/ImageView.h"

#include <memory>

class OVPlayerAudioView : public orvi::CoursewarePlayerView {
public:
    static std::shared_ptr<OVPlayerAudioView> initWithFrame(platform::Rect frame);
    static std::shared_ptr<OVPlayerAudioView> create() { return initWithFrame({}); }
    explicit OVPlayerAudioView(platform::Rect frame = {});
    ~OVPlayerAudioView() override;
    std::string className() const override { return "OVPlayerAudioView"; }

    void playAudio();
    void pauseAudio();
    void resetPlayer() override;

    const std::shared_ptr<platform::ImageView>& placehoderImageView() const { return placehoderImageView_; }

protected:
    void createLayout() override;
    bool tickReportsPlaying() const override { return isPlaying_; }
    void resumePlayback() override { playAudio(); }
    void pausePlayback() override { pauseAudio(); }
    void showBufferingLook() override;
    void willBuildPlayer() override;
    void itemEnded() override;
    void logTick() const override;
    void logItemChange(bool adding) const override;
    bool logsSliderTouches() const override { return false; }

private:
    std::shared_ptr<platform::ImageView> placehoderImageView_;
};
