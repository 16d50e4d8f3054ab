// The registration form, pushed from the sign-in screen with a plain initialiser. For now a
// shell: an empty screen; the form comes with the registration screens.
#pragma once

#include "platform/ui/ViewController.h"

class Regist4ViewController : public platform::ViewController {
public:
    std::string className() const override { return "Regist4ViewController"; }
};
