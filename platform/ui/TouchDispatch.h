// Delivery of touches to a view tree: hit testing, gesture recognisers first, then the view the
// touch hit. TouchSimulator.h wraps it for tests; a host (the window) may call it directly.
// Main thread only.
#pragma once

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>

namespace platform {

class View;

class TouchDispatch {
public:
    // A finger goes down at `location` (root view coordinates); answers its id, or 0 when the
    // touch hit nothing. `timestamp` is in seconds on the Clock's monotonic scale.
    static int64_t began(View& root, Point location, int tapCount, double timestamp);
    static void moved(int64_t id, Point location, double timestamp);
    static void ended(int64_t id, Point location, double timestamp);
    static void cancelled(int64_t id, double timestamp);
    // The view a live touch hit (nothing when it has ended).
    static std::shared_ptr<View> hitView(int64_t id);
};

}  // namespace platform
