// Dragging a small panel by a pan on itself: each change of the pan moves the view's centre by the
// pan's translation in the superview, clamped so the view stays wholly inside the superview (the
// lower bound applied first, then the upper), and resets the translation, so each report adds
// only the new movement. Other pan states and a view without a superview move nothing.
//
//   pan = platform::PanGestureRecognizer::create([this](platform::GestureRecognizer& g) {
//       orvi::dragInsideSuperview(*this, static_cast<platform::PanGestureRecognizer&>(g));
//   });
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace orvi {

void dragInsideSuperview(platform::View& view, platform::PanGestureRecognizer& pan);

}  // namespace orvi
