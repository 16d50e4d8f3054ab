// Touches as the views and gesture recognisers see them. Tests make them through the entry points
// of TouchSimulator.h; screens read them in touchesBegan/Moved/Ended/Cancelled overrides.
#pragma once

#include "platform/ui/Geometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class View;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
    int64_t id = 0;  // the same for one finger from down to up
    TouchPhase phase = TouchPhase::Began;
    Point location;  // in the coordinates of the root view the touch went to
    Point previousLocation;
    int tapCount = 1;
    double timestamp = 0;      // seconds on the Clock's monotonic time line
    std::weak_ptr<View> view;  // the view the touch hit when it began
    std::weak_ptr<View> root;  // the root view (window) the touch was delivered to

    // The location in a view's own (bounds) coordinates; nullptr: the root's.
    Point locationIn(const View* v) const;
    Point previousLocationIn(const View* v) const;
};

using TouchList = std::vector<Touch>;

}  // namespace platform
