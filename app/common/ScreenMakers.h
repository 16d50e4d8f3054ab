// Screens that a screen of a lower module opens although they live in a module above it. The module
// that owns such a screen registers its maker when its code is linked into the program (a
// namespace-scope initialiser beside the screen's create); the opener asks here and so includes
// nothing above it.
#pragma once

#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>

namespace orvi::common {

using ScreenMaker = std::function<std::shared_ptr<platform::ViewController>()>;

// The search screen (app/home), which the payment's success screen presents over the stack's root.
// Answers true so it can initialise a registration constant.
bool setSearchScreenMaker(ScreenMaker maker);
// A new search screen, or nullptr (with a warning in the log) when no module registered one.
std::shared_ptr<platform::ViewController> makeSearchScreen();

}  // namespace orvi::common
