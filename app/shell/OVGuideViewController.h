// The guide shown on the first launch after every new build. For now a shell: a white screen
// with the way on, the red button "立即体验", which marks the guide as seen ("firstLaunch" YES)
// and asks for the real root: the tab bar when a session with a device is stored, else the
// sign-in screen with an empty account field. The pages come with the guide's own screens.
#pragma once

#include "platform/ui/ViewController.h"
#include "ui/popups/OVButton.h"

#include <memory>

class OVGuideViewController : public platform::ViewController {
public:
    std::string className() const override { return "OVGuideViewController"; }
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override {
        return platform::InterfaceOrientationMaskPortrait;
    }

    void viewDidLoad() override;
    void goonButtonAction();
    void configVC();

    const std::shared_ptr<OVRedButton>& goonButton() const { return goonButton_; }

private:
    std::shared_ptr<OVRedButton> goonButton_;
};
