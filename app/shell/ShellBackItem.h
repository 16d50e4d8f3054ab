// The app's back item: the left navigation item of a pushed screen, a 44 × 44 button showing the
// picture "返回" moved to the left (image insets −20 left, +20 right), that pops the screen.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace orvi::shell {

std::shared_ptr<platform::Button> addBackItem(platform::ViewController& vc);

}  // namespace orvi::shell
