// The recording player screen: one recording full screen in landscape, played by the video view
// (OVVideoView), with the Playback audio category, the watermark "水印" of the full variant (91 ×
// 29, trailing 25, bottom 21; none while isChange is on) and the remembered position.
//
// Positions are kept per signed-in user in the key-value cache of the folder
// "<Documents>/<user id>", keyed by the address text exactly as the list built it, as the record
// {"currentTime": seconds} (OVPlayRecordModel). The view's ticks, slider seeks and the end (0)
// write it; opening the same address resumes at the stored value truncated to whole seconds.
// Without a stored session nothing is read or written. A stored value that is not a finite number
// ≥ 0 counts as none (D15) and is replaced by the next tick.
//
// The screen turns to landscape right when it loads and back to portrait when it goes. The close
// button pauses, resets, removes the video view and dismisses (animated).
// Main thread only.
#pragma once

#include "app/rooms/OVVideoView.h"
#include "platform/json/Json.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

struct OVPlayRecordModel {
    float currentTime = 0;

    platform::Json toJson() const;
    // The record in a stored value; nothing for anything else than an object whose "currentTime"
    // is a finite number ≥ 0.
    static std::optional<OVPlayRecordModel> fromJson(const std::optional<platform::Json>& json);
};

class OVPlayerViewController : public platform::ViewController {
public:
    std::string className() const override { return "OVPlayerViewController"; }

    std::optional<std::string> videoURL;

    const std::shared_ptr<OVVideoView>& videoView();
    const std::shared_ptr<platform::ImageView>& imageV();
    // Stores the position (nothing without a stored session).
    void currentTime(float seconds);
    // The stored position of the address for the signed-in user, or nothing.
    std::optional<OVPlayRecordModel> storedRecord() const;
    void back();

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;
    platform::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;
    platform::StatusBarStyle preferredStatusBarStyle() const override;

private:
    std::shared_ptr<OVVideoView> videoView_;
    std::shared_ptr<platform::ImageView> imageV_;
};
