// The signed-in root: home and mine, and between them the learning centre when the reduced
// variant is off; each tab a screen in its own OVNavigationController, titled in the interface
// language of the moment it is built. A new one is made at every switch to the signed-in root.
#pragma once

#include "platform/ui/TabBarController.h"

class OVTabBarController : public platform::TabBarController {
public:
    // The colour of the selected item.
    static constexpr const char* kTintHex = "FC3A2A";

    std::string className() const override { return "OVTabBarController"; }
    void viewDidLoad() override;
};
