/*
 * Moves a view along with a pan by shifting its centre, leaving its size alone.
 */
#include "live/tools/DragInsideSuperview.h"

#include <algorithm>

namespace orvi {

void dragInsideSuperview(platform::View& view, platform::PanGestureRecognizer& pan) {
    if (pan.state() != platform::GestureState::Changed) return;
    platform::View* super = view.superviewPtr();
    if (!super) return;
    const platform::Point t = pan.translationInView(super);
    const platform::Size own = view.frame().size, room = super->bounds().size;
    platform::Point c = view.center() + t;
    // A view 100 wide in a room of 300 keeps its centre between 50 and 250. If it is wider than
    // the room, the upper bound wins.
    c.x = std::min(std::max(c.x, own.width / 2), room.width - own.width / 2);
    c.y = std::min(std::max(c.y, own.height / 2), room.height - own.height / 2);
    view.setCenter(c);
    pan.setTranslation({0, 0}, super);
}

}  // namespace orvi
