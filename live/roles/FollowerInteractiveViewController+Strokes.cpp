// Stroke forwarding of the student and the assistant; a listener's strokes go nowhere.
#include "live/roles/FollowerInteractiveViewController.h"
#include "live/roles/StrokeForwarding.h"

// The role is checked on each stroke. This form needs only the stroke and its window, and keeps no
// hold on the controller.
void FollowerInteractiveViewController::brushChange(const std::string& stroke, OVGestureWebView& window) {
    if (takesTheStage()) orvi::strokes::brushChange(stroke, window);
}

// The packaged forms also hand over the controller itself, so it must already be owned by a shared
// pointer.
void FollowerInteractiveViewController::pkgBrushChange(const std::string& stroke, OVGestureWebView& window) {
    if (takesTheStage()) orvi::strokes::pkgBrushChange(selfPtr(), stroke, window);
}

void FollowerInteractiveViewController::whiteBoardBrushChange(const std::string& stroke) {
    if (takesTheStage()) orvi::strokes::whiteBoardBrushChange(stroke);
}

void FollowerInteractiveViewController::pkgWhiteBoardBrushChange(const std::string& stroke) {
    if (takesTheStage()) orvi::strokes::pkgWhiteBoardBrushChange(selfPtr(), stroke);
}
