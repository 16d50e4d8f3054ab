// The app's empty base screen: a plain controller with the default (dark) status-bar text.
#pragma once

#include "platform/ui/ViewController.h"

class OVBaseViewController : public platform::ViewController {
public:
    std::string className() const override { return "OVBaseViewController"; }
    platform::StatusBarStyle preferredStatusBarStyle() const override {
        return platform::StatusBarStyle::Default;
    }
};
