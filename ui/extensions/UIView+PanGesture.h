// Dragging chosen subviews inside a view with one pan gesture: on every report the dragged view is
// the last listed one under the finger, its centre follows the finger and stays inside the view's
// bounds. A finger that is on none of them moves nothing.
#pragma once

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace PanGesture {

using ViewList = std::vector<std::shared_ptr<platform::View>>;

// The views that can be dragged (kept under the associated key "subViewArray"), or nothing. The
// view must be held by a shared_ptr to keep them.
ViewList* subViewArray(platform::View& view);
void setSubViewArray(platform::View& view, ViewList views);
// Appends the views and adds one more pan recogniser (every call adds one).
void addPanGestureForSubViews(platform::View& view, const ViewList& views);
// Does nothing.
void removePanGesture(platform::View& view);
// The recogniser's action.
void pan(platform::View& view, platform::PanGestureRecognizer& recognizer);

}  // namespace PanGesture
