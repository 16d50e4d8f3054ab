// The home tab (first tab of the tab bar), made with a plain initialiser. For now a shell: an
// empty screen; its class list and the notifications it answers come with the rooms screens.
#pragma once

#include "platform/ui/ViewController.h"

class OVV53RoomViewController : public platform::ViewController {
public:
    std::string className() const override { return "OVV53RoomViewController"; }
};
