// The forgotten-password form, pushed from the sign-in screen with a plain initialiser. For now a
// shell: an empty screen; the form comes with the password screens.
#pragma once

#include "platform/ui/ViewController.h"

class Find4ViewController : public platform::ViewController {
public:
    std::string className() const override { return "Find4ViewController"; }
};
