// Where the room's document and shared-media windows go: the first frame of a newly opened window
// and the docked frame that windows take beside the video strip.
//
//   auto frame = DocumentPlacement::floatingFrame(openWindows, mainView->bounds().size, isAudio);
//   if (auto docked = DocumentPlacement::dockedFrame(stripPlacement, mainView->bounds().size)) …
#pragma once

#include "platform/ui/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace DocumentPlacement {

// Strip placements of the room's video tiles.
constexpr int64_t kStripTop = 0;
constexpr int64_t kStripLeft = 2;
constexpr int64_t kStripBottom = 3;

// The area the video strip leaves free in a main view of `view` (tiles of the largest tile size);
// nothing for a placement other than top, left and bottom.
std::optional<platform::Rect> dockedFrame(int64_t stripPlacement, platform::Size view);

// The floating frame of the window that makes `count` open windows (itself included): 62.5 % of
// the view each way, each window 15 points further right and down than the one before, from
// (150, d) with d = 86 on a phone and 160 on a tablet. An audio window is half as wide and high.
platform::Rect floatingFrame(size_t count, platform::Size view, bool audio = false);

}  // namespace DocumentPlacement
