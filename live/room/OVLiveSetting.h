// The in-class settings panel: a grey box at the bottom of the view it is shown in, with three
// white rows (video input with a switch, camera with "前置"/"后置", audio input with a switch). It
// knows nothing of media and hands every change to its owner's blocks.
//
// The two switches lock each other: the first flip of either makes the other ignore touches, and
// the next flip of the same switch unlocks it again, so only one of the inputs changes at a time.
// Values set by the owner run no block and leave the lock as it is. The panel has no button; a tap
// outside the box (tag 9999) closes it through the pop-up base without running a block.
//
//   auto panel = OVLiveSetting::initWithCancelBlock(nullptr, done, onVideo, onAudio, onCamera);
//   panel->setTag(OVLiveSetting::kWindowTag);
//   panel->setVideoValue(true, true, true);
//   panel->setFunctionBtn(publishing);
//   panel->showInView(window);
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "ui/popups/OVPopShadowView.h"

#include <functional>
#include <memory>
#include <string>

class OVLiveSetting : public OVPopShadowView {
public:
    using Block = std::function<void()>;
    using SwitchBlock = std::function<void(bool on)>;
    // The camera control and whether the back camera (a segment other than the first) is chosen.
    using CameraBlock = std::function<void(platform::SegmentedControl& control, bool back)>;

    // The tag under which the room finds an open panel in the window.
    static constexpr int64_t kWindowTag = 2001;
    static constexpr double kBoxHeight = 142;

    // Any block may be empty.
    static std::shared_ptr<OVLiveSetting> initWithCancelBlock(Block cancelBlock, Block doneBlock,
                                                              SwitchBlock videoChangeBlock,
                                                              SwitchBlock audioChangeBlock,
                                                              CameraBlock camareChangeBlock);
    OVLiveSetting(Block cancelBlock, Block doneBlock, SwitchBlock videoChangeBlock,
                  SwitchBlock audioChangeBlock, CameraBlock camareChangeBlock);
    std::string className() const override { return "OVLiveSetting"; }

    // Sets the switches and the camera (segment 0 for the front camera, 1 for the back); runs no
    // block and changes no lock.
    void setVideoValue(bool videoOn, bool audioOn, bool frontCamera);
    // Enables or disables the two switches and the camera control.
    void setFunctionBtn(bool enabled);
    void closeAction();
    void doneAction();
    // Has no effect (the panel has no buttons to name).
    void setCancelBtnName(const std::string&) {}

    void subViewLayout() override;
    void changeLayoutAnimate() override;

    // The user's changes (the controls' value-changed actions).
    void videoChangeAction(platform::Switch& sender);
    void audioChangeAction(platform::Switch& sender);
    void camareChangeAction(platform::SegmentedControl& sender);

    bool switchOpen() const { return switchOpen_; }
    bool switchClose() const { return switchClose_; }

    const std::shared_ptr<platform::View>& headView() const { return headView_; }
    const std::shared_ptr<platform::Label>& videoTitle() const { return videoTitle_; }
    const std::shared_ptr<platform::Label>& camareTitle() const { return camareTitle_; }
    const std::shared_ptr<platform::Label>& audioTitle() const { return audioTitle_; }
    const std::shared_ptr<platform::ImageView>& videoImage() const { return videoImage_; }
    const std::shared_ptr<platform::ImageView>& camareImage() const { return camareImage_; }
    const std::shared_ptr<platform::ImageView>& audioImage() const { return audioImage_; }
    const std::shared_ptr<platform::Switch>& videoSwitch() const { return videoSwitch_; }
    const std::shared_ptr<platform::SegmentedControl>& camareSwitch() const { return camareSwitch_; }
    const std::shared_ptr<platform::Switch>& audioSwitch() const { return audioSwitch_; }

private:
    // Both flags take the same value; `locked` is the switch that stops taking touches.
    void flip(platform::Switch& locked);

    Block cancelBlock_, doneBlock_;
    SwitchBlock videoChangeBlock_, audioChangeBlock_;
    CameraBlock camareChangeBlock_;
    bool switchOpen_ = false;
    bool switchClose_ = false;

    std::shared_ptr<platform::View> headView_;
    std::shared_ptr<platform::Label> videoTitle_, camareTitle_, audioTitle_;
    std::shared_ptr<platform::ImageView> videoImage_, camareImage_, audioImage_;
    std::shared_ptr<platform::Switch> videoSwitch_;
    std::shared_ptr<platform::SegmentedControl> camareSwitch_;
    std::shared_ptr<platform::Switch> audioSwitch_;
};
