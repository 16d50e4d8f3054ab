// Geometry of the room's video tiles: the largest tile size and the arrangements of a list of
// tiles along the top, the left or the bottom of a view, as a full-screen grid, or around the
// centre. They only compute and set frames; the room decides which arrangement to use. A tile's
// height is 9/16 of its width wherever it is derived from a width.
//
//   InteractiveLayout::topLayout(tiles, *mainView);   // up to five tiles of a fifth of the width
//
// An empty list changes nothing; empty entries are skipped but keep their slot.
#pragma once

#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace InteractiveLayout {

using Tiles = std::vector<std::shared_ptr<platform::View>>;

// A fifth of the widest 16:9 area fitting the screen's height on the notched phones ("iPhone X",
// "iPhone XR", "iPhone XS Max"), a fifth of the screen's width elsewhere; screen bounds of the
// current orientation.
double videoMaxWidth();
double videoMaxHeight();

// Strips (W, H from the superview's frame), each frame set in its own 0.1 s animation. Up to five
// tiles take slots of a fifth; from six on the slots share the length. The strip's thickness stays
// (W/5)·9/16 for top and bottom and W/5 for the left column.
void topLayout(const Tiles& tiles, const platform::View& superView);
void leftLayout(const Tiles& tiles, const platform::View& superView);
void bottomLayout(const Tiles& tiles, const platform::View& superView);
// One row of full height for one to three tiles; from four on two rows of half height, the first
// n/2 (rounded down) on top. W, H from the superview's bounds; 0.1 s animations.
void fullScreenLayout(const Tiles& tiles, const platform::View& superView);
// Up to seven tiles of a fifth of the screen's longer side around the superview's centre (in its
// own coordinates), without animation; eight or more change nothing. The seventh tile overlaps
// the one above it by a/16.
void centerLayout(const Tiles& tiles, const platform::View& superView);

}  // namespace InteractiveLayout
