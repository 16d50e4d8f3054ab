// The mine tab's root screen (last tab), made with a plain initialiser. For now a shell: an empty
// screen; its rows, the password and settings screens come with the profile screens.
#pragma once

#include "platform/ui/ViewController.h"

class OVMyViewController : public platform::ViewController {
public:
    std::string className() const override { return "OVMyViewController"; }
};
