// The learning-centre tab (the middle tab when the reduced variant is off), made with a plain
// initialiser. For now a shell: an empty screen; its lists come with the home screens.
#pragma once

#include "platform/ui/ViewController.h"

class OVLCViewController : public platform::ViewController {
public:
    std::string className() const override { return "OVLCViewController"; }
};
